/*
 * Converts Dunmaris presets with the shared guitar amplifier sections around an eleven-row
 * amplifier section. That section adds presence after high and puts master last. Every amplifier
 * row is a plain copy, so one table serves both directions.
 */
#include "TarvolinDunmarisPresetConverter.h"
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
        copy ("ampPresence", "number"),
        copy ("ampBias", "number"),
        copy ("ampSag", "number"),
        copy ("ampMaster", "number"),
    };
}

void TarvolinDunmarisPresetConverter::writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    // Sets go in the order listed: input, amplifier, cabinet, output. This puts the amplifier rows
    // between input and cabinet.
    ParameterTable::writeRepatchSets<TarvolinDunmarisPresetConverter> (output, firstInput,
        { inputToNative, amplifier, cabinetToNative, outputToNative });
}

void TarvolinDunmarisPresetConverter::writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    // Same section order, with the repatch tables whose panning and volume rows read the native
    // stereo switch and mix value.
    ParameterTable::writeNativeSets<TarvolinDunmarisPresetConverter> (output, firstInput,
        { inputToRepatch, amplifier, cabinetToRepatch, outputToRepatch });
}
