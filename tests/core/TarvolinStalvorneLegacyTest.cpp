/*
 * Checks the legacy binary path of TarvolinStalvornePresetConverter. A fixed-size record holding a
 * tag, version bytes, a name and 44 floats is turned into a native preset by writeOldVp1_ToVp.
 * convertVpToRepatch turns such a file into a repatch through an intermediate native preset in a
 * temporary folder beside the source. The expected rows pin how each slot is read: switches,
 * selectors and five-decimal numbers. The record tests pin output naming, and the file tests pin
 * numbering, refusal and the temporary folder's handling, and that failures leave the folder
 * unchanged.
 */
#include "LegacyTestSupport.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"

#include <limits>

namespace
{
    using Converter = TarvolinStalvornePresetConverter;

    // Slots 29 and 35 hold NaN, and both switches read it as false, since any comparison with NaN
    // fails.
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Slots 0 to 43 of the legacy parameter array.
    const std::vector<float> slots =
    {
        0.25f,      //  0 bypass: positive switch
        0.5f,       //  1 inChannel: selector, k 2
        0.015625f,  //  2 inputVol: tie, down to even
        -0.0f,      //  3 gateOn: zero switch of minus zero
        -0.0f,      //  4 gateThr: decimal of minus zero
        0.046875f,  //  5 gateAtt: tie, up to even
        1.0f,       //  6 gateDec
        1.0f,       //  7 hiq
        0.0f,       //  8 ampOn
        -0.1f,      //  9 ampType: selector giving -0
        0.0f,       // 10 ampChannel: positive switch of zero
        0.75f,      // 11 ampGain
        0.1f,       // 12 ampLow
        1.0f / 3,   // 13 ampMid
        2.0f / 3,   // 14 ampHigh
        0.125f,     // 15 ampPresence
        0.9f,       // 16 ampMaster
        0.5f,       // 17 fxOn
        0.0f,       // 18 fxSync
        0.058824f,  // 19 fxSpeed
        0.5f,       // 20 fxDepth
        0.25f,      // 21 fxReverb
        -1.0f,      // 22 cabIrType
        0.0f,       // 23 cabOn1
        0.26f,      // 24 cabType1: k 4
        1.0f / 3,   // 25 micType1: k 3, exactly 1
        1.0f,       // 26 micAngle1
        0.123456f,  // 27 mixAxis1
        0.2f,       // 28 micDistance1
        nan,        // 29 micPhase1
        0.7f,       // 30 micVol1
        0.3f,       // 31 micPan1
        0.000001f,  // 32 cabOn2
        1.0f,       // 33 cabType2: k 4
        0.0f,       // 34 micType2
        nan,        // 35 micAngle2
        0.875f,     // 36 mixAxis2
        0.0f,       // 37 micDistance2
        0.0f,       // 38 micPhase2
        0.6f,       // 39 micVol2
        0.4f,       // 40 micPan2
        1.0f / 3,   // 41 micRatio
        0.8f,       // 42 outputVol
        0.0f,       // 43 limiterOn
    };

    // The native preset written from `slots`.
    const std::vector<Element> nativeRows =
    {
        value ("bypass", "boolean", "true"),
        value ("inChannel", "number", "1"),
        value ("inputVol", "number", "0.01562"),
        value ("gateOn", "boolean", "true"),
        value ("gateThr", "number", "-0.00000"),
        value ("gateAtt", "number", "0.04688"),
        value ("gateDec", "number", "1.00000"),
        value ("hiq", "boolean", "false"),
        value ("ampOn", "boolean", "true"),
        value ("ampType", "number", "-0"),
        value ("ampChannel", "boolean", "false"),
        value ("ampGain", "number", "0.75000"),
        value ("ampLow", "number", "0.10000"),
        value ("ampMid", "number", "0.33333"),
        value ("ampHigh", "number", "0.66667"),
        value ("ampPresence", "number", "0.12500"),
        value ("ampMaster", "number", "0.90000"),
        value ("fxOn", "boolean", "false"),
        value ("fxSync", "boolean", "true"),
        value ("fxSpeed", "number", "0.05882"),
        value ("fxDepth", "number", "0.50000"),
        value ("fxReverb", "number", "0.25000"),
        value ("cabIrType", "boolean", "false"),
        value ("cabOn1", "boolean", "true"),
        value ("cabType1", "number", "2"),
        value ("micType1", "number", "1"),
        value ("micPhase1", "boolean", "false"),
        value ("micAngle1", "boolean", "true"),
        value ("mixAxis1", "number", "0.12346"),
        value ("micDistance1", "number", "0.20000"),
        value ("micPan1", "number", "0.30000"),
        value ("micVol1", "number", "0.70000"),
        value ("cabOn2", "boolean", "false"),
        value ("cabType2", "number", "4"),
        value ("micType2", "number", "0"),
        value ("micPhase2", "boolean", "true"),
        value ("micAngle2", "boolean", "false"),
        value ("mixAxis2", "number", "0.87500"),
        value ("micDistance2", "number", "0.00000"),
        value ("micPan2", "number", "0.40000"),
        value ("micVol2", "number", "0.60000"),
        value ("micRatio", "number", "0.33333"),
        value ("limiterOn", "boolean", "true"),
        value ("outputVol", "number", "0.80000"),
        value ("autoResample", "boolean", "false"),
        path(),
    };

