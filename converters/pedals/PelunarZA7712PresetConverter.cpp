/*
 * Copies the ZA7712 delay parameters between repatch and native elements, and one CopyRow table
 * drives both directions.
 */
#include "PelunarZA7712PresetConverter.h"

namespace
{
    // Each row pairs the two formats' names with the value type, and all fourteen rows use one
    // name on both sides. Both methods read this one array, so adding, removing or retyping a row
    // changes both directions.
    const CopyRow parameters[] =
    {
        { "onBypass", "onBypass", "boolean" },
        { "delayType", "delayType", "number" },
        { "pingpongOn", "pingpongOn", "boolean" },
        { "delaySyncOn", "delaySyncOn", "boolean" },
        { "delay", "delay", "number" },
        { "delaySync", "delaySync", "number" },
        { "feedback", "feedback", "number" },
        { "stereoModOn", "stereoModOn", "boolean" },
        { "rateSyncOn", "rateSyncOn", "boolean" },
        { "rate", "rate", "number" },
        { "rateSync", "rateSync", "number" },
        { "depth", "depth", "number" },
        { "wetLevel", "wetLevel", "number" },
        { "dryLevel", "dryLevel", "number" },
    };
}

void PelunarZA7712PresetConverter::writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    ParameterTable::copyRepatchToNative<PelunarZA7712PresetConverter> (output, firstInput, parameters);
}

void PelunarZA7712PresetConverter::writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    ParameterTable::copyNativeToRepatch<PelunarZA7712PresetConverter> (output, firstInput, parameters);
}
