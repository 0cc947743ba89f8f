/*
 * Checks the low-level reading of legacy records in LegacyRecords: header tag and version checks,
 * fixed-width Latin-1 text fields and little-endian floats. It also checks how each kind of value
 * turns a float into preset text, and how program names become file names. The table-driven tests
 * label every case so that a failure names it. The last test checks, through PresetDocument, that
 * numbered outputs and output folders stay where the bank's presets belong.
 */
#include "LegacyTestSupport.h"
#include "converters/legacy_amps/LegacyRecords.h"

#include <cmath>
#include <limits>

namespace
{
    struct HeaderCase
    {
        const char* what;
        const char* letters;     // bytes 0-4
        // byte5 must be zero; bytes 6 and 7 hold the version, read as n when either byte is n and
        // the other is zero.
        std::uint8_t byte5, byte6, byte7;
        const char* tag;         // expected tag
        // The highest version accepted: 1 in the Stalvorne cases and 3 in the Jolva cases.
        int lastVersion;
        // The version headerVersion must return, or 0 for a refused header.
        int expected;
    };

    // The version is accepted in either byte order, so 1 and 256 both mean 1, while 257, 0 and
    // anything above lastVersion are refused. Tags match only exactly, including case and preset
    // versus bank.
    const HeaderCase headerCases[] =
    {
        { "Stalvorne preset, version 1",               "PZRT1", 0, 1, 0, "PZRT1", 1, 1 },
        { "Stalvorne preset, version word 256",        "PZRT1", 0, 0, 1, "PZRT1", 1, 1 },
        { "Stalvorne refuses version 2",               "PZRT1", 0, 2, 0, "PZRT1", 1, 0 },
        { "Stalvorne refuses 512",                     "PZRT1", 0, 0, 2, "PZRT1", 1, 0 },
        { "257 refused",                               "PZRT1", 0, 1, 1, "PZRT1", 1, 0 },
        { "0 refused",                                 "PZRT1", 0, 0, 0, "PZRT1", 1, 0 },
        { "Jolva 1",                                   "PZRJ1", 0, 1, 0, "PZRJ1", 3, 1 },
        { "Jolva 256",                                 "PZRJ1", 0, 0, 1, "PZRJ1", 3, 1 },
        { "Jolva 2",                                   "PZRJ1", 0, 2, 0, "PZRJ1", 3, 2 },
        { "Jolva 512",                                 "PZRJ1", 0, 0, 2, "PZRJ1", 3, 2 },
        { "Jolva 3",                                   "PZRJ1", 0, 3, 0, "PZRJ1", 3, 3 },
        { "Jolva 768",                                 "PZRJ1", 0, 0, 3, "PZRJ1", 3, 3 },
        { "Jolva 4 refused",                           "PZRJ1", 0, 4, 0, "PZRJ1", 3, 0 },
        { "Jolva 1024 refused",                        "PZRJ1", 0, 0, 4, "PZRJ1", 3, 0 },
        { "Jolva 257 refused",                         "PZRJ1", 0, 1, 1, "PZRJ1", 3, 0 },
        { "Jolva 0 refused",                           "PZRJ1", 0, 0, 0, "PZRJ1", 3, 0 },
        { "byte 5 not zero",                           "PZRT1", 'X', 1, 0, "PZRT1", 1, 0 },
        { "lower-case tag",                            "pzrt1", 0, 1, 0, "PZRT1", 1, 0 },
        { "other product's tag",                       "PZRJ1", 0, 1, 0, "PZRT1", 1, 0 },
        { "Stalvorne tag for Jolva",                   "PZRT1", 0, 1, 0, "PZRJ1", 3, 0 },
        { "bank tag in a preset",                      "BZRT1", 0, 1, 0, "PZRT1", 1, 0 },
        { "preset tag in a bank",                      "PZRJ1", 0, 3, 0, "BZRJ1", 3, 0 },
        { "Stalvorne bank",                            "BZRT1", 0, 0, 1, "BZRT1", 1, 1 },
        { "Jolva bank 768",                            "BZRJ1", 0, 0, 3, "BZRJ1", 3, 3 },
        { "Jolva bank in a Stalvorne bank",            "BZRJ1", 0, 1, 0, "BZRT1", 1, 0 },
    };
}

TEST (LegacyHeader, TagAndVersionTable)
{
    for (auto& c : headerCases)
    {
        // Only the five tag letters are copied, so the tag carries no terminating zero.
        std::uint8_t header[LegacyRecords::headerSize];
        std::memcpy (header, c.letters, 5);
        header[5] = c.byte5;
        header[6] = c.byte6;
        header[7] = c.byte7;

        EXPECT_EQ (LegacyRecords::headerVersion (header, c.tag, c.lastVersion), c.expected) << c.what;
    }
}

TEST (LegacyHeader, ShortTagWithEarlyZeroIsRefused)
{
    // The zero at byte 4 must not end the comparison early, so PZRT does not pass as PZRT1.
    const std::uint8_t header[LegacyRecords::headerSize] = { 'P', 'Z', 'R', 'T', 0, 0, 1, 0 };
    EXPECT_EQ (LegacyRecords::headerVersion (header, "PZRT1", 1), 0);
}