    // The repatch made from that native preset: the values have been through
    // the five-decimal texts of the intermediate preset (fxTremSpeedSync is 0,
    // not the 1 that 17 * 0.058824 would give; micAxisA 0.75308, not 0.75309).
    const std::vector<Element> repatchRows =
    {
        value ("inputVol", "number", "0.01562"),
        value ("gateOn", "boolean", "true"),
        value ("gateThr", "number", "-0.00000"),
        value ("gateAtt", "number", "0.04688"),
        value ("gateDec", "number", "1.00000"),
        value ("ampOn", "boolean", "true"),
        value ("ampType", "number", "-0"),
        value ("ampChannel", "number", "0"),
        value ("ampGain", "number", "0.75000"),
        value ("ampLow", "number", "0.10000"),
        value ("ampMid", "number", "0.33333"),
        value ("ampHigh", "number", "0.66667"),
        value ("ampPres", "number", "0.12500"),
        value ("ampVol", "number", "0.90000"),
        value ("fxOn", "boolean", "false"),
        value ("fxTremSyncOn", "boolean", "true"),
        value ("fxTremSpeed", "number", "0.05882"),
        value ("fxTremSpeedSync", "number", "0"),
        value ("fxTremDepth", "number", "0.50000"),
        value ("fxReverb", "number", "0.25000"),
        value ("cabOnA", "boolean", "true"),
        value ("cabTypeA", "number", "2"),
        value ("micTypeA", "number", "1"),
        value ("micPhaseOnA", "boolean", "false"),
        value ("micAngleA", "number", "1"),
        value ("micAxisA", "number", "0.75308"),
        value ("micDistanceA", "number", "0.20000"),
        value ("micPanA", "number", "0.5"),
        value ("micVolA", "number", "0.66667"),
        value ("cabOnB", "boolean", "false"),
        value ("cabTypeB", "number", "4"),
        value ("micTypeB", "number", "0"),
        value ("micPhaseOnB", "boolean", "true"),
        value ("micAngleB", "number", "0"),
        value ("micAxisB", "number", "0.75000"),
        value ("micDistanceB", "number", "0.00000"),
        value ("micPanB", "number", "0.5"),
        value ("micVolB", "number", "0.33333"),
        value ("limOn", "boolean", "true"),
        value ("outputVol", "number", "0.80000"),
    };

    // A whole record; the name field and the reserved bytes hold bytes that must not matter.
    Bytes record (std::uint8_t byte6 = 1, std::uint8_t byte7 = 0, const char* tag = "PZRT1")
    {
        // Filled with 0xab, so any byte the converter should ignore is non-zero.
        Bytes bytes (476, 0xab);
        // Writes the tag and the two version bytes (offsets 6 and 7), a 28-byte name at 8, then
        // the 44 slots as floats from 36 to 212. The rest keeps 0xab. The default version bytes
        // are 1 then 0; the swapped order 0, 1 is also accepted.
        bytes.header (0, tag, byte6, byte7).text (8, std::string (28, 'n')).floats (36, slots);
        return bytes;
    }

    Converter::velkorProgram asRecord (const Bytes& bytes)
    {
        // Copies sizeof(velkorProgram) bytes from the front of the buffer, so the buffer must be
        // at least that long. This builds the struct that writeOldVp1_ToVp takes without going
        // through a file.
        Converter::velkorProgram r;
        std::memcpy (&r, bytes.data.data(), sizeof (r));
        return r;
    }

    // Name of the temporary folder convertVpToRepatch makes beside the source. Tests plant files
    // under this name to check they are left as found.
    const char* temporaryName = "VelkorTemporary_fdjsi5aop4re2wqh3uip";
}

