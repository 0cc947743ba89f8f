/*
 * Row tables for the input, cabinet and output sections shared by three guitar amplifier
 * converters, one table per direction; each converter places its own amplifier rows between input
 * and cabinet. The native tables add fixed constant rows that read no input: bypass, input
 * channel, stereo switch, mix value, resampling and an empty path. The repatch tables leave those
 * rows out, turn angle and axis values back, and derive panning and volume from the native stereo
 * switch and mix value. Oversampling sits in the input section going native and in the output
 * section going repatch.
 */
#pragma once

#include "AmplifierRules.h"

// The sections the Tarvolin Forvane, Pellaroth and Dunmaris parameter sets
// share; only the amplifier section between input and cabinet differs.
namespace GuitarAmpSections
{
    using ParameterTable::copy;
    using ParameterTable::constant;
    using ParameterTable::computed;
    using ParameterTable::emptyPath;

    // Repatch to native. The stereo switch and the mix value are fixed so that
    // the preset comes back in the stereo case.
    constexpr ParameterRow inputToNative[] =
    {
        constant ("onBypass", "boolean", "true"),
        constant ("inputChannel", "number", "0"),
        copy ("inputVolume", "number"),
        copy ("gateOn", "boolean"),
        copy ("gateThr", "number"),
        copy ("gateAtt", "number"),
        copy ("gateDec", "number"),
        copy ("oversampling", "number"),
    };

    // The stereo switch is forced to "true" and the mix to 0.5. When cabinetToRepatch reads them
    // back, the mix rules then copy each microphone's own panning and volume unchanged. The axis
    // is written as 0.5 + x/2.
    constexpr ParameterRow cabinetToNative[] =
    {
        constant ("stereoCabIrOn", "boolean", "true"),
        copy ("cabOnA", "boolean"),
        copy ("cabTypeA", "number"),
        copy ("micTypeA", "number"),
        copy ("micPhaseOnA", "boolean"),
        computed ("micAngledOnA", "boolean", &AmplifierRules::angleToNative, "micAngledOnA"),
        computed ("micAxisA", "number", &AmplifierRules::axisToNativePlus, "micAxisA"),
        copy ("micDistanceA", "number"),
        copy ("micPanningA", "number"),
        copy ("micVolumeA", "number"),
        copy ("cabOnB", "boolean"),
        copy ("cabTypeB", "number"),
        copy ("micTypeB", "number"),
        copy ("micPhaseOnB", "boolean"),
        computed ("micAngledOnB", "boolean", &AmplifierRules::angleToNative, "micAngledOnB"),
        computed ("micAxisB", "number", &AmplifierRules::axisToNativePlus, "micAxisB"),
        copy ("micDistanceB", "number"),
        copy ("micPanningB", "number"),
        copy ("micVolumeB", "number"),
        constant ("micMixAB", "number", "0.5"),
    };

    // Auto resample is written off, and the set closes with an empty path row. There is no
    // oversampling row here, because it went in the input section.
    constexpr ParameterRow outputToNative[] =
    {
        constant ("autoIrResampleOn", "boolean", "false"),
        copy ("outputFilterOn", "boolean"),
        copy ("outputHighpass", "number"),
        copy ("outputLowpass", "number"),
        copy ("outputVolume", "number"),
        copy ("limiterOn", "boolean"),
        emptyPath ("irPathText"),
    };

    // Native to repatch. The stereo switch and the mix value only steer the
    // panning and volume rows; neither is written.
    constexpr ParameterRow inputToRepatch[] =
    {
        copy ("inputVolume", "number"),
        copy ("gateOn", "boolean"),
        copy ("gateThr", "number"),
        copy ("gateAtt", "number"),
        copy ("gateDec", "number"),
    };

    // Angle goes back to "1" or "0", and axis to twice its distance from 0.5. Panning and volume
    // read stereoCabIrOn as arg1 and micMixAB as arg2. So a native preset with the switch off and
    // micMixAB 0.25 writes panning 0.5, volume A 0.75000 and volume B 0.25000.
    constexpr ParameterRow cabinetToRepatch[] =
    {
        copy ("cabOnA", "boolean"),
        copy ("cabTypeA", "number"),
        copy ("micTypeA", "number"),
        copy ("micPhaseOnA", "boolean"),
        computed ("micAngledOnA", "number", &AmplifierRules::angleToRepatch, "micAngledOnA"),
        computed ("micAxisA", "number", &AmplifierRules::axisToRepatch, "micAxisA"),
        copy ("micDistanceA", "number"),
        computed ("micPanningA", "number", &AmplifierRules::mixPanning, "micPanningA", "stereoCabIrOn", "micMixAB"),
        computed ("micVolumeA", "number", &AmplifierRules::mixVolumeA, "micVolumeA", "stereoCabIrOn", "micMixAB"),
        copy ("cabOnB", "boolean"),
        copy ("cabTypeB", "number"),
        copy ("micTypeB", "number"),
        copy ("micPhaseOnB", "boolean"),
        computed ("micAngledOnB", "number", &AmplifierRules::angleToRepatch, "micAngledOnB"),
        computed ("micAxisB", "number", &AmplifierRules::axisToRepatch, "micAxisB"),
        copy ("micDistanceB", "number"),
        computed ("micPanningB", "number", &AmplifierRules::mixPanning, "micPanningB", "stereoCabIrOn", "micMixAB"),
        computed ("micVolumeB", "number", &AmplifierRules::mixVolumeB, "micVolumeB", "stereoCabIrOn", "micMixAB"),
    };

    // Oversampling is written last here, at the end of the output section, where native presets
    // carry it in the input section.
    constexpr ParameterRow outputToRepatch[] =
    {
        copy ("outputFilterOn", "boolean"),
        copy ("outputHighpass", "number"),
        copy ("outputLowpass", "number"),
        copy ("outputVolume", "number"),
        copy ("limiterOn", "boolean"),
        copy ("oversampling", "number"),
    };
}
