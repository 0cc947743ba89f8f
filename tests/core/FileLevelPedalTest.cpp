/*
 * Drives each file-level converter through real files in the fixture's temporary folder, then
 * checks both the bytes written and the folder listing afterwards. A table of Pedal entries gives,
 * for each product, its batch chooser, product ID, native extension, parameter rows and the two
 * conversion functions, so most tests loop over every entry. Input documents are templates.
 * expand() fills their placeholders with the product's ID and with inputSet's scrambled
 * parameters. expectSets then checks that the output block holds one ordered, retyped and trimmed
 * set for each source container. runCase gives every case its own subfolder, so output numbering
 * and listings never see another case's files.
 */
#include "TestSupport.h"

#include "app/BatchConversion.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"
#include "converters/pedals/PelunarZB7701PresetConverter.h"
#include "converters/pedals/PelunarZK7704PresetConverter.h"
#include "converters/pedals/PelunarZU7709PresetConverter.h"
#include "converters/pedals/PelunarZX7710PresetConverter.h"
#include "converters/pedals/PelunarZY7711PresetConverter.h"

// The five file-level Pelunar converters: whole files
// byte for byte, the checks and walks shared by all five, output names, the
// write failure (false, nothing left behind) and the batch dispatch.

namespace
{
    using Convert = bool (*) (juce::File const&, juce::String);

    // One product's entry in the table: strings and rows that converter output is compared
    // against, plus the two converters, which the tests call through function pointers.
    struct Pedal
    {
        // Name handed to BatchConversion::convertFiles, also used as the per-product subfolder
        // name and as the trace label.
        const char* chooser;
        // The value that the first attribute of a repatch Properties element must equal exactly,
        // case included; expand also derives the lower-case and capital variants from it.
        const char* productId;
        // Extension of the native output, dot included; native inputs are not checked against it,
        // since accepted cases read files named Case.x and In.native.
        const char* extension;
        // Parameter names, each with the type its output Value must carry, in the order the
        // converters write them; expectSets compares position by position, so reordering a table
        // breaks every test for that product.
        std::vector<std::pair<const char*, const char*>> rows;   // name, type
        // Points at convertRepatchToVp: a repatch document goes in and a native preset with
        // `extension` comes out.
        Convert toVp;
        // Points at convertVpToRepatch: a native preset goes in and a .repatch document comes out.
        Convert toRepatch;
    };

    // Built once on first call and shared by every test; TwinProducts indexes entries 3 and 4, so
    // the ZX7710 and ZY7711 entries must stay fourth and fifth.
    const std::vector<Pedal>& pedals()
    {
        static const std::vector<Pedal> all
        {
            { "PelunarZB7701", "com.velkor.PelunarZB7701", ".vzbp",
              { { "onBypass", "boolean" }, { "reverbType", "number" }, { "stereoOn", "boolean" }, { "reverb", "number" },
                { "tone", "number" }, { "wetLevel", "number" }, { "dryLevel", "number" } },
              &PelunarZB7701PresetConverter::convertRepatchToVp, &PelunarZB7701PresetConverter::convertVpToRepatch },
            { "PelunarZK7704", "com.velkor.PelunarZK7704", ".vzkp",
              { { "onBypass", "boolean" }, { "compressorType", "number" }, { "linkOn", "boolean" },
                { "compressor", "number" }, { "release", "number" }, { "level", "number" } },
              &PelunarZK7704PresetConverter::convertRepatchToVp, &PelunarZK7704PresetConverter::convertVpToRepatch },
            { "PelunarZU7709", "com.velkor.PelunarZU7709", ".vzup",
              { { "onBypass", "boolean" }, { "inputVol", "number" }, { "overdriveType", "number" }, { "oversampling", "number" },
                { "overdrive", "number" }, { "tone", "number" }, { "level", "number" }, { "dryWet", "number" } },
              &PelunarZU7709PresetConverter::convertRepatchToVp, &PelunarZU7709PresetConverter::convertVpToRepatch },
            { "PelunarZX7710", "com.velkor.PelunarZX7710", ".vzxp",
              { { "onBypass", "boolean" }, { "inputVol", "number" }, { "fuzzType", "number" }, { "oversampling", "number" },
                { "fuzz", "number" }, { "tone", "number" }, { "level", "number" }, { "dryWet", "number" } },
              &PelunarZX7710PresetConverter::convertRepatchToVp, &PelunarZX7710PresetConverter::convertVpToRepatch },
            { "PelunarZY7711", "com.velkor.PelunarZY7711", ".vzyp",
              { { "onBypass", "boolean" }, { "inputVol", "number" }, { "distortionType", "number" }, { "oversampling", "number" },
                { "distortion", "number" }, { "tone", "number" }, { "level", "number" }, { "dryWet", "number" } },
              &PelunarZY7711PresetConverter::convertRepatchToVp, &PelunarZY7711PresetConverter::convertVpToRepatch },
        };
        return all;
    }

    // One parameter set of `pedal` whose values are prefix + row number (1-based),
    // with blanks around them, a foreign `type`, the rows in reverse order and a
    // parameter that no row names.
    juce::String inputSet (const Pedal& pedal, const juce::String& prefix)
    {
        // Leads with a parameter no row names; a converter that copied unknown Values through
        // would produce one child too many and fail the count in expectSets.
        juce::String text ("<Value property=\"unknown\" type=\"number\">9</Value>");

        // Walks rows from last to first, so the output order can only come from the row table. For
        // ZK7704 with prefix "b", the first Value written is level, holding "  b6\t". The type
        // written is always "text", so each output type must come from the row, and the two
        // leading blanks and the tab must be trimmed away.
        for (int i = (int) pedal.rows.size(); i >= 1; --i)
            text << "<Value property=\"" << pedal.rows[(size_t) i - 1].first << "\" type=\"text\">  "
                 << prefix << i << "\t</Value>";

        return text;
    }

    // The document with {A} and {B} replaced by inputSet and {ID}, {IDLOWER},
    // {IDUPPER} by the product ID as it is, in lower case and in capitals.
    std::string expand (const char* document, const Pedal& pedal)
    {
        const juce::String id (pedal.productId);
        // Both {A} and {B} are filled from the same pedal, so a document holding both gives sets
        // with distinct values, "a1" onwards and "b1" onwards; every occurrence of each
        // placeholder is replaced.
        return juce::String (document)
                   .replace ("{A}", inputSet (pedal, "a"))
                   .replace ("{B}", inputSet (pedal, "b"))
                   .replace ("{IDLOWER}", id.toLowerCase())
                   .replace ("{IDUPPER}", id.toUpperCase())
                   .replace ("{ID}", id)
                   .toStdString();
    }

    // Names sorted and joined, for readable comparisons of folder listings.
    std::string names (std::initializer_list<juce::String> list)
    {
        juce::StringArray result;
        for (auto& name : list)
            result.add (name);
        // Case-sensitive sort, since ignoreCase is false; the comparison relies on entries()
        // listing names in the same order and listing() joining them the same way.
        result.sort (false);
        // For example { "Case.x", "Case.vzbp" } becomes "Case.vzbp | Case.x".
        return result.joinIntoString (" | ").toStdString();
    }

