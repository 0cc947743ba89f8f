#pragma once

#include "../ParameterTable.h"

// QELTO-LN8 program equalizer: plain copies in the same order both ways.
class QELTOLN8PresetConverter
{
public:
    VELKOR_PARAMETER_HELPERS

    static void writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput);
    static void writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput);
};
