/*
 * Converts bass amplifier presets with row tables: shared input, amplifier-and-equalizer and
 * output stage sections, plus one cabinet table per direction. Going native, each microphone's raw
 * axis and distance texts are also stored as its DI tone and character. Coming back, a microphone
 * whose type reads below 1 takes its axis and distance from those DI values, instead of
 * transforming the native microphone values. Native presets also get fixed bypass, channel, HiQ,
 * resampling and path rows, which the repatch direction never writes.
 */
#include "GorthaneBassAmpPresetConverter.h"
#include "../NumberText.h"
#include "../amps/AmplifierRules.h"

namespace
{
    using namespace ParameterTable;
    using namespace AmplifierRules;

    // A microphone type of 1 or more is a real microphone; 0 or less (a
    // fraction below 1, an empty or a non-numeric text included) is the DI.
    bool usesMicrophone (const RowInput& input, const char* typeName)
    {
        // Both slots of a cabinet pass the same type name as arg1, so a cabinet's axis and
        // distance always come from the same side.
        return NumberText::readWholeNumber (input (typeName)) >= 1;
    }

    // Axis slot: source = native axis, arg1 = microphone type, arg2 = DI tone.
    juce::String diAxisToRepatch (const RowInput& input, const ParameterRow& row)
    {
        // With a microphone, native axis 0.3 gives 0.40000, whichever axis rule wrote it. With the
        // DI, the tone text is copied as it stands, with no formatting.
        return usesMicrophone (input, row.arg1) ? axisToRepatch (input, row) : input (row.arg2);
    }

    // Distance slot: source = native distance, arg1 = microphone type, arg2 = DI character.
    juce::String diDistanceToRepatch (const RowInput& input, const ParameterRow& row)
    {
        // Distance is not transformed in either direction, so only the DI case changes which input
        // is read.
        return usesMicrophone (input, row.arg1) ? input (row.source) : input (row.arg2);
    }

    // Native presets only: fixed switches before and after the input section.
    const ParameterRow leadIn[] =
    {
        constant ("bypass", "boolean", "true"),
        constant ("inChannel", "number", "0"),
    };

    // HiQ is always written off, and no repatch row reads it back.
    const ParameterRow hiqOff[] =
    {
        constant ("hiq", "boolean", "false"),
    };

    // Sections written in both directions.
    const ParameterRow input[] =
    {
        copy ("inputVol", "number"),
        copy ("gateOn", "boolean"),
        copy ("gateThr", "number"),
        copy ("gateAtt", "number"),
        copy ("gateDec", "number"),
    };

    // Plain copies used in both directions, so the amplifier and equalizer rows keep one order in
    // both formats.
    const ParameterRow amplifier[] =
    {
        copy ("ampOn", "boolean"),
        copy ("ampType", "number"),
        copy ("ampGain", "number"),
        copy ("ampCompOn", "boolean"),
        copy ("ampComp", "number"),
        copy ("ampContour", "number"),
        copy ("ampLowBoostOn", "boolean"),
        copy ("ampLow", "number"),
        copy ("ampMidLowFreq", "number"),
        copy ("ampMidLow", "number"),
        copy ("ampMidHighFreq", "number"),
        copy ("ampMidHigh", "number"),
        copy ("ampHighBoostOn", "boolean"),
        copy ("ampHigh", "number"),
        copy ("ampVol", "number"),
        copy ("geqOn", "boolean"),
        copy ("geqLevel62", "number"),
        copy ("geqLevel125", "number"),
        copy ("geqLevel250", "number"),
        copy ("geqLevel500", "number"),
        copy ("geqLevel1K", "number"),
        copy ("geqLevel2K", "number"),
        copy ("geqLevel4K", "number"),
    };

    // Shared by both directions, and placed after the cabinet section in each.
    const ParameterRow outputStage[] =
    {
        copy ("limOn", "boolean"),
        copy ("dryWet", "number"),
        copy ("outputVol", "number"),
    };

