/*
 * Copies the ZF7706 phaser parameters between repatch and native elements through one shared
 * CopyRow table.
 */
#include "PelunarZF7706PresetConverter.h"

namespace
{
    // The two name columns differ only in the last two rows, stereoOn against stereo and syncOn
    // against sync. Every other row keeps one name.
    const CopyRow parameters[] =
    {
        { "onBypass", "onBypass", "boolean" },
        { "phaserType", "phaserType", "number" },
        { "rate", "rate", "number" },
        { "rateSync", "rateSync", "number" },
        { "depth", "depth", "number" },
        { "feedback", "feedback", "number" },
        { "mix", "mix", "number" },
        { "level", "level", "number" },
        { "stereoOn", "stereo", "boolean" },
        { "syncOn", "sync", "boolean" },
    };
}

void PelunarZF7706PresetConverter::writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    ParameterTable::copyRepatchToNative<PelunarZF7706PresetConverter> (output, firstInput, parameters);
}

void PelunarZF7706PresetConverter::writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    ParameterTable::copyNativeToRepatch<PelunarZF7706PresetConverter> (output, firstInput, parameters);
}
