/*
 * Converts Tarvolin Stalvorne presets between the repatch and native formats, and also reads the
 * legacy program records of early versions. Each direction is a table of ParameterRow entries:
 * some copy a value, some write a constant and some call the small rule functions above. The
 * shared ParameterTable writers walk these tables. A legacy record takes two steps: its 44 floats
 * become a native preset through legacyRows, and convertThroughIntermediate then gets the repatch
 * envelope and writeVp_ToRepatch for the step to repatch. The static_asserts make the build fail
 * when a table's length or its slot coverage changes.
 */
#include "TarvolinStalvornePresetConverter.h"
#include "LegacyRecords.h"
#include "../NumberText.h"
#include "../amps/AmplifierRules.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace
{
    using namespace ParameterTable;
    using AmplifierRules::angleToNative;
    using AmplifierRules::angleToRepatch;

    // Repatch ampChannel is a number, native a switch: exactly "0" is off.
    // (The microphone-angle rule has the same shape.)
    constexpr RowRule channelToNative = &angleToNative;

    // Native ampChannel back: exactly "false" is 0, anything else 1.
    juce::String channelToRepatch (const RowInput& input, const ParameterRow& row)
    {
        // The test is on the exact text, so "False", "0" or an empty value all give "1".
        return input (row.source) == "false" ? "0" : "1";
    }

    // The native speed is the free speed when the repatch tremolo is not
    // synchronised, else the repatch step as it stands.
    juce::String speedToNative (const RowInput& input, const ParameterRow& row)
    {
        // Here arg1 is fxTremSpeed and arg2 is fxTremSpeedSync. Any source other than "false",
        // "true" included, picks the sync step, so the native side keeps one speed whichever mode
        // was active.
        return input (row.source) == "false" ? input (row.arg1) : input (row.arg2);
    }

    // Tempo-synchronised step: floor (17 * speed) as a 32-bit whole number.
    // A product that is no number writes 0; one beyond the 32-bit range
    // (infinities included) writes the nearest end of that range.
    juce::String speedToStep (const RowInput& input, const ParameterRow& row)
    {
        // For example, a speed of "0.5" gives 8.5, which floors to 8 and is written as "8". A
        // speed of "-0.1" gives -1.7, which floors to -2.
        const float product = 17.0f * NumberText::readFloat (input (row.source));
        const float step = std::floor (product);

        // floor leaves NaN as NaN, and both range tests below are false for NaN, so NaN must be
        // caught here first.
        if (std::isnan (step))
            return NumberText::whole (0);

        // 2147483648 is one past the largest int. Comparing in float keeps any out-of-range value,
        // +infinity included, away from the cast.
        if (step >= 2147483648.0f)
            return NumberText::whole (std::numeric_limits<int>::max());

        // -2147483648 itself fits an int and falls through to the cast. Only values below it, such
        // as -infinity, are clamped.
        if (step < -2147483648.0f)
            return NumberText::whole (std::numeric_limits<int>::lowest());

        return NumberText::whole (static_cast<int> (step));
    }

    // Repatch to native: 46 rows in native output order. The constant rows and the empty irPath
    // have no source on the repatch side. Microphone A's axis uses axisToNativeMinus and B's uses
    // axisToNativePlus, while both come back through the single axisToRepatch.
    const ParameterRow repatchToNative[] =
    {
        constant ("bypass", "boolean", "true"),
        constant ("inChannel", "number", "0"),
        copy ("inputVol", "number"),
        copy ("gateOn", "boolean"),
        copy ("gateThr", "number"),
        copy ("gateAtt", "number"),
        copy ("gateDec", "number"),
        constant ("hiq", "boolean", "false"),
        copy ("ampOn", "boolean"),
        copy ("ampType", "number"),
        computed ("ampChannel", "boolean", channelToNative, "ampChannel"),
        copy ("ampGain", "number"),
        copy ("ampLow", "number"),
        copy ("ampMid", "number"),
        copy ("ampHigh", "number"),
        copy ("ampPresence", "number", "ampPres"),
        copy ("ampMaster", "number", "ampVol"),
        copy ("fxOn", "boolean"),
        copy ("fxSync", "boolean", "fxTremSyncOn"),
        computed ("fxSpeed", "number", &speedToNative, "fxTremSyncOn", "fxTremSpeed", "fxTremSpeedSync"),
        copy ("fxDepth", "number", "fxTremDepth"),
        copy ("fxReverb", "number"),
        constant ("cabIrType", "boolean", "true"),
        copy ("cabOn1", "boolean", "cabOnA"),
        copy ("cabType1", "number", "cabTypeA"),
        copy ("micType1", "number", "micTypeA"),
        copy ("micPhase1", "boolean", "micPhaseOnA"),
        computed ("micAngle1", "boolean", &angleToNative, "micAngleA"),
        computed ("mixAxis1", "number", &AmplifierRules::axisToNativeMinus, "micAxisA"),
        copy ("micDistance1", "number", "micDistanceA"),
        copy ("micPan1", "number", "micPanA"),
        copy ("micVol1", "number", "micVolA"),
        copy ("cabOn2", "boolean", "cabOnB"),
        copy ("cabType2", "number", "cabTypeB"),
        copy ("micType2", "number", "micTypeB"),
        copy ("micPhase2", "boolean", "micPhaseOnB"),
        computed ("micAngle2", "boolean", &angleToNative, "micAngleB"),
        computed ("mixAxis2", "number", &AmplifierRules::axisToNativePlus, "micAxisB"),
        copy ("micDistance2", "number", "micDistanceB"),
        copy ("micPan2", "number", "micPanB"),
        copy ("micVol2", "number", "micVolB"),
        constant ("micRatio", "number", "0.5"),
        copy ("limiterOn", "boolean", "limOn"),
        copy ("outputVol", "number"),
        constant ("autoResample", "boolean", "false"),
        emptyPath ("irPath"),
    };

    // Native to repatch: 40 rows, and the native constants and irPath are dropped. fxSpeed feeds
    // both fxTremSpeed and fxTremSpeedSync, whatever fxSync says. cabIrType and micRatio enter all
    // four pan and volume results, so after a repatch round trip they carry the constants "true"
    // and "0.5".
    const ParameterRow nativeToRepatch[] =
    {
        copy ("inputVol", "number"),
        copy ("gateOn", "boolean"),
        copy ("gateThr", "number"),
        copy ("gateAtt", "number"),
        copy ("gateDec", "number"),
        copy ("ampOn", "boolean"),
        copy ("ampType", "number"),
        computed ("ampChannel", "number", &channelToRepatch, "ampChannel"),
        copy ("ampGain", "number"),
        copy ("ampLow", "number"),
        copy ("ampMid", "number"),
        copy ("ampHigh", "number"),
        copy ("ampPres", "number", "ampPresence"),
        copy ("ampVol", "number", "ampMaster"),
        copy ("fxOn", "boolean"),
        copy ("fxTremSyncOn", "boolean", "fxSync"),
        copy ("fxTremSpeed", "number", "fxSpeed"),
        computed ("fxTremSpeedSync", "number", &speedToStep, "fxSpeed"),
        copy ("fxTremDepth", "number", "fxDepth"),
        copy ("fxReverb", "number"),
        copy ("cabOnA", "boolean", "cabOn1"),
        copy ("cabTypeA", "number", "cabType1"),
        copy ("micTypeA", "number", "micType1"),
        copy ("micPhaseOnA", "boolean", "micPhase1"),
        computed ("micAngleA", "number", &angleToRepatch, "micAngle1"),
        computed ("micAxisA", "number", &AmplifierRules::axisToRepatch, "mixAxis1"),
        copy ("micDistanceA", "number", "micDistance1"),
        computed ("micPanA", "number", &AmplifierRules::mixPanning, "micPan1", "cabIrType", "micRatio"),
        computed ("micVolA", "number", &AmplifierRules::mixVolumeA, "micVol1", "cabIrType", "micRatio"),
        copy ("cabOnB", "boolean", "cabOn2"),
        copy ("cabTypeB", "number", "cabType2"),
        copy ("micTypeB", "number", "micType2"),
        copy ("micPhaseOnB", "boolean", "micPhase2"),
        computed ("micAngleB", "number", &angleToRepatch, "micAngle2"),
        computed ("micAxisB", "number", &AmplifierRules::axisToRepatch, "mixAxis2"),
        copy ("micDistanceB", "number", "micDistance2"),
        computed ("micPanB", "number", &AmplifierRules::mixPanning, "micPan2", "cabIrType", "micRatio"),
        computed ("micVolB", "number", &AmplifierRules::mixVolumeB, "micVol2", "cabIrType", "micRatio"),
        copy ("limOn", "boolean", "limiterOn"),
        copy ("outputVol", "number"),
    };

    // 46 is the 45 legacy rows plus irPath, and 40 is the repatch set. A changed table needs the
    // matching number changed here.
    static_assert (std::size (repatchToNative) == 46 && std::size (nativeToRepatch) == 40, "parameter set sizes");

    using LegacyRecords::Kind;

    // The legacy parameter array, in output order: the phase switches before
    // the angle, axis and distance, the pans before the volumes, the limiter
    // before the output volume.
    constexpr LegacyRecords::Row legacyRows[] =
    {
        { "bypass",       Kind::positiveSwitch, 0 },
        { "inChannel",    Kind::scaledSelector, 1, 2.0f },
        { "inputVol",     Kind::decimalValue,   2 },
        { "gateOn",       Kind::zeroSwitch,     3 },
        { "gateThr",      Kind::decimalValue,   4 },
        { "gateAtt",      Kind::decimalValue,   5 },
        { "gateDec",      Kind::decimalValue,   6 },
        { "hiq",          Kind::zeroSwitch,     7 },
        { "ampOn",        Kind::zeroSwitch,     8 },
        { "ampType",      Kind::scaledSelector, 9, 2.0f },
        { "ampChannel",   Kind::positiveSwitch, 10 },
        { "ampGain",      Kind::decimalValue,   11 },
        { "ampLow",       Kind::decimalValue,   12 },
        { "ampMid",       Kind::decimalValue,   13 },
        { "ampHigh",      Kind::decimalValue,   14 },
        { "ampPresence",  Kind::decimalValue,   15 },
        { "ampMaster",    Kind::decimalValue,   16 },
        { "fxOn",         Kind::zeroSwitch,     17 },
        { "fxSync",       Kind::zeroSwitch,     18 },
        { "fxSpeed",      Kind::decimalValue,   19 },
        { "fxDepth",      Kind::decimalValue,   20 },
        { "fxReverb",     Kind::decimalValue,   21 },
        { "cabIrType",    Kind::positiveSwitch, 22 },
        { "cabOn1",       Kind::zeroSwitch,     23 },
        { "cabType1",     Kind::scaledSelector, 24, 4.0f },
        { "micType1",     Kind::scaledSelector, 25, 3.0f },
        { "micPhase1",    Kind::zeroSwitch,     29 },
        { "micAngle1",    Kind::positiveSwitch, 26 },
        { "mixAxis1",     Kind::decimalValue,   27 },
        { "micDistance1", Kind::decimalValue,   28 },
        { "micPan1",      Kind::decimalValue,   31 },
        { "micVol1",      Kind::decimalValue,   30 },
        { "cabOn2",       Kind::zeroSwitch,     32 },
        { "cabType2",     Kind::scaledSelector, 33, 4.0f },
        { "micType2",     Kind::scaledSelector, 34, 3.0f },
        { "micPhase2",    Kind::zeroSwitch,     38 },
        { "micAngle2",    Kind::positiveSwitch, 35 },
        { "mixAxis2",     Kind::decimalValue,   36 },
        { "micDistance2", Kind::decimalValue,   37 },
        { "micPan2",      Kind::decimalValue,   40 },
        { "micVol2",      Kind::decimalValue,   39 },
        { "micRatio",     Kind::decimalValue,   41 },
        { "limiterOn",    Kind::zeroSwitch,     43 },
        { "outputVol",    Kind::decimalValue,   42 },
        { "autoResample", Kind::constantFalse,  -1 },
    };

    // These 45 rows carry the same names in the same order as the first 45 rows of
    // repatchToNative, so a converted legacy preset is laid out like a native one.
    static_assert (std::size (legacyRows) == 45, "legacy parameter rows");
    // Slots 0 to 43 must each be read by exactly one row. autoResample's -1 reads none, which is
    // how 45 rows cover 44 slots. Slot numbers follow the record and not the row order.
    static_assert (LegacyRecords::readsEverySlotOnce (legacyRows, TarvolinStalvornePresetConverter::numSlots), "legacy parameter rows");

    // The one record size accepted, 476 bytes by the header's layout assertion. The count 1 is
    // passed beside it in writeOldVp_ToRepatch.
    const size_t recordSizes[] = { sizeof (TarvolinStalvornePresetConverter::velkorProgram) };
}

