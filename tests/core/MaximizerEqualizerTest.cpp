/*
 * Tests four preset converters, one maximizer and three equalizers, in both directions: from a
 * repatch document to a native preset and from a native preset to a repatch document. Each Product
 * bundles one product's converter pair with a single input list, sorted alphabetically, and the
 * rows expected in each direction, so the written order can only come from the converter. The
 * element tests build small XML documents, run a converter into a fresh element and compare its
 * children with expectRows. The batch tests write a file into the test folder, run
 * BatchConversion::convertFiles, then compare the folder's entries and the written bytes with
 * fileText.
 */
#include "TestSupport.h"
#include "app/BatchConversion.h"
#include "converters/bass_dynamics_eq/Moldar2MaximizerPresetConverter.h"
#include "converters/bass_dynamics_eq/QELTOHB2PresetConverter.h"
#include "converters/bass_dynamics_eq/QELTOHB6PresetConverter.h"
#include "converters/bass_dynamics_eq/QELTOLN8PresetConverter.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    // One expected output element. The three fields point at string literals, so copying a Row or
    // a Rows set never copies any text.
    struct Row
    {
        const char* property;
        const char* type;
        const char* text;
    };

    using Rows = std::vector<Row>;

    // Every written element: tag Value, exactly `property` then `type`, one text child, in order.
    void expectRows (const juce::XmlElement& out, const Rows& rows)
    {
        // The count is asserted first so that getChildElement (i) in the loop stays in range; a
        // failed ASSERT returns from this helper only, not from the calling test.
        ASSERT_EQ (out.getNumChildElements(), (int) rows.size());

        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& row = rows[i];
            const auto* element = out.getChildElement ((int) i);
            // Failures are labelled with a 1-based position and the property, for example "element
            // 3 (knee)".
            SCOPED_TRACE ("element " + std::to_string (i + 1) + " (" + row.property + ")");

            EXPECT_EQ (element->getTagName().toStdString(), "Value");
            // Attributes are checked by index, so a converter that writes type before property
            // fails here even if both values are right.
            ASSERT_EQ (element->getNumAttributes(), 2);
            EXPECT_EQ (element->getAttributeName (0).toStdString(), "property");
            EXPECT_EQ (element->getAttributeValue (0).toStdString(), row.property);
            EXPECT_EQ (element->getAttributeName (1).toStdString(), "type");
            EXPECT_EQ (element->getAttributeValue (1).toStdString(), row.type);
            // Exactly one text child is required even when the expected text is empty, so an empty
            // value must still be written as a text node and not left out.
            ASSERT_EQ (element->getNumChildElements(), 1);
            EXPECT_TRUE (element->getFirstChildElement()->isTextElement());
            // Several inputs carry surrounding whitespace, such as " 0.25 \n", while the expected
            // texts do not, so the converter must trim whatever it copies.
            EXPECT_EQ (element->getAllSubText().toStdString(), row.text);
        }
    }

    // Joins row sets in the given order, for documents where several containers each add one full
    // set.
    Rows concat (std::initializer_list<Rows> sets)
    {
        Rows all;
        for (auto& set : sets)
            all.insert (all.end(), set.begin(), set.end());
        return all;
    }

    using Param = std::pair<const char*, const char*>;

    // Every input element is typed "number", even for settings the products write as "boolean".
    // The output types must therefore come from the converter's own tables and not from the input.
    std::string params (const std::vector<Param>& values)
    {
        std::string text;
        for (auto& [name, value] : values)
            text += std::string ("<Value property=\"") + name + "\" type=\"number\">" + value + "</Value>";
        return text;
    }

    // A minimal repatch document with no declaration and no whitespace. The single Object is named
    // custom_properties and its Properties carries the given product ID.
    std::string repatchDocument (const char* productId, const std::string& objectContent)
    {
        return std::string ("<JukeboxPatch version=\"1.0\"><DeviceNameInEnglish>x</DeviceNameInEnglish>"
                            "<Properties deviceProductID=\"") + productId + "\" deviceVersion=\"1.0\">"
               "<Object name=\"custom_properties\">" + objectContent + "</Object></Properties></JukeboxPatch>";
    }

    // The product ID is always com.velkor.Any. The native-to-repatch tests still expect full
    // output for each product, so that direction does not depend on the ID.
    std::string nativeDocument (const std::string& propertiesContent)
    {
        return "<velkorPatch version=\"1.0\"><DeviceName>x</DeviceName>"
               "<Properties deviceProductID=\"com.velkor.Any\" deviceVersion=\"1.0.0\" presetVersion=\"1.0\">"
               + propertiesContent + "</Properties></velkorPatch>";
    }

    // The converter is handed the first child element of the parsed root, not the root itself. The
    // output goes into a fresh element, so only this call's rows are counted.
    std::unique_ptr<juce::XmlElement> convert (PresetDocument::ElementConverter converter, const char* outTag,
                                               const std::string& document)
    {
        auto root = xml (juce::String (document));
        auto out = std::make_unique<juce::XmlElement> (outTag);
        converter (out.get(), root->getFirstChildElement());
        return out;
    }

    // One product's test data: its batch chooser text, repatch product ID and native extension,
    // its converter pair, its input and the expected rows and file heads.
    struct Product
    {
        // Passed to BatchConversion::convertFiles and used to label failures.
        const char* chooserText;
        // The deviceProductID written into repatch documents for this product.
        const char* repatchId;
        // Extension of the native file the batch writes or reads, for example ".vm2p" for
        // "Preset.vm2p".
        const char* extension;
        PresetDocument::ElementConverter toNative;
        PresetDocument::ElementConverter toRepatch;

        // The input of both directions, in alphabetical order so that the
        // written order can only come from the product's own tables.
        std::vector<Param> values;

        Rows nativeSet;                    // from `values`, repatch to native
        std::vector<const char*> constants; // native rows that read nothing
        Rows repatchSet;                   // from `values`, native to repatch

        // The lines of the native file between the XML declaration and the first parameter line.
        // For the equalizers, its product ID has a hyphen and the repatch ID has none.
        std::vector<const char*> nativeHead;
        // Ends with the opening Object line, so the repatch parameter lines sit inside it at a
        // six-space indent.
        std::vector<const char*> repatchHead;

        // Only the fixed texts stay when the container is empty.
        Rows emptyNativeSet() const
        {
            // Works on a copy. Only a row whose property appears in `constants` keeps its text.
            // For moldar that leaves bypass "true" and delayCompensationOn "false", and the other
            // twelve rows are cleared.
            auto rows = nativeSet;
            for (auto& row : rows)
                if (std::find_if (constants.begin(), constants.end(),
                                  [&] (const char* c) { return std::strcmp (c, row.property) == 0; }) == constants.end())
                    row.text = "";
            return rows;
        }

        // No repatch row is a constant, so every text is cleared. The row count, order and types
        // stay, because each row must still be written when its input is absent.
        Rows emptyRepatchSet() const
        {
            auto rows = repatchSet;
            for (auto& row : rows)
                row.text = "";
            return rows;
        }
    };

    // bypass and delayCompensationOn get inputs opposite to their fixed native texts, false
    // against true, so copying them would fail. Neither appears in the repatch set, and
    // oversampling moves to the end there.
    const Product moldar
    {
        "Moldar2Maximizer", "com.velkor.Moldar2Maximizer", ".vm2p",
        &Moldar2MaximizerPresetConverter::writeRepatch_ToVp, &Moldar2MaximizerPresetConverter::writeVp_ToRepatch,
        {
            { "attack", "12" }, { "attackType", "1" }, { "bypass", "false" }, { "ceiling", "-0.3" },
            { "delayCompensationOn", "true" }, { "ditherBitDepth", "24" }, { "ditherOn", "true" },
            { "ditherType", "2" }, { "knee", "0.7" }, { "maximize", "-6.5" }, { "oversampling", "4" },
            { "release", "250" }, { "releaseType", "3" }, { "texture", " 0.25 \n" },
        },
        {
            { "bypass", "boolean", "true" },
            { "maximize", "number", "-6.5" },
            { "texture", "number", "0.25" },
            { "knee", "number", "0.7" },
            { "attackType", "number", "1" },
            { "attack", "number", "12" },
            { "releaseType", "number", "3" },
            { "release", "number", "250" },
            { "ceiling", "number", "-0.3" },
            { "oversampling", "number", "4" },
            { "ditherOn", "boolean", "true" },
            { "ditherType", "number", "2" },
            { "ditherBitDepth", "number", "24" },
            { "delayCompensationOn", "boolean", "false" },
        },
        { "bypass", "delayCompensationOn" },
        {
            { "maximize", "number", "-6.5" },
            { "texture", "number", "0.25" },
            { "knee", "number", "0.7" },
            { "attackType", "number", "1" },
            { "attack", "number", "12" },
            { "releaseType", "number", "3" },
            { "release", "number", "250" },
            { "ceiling", "number", "-0.3" },
            { "ditherOn", "boolean", "true" },
            { "ditherType", "number", "2" },
            { "ditherBitDepth", "number", "24" },
            { "oversampling", "number", "4" },
        },
        {
            "<velkorPatch version=\"1.0\">",
            "  <DeviceName>Moldar 2 Maximizer</DeviceName>",
            "  <Properties deviceProductID=\"com.velkor.Moldar2Maximizer\" deviceVersion=\"2.0.0\"",
            "              presetVersion=\"1.0\">",
        },
        {
            "<JukeboxPatch version=\"1.0\">",
            "  <DeviceNameInEnglish>Moldar 2 Maximizer</DeviceNameInEnglish>",
            "  <Properties deviceProductID=\"com.velkor.Moldar2Maximizer\" deviceVersion=\"1.0f1\">",
            "    <Object name=\"custom_properties\">",
        },
    };

    // Boolean-typed rows keep their input text as given ("yes", "1", "0"), so booleans are copied
    // and not rewritten. "\n true " shows that the copy is trimmed. Only bypass is fixed.
    const Product ln8
    {
        "QELTO-LN8", "com.velkor.QELTOLN8", ".vo8p",
        &QELTOLN8PresetConverter::writeRepatch_ToVp, &QELTOLN8PresetConverter::writeVp_ToRepatch,
        {
            { "bypass", "false" }, { "eqpHighAtten", "2.5" }, { "eqpHighAttenFreq", "10" },
            { "eqpHighBoost", "4" }, { "eqpHighBoostBandwidth", "0.6" }, { "eqpHighBoostFreq", "8" },
            { "eqpLowAtten", "1.25" }, { "eqpLowBoost", "3" }, { "eqpLowFreq", "60" }, { "eqpOn", "yes" },
            { "meqHighFreq", "5" }, { "meqHighPeak", "2" }, { "meqLowFreq", "200" }, { "meqLowPeak", "1" },
            { "meqMidDip", "-2" }, { "meqMidFreq", "1500" }, { "meqOn", "0" }, { "outputVol", "-1.5" },
            { "phaseOn", "1" }, { "saturationAutoLevelOn", "false" }, { "saturationOn", "\n true " },
        },
        {
            { "bypass", "boolean", "true" },
            { "saturationOn", "boolean", "true" },
            { "saturationAutoLevelOn", "boolean", "false" },
            { "outputVol", "number", "-1.5" },
            { "phaseOn", "boolean", "1" },
            { "meqOn", "boolean", "0" },
            { "meqLowFreq", "number", "200" },
            { "meqLowPeak", "number", "1" },
            { "meqMidFreq", "number", "1500" },
            { "meqMidDip", "number", "-2" },
            { "meqHighFreq", "number", "5" },
            { "meqHighPeak", "number", "2" },
            { "eqpOn", "boolean", "yes" },
            { "eqpLowFreq", "number", "60" },
            { "eqpLowBoost", "number", "3" },
            { "eqpLowAtten", "number", "1.25" },
            { "eqpHighBoostFreq", "number", "8" },
            { "eqpHighBoost", "number", "4" },
            { "eqpHighBoostBandwidth", "number", "0.6" },
            { "eqpHighAttenFreq", "number", "10" },
            { "eqpHighAtten", "number", "2.5" },
        },
        { "bypass" },
        {
            { "saturationOn", "boolean", "true" },
            { "saturationAutoLevelOn", "boolean", "false" },
            { "outputVol", "number", "-1.5" },
            { "phaseOn", "boolean", "1" },
            { "meqOn", "boolean", "0" },
            { "meqLowFreq", "number", "200" },
            { "meqLowPeak", "number", "1" },
            { "meqMidFreq", "number", "1500" },
            { "meqMidDip", "number", "-2" },
            { "meqHighFreq", "number", "5" },
            { "meqHighPeak", "number", "2" },
            { "eqpOn", "boolean", "yes" },
            { "eqpLowFreq", "number", "60" },
            { "eqpLowBoost", "number", "3" },
            { "eqpLowAtten", "number", "1.25" },
            { "eqpHighBoostFreq", "number", "8" },
            { "eqpHighBoost", "number", "4" },
            { "eqpHighBoostBandwidth", "number", "0.6" },
            { "eqpHighAttenFreq", "number", "10" },
            { "eqpHighAtten", "number", "2.5" },
        },
        {
            "<velkorPatch version=\"1.0\">",
            "  <DeviceName>QELTO-LN8</DeviceName>",
            "  <Properties deviceProductID=\"com.velkor.QELTO-LN8\" deviceVersion=\"1.0.0\"",
            "              presetVersion=\"1.0\">",
        },
        {
            "<JukeboxPatch version=\"1.0\">",
            "  <DeviceNameInEnglish>QELTO-LN8 Program Equalizer</DeviceNameInEnglish>",
            "  <Properties deviceProductID=\"com.velkor.QELTOLN8\" deviceVersion=\"1.0\">",
            "    <Object name=\"custom_properties\">",
        },
    };

    // Kept separate so that ThreeBandPresetReadAsFourBand can feed the same input to the HB2
    // converter.
    const std::vector<Param> hb6Values =
    {
        { "bypass", "false" }, { "highCutFreq", "12000" }, { "highFreq", "6000" }, { "highGain", "2.5" },
        { "lowCutFreq", "30" }, { "lowFreq", "120" }, { "lowGain", "\n 3.5 " }, { "midFreq", "900" },
        { "midGain", "-1" }, { "midQ", "true" }, { "outputVol", "0.8" }, { "phaseOn", "false" },
    };

    // The native order runs from low band to high and the repatch order from high to low. midQ
    // sits between midFreq and midGain in both.
    const Product hb6
    {
        "QELTO-HB6", "com.velkor.QELTOHB6", ".vo6p",
        &QELTOHB6PresetConverter::writeRepatch_ToVp, &QELTOHB6PresetConverter::writeVp_ToRepatch,
        hb6Values,
        {
            { "bypass", "boolean", "true" },
            { "lowCutFreq", "number", "30" },
            { "lowFreq", "number", "120" },
            { "lowGain", "number", "3.5" },
            { "midFreq", "number", "900" },
            { "midQ", "boolean", "true" },
            { "midGain", "number", "-1" },
            { "highCutFreq", "number", "12000" },
            { "highFreq", "number", "6000" },
            { "highGain", "number", "2.5" },
            { "phaseOn", "boolean", "false" },
            { "outputVol", "number", "0.8" },
        },
        { "bypass" },
        {
            { "highCutFreq", "number", "12000" },
            { "highFreq", "number", "6000" },
            { "highGain", "number", "2.5" },
            { "midFreq", "number", "900" },
            { "midQ", "boolean", "true" },
            { "midGain", "number", "-1" },
            { "lowFreq", "number", "120" },
            { "lowGain", "number", "3.5" },
            { "lowCutFreq", "number", "30" },
            { "phaseOn", "boolean", "false" },
            { "outputVol", "number", "0.8" },
        },
        {
            "<velkorPatch version=\"1.0\">",
            "  <DeviceName>QELTO-HB6</DeviceName>",
            "  <Properties deviceProductID=\"com.velkor.QELTO-HB6\" deviceVersion=\"1.0.0\"",
            "              presetVersion=\"1.0\">",
        },
        {
            "<JukeboxPatch version=\"1.0\">",
            "  <DeviceNameInEnglish>QELTO-HB6 3-Band Equalizer</DeviceNameInEnglish>",
            "  <Properties deviceProductID=\"com.velkor.QELTOHB6\" deviceVersion=\"1.0\">",
            "    <Object name=\"custom_properties\">",
        },
    };

    // The same layout as HB6, with two mid bands and shelf/peak switches. " -0.5 " again checks
    // the trimming.
    const Product hb2
    {
        "QELTO-HB2", "com.velkor.QELTOHB2", ".vo2p",
        &QELTOHB2PresetConverter::writeRepatch_ToVp, &QELTOHB2PresetConverter::writeVp_ToRepatch,
        {
            { "bypass", "false" }, { "highCutFreq", "14000" }, { "highFreq", "7000" }, { "highGain", "1.5" },
            { "highMidFreq", "2500" }, { "highMidGain", "-2.5" }, { "highMidQ", "false" },
            { "highShelfPeak", "true" }, { "lowCutFreq", "25" }, { "lowFreq", "90" }, { "lowGain", "2" },
            { "lowMidFreq", "400" }, { "lowMidGain", "-1.5" }, { "lowMidQ", "1" }, { "lowShelfPeak", "0" },
            { "outputVol", " -0.5 " }, { "phaseOn", "yes" },
        },
        {
            { "bypass", "boolean", "true" },
            { "lowCutFreq", "number", "25" },
            { "lowFreq", "number", "90" },
            { "lowShelfPeak", "boolean", "0" },
            { "lowGain", "number", "2" },
            { "lowMidFreq", "number", "400" },
            { "lowMidQ", "boolean", "1" },
            { "lowMidGain", "number", "-1.5" },
            { "highMidFreq", "number", "2500" },
            { "highMidQ", "boolean", "false" },
            { "highMidGain", "number", "-2.5" },
            { "highCutFreq", "number", "14000" },
            { "highFreq", "number", "7000" },
            { "highShelfPeak", "boolean", "true" },
            { "highGain", "number", "1.5" },
            { "phaseOn", "boolean", "yes" },
            { "outputVol", "number", "-0.5" },
        },
        { "bypass" },
        {
            { "highCutFreq", "number", "14000" },
            { "highFreq", "number", "7000" },
            { "highShelfPeak", "boolean", "true" },
            { "highGain", "number", "1.5" },
            { "highMidFreq", "number", "2500" },
            { "highMidQ", "boolean", "false" },
            { "highMidGain", "number", "-2.5" },
            { "lowMidFreq", "number", "400" },
            { "lowMidQ", "boolean", "1" },
            { "lowMidGain", "number", "-1.5" },
            { "lowFreq", "number", "90" },
            { "lowShelfPeak", "boolean", "0" },
            { "lowGain", "number", "2" },
            { "lowCutFreq", "number", "25" },
            { "phaseOn", "boolean", "yes" },
            { "outputVol", "number", "-0.5" },
        },
        {
            "<velkorPatch version=\"1.0\">",
            "  <DeviceName>QELTO-HB2</DeviceName>",
            "  <Properties deviceProductID=\"com.velkor.QELTO-HB2\" deviceVersion=\"1.0.0\"",
            "              presetVersion=\"1.0\">",
        },
        {
            "<JukeboxPatch version=\"1.0\">",
            "  <DeviceNameInEnglish>QELTO-HB2 4-Band Equalizer</DeviceNameInEnglish>",
            "  <Properties deviceProductID=\"com.velkor.QELTOHB2\" deviceVersion=\"1.0\">",
            "    <Object name=\"custom_properties\">",
        },
    };

    // Every loop below goes through the products in this order and labels its failures with the
    // chooser text.
    const Product* const products[] = { &moldar, &ln8, &hb6, &hb2 };

    // The bytes of a written file: head lines, one line per parameter, tail lines.
    std::string fileText (const std::vector<const char*>& head, const char* indent, const Rows& rows,
                          std::initializer_list<const char*> tail)
    {
        // The expected file is compared byte for byte: a declaration, an empty line, and CRLF
        // after every line, the last tail line included.
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

        for (auto* line : head)
            text += std::string (line) + "\r\n";

        // One line per row, with the same property-then-type attribute order that expectRows
        // checks.
        for (auto& row : rows)
            text += std::string (indent) + "<Value property=\"" + row.property + "\" type=\"" + row.type + "\">"
                  + row.text + "</Value>\r\n";

        for (auto* line : tail)
            text += std::string (line) + "\r\n";

        return text;
    }
}