TEST (LegacyText, EndsAtZeroOrFieldEndAndReadsLatin1)
{
    Bytes field (40, 'z');   // bytes after the field are never read
    // A 28-byte name with no terminating zero is read whole, and reading stops at the field's end,
    // not at the z bytes after it.
    field.text (0, std::string (28, 'N'));
    EXPECT_EQ (LegacyRecords::readText (field.data.data(), 28), juce::String (std::string (28, 'N')));

    // A zero first byte gives empty text.
    field.byte (0, 0);
    EXPECT_EQ (LegacyRecords::readText (field.data.data(), 28), juce::String());

    // 0xe9 is read as the Latin-1 character é, and reading stops at the zero at byte 2, so Q is
    // not read.
    field.byte (0, 0x41).byte (1, 0xe9).byte (2, 0).byte (3, 'Q');
    const auto text = LegacyRecords::readText (field.data.data(), 28);
    ASSERT_EQ (text.length(), 2);
    EXPECT_EQ (text[0], (juce::juce_wchar) 'A');
    EXPECT_EQ (text[1], (juce::juce_wchar) 0xe9);
    // Converted to UTF-8, é takes two bytes.
    EXPECT_EQ (text.toStdString(), "A\xc3\xa9");
}

TEST (LegacyText, FloatsAreLittleEndian)
{
    // The bytes are listed least significant first: 0x3f800000 is 1.0 and 0x3e800000 is 0.25 in
    // IEEE single precision.
    const std::uint8_t one[] = { 0x00, 0x00, 0x80, 0x3f };
    const std::uint8_t minusZero[] = { 0x00, 0x00, 0x00, 0x80 };
    const std::uint8_t quarter[] = { 0x00, 0x00, 0x80, 0x3e };
    const std::uint8_t nan[] = { 0x00, 0x00, 0xc0, 0x7f };

    EXPECT_EQ (LegacyRecords::readFloat (one), 1.0f);
    EXPECT_EQ (LegacyRecords::readFloat (quarter), 0.25f);
    // Minus zero keeps its sign bit even though it compares equal to zero.
    EXPECT_TRUE (std::signbit (LegacyRecords::readFloat (minusZero)));
    EXPECT_EQ (LegacyRecords::readFloat (minusZero), 0.0f);
    EXPECT_TRUE (std::isnan (LegacyRecords::readFloat (nan)));
}

namespace
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct KindCase
    {
        const char* what;
        LegacyRecords::Kind kind;
        float x;
        // The multiplier used only by scaledSelector; the other kinds ignore it.
        float factor;
        const char* expected;
    };

    using K = LegacyRecords::Kind;

    // positiveSwitch is true only above zero, and zeroSwitch only at either zero; NaN gives false
    // for both. decimalValue prints five decimals, rounding ties to even (0.015625 gives 0.01562,
    // 0.046875 gives 0.04688), and keeps minus zero's sign but not NaN's. scaledSelector rounds x
    // × factor up: 0.26 × 4 = 1.04 gives 2 and -0.1 × 2 = -0.2 gives -0.
    const KindCase kindCases[] =
    {
        { "positive: zero",                 K::positiveSwitch, 0.0f, 0, "false" },
        { "positive: minus zero",           K::positiveSwitch, -0.0f, 0, "false" },
        { "positive: negative",             K::positiveSwitch, -1.0f, 0, "false" },
        { "positive: smallest above zero",  K::positiveSwitch, std::numeric_limits<float>::denorm_min(), 0, "true" },
        { "positive: nan",                  K::positiveSwitch, nan, 0, "false" },
        { "zero: zero",                     K::zeroSwitch, 0.0f, 0, "true" },
        { "zero: minus zero",               K::zeroSwitch, -0.0f, 0, "true" },
        { "zero: 0.000001",                 K::zeroSwitch, 0.000001f, 0, "false" },
        { "zero: nan",                      K::zeroSwitch, nan, 0, "false" },
        { "decimal: one half",              K::decimalValue, 0.5f, 0, "0.50000" },
        { "decimal: minus zero",            K::decimalValue, -0.0f, 0, "-0.00000" },
        { "decimal: tie to even, down",     K::decimalValue, 0.015625f, 0, "0.01562" },
        { "decimal: tie to even, up",       K::decimalValue, 0.046875f, 0, "0.04688" },
        { "decimal: 0.1",                   K::decimalValue, 0.1f, 0, "0.10000" },
        { "decimal: nan",                   K::decimalValue, nan, 0, "nan" },
        { "decimal: negative nan",          K::decimalValue, -nan, 0, "nan" },
        { "decimal: infinity",              K::decimalValue, inf, 0, "inf" },
        { "decimal: minus infinity",        K::decimalValue, -inf, 0, "-inf" },
        { "selector: zero",                 K::scaledSelector, 0.0f, 2, "0" },
        { "selector: one half, k 2",        K::scaledSelector, 0.5f, 2, "1" },
        { "selector: above one half, k 2",  K::scaledSelector, std::nextafter (0.5f, 1.0f), 2, "2" },
        { "selector: 0.51, k 2",            K::scaledSelector, 0.51f, 2, "2" },
        { "selector: 0.6, k 2",             K::scaledSelector, 0.6f, 2, "2" },
        { "selector: -0.1 gives -0",        K::scaledSelector, -0.1f, 2, "-0" },
        { "selector: minus zero",           K::scaledSelector, -0.0f, 2, "-0" },
        { "selector: one third, k 3",       K::scaledSelector, 1.0f / 3.0f, 3, "1" },
        { "selector: 0.26, k 4",            K::scaledSelector, 0.26f, 4, "2" },
        { "selector: one, k 4",             K::scaledSelector, 1.0f, 4, "4" },
        { "selector: huge",                 K::scaledSelector, 1e30f, 2, "2e+30" },
        { "selector: nan",                  K::scaledSelector, nan, 2, "nan" },
        { "selector: infinity",             K::scaledSelector, inf, 2, "inf" },
        { "selector: minus infinity",       K::scaledSelector, -inf, 2, "-inf" },
    };

    // Calls the function for the case's kind. constantFalse has no function and falls through to
    // "false".
    juce::String convert (const KindCase& c)
    {
        switch (c.kind)
        {
            case K::positiveSwitch: return LegacyRecords::positiveSwitch (c.x);
            case K::zeroSwitch:     return LegacyRecords::zeroSwitch (c.x);
            case K::decimalValue:   return LegacyRecords::decimalValue (c.x);
            case K::scaledSelector: return LegacyRecords::scaledSelector (c.x, c.factor);
            case K::constantFalse:  break;
        }
        return "false";
    }
}

