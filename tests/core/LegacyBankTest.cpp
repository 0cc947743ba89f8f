/*
 * Builds bank images byte by byte, writes them into the fixture's temporary folder, and checks
 * that BankConversion and BatchConversion turn each bank into a folder of 24 native presets named
 * after its programs. The expected text of every preset comes from stalvorneZeroPreset or
 * jolvaZeroPreset, keyed by the inputVolumes entry that the record's float encodes, so each output
 * can be traced to its record. Later tests install OutputFile::TestHooks to inject move errors,
 * refused names and a folder swap while the writer runs. They then check that a failed bank leaves
 * nothing behind, and that file names change only where the simulated file system refuses them.
 */
#include "LegacyTestSupport.h"
#include "app/BankConversion.h"
#include "app/BatchConversion.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/OutputFile.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <functional>
#include <sys/stat.h>

namespace
{
    // inputVol of record i is i / 32, so every preset shows which record it came from.
    const char* inputVolumes[24] =
    {
        "0.00000", "0.03125", "0.06250", "0.09375", "0.12500", "0.15625", "0.18750", "0.21875",
        "0.25000", "0.28125", "0.31250", "0.34375", "0.37500", "0.40625", "0.43750", "0.46875",
        "0.50000", "0.53125", "0.56250", "0.59375", "0.62500", "0.65625", "0.68750", "0.71875",
    };

    // The native preset of a Tarvolin Stalvorne record whose floats are all zero but inputVol.
    std::string stalvorneZeroPreset (const char* inputVol)
    {
        // The comparison is textual, so rows must come in exactly this order with exactly this
        // formatting. With every float zero, bypass, ampChannel and the like read false while
        // gateOn, hiq and the like read true, and numbered selectors read 0.
        return stalvorneNativeFile ({
            value ("bypass", "boolean", "false"), value ("inChannel", "number", "0"),
            value ("inputVol", "number", inputVol), value ("gateOn", "boolean", "true"),
            value ("gateThr", "number", "0.00000"), value ("gateAtt", "number", "0.00000"),
            value ("gateDec", "number", "0.00000"), value ("hiq", "boolean", "true"),
            value ("ampOn", "boolean", "true"), value ("ampType", "number", "0"),
            value ("ampChannel", "boolean", "false"), value ("ampGain", "number", "0.00000"),
            value ("ampLow", "number", "0.00000"), value ("ampMid", "number", "0.00000"),
            value ("ampHigh", "number", "0.00000"), value ("ampPresence", "number", "0.00000"),
            value ("ampMaster", "number", "0.00000"), value ("fxOn", "boolean", "true"),
            value ("fxSync", "boolean", "true"), value ("fxSpeed", "number", "0.00000"),
            value ("fxDepth", "number", "0.00000"), value ("fxReverb", "number", "0.00000"),
            value ("cabIrType", "boolean", "false"), value ("cabOn1", "boolean", "true"),
            value ("cabType1", "number", "0"), value ("micType1", "number", "0"),
            value ("micPhase1", "boolean", "true"), value ("micAngle1", "boolean", "false"),
            value ("mixAxis1", "number", "0.00000"), value ("micDistance1", "number", "0.00000"),
            value ("micPan1", "number", "0.00000"), value ("micVol1", "number", "0.00000"),
            value ("cabOn2", "boolean", "true"), value ("cabType2", "number", "0"),
            value ("micType2", "number", "0"), value ("micPhase2", "boolean", "true"),
            value ("micAngle2", "boolean", "false"), value ("mixAxis2", "number", "0.00000"),
            value ("micDistance2", "number", "0.00000"), value ("micPan2", "number", "0.00000"),
            value ("micVol2", "number", "0.00000"), value ("micRatio", "number", "0.00000"),
            value ("limiterOn", "boolean", "true"), value ("outputVol", "number", "0.00000"),
            value ("autoResample", "boolean", "false"), path(),
        });
    }

