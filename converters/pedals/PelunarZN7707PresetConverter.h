#pragma once

#include "../ParameterTable.h"

// Pelunar ZN7707 flanger: the stereo and sync switches are named apart in the two formats.
class PelunarZN7707PresetConverter
{
public:
    VELKOR_PARAMETER_HELPERS

    static void writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput);
    static void writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput);
};
