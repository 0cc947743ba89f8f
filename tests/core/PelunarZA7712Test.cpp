/*
 * Tests the Pelunar ZA7712 converter in both directions and BatchConversion's file conversions for
 * that product. The helpers build the fourteen parameters in reverse order with padded values and
 * a foreign type attribute. That lets expectSets show that output follows table order, values are
 * trimmed and each type comes from the table rather than the input. toNative and toRepatch parse a
 * document, hand the converter the root's first child and return what it appended. The file tests
 * run whole conversions in a temporary folder and compare exact output bytes.
 */
#include "TestSupport.h"

#include "app/BatchConversion.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"
#include "converters/pedals/PelunarZA7712PresetConverter.h"

// Pelunar ZA7712 delay: fourteen parameters copied in both
// directions, and its mode-0 and mode-1 rows in the console.

namespace
{
    // The fourteen rows, in order.
    const std::pair<const char*, const char*> rows[] =
    {
        { "onBypass", "boolean" }, { "delayType", "number" }, { "pingpongOn", "boolean" },
        { "delaySyncOn", "boolean" }, { "delay", "number" }, { "delaySync", "number" },
        { "feedback", "number" }, { "stereoModOn", "boolean" }, { "rateSyncOn", "boolean" },
        { "rate", "number" }, { "rateSync", "number" }, { "depth", "number" },
        { "wetLevel", "number" }, { "dryLevel", "number" },
    };
    // Must equal the length of rows: parameterSet, expectSets and the tests index rows with row -
    // 1 for 1-based rows up to this count.
    constexpr int numRows = 14;

    // All fourteen parameters in reverse order, values prefix + row number
    // (1-based) with white space around them and a foreign type; `skip` (a
    // 1-based row) is left out.
    juce::String parameterSet (const juce::String& prefix, int skip = 0)
    {
        // Example: parameterSet ("a", 3) yields thirteen elements. The first is dryLevel carrying
        // " \n a14 ", the last is onBypass carrying " \n a1 ", and delaySyncOn is left out.
        juce::String text;
        for (int i = numRows; i >= 1; --i)
            if (i != skip)
                text << "<Value property=\"" << rows[i - 1].first << "\" type=\"text\"> \n " << prefix << i << " </Value>";
        return text;
    }

    // `out` must hold one whole set per letter of `sets` ('e' for empty texts),
    // with `missing` (a 1-based row) written empty.
    void expectSets (const juce::XmlElement& out, const std::string& sets, int missing = 0)
    {
        // Exactly fourteen children per set: input rows outside the table, such as "unknown", must
        // add nothing.
        ASSERT_EQ (out.getNumChildElements(), (int) sets.size() * numRows);

        int index = 0;
        for (char set : sets)
            for (int row = 1; row <= numRows; ++row, ++index)
            {
                auto* element = out.getChildElement (index);
                // An 'e' set expects every value empty; otherwise only the missing row is empty.
                const bool empty = set == 'e' || row == missing;
                EXPECT_EQ (element->getTagName(), "Value");
                ASSERT_EQ (element->getNumAttributes(), 2);
                EXPECT_EQ (element->getAttributeName (0), "property");
                EXPECT_EQ (element->getAttributeValue (0), rows[row - 1].first);
                EXPECT_EQ (element->getAttributeName (1), "type");
                EXPECT_EQ (element->getAttributeValue (1), rows[row - 1].second);
                // For set 'b' and row 7 the expected text is "b7", with the padding added by
                // parameterSet gone. The type must be the table's "number" even though the input
                // said "text".
                EXPECT_EQ (element->getAllSubText(),
                           empty ? juce::String() : juce::String::charToString ((juce::juce_wchar) set) + juce::String (row))
                    << rows[row - 1].first;
            }
    }

    // Runs writeRepatch_ToVp on the children of a parsed repatch root.
    std::unique_ptr<juce::XmlElement> toNative (const juce::String& document)
    {
        auto input = xml (document);
        auto out = std::make_unique<juce::XmlElement> ("Properties");
        // In several documents below the root's first child is DeviceNameInEnglish or DeviceName,
        // so the expected sets show the converter searching that child and its later siblings for
        // containers. A failed parse passes null.
        PelunarZA7712PresetConverter::writeRepatch_ToVp (out.get(), input != nullptr ? input->getFirstChildElement() : nullptr);
        return out;
    }