    // The same for a Tarvolin Jolva version-3 record, with its path text.
    std::string jolvaZeroPreset (const char* inputVol, const char* irPath)
    {
        // Unlike the list above, this one has an fx block of fxType, fxDrive, fxTone and fxLevel
        // before the amp, a numeric ampChannel, no ampPresence and micAxis rows: 45 rows in all,
        // which JolvaVersion1BankIsWidened indexes into.
        return jolvaNativeFile ({
            value ("bypass", "boolean", "false"), value ("inChannel", "number", "0"),
            value ("inputVol", "number", inputVol), value ("gateOn", "boolean", "true"),
            value ("gateThr", "number", "0.00000"), value ("gateAtt", "number", "0.00000"),
            value ("gateDec", "number", "0.00000"), value ("hiq", "boolean", "true"),
            value ("fxOn", "boolean", "true"), value ("fxType", "number", "0"),
            value ("fxDrive", "number", "0.00000"), value ("fxTone", "number", "0.00000"),
            value ("fxLevel", "number", "0.00000"), value ("ampOn", "boolean", "true"),
            value ("ampType", "number", "0"), value ("ampChannel", "number", "0"),
            value ("ampGain", "number", "0.00000"), value ("ampLow", "number", "0.00000"),
            value ("ampMid", "number", "0.00000"), value ("ampHigh", "number", "0.00000"),
            value ("ampMaster", "number", "0.00000"), value ("cabIrType", "boolean", "false"),
            value ("cabOn1", "boolean", "true"), value ("cabType1", "number", "0"),
            value ("micType1", "number", "0"), value ("micPhase1", "boolean", "true"),
            value ("micAngle1", "boolean", "false"), value ("micAxis1", "number", "0.00000"),
            value ("micDistance1", "number", "0.00000"), value ("micPan1", "number", "0.00000"),
            value ("micVol1", "number", "0.00000"), value ("cabOn2", "boolean", "true"),
            value ("cabType2", "number", "0"), value ("micType2", "number", "0"),
            value ("micPhase2", "boolean", "true"), value ("micAngle2", "boolean", "false"),
            value ("micAxis2", "number", "0.00000"), value ("micDistance2", "number", "0.00000"),
            value ("micPan2", "number", "0.00000"), value ("micVol2", "number", "0.00000"),
            value ("micRatio", "number", "0.00000"), value ("limiterOn", "boolean", "true"),
            value ("outputVol", "number", "0.00000"), value ("autoResample", "boolean", "false"),
            path (irPath),
        });
    }

    // Program names of the 24 records and the file each becomes.
    const std::pair<std::string, std::string> programs[24] =
    {
        { "Lead", "Lead.vsp" },
        { "Lead", "Lead(1).vsp" },
        { "", ".vsp" },
        { "", "(1).vsp" },
        { "a/b", "a_b.vsp" },
        { "..", "...vsp" },
        { "~", "~.vsp" },
        { "caf\xe9", "caf\xc3\xa9.vsp" },
        { std::string (28, 'L'), std::string (28, 'L') + ".vsp" },
        { "ctl\x01x", "ctl_x.vsp" },
        { "../../escape", ".._.._escape.vsp" },
        { " spaced ", " spaced .vsp" },
        { "P12", "P12.vsp" }, { "P13", "P13.vsp" }, { "P14", "P14.vsp" }, { "P15", "P15.vsp" },
        { "P16", "P16.vsp" }, { "P17", "P17.vsp" }, { "P18", "P18.vsp" }, { "P19", "P19.vsp" },
        { "P20", "P20.vsp" }, { "P21", "P21.vsp" }, { "P22", "P22.vsp" }, { "P23", "P23.vsp" },
    };

    // A Tarvolin Stalvorne bank; each record's own header is arbitrary.
    Bytes stalvorneBank (size_t extra = 0, std::uint8_t byte6 = 1, std::uint8_t byte7 = 0, const char* tag = "BZRT1")
    {
        // An 8-byte header followed by 24 records of 476 bytes gives 8 + 24 × 476 = 11432. Every
        // record overwrites its slot, so the 0x77 fill survives only in the extra trailing bytes,
        // which must leave every preset unchanged.
        Bytes bank (11432 + extra, 0x77);
        // The tag goes in bytes 0-4 and the version in bytes 6 and 7; the defaults 1, 0 give
        // version 1. The "byte 5 not zero" case in RefusedBanksCreateNothing relies on header()
        // leaving byte 5 zero.
        bank.header (0, tag, byte6, byte7);

        for (size_t i = 0; i < 24; ++i)
        {
            Bytes record (476, 0);
            // The 0xff bytes would show up if any of these eight bytes were taken as text or as a
            // tag.
            record.text (0, "junk!!\xff\xff");
            // The name field runs from offset 8 to the floats at 36, that is 28 bytes, so the
            // 28-letter program fills it with no terminating zero.
            record.text (8, programs[i].first);
            // This is the third float from offset 36, which the expected preset reports as
            // inputVol after bypass and inChannel; for example, record 8 stores 8 / 32 = 0.25.
            record.floatAt (36 + 4 * 2, static_cast<float> (i) / 32.0f);
            // Record i starts at 8 + i × 476, right after the bank header.
            bank.place (8 + i * 476, record);
        }

        return bank;
    }

