/*
 * Checks how legacy Tarvolin Jolva preset records become native XML presets and repatch files,
 * comparing each output file in full against helpers from LegacyTestSupport. Byte builders fill a
 * buffer with 0xcd and then place the tag, the two version bytes, a 24-byte name, the stored
 * floats and, for versions 2 and 3, a zero-ended path. `as<>` copies those bytes into the
 * converter's record structs. One fixture calls the static per-version writers directly. The other
 * runs whole files through convertVpToRepatch, LegacyRecords::convertThroughIntermediate or
 * BatchConversion::convertFiles, which place an intermediate native preset under a fixed temporary
 * folder name beside the input. Later tests use OutputFile's test hooks, symbolic links and a
 * forked second process to check where outputs land and that nothing outside the working folder
 * changes.
 */
#include "LegacyTestSupport.h"
#include "app/BatchConversion.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/OutputFile.h"
#include "converters/legacy_amps/LegacyRecords.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"

#include <cerrno>
#include <limits>

#include <sys/wait.h>

namespace
{
    using Converter = TarvolinJolvaPresetConverter;

    // The 37 stored floats of a version-1 or version-2 record.
    const std::vector<float> storedFloats =
    {
        0.0f,      //  0 -> slot  0 bypass
        0.5f,      //  1 -> slot  2 inputVol
        0.0f,      //  2 -> slot  3 gateOn
        0.25f,     //  3 -> slot  4 gateThr
        0.125f,    //  4 -> slot  5 gateAtt
        0.375f,    //  5 -> slot  6 gateDec
        1.0f,      //  6 -> slot  7 hiq
        0.0f,      //  7 -> slot  8 fxOn
        0.5f,      //  8 -> slot  9 fxType
        0.625f,    //  9 -> slot 10 fxDrive
        0.75f,     // 10 -> slot 11 fxTone
        0.875f,    // 11 -> slot 12 fxLevel
        0.0f,      // 12 -> slot 13 ampOn
        1.0f,      // 13 -> slot 14 ampType
        0.5f,      // 14 -> slot 15 ampChannel
        0.25f,     // 15 -> slot 16 ampGain
        0.0625f,   // 16 -> slot 17 ampLow
        0.1875f,   // 17 -> slot 18 ampMid
        0.3125f,   // 18 -> slot 19 ampHigh
        0.4375f,   // 19 -> slot 20 ampMaster
        0.0f,      // 20 -> slot 22 cabOn1
        0.0f,      // 21 -> slot 23 cabType1
        0.34f,     // 22 -> slot 24 micType1
        1.0f,      // 23 -> slot 25 micAngle1
        0.5625f,   // 24 -> slot 26 micAxis1
        0.6875f,   // 25 -> slot 27 micDistance1
        0.0f,      // 26 -> slot 28 micPhase1
        0.0f,      // 27 -> slot 31 cabOn2
        0.75f,     // 28 -> slot 32 cabType2
        0.0f,      // 29 -> slot 33 micType2
        -0.5f,     // 30 -> slot 34 micAngle2
        0.8125f,   // 31 -> slot 35 micAxis2
        0.9375f,   // 32 -> slot 36 micDistance2
        0.5f,      // 33 -> slot 37 micPhase2
        0.0f,      // 34 -> slot 40 micRatio
        1.0f,      // 35 -> slot 41 outputVol
        0.0f,      // 36 -> slot 42 limiterOn
    };

    // Native preset of those floats; versions 1 and 2 differ in ampGain and irPath.
    std::vector<Element> widenedRows (const char* ampGain, const char* irPath)
    {
        // Fields the record lacks (inChannel, cabIrType, micPan1/2, micVol1/2, autoResample) take
        // fixed values here. Some expected switches are the inverse of the stored float: a stored
        // 0.0 for gateOn, fxOn, ampOn, cabOn1, cabOn2, limiterOn and micPhase1 is expected as
        // "true", and hiq 1.0 is expected as "false". Selectors come out as whole numbers, for
        // example fxType 0.5 gives 1, ampType 1.0 gives 2 and cabType2 0.75 gives 2.
        return {
            value ("bypass", "boolean", "false"),
            value ("inChannel", "number", "0"),
            value ("inputVol", "number", "0.50000"),
            value ("gateOn", "boolean", "true"),
            value ("gateThr", "number", "0.25000"),
            value ("gateAtt", "number", "0.12500"),
            value ("gateDec", "number", "0.37500"),
            value ("hiq", "boolean", "false"),
            value ("fxOn", "boolean", "true"),
            value ("fxType", "number", "1"),
            value ("fxDrive", "number", "0.62500"),
            value ("fxTone", "number", "0.75000"),
            value ("fxLevel", "number", "0.87500"),
            value ("ampOn", "boolean", "true"),
            value ("ampType", "number", "2"),
            value ("ampChannel", "number", "1"),
            value ("ampGain", "number", ampGain),
            value ("ampLow", "number", "0.06250"),
            value ("ampMid", "number", "0.18750"),
            value ("ampHigh", "number", "0.31250"),
            value ("ampMaster", "number", "0.43750"),
            value ("cabIrType", "boolean", "false"),
            value ("cabOn1", "boolean", "true"),
            value ("cabType1", "number", "0"),
            value ("micType1", "number", "2"),
            value ("micPhase1", "boolean", "true"),
            value ("micAngle1", "boolean", "true"),
            value ("micAxis1", "number", "0.56250"),
            value ("micDistance1", "number", "0.68750"),
            value ("micPan1", "number", "0.00000"),
            value ("micVol1", "number", "0.50000"),
            value ("cabOn2", "boolean", "true"),
            value ("cabType2", "number", "2"),
            value ("micType2", "number", "0"),
            value ("micPhase2", "boolean", "false"),
            value ("micAngle2", "boolean", "false"),
            value ("micAxis2", "number", "0.81250"),
            value ("micDistance2", "number", "0.93750"),
            value ("micPan2", "number", "1.00000"),
            value ("micVol2", "number", "0.50000"),
            value ("micRatio", "number", "0.00000"),
            value ("limiterOn", "boolean", "true"),
            value ("outputVol", "number", "1.00000"),
            value ("autoResample", "boolean", "false"),
            path (irPath),
        };
    }