    std::unique_ptr<juce::XmlElement> toRepatch (const juce::String& document)
    {
        auto input = xml (document);
        // Object is the output container for the repatch direction, the same element the file test
        // finds the values nested in.
        auto out = std::make_unique<juce::XmlElement> ("Object");
        PelunarZA7712PresetConverter::writeVp_ToRepatch (out.get(), input != nullptr ? input->getFirstChildElement() : nullptr);
        return out;
    }

    // Used only to fill ConverterObjects for convertFiles in the batch test.
    TarvolinJolvaPresetConverter jolva;
    TarvolinStalvornePresetConverter stalvorne;
}

// --- The two conversions -----------------------------------------------------

TEST (PelunarZA7712, RepatchToNativeWritesTheFourteenRowsInOrder)
{
    // Neither the DeviceNameInEnglish sibling before Properties nor the unknown row inside the
    // Object may take the output past one set.
    const auto out = toNative ("<JukeboxPatch><DeviceNameInEnglish>x</DeviceNameInEnglish>"
                               "<Properties deviceProductID=\"com.velkor.PelunarZA7712\"><Object name=\"custom_properties\">"
                               + parameterSet ("a") + "<Value property=\"unknown\" type=\"number\">1</Value>"
                               "</Object></Properties></JukeboxPatch>");
    expectSets (*out, "a");
}

TEST (PelunarZA7712, NativeToRepatchWritesTheFourteenRowsInOrder)
{
    // In the native layout the Values sit directly under Properties, with no Object between.
    const auto out = toRepatch ("<velkorPatch><DeviceName>x</DeviceName><Properties deviceProductID=\"com.velkor.PelunarZA7712\">"
                                + parameterSet ("a") + "<Value property=\"unknown\" type=\"number\">1</Value>"
                                "</Properties></velkorPatch>");
    expectSets (*out, "a");
}

TEST (PelunarZA7712, MissingRowIsWrittenEmpty)
{
    // Each row is dropped in turn from the input in both directions. The output still has all
    // fourteen rows, with only the dropped one empty.
    for (int missing = 1; missing <= numRows; ++missing)
    {
        SCOPED_TRACE (rows[missing - 1].first);
        expectSets (*toNative ("<JukeboxPatch><Properties><Object>" + parameterSet ("a", missing) + "</Object></Properties></JukeboxPatch>"),
                    "a", missing);
        expectSets (*toRepatch ("<velkorPatch><Properties>" + parameterSet ("a", missing) + "</Properties></velkorPatch>"),
                    "a", missing);
    }
}

// Each container found yields its own set, appended in document order. Neither the Object's name
// attribute nor a second Properties with a different product ID stops the second set from being
// written.
TEST (PelunarZA7712, TwoContainersGiveTwoSetsInDocumentOrder)
{
    // Two Objects of any name in one Properties.
    expectSets (*toNative ("<JukeboxPatch><Properties deviceProductID=\"com.velkor.PelunarZA7712\">"
                           "<Object name=\"other\">" + parameterSet ("a") + "</Object><Object>" + parameterSet ("b") + "</Object>"
                           "</Properties></JukeboxPatch>"), "ab");

    // Two Properties, the second carrying another product's ID.
    expectSets (*toNative ("<JukeboxPatch><Properties deviceProductID=\"com.velkor.PelunarZA7712\"><Object>" + parameterSet ("a")
                           + "</Object></Properties><Properties deviceProductID=\"com.velkor.PelunarZB7701\"><Object>"
                           + parameterSet ("b") + "</Object></Properties></JukeboxPatch>"), "ab");

    // Two native Properties.
    expectSets (*toRepatch ("<velkorPatch><Properties>" + parameterSet ("a") + "</Properties><DeviceName>x</DeviceName>"
                            "<Properties>" + parameterSet ("b") + "</Properties></velkorPatch>"), "ab");
}