    // Microphone A's axis uses 0.5 - x/2 and B's uses 0.5 + x/2, yet both come back through the
    // same distance-from-0.5 rule. For micAxisA 0.4, the native axis is 0.3 while diToneA keeps
    // "0.4". The cabinet IR type, forced to true, and the ratio 0.5 make the mix rules copy pan
    // and volume back.
    const ParameterRow cabinetToNative[] =
    {
        constant ("cabIrType", "boolean", "true"),
        copy ("cabOnA", "boolean"),
        copy ("cabTypeA", "number"),
        copy ("micTypeA", "number"),
        copy ("micPhaseOnA", "boolean"),
        computed ("micAngleA", "boolean", &angleToNative, "micAngleA"),
        computed ("micAxisA", "number", &axisToNativeMinus, "micAxisA"),
        copy ("micDistanceA", "number"),
        copy ("micPanA", "number"),
        copy ("micVolA", "number"),
        // The untransformed repatch slots, read back by the DI rule.
        copy ("diToneA", "number", "micAxisA"),
        copy ("diCharacterA", "number", "micDistanceA"),
        copy ("cabOnB", "boolean"),
        copy ("cabTypeB", "number"),
        copy ("micTypeB", "number"),
        copy ("micPhaseOnB", "boolean"),
        computed ("micAngleB", "boolean", &angleToNative, "micAngleB"),
        computed ("micAxisB", "number", &axisToNativePlus, "micAxisB"),
        copy ("micDistanceB", "number"),
        copy ("micPanB", "number"),
        copy ("micVolB", "number"),
        copy ("diToneB", "number", "micAxisB"),
        copy ("diCharacterB", "number", "micDistanceB"),
        constant ("micRatio", "number", "0.5"),
    };

    // Auto resample is written on, and the empty irPath row closes the native document.
    const ParameterRow nativeEnd[] =
    {
        constant ("autoResample", "boolean", "true"),
        emptyPath ("irPath"),
    };

    // cabIrType and micRatio steer pan and volume as the mono mix rule. On microphone A, type 0
    // with diToneA "0.6" writes micAxisA as "0.6". Type 2 with a native axis of 0.3 writes
    // 0.40000.
    const ParameterRow cabinetToRepatch[] =
    {
        copy ("cabOnA", "boolean"),
        copy ("cabTypeA", "number"),
        copy ("micTypeA", "number"),
        copy ("micPhaseOnA", "boolean"),
        computed ("micAngleA", "number", &angleToRepatch, "micAngleA"),
        computed ("micAxisA", "number", &diAxisToRepatch, "micAxisA", "micTypeA", "diToneA"),
        computed ("micDistanceA", "number", &diDistanceToRepatch, "micDistanceA", "micTypeA", "diCharacterA"),
        computed ("micPanA", "number", &mixPanning, "micPanA", "cabIrType", "micRatio"),
        computed ("micVolA", "number", &mixVolumeA, "micVolA", "cabIrType", "micRatio"),
        copy ("cabOnB", "boolean"),
        copy ("cabTypeB", "number"),
        copy ("micTypeB", "number"),
        copy ("micPhaseOnB", "boolean"),
        computed ("micAngleB", "number", &angleToRepatch, "micAngleB"),
        computed ("micAxisB", "number", &diAxisToRepatch, "micAxisB", "micTypeB", "diToneB"),
        computed ("micDistanceB", "number", &diDistanceToRepatch, "micDistanceB", "micTypeB", "diCharacterB"),
        computed ("micPanB", "number", &mixPanning, "micPanB", "cabIrType", "micRatio"),
        computed ("micVolB", "number", &mixVolumeB, "micVolB", "cabIrType", "micRatio"),
    };

}

void GorthaneBassAmpPresetConverter::writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    // Native set order: fixed bypass and channel, input, HiQ off, amplifier, cabinet, output
    // stage, then resample and path.
    ParameterTable::writeRepatchSets<GorthaneBassAmpPresetConverter> (output, firstInput,
        { leadIn, input, hiqOff, amplifier, cabinetToNative, outputStage, nativeEnd });
}

void GorthaneBassAmpPresetConverter::writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    // Repatch set order drops every fixed set: input, amplifier, cabinet, output stage.
    ParameterTable::writeNativeSets<GorthaneBassAmpPresetConverter> (output, firstInput,
        { input, amplifier, cabinetToRepatch, outputStage });
}
