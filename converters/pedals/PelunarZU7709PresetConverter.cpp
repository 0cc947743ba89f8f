/*
 * Converts whole Pelunar ZU7709 overdrive preset files in either direction. Each entry point hands
 * the input file, the destination subfolder and a fixed product record to a FileLevelPedal
 * template, and the parameter table goes in as a template argument.
 */
#include "PelunarZU7709PresetConverter.h"
#include "FileLevelPedal.h"

namespace
{
    const FileLevelProduct product
    {
        "com.velkor.PelunarZU7709",   // product ID, both formats
        "Pelunar ZU7709",             // DeviceName
        "Pelunar ZU7709 Overdrive",   // DeviceNameInEnglish
        ".vzup",                      // native extension
        "1.0.5",                      // native deviceVersion
        "1.0",                        // presetVersion
        "1.0.5f1",                    // repatch deviceVersion
    };

    // Every row keeps one name in both formats. The table is passed as a non-type template
    // argument, so it has to stay an array with static storage at namespace scope.
    const CopyRow parameters[] =
    {
        { "onBypass", "onBypass", "boolean" },
        { "inputVol", "inputVol", "number" },
        { "overdriveType", "overdriveType", "number" },
        { "oversampling", "oversampling", "number" },
        { "overdrive", "overdrive", "number" },
        { "tone", "tone", "number" },
        { "level", "level", "number" },
        { "dryWet", "dryWet", "number" },
    };
}

bool PelunarZU7709PresetConverter::convertRepatchToVp (juce::File const& input, juce::String subFolder)
{
    return FileLevelPedal::repatchToVp<PelunarZU7709PresetConverter, parameters> (input, subFolder, product);
}

bool PelunarZU7709PresetConverter::convertVpToRepatch (juce::File const& input, juce::String subFolder)
{
    return FileLevelPedal::vpToRepatch<PelunarZU7709PresetConverter, parameters> (input, subFolder, product);
}