TEST (PelunarZA7712, ContainersAndTheirAbsence)
{
    // A null first input element appends nothing.
    juce::XmlElement out ("Properties");
    // With a null start neither direction appends anything, not even a set of empty rows.
    PelunarZA7712PresetConverter::writeRepatch_ToVp (&out, nullptr);
    PelunarZA7712PresetConverter::writeVp_ToRepatch (&out, nullptr);
    EXPECT_EQ (out.getNumChildElements(), 0);

    // No Object, parameters outside any Object, an Object outside Properties.
    expectSets (*toNative ("<JukeboxPatch><Properties>" + parameterSet ("a") + "</Properties>"
                           "<Object>" + parameterSet ("b") + "</Object></JukeboxPatch>"), "");
    // Repatch values count only inside an Object within Properties, and native values only inside
    // Properties, so both these documents give no set at all.
    expectSets (*toRepatch ("<velkorPatch><DeviceName>x</DeviceName>" + parameterSet ("a") + "</velkorPatch>"), "");

    // Empty containers give a whole set of empty texts.
    expectSets (*toNative ("<JukeboxPatch><Properties><Object/></Properties></JukeboxPatch>"), "e");
    // A container that is present but empty still yields all fourteen rows, each empty, unlike an
    // absent container, which yields none.
    expectSets (*toRepatch ("<velkorPatch><Properties/></velkorPatch>"), "e");

    // Tags in other letter case; text among the root's children is skipped.
    expectSets (*toNative ("<JukeboxPatch>intro<PROPERTIES><object>" + parameterSet ("a") + "</object></PROPERTIES></JukeboxPatch>"), "a");
    // Container tags match in any letter case, and the text node "intro" before them does not stop
    // the search.
    expectSets (*toRepatch ("<velkorPatch>intro<properties>" + parameterSet ("a") + "</properties></velkorPatch>"), "a");
}

TEST (PelunarZA7712, LookupRules)
{
    const auto out = toRepatch ("<velkorPatch><Properties>"
                                "<Value property=\"OnBypass\" type=\"boolean\">true</Value>"      // case counts
                                "<Value type=\"number\" property=\"delayType\">2</Value>"         // property second
                                "<Other name=\"delay\">0.3</Other>"                                // any tag, any attribute name
                                "<Value property=\"feedback\">0.1</Value>"
                                "<Value property=\"feedback\">0.9</Value>"                        // first occurrence wins
                                "<Value property=\"pingpongOn\" type=\"boolean\">1</Value>"       // copied unchanged
                                "<Value property=\"rate\" type=\"number\">fast</Value>"
                                "</Properties></velkorPatch>");

    ASSERT_EQ (out->getNumChildElements(), numRows);
    // Row numbers are 1-based like the table, so row 10, rate, is child index 9.
    auto value = [&] (int row) { return out->getChildElement (row - 1)->getAllSubText(); };
    // Rows 1 and 2 stay empty because neither input element matches under the first-attribute,
    // exact-case rule.
    EXPECT_EQ (value (1), "");
    EXPECT_EQ (value (2), "");
    EXPECT_EQ (value (3), "1");
    EXPECT_EQ (value (5), "0.3");
    EXPECT_EQ (value (7), "0.1");
    EXPECT_EQ (value (10), "fast");
}

// --- The console's per-file conversions with the ZA7712 rows ---------------

class PelunarZA7712File : public TempFolderTest {};