TEST (LegacyKinds, ConversionTable)
{
    // Each case's label goes into the failure message.
    for (auto& c : kindCases)
        EXPECT_EQ (convert (c), c.expected) << c.what;
}

TEST (LegacyNames, SeparatorsAndControlCharactersAreReplaced)
{
    // '/', '\' and control characters, including 0x7f, become '_'; dot names, tildes, spaces and
    // the empty name stay unchanged.
    const std::pair<const char*, const char*> cases[] =
    {
        { "Lead", "Lead" },
        { "a/b", "a_b" },
        { "a\\b", "a_b" },
        { "/etc/passwd", "_etc_passwd" },
        { "../../x", ".._.._x" },
        { "tab\there\x01\x1f\x7f", "tab_here___" },
        { "..", ".." },
        { ".", "." },
        { "~", "~" },
        { "~root", "~root" },
        { " blank ", " blank " },
        { "", "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (LegacyRecords::plainFileName (c.first), juce::String (c.second)) << c.first;

    // C1 control characters go too; other characters of the first 256 stay.
    const juce::String latin = juce::String::charToString (0x85) + juce::String::charToString (0xe9);
    EXPECT_EQ (LegacyRecords::plainFileName (latin), "_" + juce::String::charToString (0xe9));
}

// An empty fixture that gives this suite the temporary folder of TempFolderTest.
class LegacyNamesFolder : public TempFolderTest {};

TEST_F (LegacyNamesFolder, EveryNameStaysDirectlyInsideTheFolder)
{
    // Even after plainFileName, names such as '..', '.', '' and '/' must give numberedOutput a
    // file directly inside folder.
    const char* hostile[] = { "..", ".", "", "~", "~root", "/", "//", "../x", "a/../../b", "/etc/passwd",
                              "\\..\\..", ".hidden", "...", "\x01" };

    for (auto* name : hostile)
    {
        for (auto* extension : { ".vsp", "" })
        {
            // The empty extension checks names with no suffix, where '..' or '.' would otherwise
            // stand alone.
            const auto target = PresetDocument::numberedOutput (folder, LegacyRecords::plainFileName (name), extension);
            EXPECT_EQ (target.getParentDirectory(), folder) << name << extension;
            // The target never names an existing entry, so nothing is overwritten.
            EXPECT_FALSE (target.exists()) << name << extension;
        }
    }

    // A relative folder joined as text never becomes absolute.
    const auto source = folder.getChildFile ("bank.vsb");
    // A leading ~ or / does not lead to the home directory or to the root.
    EXPECT_EQ (PresetDocument::outputFolder (source, "~root").getParentDirectory(), folder);
    EXPECT_EQ (PresetDocument::outputFolder (source, "/abs").getParentDirectory(), folder);
    // ~ on its own becomes a folder literally named ~.
    EXPECT_EQ (PresetDocument::outputFolder (source, "~").getFullPathName(), folder.getFullPathName() + "/~");
    // An empty name gives the source's own folder.
    EXPECT_EQ (PresetDocument::outputFolder (source, ""), folder);
    // .. is joined as a step up, which gives the parent.
    EXPECT_EQ (PresetDocument::outputFolder (source, ".."), folder.getParentDirectory());
}
