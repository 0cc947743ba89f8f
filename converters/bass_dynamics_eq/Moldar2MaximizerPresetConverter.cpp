/*
 * Converts maximizer presets with two plain-copy tables, one per direction, because the formats
 * place oversampling differently. Native presets carry it after the ceiling; repatch documents
 * carry it after the dither rows. Native presets also get bypass on first and delay compensation
 * off last, and neither is read back.
 */
#include "Moldar2MaximizerPresetConverter.h"

namespace
{
    using namespace ParameterTable;

    // Only bypass and delay compensation are fixed; every other row copies its same-named input.
    const ParameterRow toNative[] =
    {
        constant ("bypass", "boolean", "true"),
        copy ("maximize", "number"),
        copy ("texture", "number"),
        copy ("knee", "number"),
        copy ("attackType", "number"),
        copy ("attack", "number"),
        copy ("releaseType", "number"),
        copy ("release", "number"),
        copy ("ceiling", "number"),
        copy ("oversampling", "number"),
        copy ("ditherOn", "boolean"),
        copy ("ditherType", "number"),
        copy ("ditherBitDepth", "number"),
        constant ("delayCompensationOn", "boolean", "false"),
    };

    // Repatch documents list oversampling last.
    const ParameterRow toRepatch[] =
    {
        copy ("maximize", "number"),
        copy ("texture", "number"),
        copy ("knee", "number"),
        copy ("attackType", "number"),
        copy ("attack", "number"),
        copy ("releaseType", "number"),
        copy ("release", "number"),
        copy ("ceiling", "number"),
        copy ("ditherOn", "boolean"),
        copy ("ditherType", "number"),
        copy ("ditherBitDepth", "number"),
        copy ("oversampling", "number"),
    };
}

void Moldar2MaximizerPresetConverter::writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    // A single table is passed here rather than a braced list of sets.
    ParameterTable::writeRepatchSets<Moldar2MaximizerPresetConverter> (output, firstInput, toNative);
}

void Moldar2MaximizerPresetConverter::writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    // The same copies in repatch order, with no fixed rows.
    ParameterTable::writeNativeSets<Moldar2MaximizerPresetConverter> (output, firstInput, toRepatch);
}
