/*
 * Converts the 4-band equalizer with two plain-copy tables. They hold the same parameter names in
 * opposite band order. The bypass row, written on, appears only in native presets. Each row copies
 * the input of its own name, so the reordering changes only where a parameter is listed, never its
 * value.
 */
#include "QELTOHB2PresetConverter.h"

namespace
{
    using namespace ParameterTable;

    // Native presets: the bands from the low band up.
    const ParameterRow toNative[] =
    {
        constant ("bypass", "boolean", "true"),
        copy ("lowCutFreq", "number"),
        copy ("lowFreq", "number"),
        copy ("lowShelfPeak", "boolean"),
        copy ("lowGain", "number"),
        copy ("lowMidFreq", "number"),
        copy ("lowMidQ", "boolean"),
        copy ("lowMidGain", "number"),
        copy ("highMidFreq", "number"),
        copy ("highMidQ", "boolean"),
        copy ("highMidGain", "number"),
        copy ("highCutFreq", "number"),
        copy ("highFreq", "number"),
        copy ("highShelfPeak", "boolean"),
        copy ("highGain", "number"),
        copy ("phaseOn", "boolean"),
        copy ("outputVol", "number"),
    };

    // Repatch documents: the bands from the high band down; the cut
    // frequency leads the high band and closes the low band.
    const ParameterRow toRepatch[] =
    {
        copy ("highCutFreq", "number"),
        copy ("highFreq", "number"),
        copy ("highShelfPeak", "boolean"),
        copy ("highGain", "number"),
        copy ("highMidFreq", "number"),
        copy ("highMidQ", "boolean"),
        copy ("highMidGain", "number"),
        copy ("lowMidFreq", "number"),
        copy ("lowMidQ", "boolean"),
        copy ("lowMidGain", "number"),
        copy ("lowFreq", "number"),
        copy ("lowShelfPeak", "boolean"),
        copy ("lowGain", "number"),
        copy ("lowCutFreq", "number"),
        copy ("phaseOn", "boolean"),
        copy ("outputVol", "number"),
    };
}

void QELTOHB2PresetConverter::writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    // The low band's cut frequency heads the native list, right after bypass, and phase and output
    // close it.
    ParameterTable::writeRepatchSets<QELTOHB2PresetConverter> (output, firstInput, toNative);
}

void QELTOHB2PresetConverter::writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    // highCutFreq comes first here, and lowCutFreq sits just before phase and output, which keep
    // their last places.
    ParameterTable::writeNativeSets<QELTOHB2PresetConverter> (output, firstInput, toRepatch);
}