TEST (MaximizerEqualizerToNative, FullAndEmptyObjects)
{
    for (auto* product : products)
    {
        SCOPED_TRACE (product->chooserText);
        // A full Object gives the full native set, with the constants in place of their inputs.
        expectRows (*convert (product->toNative, "Properties",
                              repatchDocument (product->repatchId, params (product->values))),
                    product->nativeSet);
        // An empty Object still gives every row, with only the constant texts kept.
        expectRows (*convert (product->toNative, "Properties", repatchDocument (product->repatchId, "")),
                    product->emptyNativeSet());
    }
}

TEST (MaximizerEqualizerToRepatch, FullAndEmptyProperties)
{
    for (auto* product : products)
    {
        SCOPED_TRACE (product->chooserText);
        // Each property is looked up among the inputs; none of them is fixed.
        expectRows (*convert (product->toRepatch, "Object", nativeDocument (params (product->values))),
                    product->repatchSet);
        // An empty Properties still writes every repatch row, with empty text.
        expectRows (*convert (product->toRepatch, "Object", nativeDocument ("")), product->emptyRepatchSet());
    }
}

TEST (MaximizerEqualizerToNative, EveryObjectOfEveryPropertiesIsOneSet)
{
    // Tag case, the Object's name and the second Properties' product ID play no part;
    // a parameter directly in Properties or below another element is not seen.
    for (auto* product : products)
    {
        SCOPED_TRACE (product->chooserText);
        // The first, lowercase properties gives two sets: OBJECT named "other" gives the full set
        // and the empty <Object/> an empty one. Properties inside Other adds nothing. The last
        // Properties gives one empty set, because its values sit directly in it or inside Group.
        const auto out = convert (product->toNative, "Properties",
            std::string ("<JukeboxPatch><DeviceNameInEnglish>x</DeviceNameInEnglish>"
                         "<properties deviceProductID=\"") + product->repatchId + "\">"
            "<OBJECT name=\"other\">" + params (product->values) + "</OBJECT><Object/></properties>"
            "<Other><Properties><Object>" + params (product->values) + "</Object></Properties></Other>"
            "<Properties deviceProductID=\"com.velkor.GorthaneBassAmp\">" + params (product->values)
            + "<Object><Group>" + params (product->values) + "</Group></Object></Properties></JukeboxPatch>");
        // Three sets in document order: the full one, then the two empty ones.
        expectRows (*out, concat ({ product->nativeSet, product->emptyNativeSet(), product->emptyNativeSet() }));
    }
}

