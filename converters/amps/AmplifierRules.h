#pragma once

#include "../ParameterTable.h"

// The microphone and mix rules the amplifier converters share, as table rules.
// Each reads the input named by the row's `source` (and arg1, arg2 where said).
namespace AmplifierRules
{
    // Microphone angle, repatch to native: exactly "0" -> "false", anything else "true".
    juce::String angleToNative (const RowInput&, const ParameterRow&);
    // Microphone angle, native to repatch: exactly "true" -> "1", anything else "0".
    juce::String angleToRepatch (const RowInput&, const ParameterRow&);

    // Microphone axis, repatch to native: y = 0.5 + x/2 (general form).
    juce::String axisToNativePlus (const RowInput&, const ParameterRow&);
    // Microphone axis, repatch to native: y = 0.5 - x/2 (general form).
    juce::String axisToNativeMinus (const RowInput&, const ParameterRow&);
    // Microphone axis, native to repatch: twice the distance of y from 0.5 (five decimals).
    juce::String axisToRepatch (const RowInput&, const ParameterRow&);

    // Mono mix rule; arg1 names the stereo-cabinet switch, arg2 the mix value.
    // Panning: stereo copies `source`, mono writes "0.5".
    juce::String mixPanning (const RowInput&, const ParameterRow&);
    // Volume A: stereo copies `source`, mono writes 1 - m.
    juce::String mixVolumeA (const RowInput&, const ParameterRow&);
    // Volume B: stereo copies `source`, mono writes m.
    juce::String mixVolumeB (const RowInput&, const ParameterRow&);

    // The single-precision arithmetic behind the axis rules, for reuse.
    float axisPlus (float x);
    float axisMinus (float x);
    float axisBack (float y);
}
