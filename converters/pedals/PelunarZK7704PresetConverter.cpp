/*
 * Converts whole ZK7704 preset files in both directions through FileLevelPedal, given one product
 * record and one CopyRow table.
 */
#include "PelunarZK7704PresetConverter.h"
#include "FileLevelPedal.h"

namespace
{
    // The fields are filled by position in FileLevelProduct's declared order. Only the product ID
    // is checked when a repatch file is read.
    const FileLevelProduct product
    {
        "com.velkor.PelunarZK7704",   // product ID, both formats
        "Pelunar ZK7704",             // DeviceName
        "Pelunar ZK7704 Compressor",  // DeviceNameInEnglish
        ".vzkp",                      // native extension
        "1.0.0",                      // native deviceVersion
        "1.0",                        // presetVersion
        "1.0.0f1",                    // repatch deviceVersion
    };

    const CopyRow parameters[] =
    {
        { "onBypass", "onBypass", "boolean" },
        { "compressorType", "compressorType", "number" },
        { "linkOn", "linkOn", "boolean" },
        { "compressor", "compressor", "number" },
        { "release", "release", "number" },
        { "level", "level", "number" },
    };
}

bool PelunarZK7704PresetConverter::convertRepatchToVp (juce::File const& input, juce::String subFolder)
{
    // The table is a compile-time template argument, which requires the static storage it has
    // here. The same table serves vpToRepatch.
    return FileLevelPedal::repatchToVp<PelunarZK7704PresetConverter, parameters> (input, subFolder, product);
}

bool PelunarZK7704PresetConverter::convertVpToRepatch (juce::File const& input, juce::String subFolder)
{
    return FileLevelPedal::vpToRepatch<PelunarZK7704PresetConverter, parameters> (input, subFolder, product);
}