TEST (MaximizerEqualizerToRepatch, EveryPropertiesIsOneSet)
{
    for (auto* product : products)
    {
        SCOPED_TRACE (product->chooserText);
        // PROPERTIES is empty, Properties under Other is not seen, and the lowercase properties
        // holds the values.
        const auto out = convert (product->toRepatch, "Object",
            "<velkorPatch><DeviceName>x</DeviceName><PROPERTIES/><Other><Properties>" + params (product->values)
            + "</Properties></Other><properties>" + params (product->values) + "</properties></velkorPatch>");
        // Two sets: the empty one from PROPERTIES, then the full one from properties.
        expectRows (*out, concat ({ product->emptyRepatchSet(), product->repatchSet }));
    }
}

TEST (MaximizerEqualizer, NoContainerAppendsNothing)
{
    // Properties without an Object, holding a Value directly, so no native set may be started.
    const auto repatchWithoutObject = xml ("<JukeboxPatch><Properties a=\"b\"><Value property=\"bypass\">1</Value>"
                                           "</Properties></JukeboxPatch>");
    const auto nativeWithoutProperties = xml ("<velkorPatch><DeviceName>x</DeviceName></velkorPatch>");

    for (auto* product : products)
    {
        SCOPED_TRACE (product->chooserText);
        juce::XmlElement out ("Out");
        // A null element must be accepted and add nothing.
        product->toNative (&out, nullptr);
        product->toNative (&out, repatchWithoutObject->getFirstChildElement());
        product->toRepatch (&out, nullptr);
        product->toRepatch (&out, nativeWithoutProperties->getFirstChildElement());
        // All four calls share `out`, so a single appended row from any of them fails this check.
        EXPECT_EQ (out.getNumChildElements(), 0);
    }
}