TEST_F (PelunarZA7712File, RepatchToNativeWholeFile)
{
    // find gives null for an unknown name; the row it returns is what both file conversions below
    // take as the product.
    const auto* row = ProductTable::find ("PelunarZA7712");
    ASSERT_NE (row, nullptr);

    // The input has no stereoModOn and pads delay with blanks, so the expected output shows that
    // row empty and "0.35" trimmed.
    const auto input = write ("Echo.repatch", R"(<?xml version="1.0" encoding="UTF-8"?>
<JukeboxPatch version="1.0">
  <DeviceNameInEnglish>Pelunar ZA7712 Delay</DeviceNameInEnglish>
  <Properties deviceProductID="com.velkor.PelunarZA7712" deviceVersion="1.0b1">
    <Object name="custom_properties">
      <Value property="onBypass" type="boolean">true</Value>
      <Value property="delayType" type="number">1</Value>
      <Value property="pingpongOn" type="boolean">false</Value>
      <Value property="delaySyncOn" type="boolean">true</Value>
      <Value property="delay" type="number"> 0.35 </Value>
      <Value property="delaySync" type="number">4</Value>
      <Value property="feedback" type="number">0.6</Value>
      <Value property="rateSyncOn" type="boolean">false</Value>
      <Value property="rate" type="number">0.2</Value>
      <Value property="rateSync" type="number">3</Value>
      <Value property="depth" type="number">0.15</Value>
      <Value property="wetLevel" type="number">0.5</Value>
      <Value property="dryLevel" type="number">1</Value>
    </Object>
  </Properties>
</JukeboxPatch>
)");

    // The output goes beside the input as Echo.vzap. Its DeviceName, deviceVersion and
    // presetVersion differ from the input's, so they are not copied from it. The file uses CRLF
    // line ends, a blank line after the declaration and a wrapped Properties attribute list.
    ASSERT_TRUE (BatchConversion::convertRepatchFileToNative (input, *row));
    EXPECT_EQ (read (folder.getChildFile ("Echo.vzap")), crlf ({
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        "",
        R"(<velkorPatch version="1.0">)",
        R"(  <DeviceName>Pelunar ZA7712</DeviceName>)",
        R"(  <Properties deviceProductID="com.velkor.PelunarZA7712" deviceVersion="1.0.0")",
        R"(              presetVersion="1.0">)",
        R"(    <Value property="onBypass" type="boolean">true</Value>)",
        R"(    <Value property="delayType" type="number">1</Value>)",
        R"(    <Value property="pingpongOn" type="boolean">false</Value>)",
        R"(    <Value property="delaySyncOn" type="boolean">true</Value>)",
        R"(    <Value property="delay" type="number">0.35</Value>)",
        R"(    <Value property="delaySync" type="number">4</Value>)",
        R"(    <Value property="feedback" type="number">0.6</Value>)",
        R"(    <Value property="stereoModOn" type="boolean"></Value>)",
        R"(    <Value property="rateSyncOn" type="boolean">false</Value>)",
        R"(    <Value property="rate" type="number">0.2</Value>)",
        R"(    <Value property="rateSync" type="number">3</Value>)",
        R"(    <Value property="depth" type="number">0.15</Value>)",
        R"(    <Value property="wetLevel" type="number">0.5</Value>)",
        R"(    <Value property="dryLevel" type="number">1</Value>)",
        R"(  </Properties>)",
        R"(</velkorPatch>)" }));
}