    // Program i is named J<i>, or names[i] where given.
    Bytes jolvaBank3 (std::uint8_t byte6 = 0, std::uint8_t byte7 = 3, const std::vector<std::string>& names = {})
    {
        // Version 3 takes 8 + 24 × 468 = 11240 bytes. The defaults put the 3 in byte 7, the high
        // byte, which the converter accepts as well as 3 in byte 6.
        Bytes bank (11240, 0);
        bank.header (0, "BZRJ1", byte6, byte7);

        for (size_t i = 0; i < 24; ++i)
        {
            Bytes record (468, 0);
            // The name starts at offset 8 and the floats at 32, which leaves 24 bytes for a Jolva
            // name.
            record.text (8, i < names.size() ? names[i] : "J" + std::to_string (i));
            // This is again the third float, reported as inputVol.
            record.floatAt (32 + 4 * 2, static_cast<float> (i) / 32.0f);
            // The text at offset 206 becomes the preset's path row, for example ir5.wav for record
            // 5.
            record.text (206, "ir" + std::to_string (i) + ".wav");
            bank.place (8 + i * 468, record);
        }

        return bank;
    }
}

// Each test writes its banks into the TempFolderTest folder, named folder, and finds its outputs
// there.
class LegacyBank : public TempFolderTest
{
protected:
    juce::File bankFile (const juce::String& name, const Bytes& bytes)
    {
        // Writes the bytes under name in the temporary folder and returns that file.
        return writeBytes (name, bytes.pointer(), bytes.size());
    }
};

TEST_F (LegacyBank, StalvorneBankBecomesAFolderOf24Presets)
{
    // Bytes after the bank are never read.
    for (size_t extra : { size_t (0), size_t (37) })
    {
        // The value of extra goes into the name, so Factory0 and Factory37 get separate banks and
        // separate output folders.
        const auto name = juce::String ("Factory") + juce::String ((int) extra);
        const auto bank = bankFile (name + ".vsb", stalvorneBank (extra));

        // The output folder is named after the bank without its extension, beside the bank.
        EXPECT_TRUE (BankConversion::convertStalvorneBank (bank));

        const auto out = folder.getChildFile (name);
        ASSERT_TRUE (out.isDirectory());

        juce::StringArray expected;
        // Expected names are decoded from UTF-8, because programs holds café's é in its UTF-8
        // form.
        for (auto& p : programs)
            expected.add (juce::String::fromUTF8 (p.second.c_str()));
        // The list is sorted case-sensitively so that it can be compared item by item with the
        // listing from entries.
        expected.sort (false);
        EXPECT_EQ (entries (out), expected);

        // Each file must equal the zero preset carrying record i's inputVol, which shows it came
        // from record i and not a neighbour. For example, Lead(1).vsp must carry 0.03125 and
        // Lead.vsp 0.00000.
        for (size_t i = 0; i < 24; ++i)
            EXPECT_EQ (read (entryOf (out, programs[i].second)),
                       stalvorneZeroPreset (inputVolumes[i])) << programs[i].second;
    }

    // Only the two banks and their folders may remain, with no leftover temporary files beside
    // them.
    EXPECT_EQ (entries(), juce::StringArray ({ "Factory0", "Factory0.vsb", "Factory37", "Factory37.vsb" }));
    // ../../escape must have gone into the output folder as .._.._escape.vsp, so nothing lands
    // above the test folder.
    EXPECT_FALSE (folder.getParentDirectory().getChildFile ("escape.vsp").exists());
}

TEST_F (LegacyBank, JolvaVersion3BankInEitherByteOrder)
{
    // Order 0 puts the 3 in byte 7 and order 1 puts it in byte 6; both must read as version 3.
    for (auto order : { 0, 1 })
    {
        // The second pass rewrites J.vjb with the other byte order.
        const auto bank = bankFile ("J.vjb", order == 0 ? jolvaBank3 (0, 3) : jolvaBank3 (3, 0));
        EXPECT_TRUE (BankConversion::convertJolvaBank (bank));

        // The first pass already took J, so the second writes to J(1).
        const auto out = folder.getChildFile (order == 0 ? "J" : "J(1)");
        ASSERT_EQ (entries (out).size(), 24);

        // The names J0 to J23 never collide, so each preset is plainly J<i>.vjp.
        for (int i = 0; i < 24; ++i)
            EXPECT_EQ (read (out.getChildFile ("J" + juce::String (i) + ".vjp")),
                       jolvaZeroPreset (inputVolumes[i], ("ir" + std::to_string (i) + ".wav").c_str())) << i;
    }
}

