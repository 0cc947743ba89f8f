/*
 * Converts Pelunar ZS7708 chorus settings between the repatch and native XML formats. It passes
 * one shared parameter table to the ParameterTable copy helper for the chosen direction.
 */
#include "PelunarZS7708PresetConverter.h"

namespace
{
    // Both directions read this one table, so adding or renaming a row changes the two conversions
    // together. The middle field is the value type, boolean or number.
    const CopyRow parameters[] =
    {
        { "onBypass", "onBypass", "boolean" },
        { "chorusType", "chorusType", "number" },
        { "rate", "rate", "number" },
        { "rateSync", "rateSync", "number" },
        { "depth", "depth", "number" },
        { "mix", "mix", "number" },
        { "level", "level", "number" },
        { "stereoOn", "stereo", "boolean" },
        { "syncOn", "sync", "boolean" },
    };
}

void PelunarZS7708PresetConverter::writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    ParameterTable::copyRepatchToNative<PelunarZS7708PresetConverter> (output, firstInput, parameters);
}

void PelunarZS7708PresetConverter::writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    ParameterTable::copyNativeToRepatch<PelunarZS7708PresetConverter> (output, firstInput, parameters);
}