TEST_F (PelunarZA7712File, NativeToRepatchWholeFile)
{
    const auto* row = ProductTable::find ("PelunarZA7712");
    ASSERT_NE (row, nullptr);

    // The native input lacks depth and pads feedback with tabs.
    const auto input = write ("Echo.vzap", R"(<?xml version="1.0" encoding="UTF-8"?>
<velkorPatch version="1.0">
  <DeviceName>Pelunar ZA7712</DeviceName>
  <Properties deviceProductID="com.velkor.PelunarZA7712" deviceVersion="1.0.0" presetVersion="1.0">
    <Value property="onBypass" type="boolean">false</Value>
    <Value property="delayType" type="number">0</Value>
    <Value property="pingpongOn" type="boolean">true</Value>
    <Value property="delaySyncOn" type="boolean">false</Value>
    <Value property="delay" type="number">0.5</Value>
    <Value property="delaySync" type="number">2</Value>
    <Value property="feedback" type="number">	0.4	</Value>
    <Value property="stereoModOn" type="boolean">true</Value>
    <Value property="rateSyncOn" type="boolean">true</Value>
    <Value property="rate" type="number">0.1</Value>
    <Value property="rateSync" type="number">5</Value>
    <Value property="wetLevel" type="number">0.3</Value>
    <Value property="dryLevel" type="number">0.9</Value>
  </Properties>
</velkorPatch>
)");

    // The repatch output gets the English device name, the repatch deviceVersion and the Object
    // wrapper named custom_properties. It writes depth empty and trims feedback to "0.4".
    ASSERT_TRUE (BatchConversion::convertNativeFileToRepatch (input, *row));
    EXPECT_EQ (read (folder.getChildFile ("Echo.repatch")), crlf ({
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        "",
        R"(<JukeboxPatch version="1.0">)",
        R"(  <DeviceNameInEnglish>Pelunar ZA7712 Delay</DeviceNameInEnglish>)",
        R"(  <Properties deviceProductID="com.velkor.PelunarZA7712" deviceVersion="1.0b1">)",
        R"(    <Object name="custom_properties">)",
        R"(      <Value property="onBypass" type="boolean">false</Value>)",
        R"(      <Value property="delayType" type="number">0</Value>)",
        R"(      <Value property="pingpongOn" type="boolean">true</Value>)",
        R"(      <Value property="delaySyncOn" type="boolean">false</Value>)",
        R"(      <Value property="delay" type="number">0.5</Value>)",
        R"(      <Value property="delaySync" type="number">2</Value>)",
        R"(      <Value property="feedback" type="number">0.4</Value>)",
        R"(      <Value property="stereoModOn" type="boolean">true</Value>)",
        R"(      <Value property="rateSyncOn" type="boolean">true</Value>)",
        R"(      <Value property="rate" type="number">0.1</Value>)",
        R"(      <Value property="rateSync" type="number">5</Value>)",
        R"(      <Value property="depth" type="number"></Value>)",
        R"(      <Value property="wetLevel" type="number">0.3</Value>)",
        R"(      <Value property="dryLevel" type="number">0.9</Value>)",
        R"(    </Object>)",
        R"(  </Properties>)",
        R"(</JukeboxPatch>)" }));
}

TEST_F (PelunarZA7712File, BatchInBothModesAndTheProductCheck)
{
    // Built from the two Tarvolin converters and passed to every convertFiles call below.
    ConverterObjects objects { jolva, stalvorne };

    const auto good = write ("Good.repatch", (juce::String ("<JukeboxPatch><Properties deviceProductID=\"com.velkor.PelunarZA7712\"><Object>")
                                             + parameterSet ("a") + "</Object></Properties></JukeboxPatch>").toStdString());
    // This product ID differs from the good one only in the case of its first letter after
    // "com.velkor.", and it must be rejected. Unlike tag names, the ID comparison counts case.
    const auto foreign = write ("Foreign.repatch", (juce::String ("<JukeboxPatch><Properties deviceProductID=\"com.velkor.pelunarZA7712\"><Object>")
                                                   + parameterSet ("a") + "</Object></Properties></JukeboxPatch>").toStdString());

    // Mode 0 converts repatch files to native and mode 1 does the reverse, as the file names
    // checked below show.
    ASSERT_TRUE (BatchConversion::convertFiles ("PelunarZA7712", 0, juce::Array<juce::File> { good }, objects));
    EXPECT_FALSE (BatchConversion::convertFiles ("PelunarZA7712", 0, juce::Array<juce::File> { foreign }, objects));
    // A rejected file makes convertFiles return false and leaves no output file behind.
    EXPECT_FALSE (folder.getChildFile ("Foreign.vzap").exists());

    const auto native = folder.getChildFile ("Good.vzap");
    ASSERT_TRUE (native.existsAsFile());
    ASSERT_TRUE (BatchConversion::convertFiles ("PelunarZA7712", 1, juce::Array<juce::File> { native }, objects));

    // Round trip: the same fourteen texts, trimmed, in table order.
    const auto root = juce::parseXML (folder.getChildFile ("Good(1).repatch"));
    ASSERT_NE (root, nullptr);
    auto* object = root->getChildByName ("Properties")->getChildByName ("Object");
    ASSERT_NE (object, nullptr);
    // Both passes trimmed and reordered, so after the round trip each value is still the letter
    // plus row number, in table order.
    expectSets (*object, "a");
}