    // The parameter block must hold one full set per letter of `sets`, in order:
    // 'a' or 'b' for the values of inputSet, 'e' for a set of empty texts.
    void expectSets (const juce::XmlElement* block, const Pedal& pedal, const std::string& sets,
                     const std::vector<int>& emptyRows = {})
    {
        // An ASSERT inside a void helper returns from the helper only; the calling test carries on
        // with its remaining checks.
        ASSERT_NE (block, nullptr);
        // The count pins down how many sets there are and that nothing extra, such as the unknown
        // parameter, was copied: ZB7701 with "ab" expects 2 × 7 = 14 children.
        ASSERT_EQ (block->getNumChildElements(), (int) (sets.size() * pedal.rows.size()));

        // Counts across all sets, so the second set starts at child rows.size().
        int index = 0;
        for (char set : sets)
            for (size_t row = 0; row < pedal.rows.size(); ++row, ++index)
            {
                auto* element = block->getChildElement (index);
                // emptyRows holds 1-based row numbers; TwinProducts passes {3, 5} for the rows
                // whose names differ between the twins.
                const bool empty = set == 'e'
                                   || std::find (emptyRows.begin(), emptyRows.end(), (int) row + 1) != emptyRows.end();
                // Set 'b' at row index 2 expects "b3". An 'e' set or a listed row expects no text
                // at all, meaning the converter wrote that Value with an empty body.
                const juce::String expected = empty ? juce::String() : juce::String::charToString ((juce::juce_wchar) set)
                                                                           + juce::String ((int) row + 1);
                EXPECT_EQ (element->getTagName(), "Value");
                // Exactly two attributes, property first and type second, so an extra attribute or
                // a swapped order fails.
                ASSERT_EQ (element->getNumAttributes(), 2);
                EXPECT_EQ (element->getAttributeName (0), "property");
                EXPECT_EQ (element->getAttributeValue (0), pedal.rows[row].first);
                EXPECT_EQ (element->getAttributeName (1), "type");
                // The expected type is the row's, never the "text" that inputSet wrote.
                EXPECT_EQ (element->getAttributeValue (1), pedal.rows[row].second);
                // The text must equal the bare value, which proves the blanks and tab were
                // stripped; the row name is streamed so a failure tells which parameter broke.
                EXPECT_EQ (element->getAllSubText(), expected) << pedal.rows[row].first;
            }
    }

    // The native output's parameter block is the root's first Properties child, which holds the
    // Values directly.
    const juce::XmlElement* nativeBlock (const juce::XmlElement& root)
    {
        return root.getChildByName ("Properties");
    }

    // The repatch output's parameter block is the first Object inside the first Properties; null
    // when either is missing, so expectSets fails on its null check.
    const juce::XmlElement* repatchBlock (const juce::XmlElement& root)
    {
        auto* properties = root.getChildByName ("Properties");
        return properties != nullptr ? properties->getChildByName ("Object") : nullptr;
    }

    // One document template, run against every pedal, with whether the converter must return true
    // and, when it does, the sets expected in the output block.
    struct Case
    {
        const char* what;
        const char* document;
        bool accepted;
        // One letter per container the converter should carry over, e.g. "ab" for two Objects;
        // empty when the block must have no children or the case is rejected.
        const char* sets;   // expectSets, when accepted
    };

    // convertRepatchToVp: the shared rejection and acceptance cases.
    const Case repatchCases[] =
    {
        { "bad XML", "<JukeboxPatch><Properties deviceProductID=\"{ID}\"><Object>{A}</Object></Properties>", false, "" },
        { "empty file", "", false, "" },
        { "not XML at all", "just some text", false, "" },
        { "wrong root: a native preset", "<velkorPatch version=\"1.0\"><Properties deviceProductID=\"{ID}\"><Object>{A}</Object></Properties></velkorPatch>", false, "" },
        { "wrong root: another tag", "<JukeboxPatches><Properties deviceProductID=\"{ID}\"><Object>{A}</Object></Properties></JukeboxPatches>", false, "" },
        { "root without children", "<JukeboxPatch version=\"1.0\"/>", false, "" },
        { "root holding only white space", "<JukeboxPatch version=\"1.0\">\n   \n</JukeboxPatch>", false, "" },
        { "root holding only text", "<JukeboxPatch>{ID}</JukeboxPatch>", false, "" },
        { "product ID in a second attribute", "<JukeboxPatch><Properties deviceVersion=\"1.0\" deviceProductID=\"{ID}\"><Object>{A}</Object></Properties></JukeboxPatch>", false, "" },
        { "product ID in lower case", "<JukeboxPatch><Properties deviceProductID=\"{IDLOWER}\"><Object>{A}</Object></Properties></JukeboxPatch>", false, "" },
        { "product ID in capitals", "<JukeboxPatch><Properties deviceProductID=\"{IDUPPER}\"><Object>{A}</Object></Properties></JukeboxPatch>", false, "" },
        { "product ID with a trailing blank", "<JukeboxPatch><Properties deviceProductID=\"{ID} \"><Object>{A}</Object></Properties></JukeboxPatch>", false, "" },
        { "Properties without attributes", "<JukeboxPatch><Properties><Object>{A}</Object></Properties></JukeboxPatch>", false, "" },
        { "another product's document", "<JukeboxPatch><Properties deviceProductID=\"com.velkor.PelunarZS7708\"><Object>{A}</Object></Properties></JukeboxPatch>", false, "" },
        { "Properties nested below the root's children", "<JukeboxPatch><Group><Properties deviceProductID=\"{ID}\"><Object>{A}</Object></Properties></Group></JukeboxPatch>", false, "" },
        { "product ID on Object only", "<JukeboxPatch><Properties><Object deviceProductID=\"{ID}\">{A}</Object></Properties></JukeboxPatch>", false, "" },

        { "one Object", "<JukeboxPatch version=\"1.0\"><DeviceNameInEnglish>x</DeviceNameInEnglish><Properties deviceProductID=\"{ID}\" deviceVersion=\"7\"><Object name=\"custom_properties\">{A}</Object></Properties></JukeboxPatch>", true, "a" },
        { "tags in lower case", "<jukeboxpatch><properties deviceProductID=\"{ID}\"><object>{A}</object></properties></jukeboxpatch>", true, "a" },
        { "tags in capitals", "<JUKEBOXPATCH><PROPERTIES deviceProductID=\"{ID}\"><OBJECT>{A}</OBJECT></PROPERTIES></JUKEBOXPATCH>", true, "a" },
        { "first attribute of another name", "<JukeboxPatch><Properties id=\"{ID}\"><Object>{A}</Object></Properties></JukeboxPatch>", true, "a" },
        { "two Properties, the foreign one first", "<JukeboxPatch><Properties deviceProductID=\"com.velkor.PelunarZS7708\"><Object>{A}</Object></Properties><Properties deviceProductID=\"{ID}\"><Object>{B}</Object></Properties></JukeboxPatch>", true, "ab" },
        { "two Properties, the foreign one second", "<JukeboxPatch><Properties deviceProductID=\"{ID}\"><Object>{A}</Object></Properties><Properties deviceProductID=\"com.velkor.PelunarZS7708\"><Object>{B}</Object></Properties></JukeboxPatch>", true, "ab" },
        { "two Objects, of any name", "<JukeboxPatch><Properties deviceProductID=\"{ID}\"><Object name=\"other\">{A}</Object><Object>{B}</Object></Properties></JukeboxPatch>", true, "ab" },
        { "no Object", "<JukeboxPatch><Properties deviceProductID=\"{ID}\"/></JukeboxPatch>", true, "" },
        { "parameters outside any Object", "<JukeboxPatch><Properties deviceProductID=\"{ID}\">{A}</Properties></JukeboxPatch>", true, "" },
        { "Object without children", "<JukeboxPatch><Properties deviceProductID=\"{ID}\"><Object/></Properties></JukeboxPatch>", true, "e" },
        { "Object outside Properties ignored", "<JukeboxPatch><Object>{A}</Object><Properties deviceProductID=\"{ID}\"><Object>{B}</Object></Properties></JukeboxPatch>", true, "b" },
        { "text before the first child", "<JukeboxPatch>intro<Properties deviceProductID=\"{ID}\"><Object>{A}</Object></Properties></JukeboxPatch>", true, "a" },
        { "non-Object child of Properties skipped", "<JukeboxPatch><Properties deviceProductID=\"{ID}\"><Objects>{A}</Objects><Object>{B}</Object></Properties></JukeboxPatch>", true, "b" },
    };

