/*
 * Converts whole ZB7701 preset files in both directions through FileLevelPedal, given one product
 * record and one CopyRow table.
 */
#include "PelunarZB7701PresetConverter.h"
#include "FileLevelPedal.h"

namespace
{
    // The initialiser is positional: its seven texts fill FileLevelProduct in field order. A
    // reordering of that struct would move them into the wrong fields with no error.
    const FileLevelProduct product
    {
        "com.velkor.PelunarZB7701",   // product ID, both formats
        "Pelunar ZB7701",             // DeviceName
        "Pelunar ZB7701 Delay",       // DeviceNameInEnglish
        ".vzbp",                      // native extension
        "1.0.0",                      // native deviceVersion
        "1.0",                        // presetVersion
        "1.0b1",                      // repatch deviceVersion
    };

    const CopyRow parameters[] =
    {
        { "onBypass", "onBypass", "boolean" },
        { "reverbType", "reverbType", "number" },
        { "stereoOn", "stereoOn", "boolean" },
        { "reverb", "reverb", "number" },
        { "tone", "tone", "number" },
        { "wetLevel", "wetLevel", "number" },
        { "dryLevel", "dryLevel", "number" },
    };
}

bool PelunarZB7701PresetConverter::convertRepatchToVp (juce::File const& input, juce::String subFolder)
{
    // parameters is bound by reference as a template argument, which relies on its static storage
    // duration. The same table serves both directions.
    return FileLevelPedal::repatchToVp<PelunarZB7701PresetConverter, parameters> (input, subFolder, product);
}

bool PelunarZB7701PresetConverter::convertVpToRepatch (juce::File const& input, juce::String subFolder)
{
    return FileLevelPedal::vpToRepatch<PelunarZB7701PresetConverter, parameters> (input, subFolder, product);
}
