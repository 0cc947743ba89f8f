/*
 * Converts whole Pelunar ZY7711 distortion preset files in either direction. Each entry point
 * forwards the file, the destination subfolder and the product record to a FileLevelPedal
 * template, and this file's parameter table goes in as a template argument.
 */
#include "PelunarZY7711PresetConverter.h"
#include "FileLevelPedal.h"

namespace
{
    const FileLevelProduct product
    {
        "com.velkor.PelunarZY7711",   // product ID, both formats
        "Pelunar ZY7711",             // DeviceName
        "Pelunar ZY7711 Distortion",  // DeviceNameInEnglish
        ".vzyp",                      // native extension
        "1.0.5",                      // native deviceVersion
        "1.0",                        // presetVersion
        "1.0.5f1",                    // repatch deviceVersion
    };

    // Every parameter keeps its name across the two formats. Because the table is a non-type
    // template argument, it has to stay a namespace-scope array with static storage duration.
    const CopyRow parameters[] =
    {
        { "onBypass", "onBypass", "boolean" },
        { "inputVol", "inputVol", "number" },
        { "distortionType", "distortionType", "number" },
        { "oversampling", "oversampling", "number" },
        { "distortion", "distortion", "number" },
        { "tone", "tone", "number" },
        { "level", "level", "number" },
        { "dryWet", "dryWet", "number" },
    };
}

bool PelunarZY7711PresetConverter::convertRepatchToVp (juce::File const& input, juce::String subFolder)
{
    return FileLevelPedal::repatchToVp<PelunarZY7711PresetConverter, parameters> (input, subFolder, product);
}

bool PelunarZY7711PresetConverter::convertVpToRepatch (juce::File const& input, juce::String subFolder)
{
    return FileLevelPedal::vpToRepatch<PelunarZY7711PresetConverter, parameters> (input, subFolder, product);
}