    // convertVpToRepatch: the shared rejection and acceptance cases.
    const Case nativeCases[] =
    {
        { "bad XML", "<velkorPatch><Properties>{A}</velkorPatch>", false, "" },
        { "empty file", "", false, "" },
        { "not XML at all", "just some text", false, "" },
        { "wrong root: a repatch document", "<JukeboxPatch version=\"1.0\"><Properties deviceProductID=\"{ID}\"><Object>{A}</Object></Properties></JukeboxPatch>", false, "" },
        { "wrong root: another tag", "<velkorPatches><Properties>{A}</Properties></velkorPatches>", false, "" },

        { "one Properties", "<velkorPatch version=\"1.0\"><DeviceName>x</DeviceName><Properties deviceProductID=\"{ID}\" deviceVersion=\"1\" presetVersion=\"2\">{A}</Properties></velkorPatch>", true, "a" },
        { "root without children", "<velkorPatch version=\"1.0\"/>", true, "" },
        { "no Properties", "<velkorPatch><DeviceName>x</DeviceName></velkorPatch>", true, "" },
        { "tags in capitals and lower case", "<VELKORPATCH><properties>{A}</properties></VELKORPATCH>", true, "a" },
        { "another product's preset", "<velkorPatch><Properties deviceProductID=\"com.velkor.PelunarZS7708\">{A}</Properties></velkorPatch>", true, "a" },
        { "product ID in other letter case", "<velkorPatch><Properties deviceProductID=\"{IDLOWER}\">{A}</Properties></velkorPatch>", true, "a" },
        { "two Properties", "<velkorPatch><Properties deviceProductID=\"{ID}\">{A}</Properties><DeviceName>x</DeviceName><Properties>{B}</Properties></velkorPatch>", true, "ab" },
        { "Properties without children", "<velkorPatch><Properties deviceProductID=\"{ID}\"/></velkorPatch>", true, "e" },
        { "parameters directly under the root", "<velkorPatch>{A}</velkorPatch>", true, "" },
        { "Properties nested deeper", "<velkorPatch><Group><Properties>{A}</Properties></Group></velkorPatch>", true, "" },
        { "Object inside Properties is no container", "<velkorPatch><Properties><Object>{A}</Object></Properties></velkorPatch>", true, "e" },
    };

    // Held at namespace scope so the batch tests can hand them to ConverterObjects; the file-level
    // converters are called as plain functions and need no object.
    TarvolinJolvaPresetConverter jolva;
    TarvolinStalvornePresetConverter stalvorne;
}

// Fixture built on TempFolderTest, whose folder, write, read, entries, makeUnwritable and
// makeWritable members these tests use; it adds folder listings and the per-case run.
class FileLevelPedalTest : public TempFolderTest
{
protected:
    std::string listing (const juce::File& dir) const
    {
        // One string per folder, so a failing EXPECT_EQ prints every entry at once.
        return entries (dir).joinIntoString (" | ").toStdString();
    }

    // Converts `input` and returns the bytes of the one output `outputName`
    // beside it; fails when the result is false or anything else was written.
    std::string convertOne (Convert convert, const juce::File& input, const char* outputName)
    {
        // EXPECT rather than ASSERT, so on a false result the listing and byte checks still report
        // what was or was not written.
        EXPECT_TRUE (convert (input, {}));

        // The folder must hold exactly the input and the named output; a numbered name, a leftover
        // temporary file or a stray folder all fail here.
        EXPECT_EQ (listing (input.getParentDirectory()), names ({ input.getFileName(), outputName }));
        return read (input.getParentDirectory().getChildFile (outputName));
    }

    // One case in a folder of its own: the rejection leaves only the input; an
    // accepted document yields one output whose parameter block is checked.
    void runCase (const Pedal& pedal, const Case& c, bool toVp, int index)
    {
        // Labels each failure with product, direction and case text, since the same case runs once
        // per pedal.
        SCOPED_TRACE ((juce::String (pedal.chooser) + (toVp ? " repatch->native: " : " native->repatch: ") + c.what).toStdString());

        // A fresh subfolder per product, direction and case index, e.g. PelunarZB7701_r3, so an
        // earlier case's output never turns this one's name into Case(1).
        const juce::String sub = juce::String (pedal.chooser) + (toVp ? "_r" : "_n") + juce::String (index);
        // Native inputs get the extension .x; this only works because the native converters accept
        // input whatever its extension.
        const auto input = write (sub + "/Case." + (toVp ? "repatch" : "x"), expand (c.document, pedal));
        const auto convert = toVp ? pedal.toVp : pedal.toRepatch;

        // The return value must match c.accepted before anything on disk is looked at.
        EXPECT_EQ (convert (input, {}), c.accepted);

        // The output name is the input's base name with the target extension: Case.vzbp for
        // ZB7701, or Case.repatch for the other direction.
        const juce::String outputName = juce::String ("Case") + (toVp ? pedal.extension : ".repatch");
        const auto output = input.getParentDirectory().getChildFile (outputName);

        if (! c.accepted)
        {
            // A rejected document must leave nothing behind, not even an empty output file.
            EXPECT_EQ (listing (input.getParentDirectory()), names ({ input.getFileName() }));
            return;
        }

        // ASSERT ends the case here, since parsing a missing file would give no root to check.
        ASSERT_TRUE (output.existsAsFile());
        const auto root = juce::parseXML (output);
        ASSERT_NE (root, nullptr);
        // Repatch to native is checked under Properties, native to repatch under
        // Properties/Object.
        expectSets (toVp ? nativeBlock (*root) : repatchBlock (*root), pedal, c.sets);
    }
};

// --- Whole files, byte for byte ------------------------------