class TarvolinStalvorneRecord : public TempFolderTest {};

TEST_F (TarvolinStalvorneRecord, WritesTheWholeNativePreset)
{
    auto r = asRecord (record());
    juce::String outPath;

    // bank.vsb is never written: only its folder is used, and the output is named from the name
    // argument plus .vsp.
    EXPECT_TRUE (Converter::writeOldVp1_ToVp (folder.getChildFile ("bank.vsb"), "Lead", "", &r, outPath));

    EXPECT_EQ (outPath, folder.getChildFile ("Lead.vsp").getFullPathName());
    // Numbers print with five decimals, ties go to the even digit (0.015625 gives 0.01562,
    // 0.046875 gives 0.04688), and minus zero keeps its sign. Zero switches are true only for ±0:
    // gateOn −0.0 is true, fxOn 0.5 is false. Positive switches are true only above 0: bypass 0.25
    // is true, ampChannel 0 is false. Selectors round x × k up, so 0.26 × 4 = 1.04 gives 2 and
    // ampType −0.1 gives −0.
    EXPECT_EQ (read (juce::File (outPath)), stalvorneNativeFile (nativeRows));
}

TEST_F (TarvolinStalvorneRecord, NamesAreNumberedAndStayInTheFolder)
{
    auto r = asRecord (record());
    const auto source = folder.getChildFile ("bank.vsb");
    // Lead.vsp is taken already, so the first call must number its output.
    write ("Lead.vsp", "taken");
    juce::String outPath;

    // Taken names get (1), then (2). An empty name gives .vsp, then (1).vsp. Slashes become
    // underscores, so ../up and /abs stay inside the folder, and .. stays a plain file name.
    const std::pair<const char*, const char*> calls[] =
    {
        { "Lead", "Lead(1).vsp" },
        { "Lead", "Lead(2).vsp" },
        { "", ".vsp" },
        { "", "(1).vsp" },
        { "../up", ".._up.vsp" },
        { "..", "...vsp" },
        { "/abs", "_abs.vsp" },
    };

    for (auto& call : calls)
    {
        EXPECT_TRUE (Converter::writeOldVp1_ToVp (source, call.first, "", &r, outPath)) << call.first;
        EXPECT_EQ (outPath, folder.getFullPathName() + "/" + call.second) << call.first;
        EXPECT_EQ (read (juce::File (outPath)), stalvorneNativeFile (nativeRows)) << call.first;
    }

    // Lead.vsp plus the seven outputs, and nothing written above the folder.
    EXPECT_EQ (entries().size(), 8);
    EXPECT_FALSE (folder.getParentDirectory().getChildFile ("up.vsp").exists());
}

TEST_F (TarvolinStalvorneRecord, UnwritableOutputFailsButSetsThePath)
{
    auto r = asRecord (record());
    // A file sits where the output subfolder would be created.
    write ("blocker", "a file where the folder should be");
    juce::String outPath;

    // The call fails, but outPath already holds the intended path, and nothing besides blocker
    // appears.
    EXPECT_FALSE (Converter::writeOldVp1_ToVp (folder.getChildFile ("bank.vsb"), "Lead", "blocker", &r, outPath));
    EXPECT_EQ (outPath, folder.getFullPathName() + "/blocker/Lead.vsp");
    EXPECT_EQ (entries(), juce::StringArray ({ "blocker" }));
}

class TarvolinStalvorneLegacyPreset : public TempFolderTest
{
protected:
    // Writes the raw record bytes as a file in the test folder.
    juce::File legacy (const juce::String& name, const Bytes& bytes)
    {
        return writeBytes (name, bytes.pointer(), bytes.size());
    }

    Converter converter;
};

TEST_F (TarvolinStalvorneLegacyPreset, BecomesARepatchThroughTheIntermediate)
{
    const auto file = legacy ("P.vsp", record());

    // A binary record is recognised. repatchRows holds the values after they passed through the
    // five-decimal texts of the intermediate preset.
    EXPECT_TRUE (converter.convertVpToRepatch (file, {}));

    EXPECT_EQ (read (folder.getChildFile ("P.repatch")), stalvorneRepatchFile (repatchRows));
    // Only the source and the repatch remain: the temporary folder made for this run is gone.
    EXPECT_EQ (entries(), juce::StringArray ({ "P.repatch", "P.vsp" }));
}