    // Slots 0 to 42 of a version-3 record.
    const std::vector<float> slots3 =
    {
        1.0f, 0.51f, 0.5f, 0.0f, 0.25f, 0.125f, 0.0625f, 1.0f,           //  0- 7
        0.0f, 1.0f, 0.75f, 0.109375f, 0.3f,                              //  8-12 effect
        0.0f, 0.25f, 0.0f, 0.25f, 0.4f, 0.6f, 0.7f, 0.8f,                // 13-20 amplifier
        1.0f, -0.0f, 0.5f, 0.5f, 0.0f, 0.123456f, 0.1f, 0.0f, 0.9f, 0.2f, // 21-30 cabinet 1
        1.0f, 0.0f, 1.0f, 0.5f, 0.75f, 0.35f, 1.0f, 0.45f, 0.55f,         // 31-39 cabinet 2
        0.65f, 0.95f, 0.0f,                                              // 40-42
    };

    // Version 3 stores every slot, so inChannel (slot 1, 0.51) comes out as "2" and cabIrType
    // (slot 21, 1.0) as "true". Slot 22 holds -0.0 and still gives cabOn1 "true", while cabOn2
    // stored as 1.0 gives "false". Slots 29 and 30 (0.9, 0.2) land in micVol1 and micPan1, in that
    // order. Values are written to five decimals, so 0.123456 becomes 0.12346 and 0.109375 becomes
    // 0.10938.
    const std::vector<Element> rows3 =
    {
        value ("bypass", "boolean", "true"),
        value ("inChannel", "number", "2"),
        value ("inputVol", "number", "0.50000"),
        value ("gateOn", "boolean", "true"),
        value ("gateThr", "number", "0.25000"),
        value ("gateAtt", "number", "0.12500"),
        value ("gateDec", "number", "0.06250"),
        value ("hiq", "boolean", "false"),
        value ("fxOn", "boolean", "true"),
        value ("fxType", "number", "2"),
        value ("fxDrive", "number", "0.75000"),
        value ("fxTone", "number", "0.10938"),
        value ("fxLevel", "number", "0.30000"),
        value ("ampOn", "boolean", "true"),
        value ("ampType", "number", "1"),
        value ("ampChannel", "number", "0"),
        value ("ampGain", "number", "0.25000"),
        value ("ampLow", "number", "0.40000"),
        value ("ampMid", "number", "0.60000"),
        value ("ampHigh", "number", "0.70000"),
        value ("ampMaster", "number", "0.80000"),
        value ("cabIrType", "boolean", "true"),
        value ("cabOn1", "boolean", "true"),
        value ("cabType1", "number", "1"),
        value ("micType1", "number", "2"),
        value ("micPhase1", "boolean", "true"),
        value ("micAngle1", "boolean", "false"),
        value ("micAxis1", "number", "0.12346"),
        value ("micDistance1", "number", "0.10000"),
        value ("micPan1", "number", "0.20000"),
        value ("micVol1", "number", "0.90000"),
        value ("cabOn2", "boolean", "false"),
        value ("cabType2", "number", "0"),
        value ("micType2", "number", "3"),
        value ("micPhase2", "boolean", "false"),
        value ("micAngle2", "boolean", "true"),
        value ("micAxis2", "number", "0.75000"),
        value ("micDistance2", "number", "0.35000"),
        value ("micPan2", "number", "0.55000"),
        value ("micVol2", "number", "0.45000"),
        value ("micRatio", "number", "0.65000"),
        value ("limiterOn", "boolean", "true"),
        value ("outputVol", "number", "0.95000"),
        value ("autoResample", "boolean", "false"),
        path ("C:\\IR\\caf&#233;.wav"),
    };

