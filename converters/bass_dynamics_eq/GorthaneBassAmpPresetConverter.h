#pragma once

#include "../ParameterTable.h"

// Gorthane Bass Amp: amplifier, graphic equalizer and two cabinets whose
// microphones can be replaced by a DI signal. The repatch format has no DI
// parameters, so the DI tone and character travel in the microphone axis and
// distance slots of a microphone whose type reads 0 or less.
class GorthaneBassAmpPresetConverter
{
public:
    VELKOR_PARAMETER_HELPERS

    static void writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput);
    static void writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput);
};
