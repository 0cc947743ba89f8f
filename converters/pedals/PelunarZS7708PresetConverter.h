#pragma once

#include "../ParameterTable.h"

// Pelunar ZS7708 chorus: the stereo and sync switches are named apart in the two formats.
class PelunarZS7708PresetConverter
{
public:
    VELKOR_PARAMETER_HELPERS

    static void writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput);
    static void writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput);
};