    // The repatch made from the version-3 preset: stereo, selectors swapped,
    // micAxisA worked out from the intermediate's 0.12346.
    const std::vector<Element> repatchRows3 =
    {
        value ("inputVol", "number", "0.50000"),
        value ("gateOn", "boolean", "true"),
        value ("gateThr", "number", "0.25000"),
        value ("gateAtt", "number", "0.12500"),
        value ("gateDec", "number", "0.06250"),
        value ("fxOn", "boolean", "true"),
        value ("fxType", "number", "0"),
        value ("fxDrive", "number", "0.75000"),
        value ("fxTone", "number", "0.10938"),
        value ("fxLevel", "number", "0.30000"),
        value ("ampOn", "boolean", "true"),
        value ("ampType", "number", "1"),
        value ("ampChannel", "number", "2"),
        value ("ampGain", "number", "0.25000"),
        value ("ampLow", "number", "0.40000"),
        value ("ampMid", "number", "0.60000"),
        value ("ampHigh", "number", "0.70000"),
        value ("ampVol", "number", "0.80000"),
        value ("cabOnA", "boolean", "true"),
        value ("cabTypeA", "number", "1"),
        value ("micTypeA", "number", "2"),
        value ("micPhaseOnA", "boolean", "true"),
        value ("micAngleA", "number", "0"),
        value ("micAxisA", "number", "0.75308"),
        value ("micDistanceA", "number", "0.10000"),
        value ("micPanA", "number", "0.20000"),
        value ("micVolA", "number", "0.90000"),
        value ("cabOnB", "boolean", "false"),
        value ("cabTypeB", "number", "0"),
        value ("micTypeB", "number", "3"),
        value ("micPhaseOnB", "boolean", "false"),
        value ("micAngleB", "number", "1"),
        value ("micAxisB", "number", "0.50000"),
        value ("micDistanceB", "number", "0.35000"),
        value ("micPanB", "number", "0.55000"),
        value ("micVolB", "number", "0.45000"),
        value ("limOn", "boolean", "true"),
        value ("outputVol", "number", "0.95000"),
    };

    // Holds no terminating zero; the record builders write one right after it. The lone byte 0xE9
    // comes out in the written preset as the character reference &#233;.
    const std::string pathBytes = "C:\\IR\\caf\xe9.wav";

    // A version-1 record: 184 bytes, with the tag and version bytes at 0 and 6–7, the name at 8
    // and the 37 floats from 32 to 180. The 0xcd filler makes any byte the builder did not place
    // non-zero. The writer tests use the default version bytes (1, 0); the file tests pass (0, 1).
    Bytes record1 (std::uint8_t byte6 = 1, std::uint8_t byte7 = 0)
    {
        Bytes bytes (184, 0xcd);
        bytes.header (0, "PZRJ1", byte6, byte7).text (8, std::string (24, 'n')).floats (32, storedFloats);
        return bytes;
    }

    // A version-2 record of 444 bytes: the version-1 layout plus a 262-byte path field running
    // from 182 to the end of the buffer.
    Bytes record2 (std::uint8_t byte6 = 2, std::uint8_t byte7 = 0)
    {
        Bytes bytes (444, 0xcd);
        bytes.header (0, "PZRJ1", byte6, byte7).text (8, std::string (24, 'n')).floats (32, storedFloats);
        bytes.text (182, pathBytes).byte (182 + pathBytes.size(), 0);
        return bytes;
    }

    // A version-3 record of 468 bytes: the 43 slots run from 32 to 204, and the 262-byte path
    // field runs from 206 to the end.
    Bytes record3 (std::uint8_t byte6 = 3, std::uint8_t byte7 = 0)
    {
        Bytes bytes (468, 0xcd);
        bytes.header (0, "PZRJ1", byte6, byte7).text (8, std::string (24, 'n')).floats (32, slots3);
        bytes.text (206, pathBytes).byte (206 + pathBytes.size(), 0);
        return bytes;
    }

    template <class Record>
    Record as (const Bytes& bytes)
    {
        // Copies exactly sizeof (Record) bytes, so the buffer must be at least that long. The
        // builders above size each buffer for its version, and the copy keeps the 0xcd filler in
        // any bytes the struct covers but the builder left unset.
        Record r;
        std::memcpy (&r, bytes.data.data(), sizeof (r));
        return r;
    }

    // The fixed folder name beside a legacy file under which the intermediate native preset is
    // named. The intermediate-name and link tests place files, links and folders under this name
    // to see which name the converter picks and where it writes.
    const char* temporaryName = "VelkorTemporary_fdjsi5aop4re2wqh3uip";
}

// Calls the static record writers directly on an in-memory record, so no header check or temporary
// folder is involved. The writers place their output beside `source()`, which need not exist.
class TarvolinJolvaRecord : public TempFolderTest
{
protected:
    juce::File source() const { return folder.getChildFile ("bank.vjb"); }

    // The parameter elements of the native preset at `outPath`.
    static std::vector<Element> written (const juce::String& outPath)
    {
        // parseXML gives null for a missing or unreadable file; the empty list that results then
        // fails the size assertions instead of crashing on a null document.
        const auto doc = juce::parseXML (juce::File (outPath));
        return doc != nullptr ? elementsOf (*doc->getChildByName ("Properties")) : std::vector<Element>();
    }
};

