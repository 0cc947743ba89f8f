#pragma once

#include "../ParameterTable.h"

// Pelunar ZH7703 wah filter: eleven parameters, one name on both sides.
class PelunarZH7703PresetConverter
{
public:
    VELKOR_PARAMETER_HELPERS

    static void writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput);
    static void writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput);
};
