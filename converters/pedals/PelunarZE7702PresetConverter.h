#pragma once

#include "../ParameterTable.h"

// Pelunar ZE7702 graphic equalizer: ten parameters, one name on both sides.
class PelunarZE7702PresetConverter
{
public:
    VELKOR_PARAMETER_HELPERS

    static void writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput);
    static void writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput);
};