// With an empty folder argument, each writer names its output after the given name with ".vjp" and
// places it beside the source, as the check on p1 shows.
TEST_F (TarvolinJolvaRecord, EachVersionWritesItsWholeNativePreset)
{
    auto r1 = as<Converter::velkorProgram1> (record1());
    auto r2 = as<Converter::velkorProgram2> (record2());
    auto r3 = as<Converter::velkorProgram3> (record3());
    juce::String p1, p2, p3;

    // Versions 1 and 2 hold the same floats. The expected rows differ only in ampGain, which
    // version 1 turns into its square root (0.25 becomes 0.50000), and in the path, which only
    // version 2 stores.
    EXPECT_TRUE (Converter::writeOldVp1_ToVp (source(), "one", "", &r1, p1));
    EXPECT_TRUE (Converter::writeOldVp2_ToVp (source(), "two", "", &r2, p2));
    EXPECT_TRUE (Converter::writeOldVp3_ToVp (source(), "three", "", &r3, p3));

    EXPECT_EQ (p1, folder.getChildFile ("one.vjp").getFullPathName());
    EXPECT_EQ (read (juce::File (p1)), jolvaNativeFile (widenedRows ("0.50000", "")));
    EXPECT_EQ (read (juce::File (p2)), jolvaNativeFile (widenedRows ("0.25000", "C:\\IR\\caf&#233;.wav")));
    EXPECT_EQ (read (juce::File (p3)), jolvaNativeFile (rows3));
}

TEST_F (TarvolinJolvaRecord, SquareRootRuleOfVersionOne)
{
    struct Case { float channel, gain; const char* v1Channel; const char* v1Gain; const char* v2Gain; };

    // Version 1 takes the square root of the gain only when the stored channel is positive: 0.5
    // turns 0.25 into 0.50000 and -0.25 into nan. A channel of 0, -0.25 or NaN leaves the gain as
    // stored. Version 2 never changes it.
    const Case cases[] =
    {
        { 0.5f, 0.25f, "1", "0.50000", "0.25000" },
        { 0.0f, 0.25f, "0", "0.25000", "0.25000" },
        { -0.25f, 0.25f, "-0", "0.25000", "0.25000" },
        { std::numeric_limits<float>::quiet_NaN(), 0.25f, "nan", "0.25000", "0.25000" },
        { 0.5f, -0.25f, "1", "nan", "-0.25000" },
    };

    for (auto& c : cases)
    {
        // The offsets 32 + 4 × 14 and 32 + 4 × 15 address stored floats 14 and 15, which are
        // ampChannel and ampGain.
        auto r1 = as<Converter::velkorProgram1> (record1().floatAt (32 + 4 * 14, c.channel).floatAt (32 + 4 * 15, c.gain));
        auto r2 = as<Converter::velkorProgram2> (record2().floatAt (32 + 4 * 14, c.channel).floatAt (32 + 4 * 15, c.gain));
        juce::String p1, p2;
        ASSERT_TRUE (Converter::writeOldVp1_ToVp (source(), "g", "", &r1, p1));
        ASSERT_TRUE (Converter::writeOldVp2_ToVp (source(), "g", "", &r2, p2));

        const auto v1 = written (p1);
        const auto v2 = written (p2);
        // The 45 elements are 44 values plus the path, so ampChannel sits at index 15 and ampGain
        // at index 16.
        ASSERT_EQ (v1.size(), 45u);
        ASSERT_EQ (v2.size(), 45u);
        EXPECT_EQ (v1[15], value ("ampChannel", "number", c.v1Channel)) << c.channel;
        EXPECT_EQ (v1[16], value ("ampGain", "number", c.v1Gain)) << c.channel;
        EXPECT_EQ (v2[16], value ("ampGain", "number", c.v2Gain)) << c.channel;
    }
}

TEST_F (TarvolinJolvaRecord, PathTextNeverRunsPastTheRecord)
{
    // No zero byte in the field: all 262 bytes, and nothing after them.
    auto full = record3();
    // Filling the whole field from 206 to 468 leaves no zero before the record ends, so the path
    // must stop at the field's last byte.
    full.text (206, std::string (262, 'x'));
    auto r3 = as<Converter::velkorProgram3> (full);

    auto empty = record2();
    // A zero at the start of the field gives an empty path element rather than the text that
    // follows.
    empty.byte (182, 0);
    auto r2 = as<Converter::velkorProgram2> (empty);

    juce::String p3, p2;
    ASSERT_TRUE (Converter::writeOldVp3_ToVp (source(), "full", "", &r3, p3));
    ASSERT_TRUE (Converter::writeOldVp2_ToVp (source(), "empty", "", &r2, p2));

    EXPECT_EQ (written (p3).back(), path (std::string (262, 'x').c_str()));
    EXPECT_EQ (written (p2).back(), path (""));
}

class TarvolinJolvaLegacyPreset : public TempFolderTest
{
protected:
    // The name may include a sub-folder, as in "case0/J.vjp", which the intermediate-name test
    // relies on.
    juce::File legacy (const juce::String& name, const Bytes& bytes)
    {
        return writeBytes (name, bytes.pointer(), bytes.size());
    }

    std::vector<Element> repatchElements (const juce::String& name)
    {
        // A repatch keeps its parameters under Properties/Object. An unparsable file gives an
        // empty list, so the size assertions fail instead.
        const auto doc = xml (juce::String::fromUTF8 (read (folder.getChildFile (name)).c_str()));
        if (doc == nullptr)
            return {};
        return elementsOf (*doc->getChildByName ("Properties")->getChildByName ("Object"));
    }

