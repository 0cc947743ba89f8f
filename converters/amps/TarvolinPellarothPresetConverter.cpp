/*
 * Converts Pellaroth presets with the shared guitar amplifier sections. Its ten amplifier rows
 * have no gain or master, but do have a volume and a bright switch. They are all plain copies, so
 * the same table serves both directions.
 */
#include "TarvolinPellarothPresetConverter.h"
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
        copy ("ampLow", "number"),
        copy ("ampMid", "number"),
        copy ("ampHigh", "number"),
        copy ("ampVolume", "number"),
        copy ("ampBrightOn", "boolean"),
        copy ("ampBias", "number"),
        copy ("ampSag", "number"),
    };
}

void TarvolinPellarothPresetConverter::writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    // Input, amplifier, cabinet, output: the amplifier rows land between the fixed input rows and
    // the forced stereo switch.
    ParameterTable::writeRepatchSets<TarvolinPellarothPresetConverter> (output, firstInput,
        { inputToNative, amplifier, cabinetToNative, outputToNative });
}

void TarvolinPellarothPresetConverter::writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    // The same order, where the cabinet rows derive panning and volume from the native stereo
    // switch and mix value.
    ParameterTable::writeNativeSets<TarvolinPellarothPresetConverter> (output, firstInput,
        { inputToRepatch, amplifier, cabinetToRepatch, outputToRepatch });
}