PresetDocument::NativeEnvelope TarvolinStalvornePresetConverter::nativeEnvelope()
{
    return { "Tarvolin Stalvorne", "com.velkor.TarvolinStalvorne", "1.1.0", "2.0", ".vsp" };
}

PresetDocument::RepatchEnvelope TarvolinStalvornePresetConverter::repatchEnvelope()
{
    return { "Tarvolin Stalvorne Guitar Amp", "com.velkor.TarvolinStalvorne", "1.0" };
}

void TarvolinStalvornePresetConverter::writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    ParameterTable::writeRepatchSets<TarvolinStalvornePresetConverter> (output, firstInput, repatchToNative);
}

void TarvolinStalvornePresetConverter::writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    ParameterTable::writeNativeSets<TarvolinStalvornePresetConverter> (output, firstInput, nativeToRepatch);
}

bool TarvolinStalvornePresetConverter::convertVpToRepatch (const juce::File& input, juce::String subFolder)
{
    return LegacyRecords::convertNativeOrLegacy (*this, input, subFolder);
}

bool TarvolinStalvornePresetConverter::writeOldVp_ToRepatch (const juce::File& input)
{
    velkorProgram record;

    // Any result other than one record returns false here, before any output is attempted.
    if (LegacyRecords::readPresetRecord (input, presetTag, recordSizes, 1, &record, sizeof (record)) != 1)
        return false;

    // The lambda captures record and input by reference. Both live for this whole call, and it
    // reports the intermediate native file through outPath.
    return LegacyRecords::convertThroughIntermediate (input,
        [&] (const juce::String& name, const juce::String& folder, juce::String& outPath)
        {
            return writeOldVp1_ToVp (input, name, folder, &record, outPath);
        },
        repatchEnvelope(), &writeVp_ToRepatch);
}

bool TarvolinStalvornePresetConverter::writeOldVp1_ToVp (const juce::File& source, juce::String name, juce::String folder,
                                                         velkorProgram* record, juce::String& outPath)
{
    // numSlots matches parameters[44 * 4], so readFloats fills every element from the parameter
    // block alone.
    float values[numSlots];
    LegacyRecords::readFloats (record->parameters, values, numSlots);

    return LegacyRecords::writeNativeRecord (source, name, folder, nativeEnvelope(),
        [&] (juce::XmlElement* properties)
        {
            writeOldVpParameters (properties, values);
            // irPath goes after the 45 legacy elements, as in repatchToNative, and is empty
            // because no byte of the record is read for it.
            writeValue (properties, "Text", "irPath", "text", "");
        },
        outPath);
}

void TarvolinStalvornePresetConverter::writeOldVpParameters (juce::XmlElement* properties, const float* values)
{
    // The row count comes from the array itself, so it follows any edit to legacyRows.
    LegacyRecords::writeParameters (properties, values, legacyRows, std::size (legacyRows), &writeValue);
}