// A path field holds whatever bytes the record holds; the framework's writer
// writes control characters as character references, and the presets made
// so convert again.
TEST_F (LegacyBank, ControlCharactersInAPathAreWrittenAsReferencesAndReadBack)
{
    TarvolinJolvaPresetConverter jolva;
    TarvolinStalvornePresetConverter stalvorne;
    // Both converters are handed to BatchConversion, which picks one by product name.
    ConverterObjects objects { jolva, stalvorne };

    auto bytes = jolvaBank3 (0, 3);
    // Record 5's path field (record offset 206) gets a tab, 0x01 and 0x1f; the trailing zero ends
    // the field there.
    bytes.text (8 + 5 * 468 + 206, std::string ("tab\there\x01\x1f") + '\0');
    // Record 6 gets backslashes, which a path keeps, plus one 0x1f.
    bytes.text (8 + 6 * 468 + 206, std::string ("C:\\IRs\\cab\x1f.wav") + '\0');
    // Mode 2 converts the bank into the folder J, as in BatchInModeTwo.
    ASSERT_TRUE (BatchConversion::convertFiles ("TarvolinJolva", 2, juce::Array<juce::File> { bankFile ("J.vjb", bytes) }, objects));

    const auto out = folder.getChildFile ("J");
    // Each control character is written as its decimal reference, for example the tab as &#9; and
    // 0x1f as &#31;.
    EXPECT_EQ (read (out.getChildFile ("J5.vjp")), jolvaZeroPreset (inputVolumes[5], "tab&#9;here&#1;&#31;"));
    // The backslashes pass through unchanged; only 0x1f is turned into a reference.
    EXPECT_EQ (read (out.getChildFile ("J6.vjp")), jolvaZeroPreset (inputVolumes[6], "C:\\IRs\\cab&#31;.wav"));

    // Each converts to the repatch the same preset with a plain path makes.
    for (auto* name : { "J5", "J6" })
    {
        const auto preset = out.getChildFile (juce::String (name) + ".vjp");
        auto plainText = read (preset);
        // Finds where the irPath row's text starts; the text from there up to the first </Text> is
        // swapped for plain.wav, giving the same preset with a plain path.
        const auto path = plainText.find ("\"irPath\" type=\"text\">") + 24;
        plainText.replace (path, plainText.find ("</Text>") - path, "plain.wav");
        // plain.vjp goes in the top folder, so its .repatch lands there and not inside J.
        const auto plain = writeBytes ("plain.vjp", plainText.data(), plainText.size());

        // Mode 1 converts each preset file into a .repatch beside it: J5.repatch in J and
        // plain.repatch in folder.
        ASSERT_TRUE (BatchConversion::convertFiles ("TarvolinJolva", 1, juce::Array<juce::File> { preset, plain }, objects)) << name;
        EXPECT_EQ (read (out.getChildFile (juce::String (name) + ".repatch")), read (folder.getChildFile ("plain.repatch"))) << name;
        // Removing plain.vjp and plain.repatch lets the next name's pass write them afresh under
        // the same names instead of numbered ones.
        ASSERT_TRUE (plain.deleteFile() && folder.getChildFile ("plain.repatch").deleteFile());
    }
}

TEST_F (LegacyBank, JolvaVersion1BankIsWidened)
{
    // Version 1 takes 8 + 24 × 184 = 4424 bytes, and everything is zero but the header and the
    // names.
    Bytes bank (4424, 0);
    // Bytes 1, 0 give version 1.
    bank.header (0, "BZRJ1", 1, 0);

    for (size_t i = 0; i < 24; ++i)
        bank.text (8 + i * 184 + 8, "V" + std::to_string (i));

    const auto file = bankFile ("Old.vjb", bank);
    EXPECT_TRUE (BankConversion::convertJolvaBank (file));

    const auto out = folder.getChildFile ("Old");
    ASSERT_EQ (entries (out).size(), 24);
    // The last record's preset is parsed as XML so that single rows can be checked.
    const auto doc = juce::parseXML (out.getChildFile ("V23.vjp"));
    ASSERT_NE (doc, nullptr);
    const auto rows = elementsOf (*doc->getChildByName ("Properties"));
    // A version-1 record comes out with the 45 rows of a version-3 preset.
    ASSERT_EQ (rows.size(), 45u);
    // The indices follow the row order of jolvaZeroPreset. Although every float in the record is
    // zero, micVol1 and micVol2 come out as 0.50000 and micPan2 as 1.00000, so widening supplies
    // these values rather than reading them.
    EXPECT_EQ (rows[29], value ("micPan1", "number", "0.00000"));
    EXPECT_EQ (rows[30], value ("micVol1", "number", "0.50000"));
    EXPECT_EQ (rows[38], value ("micPan2", "number", "1.00000"));
    EXPECT_EQ (rows[39], value ("micVol2", "number", "0.50000"));
}

