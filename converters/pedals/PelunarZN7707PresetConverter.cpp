/*
 * Copies the ZN7707 flanger parameters between repatch and native elements through one shared
 * CopyRow table.
 */
#include "PelunarZN7707PresetConverter.h"

namespace
{
    // The names differ only in the last two rows, stereoOn against stereo and syncOn against sync.
    // Both methods read this array.
    const CopyRow parameters[] =
    {
        { "onBypass", "onBypass", "boolean" },
        { "flangerType", "flangerType", "number" },
        { "rate", "rate", "number" },
        { "rateSync", "rateSync", "number" },
        { "depth", "depth", "number" },
        { "delay", "delay", "number" },
        { "feedback", "feedback", "number" },
        { "mix", "mix", "number" },
        { "level", "level", "number" },
        { "stereoOn", "stereo", "boolean" },
        { "syncOn", "sync", "boolean" },
    };
}

void PelunarZN7707PresetConverter::writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    ParameterTable::copyRepatchToNative<PelunarZN7707PresetConverter> (output, firstInput, parameters);
}

void PelunarZN7707PresetConverter::writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    ParameterTable::copyNativeToRepatch<PelunarZN7707PresetConverter> (output, firstInput, parameters);
}
