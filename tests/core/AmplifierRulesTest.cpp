/*
 * Tests the amplifier conversion rules by running each one against a small XML container of Value
 * elements. applyRule builds a container with a decoy Value first and, unless the text is absent,
 * the wanted Value after it. It then makes a computed row whose only input is that same property
 * and calls the row's rule with a RowInput on the first child. expectRule feeds a table of input
 * texts and expected outputs through applyRule. The mix tests build four rows that each read their
 * own property plus the stereo switch and the mix amount.
 */
#include "TestSupport.h"
#include "converters/amps/AmplifierRules.h"

namespace
{
    // A value that the container does not hold at all.
    const char* const absent = nullptr;

    // Runs one rule on a container holding `name` = `text` (nothing when absent).
    juce::String applyRule (RowRule rule, const char* name, const char* text)
    {
        // The "other" Value comes first, so the input starts at an element that is not the wanted
        // one and a rule passes only if it finds its property among the following siblings.
        juce::XmlElement container ("Properties");
        container.createNewChildElement ("Value")->setAttribute ("property", "other");

        // Absent adds no element at all, while "" adds one with empty text, so the tables can tell
        // a missing value from an empty one.
        if (text != nullptr)
        {
            auto* e = container.createNewChildElement ("Value");
            e->setAttribute ("property", name);
            e->setAttribute ("type", "number");
            e->addTextElement (juce::String::fromUTF8 (text));
        }

        // The same pairing of first child and ParameterElement::getElementValue is used by the mix
        // test below.
        const RowInput input { container.getFirstChildElement(), &ParameterElement::getElementValue };
        // The row is named after the property and lists that property as its one input, so the
        // rule reads back the text just written.
        const auto row = ParameterTable::computed (name, "number", rule, name);
        return row.rule (input, row);
    }

    struct RuleCase
    {
        const char* text;
        const char* expected;
    };

    void expectRule (RowRule rule, std::initializer_list<RuleCase> cases)
    {
        // Every case uses the property micValue; on failure the message shows the input in quotes,
        // or the word absent.
        for (auto& c : cases)
            EXPECT_EQ (applyRule (rule, "micValue", c.text), c.expected)
                << "input " << (c.text != nullptr ? "\"" + std::string (c.text) + "\"" : "absent");
    }
}

// Only text that trims to exactly "0" gives false, so the check is textual and not numeric: "0.0",
// "00" and "-0" are all true, as are empty and absent values.
TEST (AmplifierRulesAngle, RepatchToNativeOnlyExactZeroIsOff)
{
    expectRule (&AmplifierRules::angleToNative, {
        { "0", "false" }, { " 0 ", "false" }, { "\t0\n", "false" },
        { "0.0", "true" }, { "00", "true" }, { "-0", "true" }, { "1", "true" },
        { "false", "true" }, { "", "true" }, { absent, "true" },
    });
}

// The text must trim to exactly "true" in lower case; any other text, or none, gives "0".
TEST (AmplifierRulesAngle, NativeToRepatchOnlyExactTrueIsOn)
{
    expectRule (&AmplifierRules::angleToRepatch, {
        { "true", "1" }, { " true ", "1" },
        { "TRUE", "0" }, { "True", "0" }, { "1", "0" }, { "false", "0" }, { "", "0" }, { absent, "0" },
    });
}

TEST (AmplifierRulesAxis, RepatchToNativeHalfPlus)
{
    expectRule (&AmplifierRules::axisToNativePlus, {
        { "0", "0.5" }, { "1", "1" }, { "0.3", "0.65" }, { "0.25", "0.625" }, { "0.5", "0.75" },
        { "0.333333", "0.666667" }, { "-1", "0" }, { "2", "1.5" },
        { "", "0.5" }, { absent, "0.5" }, { "abc", "0.5" }, { "0.3abc", "0.65" },
        // Single precision: in double these would read 5e-06 and 5e-05.
        { "-0.99999", "5.00679e-06" }, { "-0.9999", "5.00083e-05" },
        { "0.12345678", "0.561728" },
        // "-inf" reads as negative infinity.
        { "inf", "inf" }, { "-inf", "-inf" },
    });
}

TEST (AmplifierRulesAxis, RepatchToNativeHalfMinus)
{
    // The mirror of the plus rule, 0.5 - x / 2: 0.3 gives 0.35 and -1 gives 1.
    expectRule (&AmplifierRules::axisToNativeMinus, {
        { "0.5", "0.25" }, { "1", "0" }, { "0", "0.5" }, { "0.3", "0.35" }, { "-1", "1" },
        { "abc", "0.5" }, { absent, "0.5" },
        { "0.99999", "5.00679e-06" },
    });
}

TEST (AmplifierRulesAxis, NativeToRepatchTwiceTheDistanceFromHalf)
{
    // The result is 2 * |x - 0.5| with five decimals, so 0.3 and 0.7 both give 0.40000, and -1
    // gives 3.00000. Missing or unreadable text counts as 0 and gives 1.00000.
    expectRule (&AmplifierRules::axisToRepatch, {
        { "0", "1.00000" }, { "1", "1.00000" }, { "0.25", "0.50000" }, { "0.75", "0.50000" },
        { "0.5", "0.00000" }, { "2", "3.00000" }, { "1.5", "2.00000" }, { "-1", "3.00000" },
        { "0.3", "0.40000" }, { "0.7", "0.40000" }, { "0.65", "0.30000" }, { "0.35", "0.30000" },
        { absent, "1.00000" }, { "", "1.00000" }, { "abc", "1.00000" }, { "0.3x", "0.40000" },
        // 2 * 0.0078125 = 0.015625, an exact tie at five decimals.
        { "0.5078125", "0.01562" },
        { "0.1234567", "0.75309" },
    });
}