TEST_F (LegacyBank, ExistingFolderOfTheBanksNameIsNotUsed)
{
    const auto bank = bankFile ("Factory.vsb", stalvorneBank());
    // A user's file makes Factory taken; it must be neither written into nor emptied.
    write ("Factory/user.txt", "mine");

    EXPECT_TRUE (BankConversion::convertStalvorneBank (bank));
    // Converting the same bank again takes the next free number each time, Factory(1) and then
    // Factory(2).
    EXPECT_TRUE (BankConversion::convertStalvorneBank (bank));

    EXPECT_EQ (entries (folder.getChildFile ("Factory")), juce::StringArray ({ "user.txt" }));
    EXPECT_EQ (entries (folder.getChildFile ("Factory(1)")).size(), 24);
    EXPECT_EQ (entries (folder.getChildFile ("Factory(2)")).size(), 24);
}

TEST_F (LegacyBank, RefusedBanksCreateNothing)
{
    // A byte at 5 other than zero makes an otherwise valid bank invalid.
    Bytes byte5 = stalvorneBank();
    byte5.byte (5, 'x');

    // These cover a size one below 11432, a header alone, an empty file, versions 2, 257 and 0, a
    // nonzero byte 5, another product's tag and a preset tag: each must be refused. Extra bytes
    // after a full bank, by contrast, are accepted.
    const std::pair<const char*, Bytes> stalvorneCases[] =
    {
        { "one byte short", Bytes (11431).place (0, Bytes (8).header (0, "BZRT1", 1, 0)) },
        { "header only", Bytes (8).header (0, "BZRT1", 1, 0) },
        { "empty", Bytes (0) },
        { "version 2", stalvorneBank (0, 2, 0) },
        { "version 257", stalvorneBank (0, 1, 1) },
        { "version 0", stalvorneBank (0, 0, 0) },
        { "byte 5 not zero", byte5 },
        { "Jolva bank tag", stalvorneBank (0, 1, 0, "BZRJ1") },
        { "preset tag", stalvorneBank (0, 1, 0, "PZRT1") },
    };

    for (auto& c : stalvorneCases)
    {
        // B.vsb is rewritten for each case, so only its bytes change between cases.
        const auto bank = bankFile ("B.vsb", c.second);
        EXPECT_FALSE (BankConversion::convertStalvorneBank (bank)) << c.first;
        // No output folder, not even an empty or partial one, may remain after a refusal.
        EXPECT_EQ (entries(), juce::StringArray ({ "B.vsb" })) << c.first;
    }

    // The version-2 size case is 10664 = 8 + 24 × 444 bytes under a header claiming version 3. It
    // is refused because the size must match the version the header gives.
    const std::pair<const char*, Bytes> jolvaCases[] =
    {
        { "version 3 one byte short", Bytes (11239).place (0, Bytes (8).header (0, "BZRJ1", 3, 0)) },
        { "version 3 header on a version 2 size", Bytes (10664).place (0, Bytes (8).header (0, "BZRJ1", 0, 3)) },
        { "version 4", jolvaBank3 (4, 0) },
        { "version 1024", jolvaBank3 (0, 4) },
        { "Stalvorne bank", stalvorneBank() },
    };

    for (auto& c : jolvaCases)
    {
        const auto bank = bankFile ("B.vsb", c.second);
        EXPECT_FALSE (BankConversion::convertJolvaBank (bank)) << c.first;
        EXPECT_EQ (entries(), juce::StringArray ({ "B.vsb" })) << c.first;
    }

    // A missing file and a folder given as the bank are refused in the same way.
    EXPECT_FALSE (BankConversion::convertJolvaBank (folder.getChildFile ("missing.vjb")));
    EXPECT_FALSE (BankConversion::convertJolvaBank (folder));
    EXPECT_EQ (entries(), juce::StringArray ({ "B.vsb" }));
}

TEST_F (LegacyBank, BatchInModeTwo)
{
    TarvolinJolvaPresetConverter jolva;
    TarvolinStalvornePresetConverter stalvorne;
    ConverterObjects objects { jolva, stalvorne };

    const auto good = bankFile ("Good.vsb", stalvorneBank());
    const auto bad = bankFile ("Bad.vsb", stalvorneBank (0, 1, 0, "BZRJ1"));
    const auto jolvaBank = bankFile ("J.vjb", jolvaBank3());

    EXPECT_TRUE (BatchConversion::convertFiles ("TarvolinStalvorne", 2, juce::Array<juce::File> { good }, objects));
    // The bad bank makes the whole call fail, yet good is still converted after it, into Good(1).
    EXPECT_FALSE (BatchConversion::convertFiles ("TarvolinStalvorne", 2, juce::Array<juce::File> { bad, good }, objects));
    EXPECT_TRUE (BatchConversion::convertFiles ("TarvolinJolva", 2, juce::Array<juce::File> { jolvaBank }, objects));
    // An empty list of files counts as failure.
    EXPECT_FALSE (BatchConversion::convertFiles ("TarvolinJolva", 2, juce::Array<juce::File>(), objects));
    // An unknown product name is refused without converting good, so no Good(2) appears.
    EXPECT_FALSE (BatchConversion::convertFiles ("TarvolinForvane", 2, juce::Array<juce::File> { good }, objects));

    // Bad.vsb, refused, left no folder of its own.
    EXPECT_EQ (entries(), juce::StringArray ({ "Bad.vsb", "Good", "Good(1)", "Good.vsb", "J", "J.vjb" }));
    // P23.vsp in Good(1) shows that the second call converted good despite the bad bank before it.
    EXPECT_EQ (read (folder.getChildFile ("Good(1)").getChildFile ("P23.vsp")), stalvorneZeroPreset (inputVolumes[23]));
    EXPECT_EQ (entries (folder.getChildFile ("J")).size(), 24);
}

