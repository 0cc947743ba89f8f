/*
 * Converts Forvane presets with the shared guitar amplifier input, cabinet and output sections. A
 * ten-row amplifier section sits between input and cabinet, with master before bias and sag. All
 * amplifier rows are plain copies, so the same table serves both directions.
 */
#include "TarvolinForvanePresetConverter.h"
#include "GuitarAmpSections.h"

namespace
{
    using namespace GuitarAmpSections;

    // The amplifier section, the same rows in both directions.
    constexpr ParameterRow amplifier[] =
    {
        copy ("ampOn", "boolean"),
        copy ("ampType", "number"),
        copy ("ampChannel", "number"),
        copy ("ampGain", "number"),
        copy ("ampLow", "number"),
        copy ("ampMid", "number"),
        copy ("ampHigh", "number"),
        copy ("ampMaster", "number"),
        copy ("ampBias", "number"),
        copy ("ampSag", "number"),
    };
}

void TarvolinForvanePresetConverter::writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    // Native sets: input with the fixed bypass and channel rows, then amplifier, then the cabinet
    // with the stereo switch forced on, then output.
    ParameterTable::writeRepatchSets<TarvolinForvanePresetConverter> (output, firstInput,
        { inputToNative, amplifier, cabinetToNative, outputToNative });
}

void TarvolinForvanePresetConverter::writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    // Repatch sets drop the fixed rows, and take panning and volume through the mono mix rule.
    ParameterTable::writeNativeSets<TarvolinForvanePresetConverter> (output, firstInput,
        { inputToRepatch, amplifier, cabinetToRepatch, outputToRepatch });
}
