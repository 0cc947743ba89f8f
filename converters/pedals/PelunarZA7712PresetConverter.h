#pragma once

#include "../ParameterTable.h"

// Pelunar ZA7712 delay: fourteen parameters, one name on both sides, copied as text.
class PelunarZA7712PresetConverter
{
public:
    VELKOR_PARAMETER_HELPERS

    static void writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput);
    static void writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput);
};