    Converter converter;
};

TEST_F (TarvolinJolvaLegacyPreset, VersionThreeBecomesAWholeRepatch)
{
    // Version bytes 00 03, the byte order opposite to record3's default (03 00), which the batch
    // test converts as well.
    const auto file = legacy ("J.vjp", record3 (0, 3));

    EXPECT_TRUE (converter.convertVpToRepatch (file, {}));

    // The expected repatch drops bypass, inChannel, hiq, cabIrType, micRatio, autoResample and the
    // path, and turns the micAngle switches into 0 or 1. Both expected axes equal |1 − 2x| of the
    // intermediate's value: 0.12346 gives 0.75308 and 0.75 gives 0.50000. The listing shows no
    // temporary folder left behind.
    EXPECT_EQ (read (folder.getChildFile ("J.repatch")), jolvaRepatchFile (repatchRows3));
    EXPECT_EQ (entries(), juce::StringArray ({ "J.repatch", "J.vjp" }));
}

// A path field without its zero byte brings the bytes after it, control
// characters among them; the framework's writer writes them as character
// references, and both the preset and every file made from it convert again.
TEST_F (TarvolinJolvaLegacyPreset, ControlCharactersInThePathConvertAndReadBack)
{
    TarvolinStalvornePresetConverter stalvorne;
    // A batch conversion is given both converters and picks by the name "TarvolinJolva".
    ConverterObjects objects { converter, stalvorne };

    const std::string irPath = "C:\\IRs\\cab\x1f.wav";
    auto bytes = record2 (0, 2);
    bytes.text (182, irPath).byte (182 + irPath.size(), 0);
    const auto withControl = legacy ("J.vjp", bytes);
    const auto plain = legacy ("P.vjp", record2 (0, 2));

    // J.repatch must equal P.repatch even though their paths differ, since the repatch rows carry
    // no path.
    ASSERT_TRUE (BatchConversion::convertFiles ("TarvolinJolva", 1, juce::Array<juce::File> { withControl, plain }, objects));
    const auto repatch = read (folder.getChildFile ("J.repatch"));
    EXPECT_EQ (repatch, read (folder.getChildFile ("P.repatch")));

    // The native preset the record makes, as a bank would write it.
    auto record = as<Converter::velkorProgram2> (bytes);
    juce::String nativePath;
    ASSERT_TRUE (Converter::writeOldVp2_ToVp (withControl, "N", "", &record, nativePath));
    // The 0x1F byte in the path is written as the character reference &#31;, and the native file
    // still parses when read back.
    EXPECT_EQ (read (juce::File (nativePath)), jolvaNativeFile (widenedRows ("0.25000", "C:\\IRs\\cab&#31;.wav")));

    // Read back: the native preset (mode 1) and the repatch (mode 0).
    ASSERT_TRUE (BatchConversion::convertFiles ("TarvolinJolva", 1, juce::Array<juce::File> { juce::File (nativePath) }, objects));
    // Mode 1 converts a native preset again and must give the same repatch the legacy record
    // produced.
    EXPECT_EQ (read (folder.getChildFile ("N.repatch")), repatch);
    // Mode 0 converts the repatch to a native preset. J.vjp is already taken, so the output takes
    // the next free name, J(1).vjp.
    ASSERT_TRUE (BatchConversion::convertFiles ("TarvolinJolva", 0, juce::Array<juce::File> { folder.getChildFile ("J.repatch") }, objects));
    EXPECT_TRUE (folder.getChildFile ("J(1).vjp").existsAsFile());
}

TEST_F (TarvolinJolvaLegacyPreset, VersionWordSelectsTheRecordWriter)
{
    // Version 2 (stored as 00 02) keeps the gain; version 1 takes its square root.
    ASSERT_TRUE (converter.convertVpToRepatch (legacy ("two.vjp", record2 (0, 2)), {}));
    ASSERT_TRUE (converter.convertVpToRepatch (legacy ("one.vjp", record1 (0, 1)), {}));

    const auto two = repatchElements ("two.repatch");
    const auto one = repatchElements ("one.repatch");
    // Every repatch holds 38 elements. ampGain sits at index 13, micPanA at 25, micVolA at 26 and
    // micVolB at 35.
    ASSERT_EQ (two.size(), 38u);
    ASSERT_EQ (one.size(), 38u);
    EXPECT_EQ (two[13], value ("ampGain", "number", "0.25000"));
    EXPECT_EQ (one[13], value ("ampGain", "number", "0.50000"));

    // Widened records are mono: cabIrType false, micRatio 0.
    EXPECT_EQ (one[25], value ("micPanA", "number", "0.5"));
    EXPECT_EQ (one[26], value ("micVolA", "number", "1.00000"));
    EXPECT_EQ (one[35], value ("micVolB", "number", "0.00000"));

    EXPECT_EQ (entries(), juce::StringArray ({ "one.repatch", "one.vjp", "two.repatch", "two.vjp" }));
}

