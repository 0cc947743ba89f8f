/*
 * Copies the ZH7703 wah filter parameters between repatch and native elements through one shared
 * CopyRow table.
 */
#include "PelunarZH7703PresetConverter.h"

namespace
{
    // The eleven rows keep one name on both sides. Because both directions read this array, a row
    // added, removed or retyped here changes both.
    const CopyRow parameters[] =
    {
        { "onBypass", "onBypass", "boolean" },
        { "filterType", "filterType", "number" },
        { "sweepDownOn", "sweepDownOn", "boolean" },
        { "linkOn", "linkOn", "boolean" },
        { "pedalPos", "pedalPos", "number" },
        { "range", "range", "number" },
        { "q", "q", "number" },
        { "envAmount", "envAmount", "number" },
        { "envAttack", "envAttack", "number" },
        { "envRelease", "envRelease", "number" },
        { "level", "level", "number" },
    };
}

void PelunarZH7703PresetConverter::writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    ParameterTable::copyRepatchToNative<PelunarZH7703PresetConverter> (output, firstInput, parameters);
}

void PelunarZH7703PresetConverter::writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    ParameterTable::copyNativeToRepatch<PelunarZH7703PresetConverter> (output, firstInput, parameters);
}