TEST_F (TarvolinStalvorneLegacyPreset, SwappedVersionWordAndTrailingBytes)
{
    // 100 extra bytes follow the record and its version bytes are swapped. Both are accepted and
    // give the same repatch.
    Bytes bytes (476 + 100, 0x5a);
    bytes.place (0, record (0, 1));
    const auto file = legacy ("P.vsp", bytes);

    EXPECT_TRUE (converter.convertVpToRepatch (file, {}));
    EXPECT_EQ (read (folder.getChildFile ("P.repatch")), stalvorneRepatchFile (repatchRows));
}

TEST_F (TarvolinStalvorneLegacyPreset, NumbersTheOutputAndConvertsTwice)
{
    const auto file = legacy ("P.vsp", record());
    // An unrelated P.repatch exists and must stay untouched.
    write ("P.repatch", "earlier");

    EXPECT_TRUE (converter.convertVpToRepatch (file, {}));
    // The second run finds P(1).repatch taken and writes P(2).repatch.
    EXPECT_TRUE (converter.convertVpToRepatch (file, {}));

    EXPECT_EQ (read (folder.getChildFile ("P.repatch")), "earlier");
    EXPECT_EQ (read (folder.getChildFile ("P(1).repatch")), stalvorneRepatchFile (repatchRows));
    EXPECT_EQ (read (folder.getChildFile ("P(2).repatch")), stalvorneRepatchFile (repatchRows));
    EXPECT_EQ (entries(), juce::StringArray ({ "P(1).repatch", "P(2).repatch", "P.repatch", "P.vsp" }));
}

TEST_F (TarvolinStalvorneLegacyPreset, ExistingTemporaryFolderAndItsFilesSurvive)
{
    const auto file = legacy ("P.vsp", record());
    write (juce::String (temporaryName) + "/user.txt", "mine");
    // The snapshot taken here must still match after the run.
    const auto before = snapshot (folder.getChildFile (temporaryName));

    EXPECT_TRUE (converter.convertVpToRepatch (file, {}));

    EXPECT_EQ (read (folder.getChildFile ("P.repatch")), stalvorneRepatchFile (repatchRows));
    EXPECT_EQ (entries (folder.getChildFile (temporaryName)), juce::StringArray ({ "user.txt" }));
    EXPECT_EQ (read (folder.getChildFile (temporaryName).getChildFile ("user.txt")), "mine");
    // The run must neither remove this folder nor change anything in it.
    EXPECT_EQ (snapshot (folder.getChildFile (temporaryName)), before);
}

TEST_F (TarvolinStalvorneLegacyPreset, LeftoverIntermediateNamesTheOutput)
{
    // An older run left P.vsp in the temporary folder: the intermediate
    // becomes P(1).vsp, and the repatch is named after it. The folder is
    // only looked into.
    const auto file = legacy ("P.vsp", record());
    write (juce::String (temporaryName) + "/P.vsp", "left over");
    const auto before = snapshot (folder.getChildFile (temporaryName));

    EXPECT_TRUE (converter.convertVpToRepatch (file, {}));

    EXPECT_EQ (read (folder.getChildFile ("P(1).repatch")), stalvorneRepatchFile (repatchRows));
    EXPECT_FALSE (folder.getChildFile ("P.repatch").exists());
    EXPECT_EQ (entries (folder.getChildFile (temporaryName)), juce::StringArray ({ "P.vsp" }));
    EXPECT_EQ (read (folder.getChildFile (temporaryName).getChildFile ("P.vsp")), "left over");
    EXPECT_EQ (snapshot (folder.getChildFile (temporaryName)), before);
    // The temporary folder stays, because it existed before the run.
    EXPECT_EQ (entries(), juce::StringArray ({ "P(1).repatch", "P.vsp", temporaryName }));
}

TEST_F (TarvolinStalvorneLegacyPreset, RefusedFilesCreateNothing)
{
    // A valid header in 475 bytes, one byte short of the 476-byte record.
    Bytes shortRecord (475);
    shortRecord.place (0, Bytes (475).header (0, "PZRT1", 1, 0));

    // Each case must be refused before anything is written: too short, version 2, another tag, or
    // a non-zero byte 5.
    const std::pair<const char*, Bytes> cases[] =
    {
        { "empty", Bytes (0) },
        { "header only", Bytes (8).header (0, "PZRT1", 1, 0) },
        { "one byte short of the record", shortRecord },
        { "version 2", record (2, 0) },
        { "Jolva tag", record (1, 0, "PZRJ1") },
        { "bank tag", record (1, 0, "BZRT1") },
        { "byte 5 not zero", record().byte (5, 1) },
    };

    for (auto& c : cases)
    {
        const auto file = legacy ("P.vsp", c.second);
        EXPECT_FALSE (converter.convertVpToRepatch (file, {})) << c.first;
        // Only P.vsp may exist after each refusal: no temporary folder and no repatch.
        EXPECT_EQ (entries(), juce::StringArray ({ "P.vsp" })) << c.first;
    }

    // A repatch document under a .vsp name is refused, and so is a file that does not exist.
    const auto repatch = write ("R.vsp", "<JukeboxPatch version=\"1.0\"><Properties/></JukeboxPatch>");
    EXPECT_FALSE (converter.convertVpToRepatch (repatch, {}));
    EXPECT_FALSE (converter.convertVpToRepatch (folder.getChildFile ("missing.vsp"), {}));
    EXPECT_EQ (entries(), juce::StringArray ({ "P.vsp", "R.vsp" }));
}

