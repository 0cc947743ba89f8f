/*
 * Table rules that read a row's named inputs and return one text: angles map by exact text, axis
 * values are parsed, moved through single-precision helpers and written back, and mix rules switch
 * on arg1.
 */
#include "AmplifierRules.h"
#include "../NumberText.h"

namespace AmplifierRules
{

juce::String angleToNative (const RowInput& input, const ParameterRow& row)
{
    // Exact text match, so "0.0" or an empty input also gives "true".
    return input (row.source) == "0" ? "false" : "true";
}

juce::String angleToRepatch (const RowInput& input, const ParameterRow& row)
{
    return input (row.source) == "true" ? "1" : "0";
}

float axisPlus (float x)
{
    // x = 0.4 gives 0.7 here and 0.3 in axisMinus.
    const float half = x * 0.5f;
    return half + 0.5f;
}

float axisMinus (float x)
{
    const float half = x * 0.5f;
    return 0.5f - half;
}

float axisBack (float y)
{
    // Both 0.7 and 0.3 give 0.4, so this recovers |x| from the result of either helper, up to
    // float rounding.
    const float d = y < 0.5f ? 0.5f - y : y + (-0.5f);
    return d + d;
}

juce::String axisToNativePlus (const RowInput& input, const ParameterRow& row)
{
    return NumberText::general (axisPlus (NumberText::readFloat (input (row.source))));
}

juce::String axisToNativeMinus (const RowInput& input, const ParameterRow& row)
{
    return NumberText::general (axisMinus (NumberText::readFloat (input (row.source))));
}

juce::String axisToRepatch (const RowInput& input, const ParameterRow& row)
{
    return NumberText::fixed5 (axisBack (NumberText::readFloat (input (row.source))));
}

static bool isStereo (const RowInput& input, const ParameterRow& row)
{
    return input (row.arg1) == "true";
}

juce::String mixPanning (const RowInput& input, const ParameterRow& row)
{
    return isStereo (input, row) ? input (row.source) : juce::String ("0.5");
}

juce::String mixVolumeA (const RowInput& input, const ParameterRow& row)
{
    if (isStereo (input, row))
        return input (row.source);

    // Mono with m = 0.3: volume A writes 0.70000 and volume B 0.30000.
    const float m = NumberText::readFloat (input (row.arg2));
    return NumberText::fixed5 (1.0f - m);
}

juce::String mixVolumeB (const RowInput& input, const ParameterRow& row)
{
    if (isStereo (input, row))
        return input (row.source);

    return NumberText::fixed5 (NumberText::readFloat (input (row.arg2)));
}

} // namespace AmplifierRules
