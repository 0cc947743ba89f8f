#pragma once

#include "../ParameterTable.h"

// QELTO-HB2 4-band equalizer: plain copies; native presets list the bands from
// the low band up, repatch documents from the high band down.
class QELTOHB2PresetConverter
{
public:
    VELKOR_PARAMETER_HELPERS

    static void writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput);
    static void writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput);
};
