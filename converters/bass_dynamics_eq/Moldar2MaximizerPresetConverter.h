#pragma once

#include "../ParameterTable.h"

// Moldar 2 Maximizer: plain copies; the two formats list oversampling in
// different places.
class Moldar2MaximizerPresetConverter
{
public:
    VELKOR_PARAMETER_HELPERS

    static void writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput);
    static void writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput);
};