TEST_F (TarvolinJolvaLegacyPreset, FilesShorterThanTheirRecordAreRefused)
{
    // Each header passes; the file ends before its version's record does.
    const std::pair<const char*, Bytes> cases[] =
    {
        { "version 1, 183 bytes", Bytes (183).place (0, Bytes (8).header (0, "PZRJ1", 1, 0)) },
        { "version 2, 443 bytes", Bytes (443).place (0, Bytes (8).header (0, "PZRJ1", 0, 2)) },
        { "version 3 in a version-2 sized file", Bytes (444).place (0, Bytes (8).header (0, "PZRJ1", 3, 0)) },
        { "seven bytes", Bytes (7).place (0, Bytes (7).text (0, "PZRJ1")) },
        { "Stalvorne tag", Bytes (468).place (0, record3().header (0, "PZRT1", 3, 0)) },
        { "version 257", record3 (1, 1) },
    };

    // The required lengths are 184, 444 and 468 bytes, and the header takes 8, so each short file
    // falls one record short. PZRT1 is the Stalvorne tag. The bytes 01 01 read as 257 in either
    // byte order, while both 00 03 and 03 00 convert in other tests.
    for (auto& c : cases)
    {
        const auto file = legacy ("S.vjp", c.second);
        EXPECT_FALSE (converter.convertVpToRepatch (file, {})) << c.first;
        // A refused file must leave no output, intermediate or temporary folder; S.vjp is
        // rewritten on each pass.
        EXPECT_EQ (entries(), juce::StringArray ({ "S.vjp" })) << c.first;
    }
}

TEST_F (TarvolinJolvaLegacyPreset, IntermediateIsNamedAfterWhatTheTemporaryFolderHolds)
{
    // The temporary folder is never made, and one found is only looked into:
    // any entry in it takes the intermediate's name, whose number the repatch
    // then carries; the writer is told the path the intermediate would have.
    enum class Kind { file, link, folder };
    struct Entry { const char* name; Kind kind; };
    struct Case { const char* what; bool exists; std::vector<Entry> holds; const char* name; };

    // Each case lists whether the temporary folder exists, what it holds and the name the
    // intermediate and the repatch should take. An entry takes a name whatever its kind, even a
    // dangling link, while other extensions and the lowercase "j.vjp" do not.
    const Case cases[] =
    {
        { "no temporary folder", false, {}, "J" },
        { "an empty one", true, {}, "J" },
        { "a left-over intermediate", true, { { "J.vjp", Kind::file } }, "J(1)" },
        { "a file, a dangling link and a folder", true,
          { { "J.vjp", Kind::file }, { "J(1).vjp", Kind::link }, { "J(2).vjp", Kind::folder } }, "J(3)" },
        { "other names only", true,
          { { "J.repatch", Kind::file }, { "J.vsp", Kind::file }, { "j.vjp", Kind::file } }, "J" },
    };

    int n = 0;

    for (auto& c : cases)
    {
        // Each case gets its own folder so that names left by one case cannot shift the numbering
        // of the next.
        const auto work = folder.getChildFile ("case" + juce::String (n++));
        const auto file = legacy (work.getFileName() + "/J.vjp", record3());
        const auto temporary = work.getChildFile (temporaryName);

        if (c.exists)
        {
            ASSERT_TRUE (temporary.createDirectory().wasOk()) << c.what;
        }

        for (auto& e : c.holds)
        {
            const auto entry = temporary.getChildFile (e.name);

            if (e.kind == Kind::file)
            {
                // Written by its relative path so that write() creates the temporary folder's
                // entry under the case folder.
                write (work.getFileName() + "/" + temporaryName + "/" + e.name, "left over");
            }
            else if (e.kind == Kind::folder)
            {
                ASSERT_TRUE (entry.createDirectory().wasOk()) << c.what;
            }
            else
            {
                // The link points to "nowhere", which does not exist, so only the link itself
                // occupies J(1).vjp.
                ASSERT_EQ (::symlink ("nowhere", entry.getFullPathName().toRawUTF8()), 0) << c.what;
            }
        }

        const auto before = snapshot (temporary);
        auto record = as<Converter::velkorProgram3> (record3());
        juce::String givenName, givenFolder, outPath;

        // The callback receives the bare name "J" and the temporary folder's name; the numbered
        // path comes back through `path`, and the callback's result decides whether the repatch is
        // written.
        EXPECT_TRUE (LegacyRecords::convertThroughIntermediate (file,
            [&] (const juce::String& name, const juce::String& in, juce::String& path)
            {
                givenName = name;
                givenFolder = in;
                const bool written = Converter::writeOldVp3_ToVp (file, name, in, &record, path);
                outPath = path;
                return written;
            },
            Converter::repatchEnvelope(), &Converter::writeVp_ToRepatch)) << c.what;

        const auto repatch = juce::String (c.name) + ".repatch";
        EXPECT_EQ (givenName, "J") << c.what;
        EXPECT_EQ (givenFolder, temporaryName) << c.what;
        // The path names the next free intermediate under the temporary folder, such as J(3).vjp,
        // even when that folder does not exist.
        EXPECT_EQ (outPath, temporary.getFullPathName() + "/" + c.name + ".vjp") << c.what;
        EXPECT_EQ (read (work.getChildFile (repatch)), jolvaRepatchFile (repatchRows3)) << c.what;
        // Nothing under the temporary folder is added or removed in any case, and a missing folder
        // stays missing.
        EXPECT_EQ (snapshot (temporary), before) << c.what;

        juce::StringArray expected { "J.vjp" };
        expected.add (repatch);

        if (c.exists)
            expected.add (temporaryName);

        // Sorted case-sensitively, the order in which the folder listings are compared.
        expected.sort (false);
        EXPECT_EQ (entries (work), expected) << c.what;
    }
}

