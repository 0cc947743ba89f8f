/*
 * Converts this amplifier's presets between its native parameter document and the repatch format
 * in both directions, each direction driven by its own table of ParameterRows, and also reads the
 * three legacy record versions. A legacy file is read once into a byte buffer and copied into the
 * struct of its version. convertThroughIntermediate then calls back into the matching
 * writeOldVpN_ToVp, which fills a 43-slot float array. Versions 1 and 2 get six slots fixed by
 * widenSlots, and version 3 has all 43 stored. The array goes out as 44 Value elements through
 * legacyRows, plus an irPath text, into an intermediate native preset that writeVp_ToRepatch
 * converts to the repatch document.
 */
#include "TarvolinJolvaPresetConverter.h"
#include "LegacyRecords.h"
#include "../amps/AmplifierRules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
    using namespace ParameterTable;
    using AmplifierRules::angleToNative;
    using AmplifierRules::angleToRepatch;

    // The selectors' texts "0" and "2" trade places between the formats; any
    // other text passes unchanged. The same rule serves both directions.
    juce::String selectorSwap (const RowInput& input, const ParameterRow& row)
    {
        // `input` yields the text of the row's source property, so for example "2" becomes "0",
        // "0" becomes "2" and "1" comes back as "1".
        const auto text = input (row.source);

        if (text == "2")
            return "0";

        if (text == "0")
            return "2";

        return text;
    }

    // Rows built with constant() or emptyPath() fill native properties for which no repatch Object
    // is read (bypass, inChannel, hiq, cabIrType, micRatio, autoResample, irPath). A third
    // argument to copy() or computed() names the repatch property read when it differs from the
    // native one. The two mics' axes go through different AmplifierRules functions.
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
        copy ("fxOn", "boolean"),
        computed ("fxType", "number", &selectorSwap, "fxType"),
        copy ("fxDrive", "number"),
        copy ("fxTone", "number"),
        copy ("fxLevel", "number"),
        copy ("ampOn", "boolean"),
        computed ("ampType", "number", &selectorSwap, "ampType"),
        computed ("ampChannel", "number", &selectorSwap, "ampChannel"),
        copy ("ampGain", "number"),
        copy ("ampLow", "number"),
        copy ("ampMid", "number"),
        copy ("ampHigh", "number"),
        copy ("ampMaster", "number", "ampVol"),
        constant ("cabIrType", "boolean", "true"),
        copy ("cabOn1", "boolean", "cabOnA"),
        copy ("cabType1", "number", "cabTypeA"),
        copy ("micType1", "number", "micTypeA"),
        copy ("micPhase1", "boolean", "micPhaseOnA"),
        computed ("micAngle1", "boolean", &angleToNative, "micAngleA"),
        computed ("micAxis1", "number", &AmplifierRules::axisToNativeMinus, "micAxisA"),
        copy ("micDistance1", "number", "micDistanceA"),
        copy ("micPan1", "number", "micPanA"),
        copy ("micVol1", "number", "micVolA"),
        copy ("cabOn2", "boolean", "cabOnB"),
        copy ("cabType2", "number", "cabTypeB"),
        copy ("micType2", "number", "micTypeB"),
        copy ("micPhase2", "boolean", "micPhaseOnB"),
        computed ("micAngle2", "boolean", &angleToNative, "micAngleB"),
        computed ("micAxis2", "number", &AmplifierRules::axisToNativePlus, "micAxisB"),
        copy ("micDistance2", "number", "micDistanceB"),
        copy ("micPan2", "number", "micPanB"),
        copy ("micVol2", "number", "micVolB"),
        constant ("micRatio", "number", "0.5"),
        copy ("limiterOn", "boolean", "limOn"),
        copy ("outputVol", "number"),
        constant ("autoResample", "boolean", "false"),
        emptyPath ("irPath"),
    };

    // The native-only properties bypass, inChannel, hiq and autoResample are never read here, and
    // neither is irPath. cabIrType and micRatio are read only as extra inputs to each mic's pan
    // and volume.
    const ParameterRow nativeToRepatch[] =
    {
        copy ("inputVol", "number"),
        copy ("gateOn", "boolean"),
        copy ("gateThr", "number"),
        copy ("gateAtt", "number"),
        copy ("gateDec", "number"),
        copy ("fxOn", "boolean"),
        computed ("fxType", "number", &selectorSwap, "fxType"),
        copy ("fxDrive", "number"),
        copy ("fxTone", "number"),
        copy ("fxLevel", "number"),
        copy ("ampOn", "boolean"),
        computed ("ampType", "number", &selectorSwap, "ampType"),
        computed ("ampChannel", "number", &selectorSwap, "ampChannel"),
        copy ("ampGain", "number"),
        copy ("ampLow", "number"),
        copy ("ampMid", "number"),
        copy ("ampHigh", "number"),
        copy ("ampVol", "number", "ampMaster"),
        copy ("cabOnA", "boolean", "cabOn1"),
        copy ("cabTypeA", "number", "cabType1"),
        copy ("micTypeA", "number", "micType1"),
        copy ("micPhaseOnA", "boolean", "micPhase1"),
        computed ("micAngleA", "number", &angleToRepatch, "micAngle1"),
        computed ("micAxisA", "number", &AmplifierRules::axisToRepatch, "micAxis1"),
        copy ("micDistanceA", "number", "micDistance1"),
        computed ("micPanA", "number", &AmplifierRules::mixPanning, "micPan1", "cabIrType", "micRatio"),
        computed ("micVolA", "number", &AmplifierRules::mixVolumeA, "micVol1", "cabIrType", "micRatio"),
        copy ("cabOnB", "boolean", "cabOn2"),
        copy ("cabTypeB", "number", "cabType2"),
        copy ("micTypeB", "number", "micType2"),
        copy ("micPhaseOnB", "boolean", "micPhase2"),
        computed ("micAngleB", "number", &angleToRepatch, "micAngle2"),
        computed ("micAxisB", "number", &AmplifierRules::axisToRepatch, "micAxis2"),
        copy ("micDistanceB", "number", "micDistance2"),
        computed ("micPanB", "number", &AmplifierRules::mixPanning, "micPan2", "cabIrType", "micRatio"),
        computed ("micVolB", "number", &AmplifierRules::mixVolumeB, "micVol2", "cabIrType", "micRatio"),
        copy ("limOn", "boolean", "limiterOn"),
        copy ("outputVol", "number"),
    };

    // Pins both table lengths, so adding or removing a row must also change these counts.
    static_assert (std::size (repatchToNative) == 45 && std::size (nativeToRepatch) == 38, "parameter set sizes");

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
        { "fxOn",         Kind::zeroSwitch,     8 },
        { "fxType",       Kind::scaledSelector, 9, 2.0f },
        { "fxDrive",      Kind::decimalValue,   10 },
        { "fxTone",       Kind::decimalValue,   11 },
        { "fxLevel",      Kind::decimalValue,   12 },
        { "ampOn",        Kind::zeroSwitch,     13 },
        { "ampType",      Kind::scaledSelector, 14, 2.0f },
        { "ampChannel",   Kind::scaledSelector, 15, 2.0f },
        { "ampGain",      Kind::decimalValue,   16 },
        { "ampLow",       Kind::decimalValue,   17 },
        { "ampMid",       Kind::decimalValue,   18 },
        { "ampHigh",      Kind::decimalValue,   19 },
        { "ampMaster",    Kind::decimalValue,   20 },
        { "cabIrType",    Kind::positiveSwitch, 21 },
        { "cabOn1",       Kind::zeroSwitch,     22 },
        { "cabType1",     Kind::scaledSelector, 23, 2.0f },
        { "micType1",     Kind::scaledSelector, 24, 3.0f },
        { "micPhase1",    Kind::zeroSwitch,     28 },
        { "micAngle1",    Kind::positiveSwitch, 25 },
        { "micAxis1",     Kind::decimalValue,   26 },
        { "micDistance1", Kind::decimalValue,   27 },
        { "micPan1",      Kind::decimalValue,   30 },
        { "micVol1",      Kind::decimalValue,   29 },
        { "cabOn2",       Kind::zeroSwitch,     31 },
        { "cabType2",     Kind::scaledSelector, 32, 2.0f },
        { "micType2",     Kind::scaledSelector, 33, 3.0f },
        { "micPhase2",    Kind::zeroSwitch,     37 },
        { "micAngle2",    Kind::positiveSwitch, 34 },
        { "micAxis2",     Kind::decimalValue,   35 },
        { "micDistance2", Kind::decimalValue,   36 },
        { "micPan2",      Kind::decimalValue,   39 },
        { "micVol2",      Kind::decimalValue,   38 },
        { "micRatio",     Kind::decimalValue,   40 },
        { "limiterOn",    Kind::zeroSwitch,     42 },
        { "outputVol",    Kind::decimalValue,   41 },
        { "autoResample", Kind::constantFalse,  -1 },
    };

    // 44 rows cover 43 slots plus the constant autoResample row, which reads no slot.
    static_assert (std::size (legacyRows) == 44, "legacy parameter rows");
    // Fails the build unless slots 0 to 42 are each read by exactly one non-constant row and no
    // row points outside the array.
    static_assert (LegacyRecords::readsEverySlotOnce (legacyRows, TarvolinJolvaPresetConverter::numSlots), "legacy parameter rows");

    using Converter = TarvolinJolvaPresetConverter;

    // Indexed by version minus one inside readPresetRecord, so the order must stay 1, 2, 3.
    const size_t recordSizes[] = { sizeof (Converter::velkorProgram1),
                                   sizeof (Converter::velkorProgram2),
                                   sizeof (Converter::velkorProgram3) };

    // The read buffer is sized by this, so a record of any of the three versions fits; the
    // static_assert keeps that true if a struct changes.
    constexpr size_t largestRecord = sizeof (Converter::velkorProgram3);
    static_assert (largestRecord >= sizeof (Converter::velkorProgram2)
                     && largestRecord >= sizeof (Converter::velkorProgram1), "largest record");

    // 43 slots less the six fixed ones (1, 21, 29, 30, 38, 39), matching the 37 * 4 parameter
    // bytes of versions 1 and 2.
    constexpr int storedFloats = 37;

    // Versions 1 and 2 store 37 floats; the array's other six slots take fixed values.
    void widenSlots (const std::uint8_t* parameters, float (&values)[Converter::numSlots])
    {
        // Counts stored floats consumed, so a slot's float sits at byte 4 * next. Slot 2, for
        // example, reads stored float 1 (bytes 4 to 7) because slot 1 is fixed and consumes none.
        size_t next = 0;

        for (int slot = 0; slot < Converter::numSlots; ++slot)
        {
            switch (slot)
            {
                // Per legacyRows these are inChannel (ceiling of 2 * 0 gives "0"), cabIrType (not
                // above zero, so "false") and micPan1.
                case 1: case 21: case 30:  values[slot] = 0.0f; break;
                // micVol1 and micVol2 in legacyRows.
                case 29: case 38:          values[slot] = 0.5f; break;
                // micPan2 in legacyRows.
                case 39:                   values[slot] = 1.0f; break;
                default:                   values[slot] = LegacyRecords::readFloat (parameters + 4 * next++); break;
            }
        }

        // Debug-only check that exactly the 37 stored floats were consumed, no more and no fewer.
        jassert (next == storedFloats);
    }

    // Appends the 44 parameter elements, then one irPath text element, to the Properties of the
    // frame that writeNativeRecord builds. The lambda captures `values` and `irPath` by reference,
    // so both must live until writeNativeRecord returns.
    bool writeRecord (const juce::File& source, const juce::String& name, const juce::String& folder,
                      const float* values, const juce::String& irPath, juce::String& outPath)
    {
        return LegacyRecords::writeNativeRecord (source, name, folder, Converter::nativeEnvelope(),
            [&] (juce::XmlElement* properties)
            {
                Converter::writeOldVpParameters (properties, values);
                Converter::writeValue (properties, "Text", "irPath", "text", irPath);
            },
            outPath);
    }

    // Copying through memcpy lets a struct of plain byte arrays be filled from a buffer of any
    // alignment. `bytes` must hold at least sizeof (Record) bytes, which readPresetRecord has
    // ensured for the version it returned.
    template <class Record>
    Record copyRecord (const std::uint8_t* bytes)
    {
        Record record;
        std::memcpy (&record, bytes, sizeof (record));
        return record;
    }
}

