/*
 * Converts whole Pelunar ZX7710 fuzz preset files in either direction. Both entry points pass the
 * file, the destination subfolder and the product record below to the FileLevelPedal templates,
 * with the parameter table as a template argument.
 */
#include "PelunarZX7710PresetConverter.h"
#include "FileLevelPedal.h"

namespace
{
    const FileLevelProduct product
    {
        "com.velkor.PelunarZX7710",   // product ID, both formats
        "Pelunar ZX7710",             // DeviceName
        "Pelunar ZX7710 Fuzz",        // DeviceNameInEnglish
        ".vzxp",                      // native extension
        "1.0.5",                      // native deviceVersion
        "1.0",                        // presetVersion
        "1.0.5f1",                    // repatch deviceVersion
    };

    // Names are identical on both sides. The array is used as a template argument, so it must
    // remain a namespace-scope object with static storage, not a local.
    const CopyRow parameters[] =
    {
        { "onBypass", "onBypass", "boolean" },
        { "inputVol", "inputVol", "number" },
        { "fuzzType", "fuzzType", "number" },
        { "oversampling", "oversampling", "number" },
        { "fuzz", "fuzz", "number" },
        { "tone", "tone", "number" },
        { "level", "level", "number" },
        { "dryWet", "dryWet", "number" },
    };
}

bool PelunarZX7710PresetConverter::convertRepatchToVp (juce::File const& input, juce::String subFolder)
{
    return FileLevelPedal::repatchToVp<PelunarZX7710PresetConverter, parameters> (input, subFolder, product);
}

bool PelunarZX7710PresetConverter::convertVpToRepatch (juce::File const& input, juce::String subFolder)
{
    return FileLevelPedal::vpToRepatch<PelunarZX7710PresetConverter, parameters> (input, subFolder, product);
}