TEST_F (TarvolinJolvaLegacyPreset, BatchInModeOne)
{
    TarvolinStalvornePresetConverter stalvorne;
    ConverterObjects objects { converter, stalvorne };

    const auto old = legacy ("J.vjp", record3());
    const auto native = write ("N.vjp", "<velkorPatch><DeviceName>x</DeviceName><Properties/></velkorPatch>");
    const auto garbage = write ("G.vjp", "neither");

    // The folder, listed at each write as the output takes its name and right
    // after, never holds anything but the inputs and the repatches named so
    // far: no temporary folder and no intermediate, not even for a moment.
    // Before the move the output itself may show as the writer's hidden
    // temporary file, where the file system cannot make one without a name.
    juce::StringArray expected { "G.vjp", "J.vjp", "N.vjp" };
    int moves = 0;

    const auto visible = [&]
    {
        // Leaves out names beginning with a dot, which may be the writer's hidden temporary file
        // before the move.
        juce::StringArray names;

        for (auto& name : entries())
            if (! name.startsWithChar ('.'))
                names.add (name);

        return names;
    };

    OutputFile::TestHooks h;
    // Runs before each output is moved into its name. It checks that the output goes into the test
    // folder and that no other visible entry has appeared; returning 0 lets the move go ahead.
    h.beforeMove = [&] (const juce::File& chosen)
    {
        EXPECT_EQ (chosen.getParentDirectory(), folder);
        EXPECT_EQ (visible(), expected);
        return 0;
    };
    // Runs after each move and adds the new name, so the next check expects it.
    h.afterMove = [&] (const juce::File& named)
    {
        ++moves;
        expected.add (named.getFileName());
        expected.sort (false);
        EXPECT_EQ (entries(), expected);
    };
    const OutputFile::ScopedTestHooks hooks (h);

    // G.vjp is left out of this batch: the legacy record and the native file give J.repatch and
    // N.repatch.
    EXPECT_TRUE (BatchConversion::convertFiles ("TarvolinJolva", 1, juce::Array<juce::File> { old, native }, objects));
    EXPECT_EQ (read (folder.getChildFile ("J.repatch")), jolvaRepatchFile (repatchRows3));
    EXPECT_EQ (repatchElements ("N.repatch").size(), 38u);

    // The batch reports failure because G.vjp cannot be converted, but J.vjp after it is still
    // converted. It goes to J(1).repatch because J.repatch already exists.
    EXPECT_FALSE (BatchConversion::convertFiles ("TarvolinJolva", 1, juce::Array<juce::File> { garbage, old }, objects));
    EXPECT_EQ (read (folder.getChildFile ("J(1).repatch")), jolvaRepatchFile (repatchRows3));
    EXPECT_EQ (entries(), juce::StringArray ({ "G.vjp", "J(1).repatch", "J.repatch", "J.vjp", "N.repatch", "N.vjp" }));
    // Three moves: J.repatch, N.repatch and J(1).repatch; the unreadable file produces none.
    EXPECT_EQ (moves, 3);
}

TEST_F (TarvolinJolvaLegacyPreset, TwoProcessesConvertingInOneFolderBothSucceed)
{
    // Two instances of the program convert the same legacy presets of one
    // folder at the same time: both succeed, each preset gets two repatches
    // (which process took which name does not matter), and nothing else is left.
    constexpr int count = 200;
    juce::Array<juce::File> files;

    for (int i = 0; i < count; ++i)
        files.add (legacy ("L" + juce::String (i) + ".vjp", record3()));

    TarvolinStalvornePresetConverter stalvorne;
    ConverterObjects objects { converter, stalvorne };

    // The child waits until the parent lets both go at once.
    int go[2];
    // The pipe only releases the child; no data is ever written to it.
    ASSERT_EQ (::pipe (go), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);

    // The child ends through _exit, which skips the test framework's exit handlers in the forked
    // copy. Its status is 0 only when it was released and its whole batch succeeded.
    if (child == 0)
    {
        ::close (go[1]);
        char byte;
        // read returns 0 only at end of file, which comes once both write ends are closed: the
        // child's own copy, closed just above, and the parent's. An error return leaves `started`
        // false.
        const bool started = ::read (go[0], &byte, 1) == 0;
        ::_exit (started && BatchConversion::convertFiles ("TarvolinJolva", 1, files, objects) ? 0 : 1);
    }

    ::close (go[0]);
    ::close (go[1]);
    // The parent closes its write end before converting, so both processes start on the same 200
    // files together.
    const bool converted = BatchConversion::convertFiles ("TarvolinJolva", 1, files, objects);

    int status = 0;
    // Reaping the child is needed to read its exit status; a failed waitpid stops the test before
    // the checks.
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (converted);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    // Every repatch whole, byte for byte; those that are not are listed.
    const auto whole = jolvaRepatchFile (repatchRows3);
    juce::StringArray expected, notWhole;

    for (int i = 0; i < count; ++i)
    {
        const auto base = "L" + juce::String (i);
        // Each preset must end up with exactly two repatches, one per process, and never a third
        // numbered copy.
        expected.addArray ({ base + ".vjp", base + ".repatch", base + "(1).repatch" });

        for (auto& name : { base + ".repatch", base + "(1).repatch" })
            if (read (folder.getChildFile (name)) != whole)
                notWhole.add (name);
    }

    // Listing the names that are not whole shows which files went wrong, instead of a single
    // failure.
    EXPECT_EQ (notWhole.joinIntoString (" "), "");
    expected.sort (false);
    EXPECT_EQ (entries(), expected);
}