TEST_F (FileLevelPedalTest, ZB7701RepatchToNativeWholeFile)
{
    // Values out of row order and padded with blanks or newlines, a "1" in a boolean, an unknown
    // "extra" row, and no reverb or wetLevel at all.
    const auto input = write ("Hall.repatch", R"(<?xml version="1.0" encoding="UTF-8"?>
<JukeboxPatch version="1.0">
  <DeviceNameInEnglish>Pelunar ZB7701 Delay</DeviceNameInEnglish>
  <Properties deviceProductID="com.velkor.PelunarZB7701" deviceVersion="1.0b1">
    <Object name="custom_properties">
      <Value property="dryLevel" type="number">  0.25 </Value>
      <Value property="onBypass" type="boolean">true</Value>
      <Value property="reverbType" type="number">2</Value>
      <Value property="stereoOn" type="boolean">1</Value>
      <Value property="tone" type="number">
        0.5
      </Value>
      <Value property="extra" type="number">9</Value>
    </Object>
  </Properties>
</JukeboxPatch>
)");

    // Expected output: the declaration, a blank line, the native name and deviceVersion "1.0.0"
    // rather than the "1.0b1" read in, and then all seven rows in table order. Values are trimmed,
    // missing rows are empty elements and "extra" is dropped. The long Properties tag wraps
    // presetVersion onto a second line, aligned under the first attribute. The lines are compared
    // as joined by crlf, so line endings count.
    EXPECT_EQ (convertOne (&PelunarZB7701PresetConverter::convertRepatchToVp, input, "Hall.vzbp"), crlf ({
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        "",
        R"(<velkorPatch version="1.0">)",
        R"(  <DeviceName>Pelunar ZB7701</DeviceName>)",
        R"(  <Properties deviceProductID="com.velkor.PelunarZB7701" deviceVersion="1.0.0")",
        R"(              presetVersion="1.0">)",
        R"(    <Value property="onBypass" type="boolean">true</Value>)",
        R"(    <Value property="reverbType" type="number">2</Value>)",
        R"(    <Value property="stereoOn" type="boolean">1</Value>)",
        R"(    <Value property="reverb" type="number"></Value>)",
        R"(    <Value property="tone" type="number">0.5</Value>)",
        R"(    <Value property="wetLevel" type="number"></Value>)",
        R"(    <Value property="dryLevel" type="number">0.25</Value>)",
        R"(  </Properties>)",
        R"(</velkorPatch>)" }));
}

TEST_F (FileLevelPedalTest, ZB7701NativeToRepatchWholeFile)
{
    // Native input with blanks and tabs around values; stereoOn and dryLevel are absent.
    const auto input = write ("Hall.vzbp", R"(<?xml version="1.0" encoding="UTF-8"?>
<velkorPatch version="1.0">
  <DeviceName>Pelunar ZB7701</DeviceName>
  <Properties deviceProductID="com.velkor.PelunarZB7701" deviceVersion="1.0.0" presetVersion="1.0">
    <Value property="onBypass" type="boolean"> false </Value>
    <Value property="reverbType" type="number">1</Value>
    <Value property="reverb" type="number">0.75</Value>
    <Value property="tone" type="number">	0.3	</Value>
    <Value property="wetLevel" type="number">0.4</Value>
  </Properties>
</velkorPatch>
)");

    // The repatch side gets DeviceNameInEnglish with the effect word, deviceVersion "1.0b1" and an
    // Object named custom_properties; " false " comes out as "false", and the two absent rows come
    // out as empty elements.
    EXPECT_EQ (convertOne (&PelunarZB7701PresetConverter::convertVpToRepatch, input, "Hall.repatch"), crlf ({
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        "",
        R"(<JukeboxPatch version="1.0">)",
        R"(  <DeviceNameInEnglish>Pelunar ZB7701 Delay</DeviceNameInEnglish>)",
        R"(  <Properties deviceProductID="com.velkor.PelunarZB7701" deviceVersion="1.0b1">)",
        R"(    <Object name="custom_properties">)",
        R"(      <Value property="onBypass" type="boolean">false</Value>)",
        R"(      <Value property="reverbType" type="number">1</Value>)",
        R"(      <Value property="stereoOn" type="boolean"></Value>)",
        R"(      <Value property="reverb" type="number">0.75</Value>)",
        R"(      <Value property="tone" type="number">0.3</Value>)",
        R"(      <Value property="wetLevel" type="number">0.4</Value>)",
        R"(      <Value property="dryLevel" type="number"></Value>)",
        R"(    </Object>)",
        R"(  </Properties>)",
        R"(</JukeboxPatch>)" }));
}

TEST_F (FileLevelPedalTest, ZK7704RepatchToNativeWholeFile)
{
    // linkOn is absent, and release holds the word "fast" although its type is number.
    const auto input = write ("Squash.repatch", R"(<?xml version="1.0" encoding="UTF-8"?>
<JukeboxPatch version="1.0">
  <DeviceNameInEnglish>Pelunar ZK7704 Compressor</DeviceNameInEnglish>
  <Properties deviceProductID="com.velkor.PelunarZK7704" deviceVersion="1.0.0f1">
    <Object name="custom_properties">
      <Value property="onBypass" type="boolean">false</Value>
      <Value property="compressorType" type="number"> 3 </Value>
      <Value property="compressor" type="number">0.8</Value>
      <Value property="release" type="number">fast</Value>
      <Value property="level" type="number">0.7</Value>
    </Object>
  </Properties>
</JukeboxPatch>
)");

    // release keeps "fast": values are carried as text and only trimmed, never checked as numbers;
    // the absent linkOn is written empty in its table position.
    EXPECT_EQ (convertOne (&PelunarZK7704PresetConverter::convertRepatchToVp, input, "Squash.vzkp"), crlf ({
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        "",
        R"(<velkorPatch version="1.0">)",
        R"(  <DeviceName>Pelunar ZK7704</DeviceName>)",
        R"(  <Properties deviceProductID="com.velkor.PelunarZK7704" deviceVersion="1.0.0")",
        R"(              presetVersion="1.0">)",
        R"(    <Value property="onBypass" type="boolean">false</Value>)",
        R"(    <Value property="compressorType" type="number">3</Value>)",
        R"(    <Value property="linkOn" type="boolean"></Value>)",
        R"(    <Value property="compressor" type="number">0.8</Value>)",
        R"(    <Value property="release" type="number">fast</Value>)",
        R"(    <Value property="level" type="number">0.7</Value>)",
        R"(  </Properties>)",
        R"(</velkorPatch>)" }));
}

TEST_F (FileLevelPedalTest, ZK7704NativeToRepatchWholeFile)
{
    // compressorType and level are absent; the boolean and number values carry blanks on one side
    // only.
    const auto input = write ("Squash.vzkp", R"(<?xml version="1.0" encoding="UTF-8"?>
<velkorPatch version="1.0">
  <DeviceName>Pelunar ZK7704</DeviceName>
  <Properties deviceProductID="com.velkor.PelunarZK7704" deviceVersion="1.0.0" presetVersion="1.0">
    <Value property="onBypass" type="boolean">true</Value>
    <Value property="linkOn" type="boolean">   true</Value>
    <Value property="compressor" type="number">0.125  </Value>
    <Value property="release" type="number">0.5</Value>
  </Properties>
</velkorPatch>
)");

    // deviceVersion goes back to "1.0.0f1" on the repatch side, and " true" and "0.125  " lose
    // their blanks.
    EXPECT_EQ (convertOne (&PelunarZK7704PresetConverter::convertVpToRepatch, input, "Squash.repatch"), crlf ({
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        "",
        R"(<JukeboxPatch version="1.0">)",
        R"(  <DeviceNameInEnglish>Pelunar ZK7704 Compressor</DeviceNameInEnglish>)",
        R"(  <Properties deviceProductID="com.velkor.PelunarZK7704" deviceVersion="1.0.0f1">)",
        R"(    <Object name="custom_properties">)",
        R"(      <Value property="onBypass" type="boolean">true</Value>)",
        R"(      <Value property="compressorType" type="number"></Value>)",
        R"(      <Value property="linkOn" type="boolean">true</Value>)",
        R"(      <Value property="compressor" type="number">0.125</Value>)",
        R"(      <Value property="release" type="number">0.5</Value>)",
        R"(      <Value property="level" type="number"></Value>)",
        R"(    </Object>)",
        R"(  </Properties>)",
        R"(</JukeboxPatch>)" }));
}