TEST_F (TarvolinStalvorneLegacyPreset, FileUnderTheTemporaryFolderNameFails)
{
    const auto file = legacy ("P.vsp", record());
    // A plain file takes the temporary folder's name, so the conversion fails and leaves that file
    // as it was.
    write (temporaryName, "a file of that name");

    EXPECT_FALSE (converter.convertVpToRepatch (file, {}));
    EXPECT_EQ (entries(), juce::StringArray ({ "P.vsp", temporaryName }));
    EXPECT_EQ (read (folder.getChildFile (temporaryName)), "a file of that name");
}

TEST_F (TarvolinStalvorneLegacyPreset, NativePresetsConvertDirectly)
{
    // Root tag in another case, another product's ID: converted with this table.
    const auto native = write ("N.vsp",
        "<VELKORPATCH><DeviceName>x</DeviceName>"
        "<Properties deviceProductID=\"com.velkor.TarvolinForvane\">"
        "<Value property=\"inputVol\">0.5</Value><Value property=\"cabIrType\">true</Value>"
        "<Value property=\"micPan1\">0.1</Value></Properties></VELKORPATCH>");
    const auto bare = write ("E.vsp", "<velkorPatch version=\"1.0\"/>");

    // A native XML preset with a root tag in another case and another product's ID is converted
    // with this converter's table, without the temporary folder.
    EXPECT_TRUE (converter.convertVpToRepatch (native, {}));
    EXPECT_TRUE (converter.convertVpToRepatch (bare, {}));

    const auto doc = xml (juce::String (read (folder.getChildFile ("N.repatch"))));
    ASSERT_NE (doc, nullptr);
    const auto* object = doc->getChildByName ("Properties")->getChildByName ("Object");
    const auto rows = elementsOf (*object);
    // All 40 repatch rows are written from only three Values. micPanA at index 27 is copied
    // because cabIrType is exactly true.
    ASSERT_EQ (rows.size(), 40u);
    EXPECT_EQ (rows[0], value ("inputVol", "number", "0.5"));
    EXPECT_EQ (rows[27], value ("micPanA", "number", "0.1"));

    // A root with no Properties writes a repatch with no rows at all.
    EXPECT_EQ (read (folder.getChildFile ("E.repatch")), stalvorneRepatchFile ({}));
}

TEST_F (TarvolinStalvorneLegacyPreset, UnwritableRepatchFails)
{
    const auto native = write ("N.vsp", "<velkorPatch><Properties/></velkorPatch>");
    write ("blocker", "a file where the folder should be");

    // A file has the subfolder's name, so the repatch cannot be written and no output appears.
    EXPECT_FALSE (converter.convertVpToRepatch (native, "blocker"));
    EXPECT_EQ (entries(), juce::StringArray ({ "N.vsp", "blocker" }));
}

TEST_F (TarvolinStalvorneLegacyPreset, UnwritableFolderFailsAndLeavesNothing)
{
    const auto file = legacy ("P.vsp", record());
    const auto native = write ("N.vsp", "<velkorPatch><Properties/></velkorPatch>");

    // The folder is restored before skipping when it cannot be made unwritable.
    if (! makeUnwritable (folder))
    {
        makeWritable (folder);
        GTEST_SKIP() << "no folder can be made unwritable here";
    }

    // Both the binary path, which needs the temporary folder, and the direct native path must
    // fail.
    EXPECT_FALSE (converter.convertVpToRepatch (file, {}));
    EXPECT_FALSE (converter.convertVpToRepatch (native, {}));
    // Made writable again before listing, so that only the two sources are found.
    makeWritable (folder);
    EXPECT_EQ (entries(), juce::StringArray ({ "N.vsp", "P.vsp" }));
}