PresetDocument::NativeEnvelope TarvolinJolvaPresetConverter::nativeEnvelope()
{
    return { "Tarvolin Jolva", "com.velkor.TarvolinJolva", "1.3.0", "4.0", ".vjp" };
}

PresetDocument::RepatchEnvelope TarvolinJolvaPresetConverter::repatchEnvelope()
{
    return { "Tarvolin Jolva Guitar Amp", "com.velkor.TarvolinJolva", "1.0" };
}

void TarvolinJolvaPresetConverter::writeRepatch_ToVp (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    ParameterTable::writeRepatchSets<TarvolinJolvaPresetConverter> (output, firstInput, repatchToNative);
}

void TarvolinJolvaPresetConverter::writeVp_ToRepatch (juce::XmlElement* output, juce::XmlElement* firstInput)
{
    ParameterTable::writeNativeSets<TarvolinJolvaPresetConverter> (output, firstInput, nativeToRepatch);
}

bool TarvolinJolvaPresetConverter::convertVpToRepatch (const juce::File& input, juce::String subFolder)
{
    // Parses the input first: a native document goes straight to writeRepatch, and anything else,
    // including an unparsable file, falls back to writeOldVp_ToRepatch.
    return LegacyRecords::convertNativeOrLegacy (*this, input, subFolder);
}