TEST_F (FileLevelPedalTest, ZU7709RepatchToNativeWholeFile)
{
    // tone and dryWet are absent; deviceVersion is "1.0.5f1".
    const auto input = write ("Crunch.repatch", R"(<?xml version="1.0" encoding="UTF-8"?>
<JukeboxPatch version="1.0">
  <DeviceNameInEnglish>Pelunar ZU7709 Overdrive</DeviceNameInEnglish>
  <Properties deviceProductID="com.velkor.PelunarZU7709" deviceVersion="1.0.5f1">
    <Object name="custom_properties">
      <Value property="onBypass" type="boolean">true</Value>
      <Value property="inputVol" type="number">0.5</Value>
      <Value property="overdriveType" type="number">  1</Value>
      <Value property="oversampling" type="number">2</Value>
      <Value property="overdrive" type="number">0.66</Value>
      <Value property="level" type="number">0.9 </Value>
    </Object>
  </Properties>
</JukeboxPatch>
)");

    // The native deviceVersion is "1.0.5", without the "f1" suffix the repatch input carried.
    EXPECT_EQ (convertOne (&PelunarZU7709PresetConverter::convertRepatchToVp, input, "Crunch.vzup"), crlf ({
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        "",
        R"(<velkorPatch version="1.0">)",
        R"(  <DeviceName>Pelunar ZU7709</DeviceName>)",
        R"(  <Properties deviceProductID="com.velkor.PelunarZU7709" deviceVersion="1.0.5")",
        R"(              presetVersion="1.0">)",
        R"(    <Value property="onBypass" type="boolean">true</Value>)",
        R"(    <Value property="inputVol" type="number">0.5</Value>)",
        R"(    <Value property="overdriveType" type="number">1</Value>)",
        R"(    <Value property="oversampling" type="number">2</Value>)",
        R"(    <Value property="overdrive" type="number">0.66</Value>)",
        R"(    <Value property="tone" type="number"></Value>)",
        R"(    <Value property="level" type="number">0.9</Value>)",
        R"(    <Value property="dryWet" type="number"></Value>)",
        R"(  </Properties>)",
        R"(</velkorPatch>)" }));
}

TEST_F (FileLevelPedalTest, ZU7709NativeToRepatchWholeFile)
{
    // Only inputVol is absent, and oversampling is padded on both sides.
    const auto input = write ("Crunch.vzup", R"(<?xml version="1.0" encoding="UTF-8"?>
<velkorPatch version="1.0">
  <DeviceName>Pelunar ZU7709</DeviceName>
  <Properties deviceProductID="com.velkor.PelunarZU7709" deviceVersion="1.0.5" presetVersion="1.0">
    <Value property="onBypass" type="boolean">false</Value>
    <Value property="overdriveType" type="number">0</Value>
    <Value property="oversampling" type="number"> 1 </Value>
    <Value property="overdrive" type="number">0.3</Value>
    <Value property="tone" type="number">0.45</Value>
    <Value property="level" type="number">0.6</Value>
    <Value property="dryWet" type="number">1</Value>
  </Properties>
</velkorPatch>
)");

    // Every row present in the input keeps its trimmed value, and the absent inputVol is written
    // empty in its place.
    EXPECT_EQ (convertOne (&PelunarZU7709PresetConverter::convertVpToRepatch, input, "Crunch.repatch"), crlf ({
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        "",
        R"(<JukeboxPatch version="1.0">)",
        R"(  <DeviceNameInEnglish>Pelunar ZU7709 Overdrive</DeviceNameInEnglish>)",
        R"(  <Properties deviceProductID="com.velkor.PelunarZU7709" deviceVersion="1.0.5f1">)",
        R"(    <Object name="custom_properties">)",
        R"(      <Value property="onBypass" type="boolean">false</Value>)",
        R"(      <Value property="inputVol" type="number"></Value>)",
        R"(      <Value property="overdriveType" type="number">0</Value>)",
        R"(      <Value property="oversampling" type="number">1</Value>)",
        R"(      <Value property="overdrive" type="number">0.3</Value>)",
        R"(      <Value property="tone" type="number">0.45</Value>)",
        R"(      <Value property="level" type="number">0.6</Value>)",
        R"(      <Value property="dryWet" type="number">1</Value>)",
        R"(    </Object>)",
        R"(  </Properties>)",
        R"(</JukeboxPatch>)" }));
}

TEST_F (FileLevelPedalTest, ZX7710RepatchToNativeWholeFile)
{
    // oversampling and level are absent, and fuzzType is padded.
    const auto input = write ("Buzz.repatch", R"(<?xml version="1.0" encoding="UTF-8"?>
<JukeboxPatch version="1.0">
  <DeviceNameInEnglish>Pelunar ZX7710 Fuzz</DeviceNameInEnglish>
  <Properties deviceProductID="com.velkor.PelunarZX7710" deviceVersion="1.0.5f1">
    <Object name="custom_properties">
      <Value property="onBypass" type="boolean">true</Value>
      <Value property="inputVol" type="number">0.5</Value>
      <Value property="fuzzType" type="number"> 2 </Value>
      <Value property="fuzz" type="number">0.95</Value>
      <Value property="tone" type="number">0.2</Value>
      <Value property="dryWet" type="number">0.8</Value>
    </Object>
  </Properties>
</JukeboxPatch>
)");

    // The ZX7710 rows differ from ZU7709 only in fuzzType and fuzz; the output follows this
    // product's own row list.
    EXPECT_EQ (convertOne (&PelunarZX7710PresetConverter::convertRepatchToVp, input, "Buzz.vzxp"), crlf ({
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        "",
        R"(<velkorPatch version="1.0">)",
        R"(  <DeviceName>Pelunar ZX7710</DeviceName>)",
        R"(  <Properties deviceProductID="com.velkor.PelunarZX7710" deviceVersion="1.0.5")",
        R"(              presetVersion="1.0">)",
        R"(    <Value property="onBypass" type="boolean">true</Value>)",
        R"(    <Value property="inputVol" type="number">0.5</Value>)",
        R"(    <Value property="fuzzType" type="number">2</Value>)",
        R"(    <Value property="oversampling" type="number"></Value>)",
        R"(    <Value property="fuzz" type="number">0.95</Value>)",
        R"(    <Value property="tone" type="number">0.2</Value>)",
        R"(    <Value property="level" type="number"></Value>)",
        R"(    <Value property="dryWet" type="number">0.8</Value>)",
        R"(  </Properties>)",
        R"(</velkorPatch>)" }));
}