TEST (MaximizerEqualizer, LookupByExactNameInTheFirstAttributeFirstOccurrenceWins)
{
    // "Maximize" differs in case, so maximize stays empty. texture's first attribute is type, so
    // texture is not found. The first knee wins, giving "3". attack is read from a Text element,
    // and "abc" is copied although it is not a number.
    const auto out = convert (&Moldar2MaximizerPresetConverter::writeVp_ToRepatch, "Object", nativeDocument (
        "<Value property=\"Maximize\">1</Value><Value type=\"number\" property=\"texture\">2</Value>"
        "<Value property=\"knee\">3</Value><Value property=\"knee\">4</Value><Text property=\"attack\">abc</Text>"));

    // Every row of the set is still written, filled only where a lookup matched.
    expectRows (*out, {
        { "maximize", "number", "" },
        { "texture", "number", "" },
        { "knee", "number", "3" },
        { "attackType", "number", "" },
        { "attack", "number", "abc" },
        { "releaseType", "number", "" },
        { "release", "number", "" },
        { "ceiling", "number", "" },
        { "ditherOn", "boolean", "" },
        { "ditherType", "number", "" },
        { "ditherBitDepth", "number", "" },
        { "oversampling", "number", "" },
    });
}

TEST (MaximizerEqualizer, ThreeBandPresetReadAsFourBand)
{
    // A native preset is accepted whatever product wrote it: the chosen
    // product's whole set is written, empty where the input has nothing.
    const auto out = convert (&QELTOHB2PresetConverter::writeVp_ToRepatch, "Object", nativeDocument (params (hb6Values)));

    // Names both products share carry their values. HB2's shelf switches and both mid bands stay
    // empty, and HB6's mid settings are dropped.
    expectRows (*out, {
        { "highCutFreq", "number", "12000" },
        { "highFreq", "number", "6000" },
        { "highShelfPeak", "boolean", "" },
        { "highGain", "number", "2.5" },
        { "highMidFreq", "number", "" },
        { "highMidQ", "boolean", "" },
        { "highMidGain", "number", "" },
        { "lowMidFreq", "number", "" },
        { "lowMidQ", "boolean", "" },
        { "lowMidGain", "number", "" },
        { "lowFreq", "number", "120" },
        { "lowShelfPeak", "boolean", "" },
        { "lowGain", "number", "3.5" },
        { "lowCutFreq", "number", "30" },
        { "phaseOn", "boolean", "false" },
        { "outputVol", "number", "0.8" },
    });
}

