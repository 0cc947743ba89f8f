/*
 * Copies the ZE7702 equalizer parameters between repatch and native elements through one shared
 * CopyRow table.
 */
#include "PelunarZE7702PresetConverter.h"

namespace
{
    // The seven band levels sit between the type and the overall level. Both directions read this
    // array, so one edit changes both.
    const CopyRow parameters[] =
    {
        { "onBypass", "onBypass", "boolean" },
        { "equalizerType", "equalizerType", "number" },
        { "freqLevel1", "freqLevel1", "number" },
        { "freqLevel2", "freqLevel2", "number" },
        { "freqLevel3", "freqLevel3", "number" },
        { "freqLevel4", "freqLevel4", "number" },
        { "freqLevel5", "freqLevel5", "number" },
        { "freqLevel6", "freqLevel6", "number" },
        { "freqLevel7", "freqLevel7", "number" },
        { "level", "level", "number" },
    };
}

void PelunarZE7702PresetConverter::writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    ParameterTable::copyRepatchToNative<PelunarZE7702PresetConverter> (output, firstInput, parameters);
}

void PelunarZE7702PresetConverter::writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    ParameterTable::copyNativeToRepatch<PelunarZE7702PresetConverter> (output, firstInput, parameters);
}