TEST_F (LegacyBank, UnwritableFolderFailsAndLeavesNothing)
{
    const auto bank = bankFile ("B.vsb", stalvorneBank());

    // Making a folder unwritable can fail on some systems, and the test is then skipped.
    if (! makeUnwritable (folder))
    {
        // Write access is given back before skipping, so the folder is not left unwritable.
        makeWritable (folder);
        GTEST_SKIP() << "no folder can be made unwritable here";
    }

    // The output folder cannot be created, so the conversion must fail.
    EXPECT_FALSE (BankConversion::convertStalvorneBank (bank));
    // Access comes back before listing, so the check that no output was made can read the folder.
    makeWritable (folder);
    EXPECT_EQ (entries(), juce::StringArray ({ "B.vsb" }));
}

TEST_F (LegacyBank, FifoUnderABankNameIsRefusedWithoutWaiting)
{
    const auto fifo = folder.getChildFile ("F.vjb");
    // Opening a FIFO for reading waits until a writer appears, so a converter that opened this
    // without checking first would hang here.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_FALSE (BankConversion::convertJolvaBank (fifo));
    EXPECT_FALSE (BankConversion::convertStalvorneBank (fifo));
    // Only the FIFO itself remains.
    EXPECT_EQ (entries(), juce::StringArray ({ "F.vjb" }));
}

TEST_F (LegacyBank, BankFolderSwappedMidwayLeadsNothingElsewhere)
{
    // Right after the bank's first preset lands, another program renames the
    // bank's folder and puts a link to a folder of its own in its place,
    // holding presets named like the bank's. The bank goes on in the renamed
    // folder and succeeds, or, when its fifth preset cannot be written, fails
    // and removes its own presets from there.
    TarvolinJolvaPresetConverter jolva;
    TarvolinStalvornePresetConverter stalvorne;
    ConverterObjects objects { jolva, stalvorne };

    for (bool fifthFails : { false, true })
    {
        // Each pass has its own work folder, so its J, other and renamed never meet the other
        // pass's.
        const auto work = folder.getChildFile (fifthFails ? "fails" : "converts");
        const auto prefix = work.getFileName() + "/";
        const auto bank = bankFile (prefix + "J.vjb", jolvaBank3());
        // other holds files named like the bank's first two presets; they must come through
        // untouched.
        write (prefix + "other/J0.vjp", "theirs 0");
        write (prefix + "other/J1.vjp", "theirs 1");
        const auto other = work.getChildFile ("other");
        const auto renamed = work.getChildFile ("renamed");
        // The snapshot of other taken now is compared after the conversion.
        const auto before = snapshot (other);

        // moves counts calls to beforeMove, one before each preset is moved into place.
        int moves = 0;
        OutputFile::TestHooks h;
        // EIO on the fifth move makes that preset's write fail; 0 lets every other move go on.
        h.beforeMove = [&] (const juce::File&) { return ++moves == 5 && fifthFails ? EIO : 0; };
        h.afterMove = [&] (const juce::File& named)
        {
            // After the first preset lands in J, swapForLink is given J as the folder to swap,
            // renamed as its new name and other as the link target.
            if (moves == 1)
                swapForLink (named.getParentDirectory(), renamed, "other");
        };
        // The hooks stay installed for as long as hooks lives, that is, for this pass.
        const OutputFile::ScopedTestHooks hooks (h);

        // Success is expected exactly when no move fails.
        EXPECT_EQ (BatchConversion::convertFiles ("TarvolinJolva", 2, juce::Array<juce::File> { bank }, objects), ! fifthFails);

        // Nothing was written through the link into other.
        EXPECT_EQ (snapshot (other), before);
        // J is now the link, and the real output folder is renamed.
        EXPECT_EQ (entries (work), juce::StringArray ({ "J", "J.vjb", "other", "renamed" }));
        // On failure the bank's presets are removed from renamed, though the folder itself
        // remains.
        EXPECT_EQ (entries (renamed).size(), fifthFails ? 0 : 24);

        for (int i = 0; i < (fifthFails ? 0 : 24); ++i)
            EXPECT_EQ (read (renamed.getChildFile ("J" + juce::String (i) + ".vjp")),
                       jolvaZeroPreset (inputVolumes[i], ("ir" + std::to_string (i) + ".wav").c_str())) << i;
    }
}

