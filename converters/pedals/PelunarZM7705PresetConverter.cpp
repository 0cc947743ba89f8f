/*
 * Copies the ZM7705 tremolo parameters between repatch and native elements through one shared
 * CopyRow table.
 */
#include "PelunarZM7705PresetConverter.h"

namespace
{
    // The names differ only in the last two rows, stereoOn against stereo and syncOn against sync.
    const CopyRow parameters[] =
    {
        { "onBypass", "onBypass", "boolean" },
        { "tremoloType", "tremoloType", "number" },
        { "rate", "rate", "number" },
        { "rateSync", "rateSync", "number" },
        { "shape", "shape", "number" },
        { "depth", "depth", "number" },
        { "level", "level", "number" },
        { "stereoOn", "stereo", "boolean" },
        { "syncOn", "sync", "boolean" },
    };
}

void PelunarZM7705PresetConverter::writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    ParameterTable::copyRepatchToNative<PelunarZM7705PresetConverter> (output, firstInput, parameters);
}

void PelunarZM7705PresetConverter::writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    ParameterTable::copyNativeToRepatch<PelunarZM7705PresetConverter> (output, firstInput, parameters);
}