namespace
{
    // One mix scenario: the container's children as XML text, then the expected output of each of
    // the four rows, in row order.
    struct MixCase
    {
        const char* what;
        juce::String children;
        const char* panningA;
        const char* volumeA;
        const char* panningB;
        const char* volumeB;
    };

    juce::String value (const char* name, const char* text)
    {
        // The text is inserted without escaping, so callers pass only plain numbers and words.
        return juce::String ("<Value property=\"") + name + "\" type=\"number\">" + text + "</Value>";
    }

    // Each property gets a distinct value, so a stereo copy shows which source each row read.
    const juce::String pannings = value ("micPanningA", "0.25") + value ("micVolumeA", "0.75")
                                    + value ("micPanningB", "0.35") + value ("micVolumeB", "0.65");

    // Each row lists its own property, then stereoCabIrOn and micMixAB, as inputs. The two panning
    // rows share one rule and differ only in the property they copy.
    const ParameterRow mixRows[] =
    {
        ParameterTable::computed ("micPanningA", "number", &AmplifierRules::mixPanning, "micPanningA", "stereoCabIrOn", "micMixAB"),
        ParameterTable::computed ("micVolumeA", "number", &AmplifierRules::mixVolumeA, "micVolumeA", "stereoCabIrOn", "micMixAB"),
        ParameterTable::computed ("micPanningB", "number", &AmplifierRules::mixPanning, "micPanningB", "stereoCabIrOn", "micMixAB"),
        ParameterTable::computed ("micVolumeB", "number", &AmplifierRules::mixVolumeB, "micVolumeB", "stereoCabIrOn", "micMixAB"),
    };
}

TEST (AmplifierRulesMix, StereoCopiesMonoWritesHalfPanningsAndSplitVolumes)
{
    const auto on = value ("stereoCabIrOn", "true");
    const auto off = value ("stereoCabIrOn", "false");

    const MixCase cases[] =
    {
        { "stereo copies", on + value ("micMixAB", "0.3") + pannings, "0.25", "0.75", "0.35", "0.65" },
        { "stereo, trimmed switch", value ("stereoCabIrOn", " true ") + pannings, "0.25", "0.75", "0.35", "0.65" },
        { "stereo, nothing to copy", on, "", "", "", "" },
        { "capital T is mono", value ("stereoCabIrOn", "True") + value ("micMixAB", "0.3") + pannings, "0.5", "0.70000", "0.5", "0.30000" },
        { "capitals are mono", value ("stereoCabIrOn", "TRUE") + value ("micMixAB", "0.3") + pannings, "0.5", "0.70000", "0.5", "0.30000" },
        { "1 is mono", value ("stereoCabIrOn", "1") + value ("micMixAB", "0.3") + pannings, "0.5", "0.70000", "0.5", "0.30000" },
        { "false is mono", off + value ("micMixAB", "0.3") + pannings, "0.5", "0.70000", "0.5", "0.30000" },
        { "absent switch is mono", value ("micMixAB", "0.3") + pannings, "0.5", "0.70000", "0.5", "0.30000" },
        { "mix absent", off + pannings, "0.5", "1.00000", "0.5", "0.00000" },
        { "mix with trailing text", off + value ("micMixAB", "0.3abc"), "0.5", "0.70000", "0.5", "0.30000" },
        { "mix not a number", off + value ("micMixAB", "abc"), "0.5", "1.00000", "0.5", "0.00000" },
        { "no clamping", off + value ("micMixAB", "1.5"), "0.5", "-0.50000", "0.5", "1.50000" },
        // Single precision: double arithmetic would give 0.99999 / 0.00002,
        // 0.66667 / 0.33333 and 0.87655 / 0.12345.
        { "single precision 0.000015", off + value ("micMixAB", "0.000015"), "0.5", "0.99998", "0.5", "0.00001" },
        { "single precision 0.333335", off + value ("micMixAB", "0.333335"), "0.5", "0.66666", "0.5", "0.33334" },
        { "single precision 0.123455", off + value ("micMixAB", "0.123455"), "0.5", "0.87655", "0.5", "0.12346" },
    };

    for (auto& c : cases)
    {
        // The test helper xml parses the text; the assert stops the test if parsing failed.
        auto container = xml ("<Properties>" + c.children + "</Properties>");
        ASSERT_NE (container, nullptr) << c.what;
        const RowInput input { container->getFirstChildElement(), &ParameterElement::getElementValue };
        const char* expected[] = { c.panningA, c.volumeA, c.panningB, c.volumeB };

        // Row i is checked against expected[i], in the order panning A, volume A, panning B,
        // volume B.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (mixRows[i].rule (input, mixRows[i]), expected[i]) << c.what << ", " << mixRows[i].property;
    }
}