namespace
{
    // What file systems refuse in names, for the writer's probes and outputs alike.
    bool holdsFatCharacter (const std::string& name)
    {
        // Finds any of the characters " * : < > ? | or backslash.
        return name.find_first_of ("\"*:<>?|\\") != std::string::npos;
    }

    bool isReservedDeviceName (const std::string& name)
    {
        // Only the part before the first dot is checked, so nul.old is checked as NUL.
        auto word = name.substr (0, name.find ('.'));

        // Upper-casing makes the check case-insensitive, so Lpt1 matches LPT1.
        for (auto& c : word)
            c = static_cast<char> (std::toupper (static_cast<unsigned char> (c)));

        // COM and LPT are reserved only with one digit from 1 to 9, so COM10 and Console are not
        // reserved while Lpt1 is.
        return word == "CON" || word == "PRN" || word == "AUX" || word == "NUL"
            || (word.size() == 4 && (word.compare (0, 3, "COM") == 0 || word.compare (0, 3, "LPT") == 0)
                  && word[3] >= '1' && word[3] <= '9');
    }

    bool holdsNonAscii (const std::string& name)
    {
        // Any byte of 0x80 or above counts, so each byte of a UTF-8 é counts.
        return std::any_of (name.begin(), name.end(), [] (char c) { return static_cast<unsigned char> (c) >= 0x80; });
    }
}

TEST_F (LegacyBank, NamesAFileSystemRefusesTakeUnderscoresWhereRefusedOnly)
{
    // A program whose name the file system refuses takes a name it accepts,
    // numbered as usual: each refused character made '_', a device name
    // Windows reserves followed by '_'. Only there: each driver refuses with
    // an errno of its own, and names it takes stay as they are.
    const std::vector<std::string> names { "Lead: \"Big\"?", "Clean?", "Clean_", "a*b<c>d|e", "Solo: Lead", "CON",
                                           "nul.old", "Lpt1", "Cr\xE8me Br\xFBl\xE9" "e", "COM10", "Console" };
    // When nothing is refused, every name stays as given, and the Latin-1 Crème Brûlée comes out
    // in UTF-8.
    const std::vector<std::string> kept { "Lead: \"Big\"?.vjp", "Clean?.vjp", "Clean_.vjp", "a*b<c>d|e.vjp", "Solo: Lead.vjp",
                                          "CON.vjp", "nul.old.vjp", "Lpt1.vjp", "Crème Brûlée.vjp", "COM10.vjp", "Console.vjp" };
    // Each refused character becomes one '_'. Clean? becomes Clean_, which then collides with the
    // next program's own Clean_, and that one becomes Clean_(1).
    const std::vector<std::string> fat { "Lead_ _Big__.vjp", "Clean_.vjp", "Clean_(1).vjp", "a_b_c_d_e.vjp", "Solo_ Lead.vjp",
                                         "CON.vjp", "nul.old.vjp", "Lpt1.vjp", "Crème Brûlée.vjp", "COM10.vjp", "Console.vjp" };
    auto windowsNames = fat;
    // A reserved device word gets '_' right after the word and before any further dot, so nul.old
    // becomes nul_.old.
    windowsNames[5] = "CON_.vjp";
    windowsNames[6] = "nul_.old.vjp";
    windowsNames[7] = "Lpt1_.vjp";
    auto asciiOnly = fat;
    // Each non-ASCII character, not each of its UTF-8 bytes, becomes one '_'.
    asciiOnly[8] = "Cr_me Br_l_e.vjp";

    struct FileSystem
    {
        const char* what;
        // The errno returned for every name this file system refuses.
        int refusal;
        // A null function means no name is refused.
        std::function<bool (const std::string&)> refuses;
        // A reference to one of the vectors above, all of which outlive fileSystems.
        const std::vector<std::string>& expected;
    };

    const FileSystem fileSystems[] =
    {
        { "refusing nothing", 0, nullptr, kept },
        { "FAT's characters, EINVAL", EINVAL, holdsFatCharacter, fat },
        { "FAT's characters, ENOENT", ENOENT, holdsFatCharacter, fat },
        { "FAT's characters, EPERM", EPERM, holdsFatCharacter, fat },
        { "NTFS with Windows names", EINVAL, [] (auto& n) { return holdsFatCharacter (n) || isReservedDeviceName (n); },
          windowsNames },
        { "fusefat: ASCII only", EPERM, [] (auto& n) { return holdsFatCharacter (n) || holdsNonAscii (n); }, asciiOnly },
    };

    TarvolinJolvaPresetConverter jolva;
    TarvolinStalvornePresetConverter stalvorne;
    ConverterObjects objects { jolva, stalvorne };
    const auto bank = bankFile ("J.vjb", jolvaBank3 (0, 3, names));

    // On a local disk's way of naming and on a FAT stick's.
    for (auto& fs : fileSystems)
    {
        // The stick runs also refuse the writer's unnamed files, no-replace renames and links, so
        // the same names must come out whether or not those are available.
        for (const bool stick : { false, true })
        {
            OutputFile::TestHooks h;
            // Returns the file system's errno for a name it refuses and 0 for any other name; fs
            // is captured by reference and stays valid for the whole inner loop.
            h.refuses = [&fs] (const std::string& name) { return fs.refuses && fs.refuses (name) ? fs.refusal : 0; };
            h.unnamedRefused = stick;
            h.noReplaceRenameRefused = stick;
            h.linksRefused = stick ? EPERM : 0;
            const OutputFile::ScopedTestHooks hooks (h);

            EXPECT_TRUE (BatchConversion::convertFiles ("TarvolinJolva", 2, juce::Array<juce::File> { bank }, objects))
                << fs.what << " " << stick;

            const auto out = folder.getChildFile ("J");
            juce::StringArray expected;

            for (size_t i = 0; i < 24; ++i)
            {
                // Programs beyond names keep their default names J<i>.
                const auto name = i < names.size() ? fs.expected[i] : "J" + std::to_string (i) + ".vjp";
                expected.add (juce::String::fromUTF8 (name.c_str()));
                EXPECT_EQ (read (entryOf (out, name)),
                           jolvaZeroPreset (inputVolumes[i], ("ir" + std::to_string (i) + ".wav").c_str()))
                    << name << " " << fs.what << " " << stick;
            }

            expected.sort (false);
            EXPECT_EQ (entries (out), expected) << fs.what << " " << stick;
            // No probe or temporary file is left beside J and the bank.
            EXPECT_EQ (entries(), juce::StringArray ({ "J", "J.vjb" })) << fs.what << " " << stick;
            // Removing J lets the next run write to J again instead of J(1).
            out.deleteRecursively();
        }
    }
}

