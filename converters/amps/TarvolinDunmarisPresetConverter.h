#pragma once

#include "../ParameterTable.h"

// Tarvolin Dunmaris guitar amplifier: the Forvane layout with an eleven-row amplifier section.
class TarvolinDunmarisPresetConverter
{
public:
    VELKOR_PARAMETER_HELPERS

    // Repatch Objects to native parameters; every set ends with the empty path element.
    static void writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput);
    // Native Properties to repatch parameters, with the mono mix rule.
    static void writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput);
};