bool TarvolinJolvaPresetConverter::writeOldVp_ToRepatch (const juce::File& input)
{
    // Stack buffer of the largest record's size. readPresetRecord fills only the bytes of the
    // version it accepts, never more than this capacity.
    std::uint8_t bytes[largestRecord];
    // Accepts versions 1 to 3 and returns 0 for an unreadable file, a refused header or a record
    // cut short.
    const int version = LegacyRecords::readPresetRecord (input, presetTag, recordSizes, 3, bytes, sizeof (bytes));

    if (version == 0)
        return false;

    // The record of the file's version, copied out of the bytes read.
    velkorProgram1 record1 {};
    velkorProgram2 record2 {};
    velkorProgram3 record3 {};

    // All three records start zeroed, and only the one of the file's version is filled. The lambda
    // below captures them by reference and runs inside convertThroughIntermediate, before this
    // function returns.
    switch (version)
    {
        case 1:  record1 = copyRecord<velkorProgram1> (bytes); break;
        case 2:  record2 = copyRecord<velkorProgram2> (bytes); break;
        // Version 3 lands here, since readPresetRecord returns at most 3 and 0 has already
        // returned false.
        default: record3 = copyRecord<velkorProgram3> (bytes); break;
    }

    // The callback receives the intermediate's base name, folder name and out-path, then
    // dispatches on the same version to build the native preset. &writeVp_ToRepatch converts that
    // intermediate into the repatch document.
    return LegacyRecords::convertThroughIntermediate (input,
        [&] (const juce::String& name, const juce::String& folder, juce::String& outPath)
        {
            switch (version)
            {
                case 1:  return writeOldVp1_ToVp (input, name, folder, &record1, outPath);
                case 2:  return writeOldVp2_ToVp (input, name, folder, &record2, outPath);
                default: return writeOldVp3_ToVp (input, name, folder, &record3, outPath);
            }
        },
        repatchEnvelope(), &writeVp_ToRepatch);
}