TEST_F (LegacyBank, APassingErrorNeverChangesAName)
{
    // An error of one naming, on a file system that takes the name, is that
    // naming's own: the bank fails whole and leaves nothing, and no name is
    // changed for it. Converted again, it keeps every name.
    TarvolinJolvaPresetConverter jolva;
    TarvolinStalvornePresetConverter stalvorne;
    ConverterObjects objects { jolva, stalvorne };
    // Program 0 has a name that holds FAT-refused characters, yet the simulated file system
    // accepts it.
    const auto bank = bankFile ("J.vjb", jolvaBank3 (0, 3, { "Lead: \"Big\"?" }));

    for (const int error : { EIO, EACCES, ENOSPC })
    {
        for (const bool stick : { false, true })
        {
            // failures is reset for each pass, so exactly one refusal happens per pass.
            int failures = 1;
            OutputFile::TestHooks h;
            h.refuses = [&failures, error] (const std::string& name)
            {
                // failures-- > 0 holds only on the first check of this name, so the error is
                // returned once.
                return name == "Lead: \"Big\"?.vjp" && failures-- > 0 ? error : 0;
            };
            h.unnamedRefused = stick;
            h.noReplaceRenameRefused = stick;
            h.linksRefused = stick ? EPERM : 0;
            const OutputFile::ScopedTestHooks hooks (h);

            // An error other than a refused name fails the whole bank.
            EXPECT_FALSE (BatchConversion::convertFiles ("TarvolinJolva", 2, juce::Array<juce::File> { bank }, objects))
                << error << " " << stick;
            // Not even the J folder remains.
            EXPECT_EQ (entries(), juce::StringArray ({ "J.vjb" })) << error << " " << stick;

            // The second run meets no error, and the program keeps its name with ':', '"' and '?'.
            EXPECT_TRUE (BatchConversion::convertFiles ("TarvolinJolva", 2, juce::Array<juce::File> { bank }, objects))
                << error << " " << stick;
            EXPECT_TRUE (entryOf (folder.getChildFile ("J"), "Lead: \"Big\"?.vjp").existsAsFile()) << error << " " << stick;
            EXPECT_EQ (entries (folder.getChildFile ("J")).size(), 24) << error << " " << stick;
            // Cleared so that the next pass starts from an empty folder.
            folder.getChildFile ("J").deleteRecursively();
        }
    }
}