// --- whole files through the batch ------------------------------------------------

class MaximizerEqualizerBatch : public TempFolderTest
{
protected:
    // The two legacy amp converters exist only for this call, so they live until
    // BatchConversion::convertFiles returns. The result is what the tests assert on.
    bool convertFiles (const char* chooserText, int mode, const juce::Array<juce::File>& files)
    {
        TarvolinJolvaPresetConverter jolva;
        TarvolinStalvornePresetConverter stalvorne;
        ConverterObjects objects { jolva, stalvorne };
        return BatchConversion::convertFiles (chooserText, mode, files, objects);
    }
};

TEST_F (MaximizerEqualizerBatch, RepatchFileBecomesNativePreset)
{
    for (auto* product : products)
    {
        SCOPED_TRACE (product->chooserText);
        // The same input name is reused for each product.
        const auto input = write ("Preset.repatch", repatchDocument (product->repatchId, params (product->values)));
        // The expected output takes the input's name with the product's extension, for example
        // "Preset.vm2p".
        const auto output = folder.getChildFile (juce::String ("Preset") + product->extension);

        // Mode 0 is the repatch-to-native direction in these tests.
        ASSERT_TRUE (convertFiles (product->chooserText, 0, { input }));
        // Exactly the input and one output may be present, so nothing else is written.
        EXPECT_EQ (entries(), juce::StringArray ("Preset.repatch", output.getFileName()));
        EXPECT_EQ (read (output), fileText (product->nativeHead, "    ", product->nativeSet,
                                            { "  </Properties>", "</velkorPatch>" }));
        // The output is deleted so that the next product's check sees only its own file beside the
        // rewritten input.
        output.deleteFile();
    }
}