TEST_F (TarvolinJolvaLegacyPreset, LinkUnderTheTemporaryFolderNameFailsTheFileAndLeadsNowhere)
{
    // A shared archive can carry a link under the fixed name, to a folder
    // outside that holds a file named like the intermediate, or to nowhere.
    const auto work = folder.getChildFile ("work");
    const auto outside = folder.getChildFile ("outside");
    write ("outside/Lead.vjp", "theirs");
    const auto file = legacy ("work/Lead.vjp", record3());
    // The link takes the temporary folder's own name inside the working folder, so any write
    // through it would reach the link's target.
    const auto link = work.getChildFile (temporaryName).getFullPathName().toStdString();

    for (const char* target : { "../outside", "../nowhere" })
    {
        ASSERT_EQ (::symlink (target, link.c_str()), 0);
        const auto before = snapshot (outside);

        // The conversion must fail for both targets, rather than follow the link to write or to
        // replace the file named like the intermediate.
        EXPECT_FALSE (converter.convertVpToRepatch (file, {})) << target;

        EXPECT_EQ (snapshot (outside), before) << target;
        EXPECT_EQ (entries (work), juce::StringArray ({ "Lead.vjp", temporaryName })) << target;
        // Following the link to "../nowhere" must not create that folder.
        EXPECT_EQ (entries(), juce::StringArray ({ "outside", "work" })) << target;
        ::unlink (link.c_str());
    }
}

TEST_F (TarvolinJolvaLegacyPreset, TemporaryFolderSwappedMidwayLeadsNothingElsewhere)
{
    // A temporary folder an older run left holds a file of its own. Right
    // before the repatch takes its name, another program renames that folder
    // and puts in its place a link to a folder elsewhere, holding a file
    // named like the intermediate. The repatch is the one output: it lands
    // beside the legacy file, or, when it cannot be written, the conversion
    // fails with nothing of it left; neither the renamed folder nor anything
    // behind the link gains or loses an entry.
    for (bool repatchFails : { false, true })
    {
        // Each pass uses its own folders, so the pass where the move fails starts from a clean
        // state.
        const juce::String name = repatchFails ? "fails" : "converts";
        const auto work = folder.getChildFile (name);
        const auto outside = folder.getChildFile (name + "-outside");
        write (name + "-outside/other/Lead.vjp", "theirs");
        write (name + "/" + temporaryName + "/user.txt", "mine");
        const auto file = legacy (name + "/Lead.vjp", record3());
        const auto temporary = work.getChildFile (temporaryName);
        const auto renamed = work.getChildFile ("renamed");
        // These snapshots are taken before the conversion; the checks after it must match them
        // exactly.
        const auto held = snapshot (temporary);
        const auto outsideBefore = snapshot (outside);
        const auto otherBefore = snapshot (outside.getChildFile ("other"));

        int moves = 0;
        OutputFile::TestHooks h;
        h.beforeMove = [&] (const juce::File& chosen)
        {
            EXPECT_EQ (chosen, work.getChildFile ("Lead.repatch"));

            // The folder is swapped only on the first move, so that the repatch move is the one
            // that happens after the swap.
            if (++moves == 1)
                swapForLink (temporary, renamed, ("../" + outside.getFileName() + "/other").toRawUTF8());

            // Returning EIO makes the move of the repatch into its name fail, as a failed write
            // would.
            return repatchFails ? EIO : 0;
        };
        const OutputFile::ScopedTestHooks hooks (h);

        // The conversion succeeds exactly when the move succeeds, and the swap does not change
        // that.
        EXPECT_EQ (converter.convertVpToRepatch (file, {}), ! repatchFails);

        // Exactly one move means the intermediate is never moved into a name; the repatch is the
        // only output.
        EXPECT_EQ (moves, 1);
        EXPECT_EQ (snapshot (outside), outsideBefore);
        EXPECT_EQ (snapshot (outside.getChildFile ("other")), otherBefore);
        EXPECT_EQ (snapshot (renamed), held);

        if (repatchFails)
        {
            // After the failed move no Lead.repatch remains, and the link now standing under the
            // temporary folder name is left as found.
            EXPECT_EQ (entries (work), juce::StringArray ({ "Lead.vjp", temporaryName, "renamed" }));
        }
        else
        {
            EXPECT_EQ (entries (work), juce::StringArray ({ "Lead.repatch", "Lead.vjp", temporaryName, "renamed" }));
            EXPECT_EQ (read (work.getChildFile ("Lead.repatch")), jolvaRepatchFile (repatchRows3));
        }
    }
}
