/*
 * Converts the 3-band equalizer with two plain-copy tables. Native presets list the bands from the
 * low band up, after a bypass written on. Repatch documents list them from the high band down,
 * with the low cut last and no bypass. Phase and output volume close both lists.
 */
#include "QELTOHB6PresetConverter.h"

namespace
{
    using namespace ParameterTable;

    // Native presets: the bands from the low band up.
    const ParameterRow toNative[] =
    {
        constant ("bypass", "boolean", "true"),
        copy ("lowCutFreq", "number"),
        copy ("lowFreq", "number"),
        copy ("lowGain", "number"),
        copy ("midFreq", "number"),
        copy ("midQ", "boolean"),
        copy ("midGain", "number"),
        copy ("highCutFreq", "number"),
        copy ("highFreq", "number"),
        copy ("highGain", "number"),
        copy ("phaseOn", "boolean"),
        copy ("outputVol", "number"),
    };

    // Repatch documents: the bands from the high band down, the low cut last.
    const ParameterRow toRepatch[] =
    {
        copy ("highCutFreq", "number"),
        copy ("highFreq", "number"),
        copy ("highGain", "number"),
        copy ("midFreq", "number"),
        copy ("midQ", "boolean"),
        copy ("midGain", "number"),
        copy ("lowFreq", "number"),
        copy ("lowGain", "number"),
        copy ("lowCutFreq", "number"),
        copy ("phaseOn", "boolean"),
        copy ("outputVol", "number"),
    };
}

void QELTOHB6PresetConverter::writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    // Bypass first, then low cut, low, mid, high cut and high.
    ParameterTable::writeRepatchSets<QELTOHB6PresetConverter> (output, firstInput, toNative);
}

void QELTOHB6PresetConverter::writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    // High cut first, then high, mid and low, with the low cut after the low band.
    ParameterTable::writeNativeSets<QELTOHB6PresetConverter> (output, firstInput, toRepatch);
}