TEST_F (FileLevelPedalTest, ZX7710NativeToRepatchWholeFile)
{
    // tone and dryWet are absent, and fuzz spreads its value over several lines.
    const auto input = write ("Buzz.vzxp", R"(<?xml version="1.0" encoding="UTF-8"?>
<velkorPatch version="1.0">
  <DeviceName>Pelunar ZX7710</DeviceName>
  <Properties deviceProductID="com.velkor.PelunarZX7710" deviceVersion="1.0.5" presetVersion="1.0">
    <Value property="onBypass" type="boolean">true</Value>
    <Value property="inputVol" type="number">0.4</Value>
    <Value property="fuzzType" type="number">1</Value>
    <Value property="oversampling" type="number">0</Value>
    <Value property="fuzz" type="number">
      0.7
    </Value>
    <Value property="level" type="number">0.5</Value>
  </Properties>
</velkorPatch>
)");

    // The multi-line " 0.7 " body collapses to "0.7", since newlines and indentation are trimmed
    // like blanks.
    EXPECT_EQ (convertOne (&PelunarZX7710PresetConverter::convertVpToRepatch, input, "Buzz.repatch"), crlf ({
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        "",
        R"(<JukeboxPatch version="1.0">)",
        R"(  <DeviceNameInEnglish>Pelunar ZX7710 Fuzz</DeviceNameInEnglish>)",
        R"(  <Properties deviceProductID="com.velkor.PelunarZX7710" deviceVersion="1.0.5f1">)",
        R"(    <Object name="custom_properties">)",
        R"(      <Value property="onBypass" type="boolean">true</Value>)",
        R"(      <Value property="inputVol" type="number">0.4</Value>)",
        R"(      <Value property="fuzzType" type="number">1</Value>)",
        R"(      <Value property="oversampling" type="number">0</Value>)",
        R"(      <Value property="fuzz" type="number">0.7</Value>)",
        R"(      <Value property="tone" type="number"></Value>)",
        R"(      <Value property="level" type="number">0.5</Value>)",
        R"(      <Value property="dryWet" type="number"></Value>)",
        R"(    </Object>)",
        R"(  </Properties>)",
        R"(</JukeboxPatch>)" }));
}

TEST_F (FileLevelPedalTest, ZY7711RepatchToNativeWholeFile)
{
    // inputVol is absent; distortion is padded with two blanks on each side.
    const auto input = write ("Dirt.repatch", R"(<?xml version="1.0" encoding="UTF-8"?>
<JukeboxPatch version="1.0">
  <DeviceNameInEnglish>Pelunar ZY7711 Distortion</DeviceNameInEnglish>
  <Properties deviceProductID="com.velkor.PelunarZY7711" deviceVersion="1.0.5f1">
    <Object name="custom_properties">
      <Value property="onBypass" type="boolean">false</Value>
      <Value property="distortionType" type="number">3</Value>
      <Value property="oversampling" type="number">1</Value>
      <Value property="distortion" type="number">  0.55  </Value>
      <Value property="tone" type="number">0.35</Value>
      <Value property="level" type="number">0.75</Value>
      <Value property="dryWet" type="number">1</Value>
    </Object>
  </Properties>
</JukeboxPatch>
)");

    // The absent inputVol comes out as an empty element second in the block, where the row table
    // places it.
    EXPECT_EQ (convertOne (&PelunarZY7711PresetConverter::convertRepatchToVp, input, "Dirt.vzyp"), crlf ({
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        "",
        R"(<velkorPatch version="1.0">)",
        R"(  <DeviceName>Pelunar ZY7711</DeviceName>)",
        R"(  <Properties deviceProductID="com.velkor.PelunarZY7711" deviceVersion="1.0.5")",
        R"(              presetVersion="1.0">)",
        R"(    <Value property="onBypass" type="boolean">false</Value>)",
        R"(    <Value property="inputVol" type="number"></Value>)",
        R"(    <Value property="distortionType" type="number">3</Value>)",
        R"(    <Value property="oversampling" type="number">1</Value>)",
        R"(    <Value property="distortion" type="number">0.55</Value>)",
        R"(    <Value property="tone" type="number">0.35</Value>)",
        R"(    <Value property="level" type="number">0.75</Value>)",
        R"(    <Value property="dryWet" type="number">1</Value>)",
        R"(  </Properties>)",
        R"(</velkorPatch>)" }));
}

TEST_F (FileLevelPedalTest, ZY7711NativeToRepatchWholeFile)
{
    // oversampling and dryWet are absent.
    const auto input = write ("Dirt.vzyp", R"(<?xml version="1.0" encoding="UTF-8"?>
<velkorPatch version="1.0">
  <DeviceName>Pelunar ZY7711</DeviceName>
  <Properties deviceProductID="com.velkor.PelunarZY7711" deviceVersion="1.0.5" presetVersion="1.0">
    <Value property="onBypass" type="boolean">true</Value>
    <Value property="inputVol" type="number"> 0.5</Value>
    <Value property="distortionType" type="number">2</Value>
    <Value property="distortion" type="number">0.9</Value>
    <Value property="tone" type="number">0.5</Value>
    <Value property="level" type="number">0.25</Value>
  </Properties>
</velkorPatch>
)");

    // The output has the same header as the other 1.0.5f1 products, with distortionType and
    // distortion in rows 3 and 5.
    EXPECT_EQ (convertOne (&PelunarZY7711PresetConverter::convertVpToRepatch, input, "Dirt.repatch"), crlf ({
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        "",
        R"(<JukeboxPatch version="1.0">)",
        R"(  <DeviceNameInEnglish>Pelunar ZY7711 Distortion</DeviceNameInEnglish>)",
        R"(  <Properties deviceProductID="com.velkor.PelunarZY7711" deviceVersion="1.0.5f1">)",
        R"(    <Object name="custom_properties">)",
        R"(      <Value property="onBypass" type="boolean">true</Value>)",
        R"(      <Value property="inputVol" type="number">0.5</Value>)",
        R"(      <Value property="distortionType" type="number">2</Value>)",
        R"(      <Value property="oversampling" type="number"></Value>)",
        R"(      <Value property="distortion" type="number">0.9</Value>)",
        R"(      <Value property="tone" type="number">0.5</Value>)",
        R"(      <Value property="level" type="number">0.25</Value>)",
        R"(      <Value property="dryWet" type="number"></Value>)",
        R"(    </Object>)",
        R"(  </Properties>)",
        R"(</JukeboxPatch>)" }));
}

// An input without any container still gives a whole document: an empty
// parameter block is written as a self-closing element.
TEST_F (FileLevelPedalTest, EmptyParameterBlocksWholeFile)
{
    // Properties with no Object is accepted, and the native Properties, left without children, is
    // written self-closing, still wrapping presetVersion onto its second line.
    const auto repatch = write ("Empty.repatch",
        R"(<JukeboxPatch><Properties deviceProductID="com.velkor.PelunarZK7704"/></JukeboxPatch>)");
    EXPECT_EQ (convertOne (&PelunarZK7704PresetConverter::convertRepatchToVp, repatch, "Empty.vzkp"), crlf ({
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        "",
        R"(<velkorPatch version="1.0">)",
        R"(  <DeviceName>Pelunar ZK7704</DeviceName>)",
        R"(  <Properties deviceProductID="com.velkor.PelunarZK7704" deviceVersion="1.0.0")",
        R"(              presetVersion="1.0"/>)",
        R"(</velkorPatch>)" }));

    // Kept in a subfolder of its own, so convertOne's listing sees only Bare.vzkp and its output
    // and not the Empty files above; a bare root without Properties still yields a full repatch
    // document with a self-closing Object.
    const auto native = write ("other/Bare.vzkp", "<velkorPatch/>");
    EXPECT_EQ (convertOne (&PelunarZK7704PresetConverter::convertVpToRepatch, native, "Bare.repatch"), crlf ({
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        "",
        R"(<JukeboxPatch version="1.0">)",
        R"(  <DeviceNameInEnglish>Pelunar ZK7704 Compressor</DeviceNameInEnglish>)",
        R"(  <Properties deviceProductID="com.velkor.PelunarZK7704" deviceVersion="1.0.0f1">)",
        R"(    <Object name="custom_properties"/>)",
        R"(  </Properties>)",
        R"(</JukeboxPatch>)" }));
}

