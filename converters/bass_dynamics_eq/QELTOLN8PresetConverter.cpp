/*
 * Converts the program equalizer with one plain-copy table for both directions. The native
 * direction writes a bypass-on set before the table, and the repatch direction writes the table
 * alone. Both formats therefore list the parameters in the same order.
 */
#include "QELTOLN8PresetConverter.h"

namespace
{
    using namespace ParameterTable;

    // The same rows in both directions; the native preset adds the bypass switch first.
    const ParameterRow parameters[] =
    {
        copy ("saturationOn", "boolean"),
        copy ("saturationAutoLevelOn", "boolean"),
        copy ("outputVol", "number"),
        copy ("phaseOn", "boolean"),
        copy ("meqOn", "boolean"),
        copy ("meqLowFreq", "number"),
        copy ("meqLowPeak", "number"),
        copy ("meqMidFreq", "number"),
        copy ("meqMidDip", "number"),
        copy ("meqHighFreq", "number"),
        copy ("meqHighPeak", "number"),
        copy ("eqpOn", "boolean"),
        copy ("eqpLowFreq", "number"),
        copy ("eqpLowBoost", "number"),
        copy ("eqpLowAtten", "number"),
        copy ("eqpHighBoostFreq", "number"),
        copy ("eqpHighBoost", "number"),
        copy ("eqpHighBoostBandwidth", "number"),
        copy ("eqpHighAttenFreq", "number"),
        copy ("eqpHighAtten", "number"),
    };

    // Kept as its own set, so the shared table also serves the repatch direction, which has no
    // bypass.
    const ParameterRow bypassOn[] = { constant ("bypass", "boolean", "true") };
}

void QELTOLN8PresetConverter::writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    // Two sets in order: bypass first, then the parameters.
    ParameterTable::writeRepatchSets<QELTOLN8PresetConverter> (output, firstInput, { bypassOn, parameters });
}

void QELTOLN8PresetConverter::writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    // The shared table alone, with no braced list.
    ParameterTable::writeNativeSets<QELTOLN8PresetConverter> (output, firstInput, parameters);
}
