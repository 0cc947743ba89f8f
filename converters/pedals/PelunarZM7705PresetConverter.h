#pragma once

#include "../ParameterTable.h"

// Pelunar ZM7705 tremolo: the stereo and sync switches are named apart in the two formats.
class PelunarZM7705PresetConverter
{
public:
    VELKOR_PARAMETER_HELPERS

    static void writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput);
    static void writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput);
};