TEST_F (MaximizerEqualizerBatch, NativePresetBecomesRepatchFile)
{
    for (auto* product : products)
    {
        SCOPED_TRACE (product->chooserText);
        const auto name = juce::String ("Preset") + product->extension;
        const auto input = write (name, nativeDocument (params (product->values)));

        // Mode 1 is the native-to-repatch direction in these tests.
        ASSERT_TRUE (convertFiles (product->chooserText, 1, { input }));
        EXPECT_EQ (entries(), juce::StringArray ("Preset.repatch", name));
        EXPECT_EQ (read (folder.getChildFile ("Preset.repatch")),
                   fileText (product->repatchHead, "      ", product->repatchSet,
                             { "    </Object>", "  </Properties>", "</JukeboxPatch>" }));
        // Both files are removed because the next product's input has another extension, and the
        // entry check must see only its own pair.
        folder.getChildFile ("Preset.repatch").deleteFile();
        input.deleteFile();
    }
}

TEST_F (MaximizerEqualizerBatch, EqualizerRepatchCarriesItsIdWithoutHyphen)
{
    // The first three use the hyphenated IDs that appear in the native heads. The last is a valid
    // repatch ID, but for HB6 given with HB2's chooser text.
    const std::pair<const char*, const char*> cases[] =
    {
        { "QELTO-HB2", "com.velkor.QELTO-HB2" },
        { "QELTO-HB6", "com.velkor.QELTO-HB6" },
        { "QELTO-LN8", "com.velkor.QELTO-LN8" },
        { "QELTO-HB2", "com.velkor.QELTOHB6" },
    };

    for (auto& [chooserText, productId] : cases)
    {
        SCOPED_TRACE (std::string (chooserText) + " with " + productId);
        // The empty Object shows that the rejection comes from the ID and not from the values.
        const auto rejected = write ("Rejected.repatch", repatchDocument (productId, ""));

        // A rejected file must make the call return false.
        EXPECT_FALSE (convertFiles (chooserText, 0, { rejected }));
        // Only the input remains, so a rejected file leaves no output.
        EXPECT_EQ (entries(), juce::StringArray ({ "Rejected.repatch" }));
    }
}