// --- Checks and walks shared by the five ------------------------------------

TEST_F (FileLevelPedalTest, RepatchToNativeCases)
{
    // Each repatchCases entry runs once per pedal. Together the cases show these rules. The root
    // must be JukeboxPatch in any letter case and have child elements. A Properties child of the
    // root must have its first attribute equal to the product ID exactly, whatever that attribute
    // is named. Once a document is accepted, every Object under every Properties child of the root
    // gives one set, in document order, including foreign Properties. Values outside Objects and
    // Objects elsewhere are ignored. An Object without Values still gives a set of empty values.
    for (auto& pedal : pedals())
    {
        // index restarts for each pedal; together with the chooser it keeps the subfolder names
        // unique.
        int index = 0;
        for (auto& c : repatchCases)
            runCase (pedal, c, true, index++);
    }
}

TEST_F (FileLevelPedalTest, NativeToRepatchCases)
{
    // Each nativeCases entry runs once per pedal. The root must be velkorPatch in any letter case,
    // and no product ID is checked. Each Properties child of the root gives one set, whatever its
    // attributes, reading Values only as its direct children; an Object in between therefore gives
    // an empty set. A root with no Properties is accepted and yields an empty block.
    for (auto& pedal : pedals())
    {
        // Same per-pedal restart as above; the _n suffix keeps these subfolders apart from the _r
        // ones.
        int index = 0;
        for (auto& c : nativeCases)
            runCase (pedal, c, false, index++);
    }
}

// The twins' presets: a repatch document of one is refused by the other; a
// native preset of one converts as the other, with parameters 3 and 5 empty.
TEST_F (FileLevelPedalTest, TwinProducts)
{
    // Indices into the table; the two asserts stop the test if the table order changes.
    const auto& zx = pedals()[3];
    const auto& zy = pedals()[4];
    ASSERT_STREQ (zx.chooser, "PelunarZX7710");
    ASSERT_STREQ (zy.chooser, "PelunarZY7711");

    // Both directions: each product's files are handed to the other product's converters.
    for (auto [from, to] : { std::pair (&zx, &zy), std::pair (&zy, &zx) })
    {
        SCOPED_TRACE ((juce::String (from->chooser) + " given to " + to->chooser).toStdString());
        const juce::String sub (from->chooser);

        // Carries from's product ID, which to's repatch converter refuses, leaving only the input
        // in the folder.
        const auto repatch = write (sub + "/Twin.repatch",
            expand ("<JukeboxPatch version=\"1.0\"><Properties deviceProductID=\"{ID}\" deviceVersion=\"1.0.5f1\">"
                    "<Object name=\"custom_properties\">{A}</Object></Properties></JukeboxPatch>", *from));
        EXPECT_FALSE (to->toVp (repatch, {}));
        EXPECT_EQ (listing (repatch.getParentDirectory()), names ({ "Twin.repatch" }));
        // Removed so the native conversion below writes Twin.repatch itself rather than a numbered
        // Twin(1).repatch.
        repatch.deleteFile();

        // inputSet uses from's row names. Rows 3 and 5 (fuzzType and fuzz against distortionType
        // and distortion) are therefore unknown to `to` and come out empty. The shared rows keep
        // a1, a2, a4, a6, a7 and a8.
        const auto native = write (sub + "/Twin" + from->extension,
            expand ("<velkorPatch version=\"1.0\"><DeviceName>x</DeviceName><Properties deviceProductID=\"{ID}\" "
                    "deviceVersion=\"1.0.5\" presetVersion=\"1.0\">{A}</Properties></velkorPatch>", *from));
        ASSERT_TRUE (to->toRepatch (native, {}));

        const auto root = juce::parseXML (native.getSiblingFile ("Twin.repatch"));
        ASSERT_NE (root, nullptr);
        auto* properties = root->getChildByName ("Properties");
        ASSERT_NE (properties, nullptr);
        // The output carries to's product ID even though the input named from's.
        EXPECT_EQ (properties->getStringAttribute ("deviceProductID"), to->productId);
        expectSets (repatchBlock (*root), *to, "a", { 3, 5 });
    }
}

// --- Output names ------------------------------------------------------------

TEST_F (FileLevelPedalTest, NumberedNameKeepsDotsAndSkipsFilesAndFolders)
{
    // Two dots in the name: the number goes in before the last extension only, keeping "a.b"
    // intact.
    const auto input = write ("a.b.repatch",
        R"(<JukeboxPatch><Properties deviceProductID="com.velkor.PelunarZX7710"><Object/></Properties></JukeboxPatch>)");
    // A file already holds a.b.vzxp and a folder holds a.b(1).vzxp, so the first free name is
    // a.b(2).vzxp; a folder blocks a name just as a file does.
    write ("a.b.vzxp", "keep");
    ASSERT_TRUE (folder.getChildFile ("a.b(1).vzxp").createDirectory().wasOk());

    ASSERT_TRUE (PelunarZX7710PresetConverter::convertRepatchToVp (input, {}));
    EXPECT_TRUE (folder.getChildFile ("a.b(2).vzxp").existsAsFile());
    // The file already at the plain name is not overwritten.
    EXPECT_EQ (read (folder.getChildFile ("a.b.vzxp")), "keep");

    // A second run finds (2) taken and moves on to (3).
    ASSERT_TRUE (PelunarZX7710PresetConverter::convertRepatchToVp (input, {}));
    EXPECT_TRUE (folder.getChildFile ("a.b(3).vzxp").existsAsFile());

    // The same numbering for native to repatch: Song.repatch is taken, so the output is
    // Song(1).repatch.
    const auto native = write ("Song.vzup", "<velkorPatch/>");
    write ("Song.repatch", "keep");
    ASSERT_TRUE (PelunarZU7709PresetConverter::convertVpToRepatch (native, {}));
    EXPECT_EQ (read (folder.getChildFile ("Song.repatch")), "keep");
    EXPECT_TRUE (folder.getChildFile ("Song(1).repatch").existsAsFile());
}

TEST_F (FileLevelPedalTest, SubFolderArgumentIsMadeInsideTheInputsFolder)
{
    const auto input = write ("Hall.vzbp", "<velkorPatch><Properties/></velkorPatch>");

    // The second argument is a relative path; it is created with all its levels inside the input's
    // folder, and the output goes there rather than beside the input.
    ASSERT_TRUE (PelunarZB7701PresetConverter::convertVpToRepatch (input, "out/deeper"));
    EXPECT_TRUE (folder.getChildFile ("out/deeper/Hall.repatch").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("Hall.repatch").exists());
}

// --- The mended fault: an output that cannot be made gives false ------------

