#pragma once

#include "../ParameterTable.h"

// Pelunar ZF7706 phaser: the stereo and sync switches are named apart in the two formats.
class PelunarZF7706PresetConverter
{
public:
    VELKOR_PARAMETER_HELPERS

    static void writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput);
    static void writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput);
};