bool TarvolinJolvaPresetConverter::writeOldVp1_ToVp (const juce::File& source, juce::String name, juce::String folder,
                                                     velkorProgram1* record, juce::String& outPath)
{
    // Left uninitialised because widenSlots writes every one of the 43 slots.
    float values[numSlots];
    widenSlots (record->parameters, values);

    // Version 1 only: with the channel above zero, the gain is taken by its square root.
    if (values[15] > 0.0f)
        values[16] = std::sqrt (values[16]);

    // Version 1 has no path field, so irPath is written as the empty string.
    return writeRecord (source, name, folder, values, {}, outPath);
}

void TarvolinJolvaPresetConverter::writeOldVpParameters (juce::XmlElement* properties, const float* values)
{
    // Hands the class's writeValue helper to the generic table writer, which emits one element per
    // legacyRows entry.
    LegacyRecords::writeParameters (properties, values, legacyRows, std::size (legacyRows), &writeValue);
}

bool TarvolinJolvaPresetConverter::writeOldVp2_ToVp (const juce::File& source, juce::String name, juce::String folder,
                                                     velkorProgram2* record, juce::String& outPath)
{
    float values[numSlots];
    widenSlots (record->parameters, values);

    // irPath is the bytes of the 262-byte field up to its first zero byte.
    return writeRecord (source, name, folder, values,
                        LegacyRecords::readText (record->irFilePath, sizeof (record->irFilePath)), outPath);
}

bool TarvolinJolvaPresetConverter::writeOldVp3_ToVp (const juce::File& source, juce::String name, juce::String folder,
                                                     velkorProgram3* record, juce::String& outPath)
{
    float values[numSlots];
    // Version 3 stores all 43 floats in slot order, so no slot takes a fixed value and no gain
    // adjustment is applied.
    LegacyRecords::readFloats (record->parameters, values, numSlots);

    return writeRecord (source, name, folder, values,
                        LegacyRecords::readText (record->irFilePath, sizeof (record->irFilePath)), outPath);
}