// The output's folder cannot be made because a file stands at its path: false,
// and no file is created anywhere. Holds for every user, root included.
TEST_F (FileLevelPedalTest, OutputThatCannotBeCreatedGivesFalse)
{
    // In each product's subfolder a plain file named blocker stands where the output folder would
    // go, so neither blocker nor anything below it can be made.
    for (auto& pedal : pedals())
    {
        SCOPED_TRACE (pedal.chooser);
        const juce::String sub (pedal.chooser);
        const auto repatch = write (sub + "/In.repatch",
            expand ("<JukeboxPatch><Properties deviceProductID=\"{ID}\"><Object>{A}</Object></Properties></JukeboxPatch>", pedal));
        // Named .native, which again shows the input's extension is not checked.
        const auto native = write (sub + "/In.native", expand ("<velkorPatch><Properties>{A}</Properties></velkorPatch>", pedal));
        write (sub + "/blocker", "a file, not a folder");

        // Taken before the calls, so any file or folder they create shows up as a difference.
        const auto before = listing (repatch.getParentDirectory());
        EXPECT_FALSE (pedal.toVp (repatch, "blocker"));
        EXPECT_FALSE (pedal.toRepatch (native, "blocker"));
        // A deeper path through the file fails the same way.
        EXPECT_FALSE (pedal.toVp (repatch, "blocker/deeper"));
        EXPECT_EQ (listing (repatch.getParentDirectory()), before);
        // The blocking file is neither replaced nor emptied.
        EXPECT_EQ (read (repatch.getSiblingFile ("blocker")), "a file, not a folder");
    }
}

// A folder that refuses new entries (read-only rights, or the immutable flag
// where rights do not bind, as for root): false, and neither an empty nor a
// partial nor a temporary file is left. Skipped only when this machine can
// make no folder unwritable.
TEST_F (FileLevelPedalTest, UnwritableFolderGivesFalseAndLeavesNothing)
{
    const auto locked = folder.getChildFile ("locked");
    juce::StringArray inputNames;

    // Inputs are written while the folder is still writable, and their names are collected to form
    // the expected listing.
    for (auto& pedal : pedals())
    {
        const juce::String base = juce::String ("locked/") + pedal.chooser;
        write (base + ".repatch",
               expand ("<JukeboxPatch><Properties deviceProductID=\"{ID}\"><Object>{A}</Object></Properties></JukeboxPatch>", pedal));
        write (base + ".native", expand ("<velkorPatch><Properties>{A}</Properties></velkorPatch>", pedal));
        inputNames.add (juce::String (pedal.chooser) + ".repatch");
        inputNames.add (juce::String (pedal.chooser) + ".native");
    }
    // Sorted case-sensitively to match the order that listing() gives.
    inputNames.sort (false);

    // makeUnwritable reports false when the folder cannot be locked here; rights are restored
    // before skipping, so the fixture's folder is left writable.
    if (! makeUnwritable (locked))
    {
        makeWritable (locked);
        GTEST_SKIP() << "no folder can be made unwritable here";
    }

    for (auto& pedal : pedals())
    {
        SCOPED_TRACE (pedal.chooser);
        // Both directions for each product, all aimed at the same locked folder.
        EXPECT_FALSE (pedal.toVp (locked.getChildFile (juce::String (pedal.chooser) + ".repatch"), {}));
        EXPECT_FALSE (pedal.toRepatch (locked.getChildFile (juce::String (pedal.chooser) + ".native"), {}));
    }

    // Listed while still locked; rights are restored right after, so the folder is writable again
    // whatever the checks find.
    const auto left = listing (locked);
    makeWritable (locked);
    // Only the ten inputs may remain: no empty, partial or temporary output from any of the ten
    // calls.
    EXPECT_EQ (left, inputNames.joinIntoString (" | ").toStdString());
}

// --- The batch driver's dispatch ---------------------------------------------

TEST_F (FileLevelPedalTest, BatchConvertsEveryFileLevelProductInBothModes)
{
    // The batch driver takes the two converter objects as an argument; the Pelunar products are
    // selected by the chooser string and the mode number.
    ConverterObjects objects { jolva, stalvorne };

    for (auto& pedal : pedals())
    {
        SCOPED_TRACE (pedal.chooser);
        const juce::String sub (pedal.chooser);

        const auto repatch = write (sub + "/One.repatch",
            expand ("<JukeboxPatch><Properties deviceProductID=\"{ID}\"><Object>{A}</Object></Properties></JukeboxPatch>", pedal));
        const auto other = write (sub + "/Two.repatch",
            expand ("<JukeboxPatch><Properties deviceProductID=\"{ID}\"><Object>{B}</Object></Properties></JukeboxPatch>", pedal));

        // Mode 0 converts repatch documents to native presets; the call returns true only if both
        // files succeed.
        ASSERT_TRUE (BatchConversion::convertFiles (pedal.chooser, 0, juce::Array<juce::File> { repatch, other }, objects));
        // Each output lands beside its input with the product's native extension.
        const auto one = repatch.getSiblingFile (juce::String ("One") + pedal.extension);
        const auto two = other.getSiblingFile (juce::String ("Two") + pedal.extension);
        ASSERT_TRUE (one.existsAsFile());
        ASSERT_TRUE (two.existsAsFile());

        // Mode 1 on the presets just written: round trip back to the same values.
        ASSERT_TRUE (BatchConversion::convertFiles (pedal.chooser, 1, juce::Array<juce::File> { one, two }, objects));
        // One.repatch and Two.repatch still exist, so the round-trip outputs get the numbered
        // names One(1) and Two(1).
        auto root = juce::parseXML (repatch.getSiblingFile ("One(1).repatch"));
        ASSERT_NE (root, nullptr);
        // Each file keeps its own values, a for One and b for Two, so files in one batch are not
        // mixed.
        expectSets (repatchBlock (*root), pedal, "a");
        root = juce::parseXML (other.getSiblingFile ("Two(1).repatch"));
        ASSERT_NE (root, nullptr);
        expectSets (repatchBlock (*root), pedal, "b");
    }
}

TEST_F (FileLevelPedalTest, BatchWithARejectedFileFailsButConvertsTheRest)
{
    ConverterObjects objects { jolva, stalvorne };

    // Good and Later carry ZB7701's product ID; Foreign carries ZK7704's and is refused by the
    // ZB7701 converter.
    const auto good = write ("Good.repatch",
        R"(<JukeboxPatch><Properties deviceProductID="com.velkor.PelunarZB7701"><Object/></Properties></JukeboxPatch>)");
    const auto foreign = write ("Foreign.repatch",
        R"(<JukeboxPatch><Properties deviceProductID="com.velkor.PelunarZK7704"><Object/></Properties></JukeboxPatch>)");
    const auto later = write ("Later.repatch",
        R"(<JukeboxPatch><Properties deviceProductID="com.velkor.PelunarZB7701"><Object/></Properties></JukeboxPatch>)");

    // One rejection makes the whole batch false, yet Later, which comes after it, is still
    // converted.
    EXPECT_FALSE (BatchConversion::convertFiles ("PelunarZB7701", 0, juce::Array<juce::File> { good, foreign, later }, objects));
    EXPECT_TRUE (folder.getChildFile ("Good.vzbp").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("Foreign.vzbp").exists());
    EXPECT_TRUE (folder.getChildFile ("Later.vzbp").existsAsFile());

    const auto preset = write ("Lead.vzbp", "<velkorPatch/>");
    const auto notXml = write ("Broken.vzbp", "not xml");
    // The unreadable file comes first and Lead still converts; the broken one leaves no output.
    EXPECT_FALSE (BatchConversion::convertFiles ("PelunarZB7701", 1, juce::Array<juce::File> { notXml, preset }, objects));
    EXPECT_TRUE (folder.getChildFile ("Lead.repatch").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("Broken.repatch").exists());

    // Mode 2 gives false for this product even for a file that converts in mode 0.
    EXPECT_FALSE (BatchConversion::convertFiles ("PelunarZB7701", 2, juce::Array<juce::File> { good }, objects));
}
