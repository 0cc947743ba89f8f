/*
 * Tests a two-way preset converter that turns a Repatch-style Object of custom properties into a
 * flat native Properties list and back. Each helper wraps a fragment in a root element, passes the
 * root's first child to the converter, and flattens what it wrote into Element rows for
 * comparison. Fixture tables pair a fully populated input with its expected output, and an empty
 * input with the defaults the converter must emit. The remaining tests check sibling walking, the
 * selector value swap, and the microphone axis, angle, pan and volume formulas.
 */
#include "LegacyTestSupport.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"

namespace
{
    using Converter = TarvolinJolvaPresetConverter;

    // Converts a Repatch fragment to native rows; the fragment becomes the children of a
    // JukeboxPatch root.
    std::vector<Element> toNative (const juce::String& rootContent)
    {
        // The first child is usually a name element rather than Properties, so the converter has
        // to walk on to later siblings itself; the walk tests depend on this.
        const auto doc = xml ("<JukeboxPatch>" + rootContent + "</JukeboxPatch>");
        juce::XmlElement out ("Properties");
        // Rows are compared as vectors, so the expected tables must match the converter's write
        // order exactly.
        Converter::writeRepatch_ToVp (&out, doc->getFirstChildElement());
        return elementsOf (out);
    }

    // Mirror of toNative: the native fragment goes inside a velkorPatch root and is written into
    // an "Object" element.
    std::vector<Element> toRepatch (const juce::String& rootContent)
    {
        const auto doc = xml ("<velkorPatch>" + rootContent + "</velkorPatch>");
        juce::XmlElement out ("Object");
        Converter::writeVp_ToRepatch (&out, doc->getFirstChildElement());
        return elementsOf (out);
    }

    // Builds the Repatch shape: a name element, then Properties holding an Object named
    // custom_properties that carries the given rows.
    juce::String object (const juce::String& children)
    {
        return "<DeviceNameInEnglish>x</DeviceNameInEnglish><Properties deviceProductID=\"com.velkor.TarvolinJolva\">"
               "<Object name=\"custom_properties\">" + children + "</Object></Properties>";
    }

    // Builds the native shape, where the value rows sit directly inside Properties with no Object
    // layer.
    juce::String properties (const juce::String& children)
    {
        return "<DeviceName>x</DeviceName><Properties deviceProductID=\"com.velkor.TarvolinJolva\">"
               + children + "</Properties>";
    }

    // Every value is distinct so each output row can be traced to one input. Selectors use 2, 0
    // and 1 to show the swap, and both mic axes are 0.5 to show that the per-side formulas
    // diverge.
    const juce::String fullRepatch = inputValues ({
        { "inputVol", "0.11" }, { "gateOn", "true" }, { "gateThr", "0.12" }, { "gateAtt", "0.13" },
        { "gateDec", "0.14" }, { "fxOn", "true" }, { "fxType", "2" }, { "fxDrive", "0.15" },
        { "fxTone", "0.16" }, { "fxLevel", "0.17" }, { "ampOn", "false" }, { "ampType", "0" },
        { "ampChannel", "1" }, { "ampGain", "0.21" }, { "ampLow", "0.22" }, { "ampMid", "0.23" },
        { "ampHigh", "0.24" }, { "ampVol", "0.26" }, { "cabOnA", "true" }, { "cabTypeA", "1" },
        { "micTypeA", "2" }, { "micPhaseOnA", "false" }, { "micAngleA", "1" }, { "micAxisA", "0.5" },
        { "micDistanceA", "0.41" }, { "micPanA", "0.42" }, { "micVolA", "0.43" }, { "cabOnB", "false" },
        { "cabTypeB", "3" }, { "micTypeB", "1" }, { "micPhaseOnB", "true" }, { "micAngleB", "0" },
        { "micAxisB", "0.5" }, { "micDistanceB", "0.51" }, { "micPanB", "0.52" }, { "micVolB", "0.53" },
        { "limOn", "false" }, { "outputVol", "0.61" } });

    // Expected native output for fullRepatch, 45 rows. Properties Repatch lacks get fixed values
    // (bypass true, inChannel 0, hiq false, cabIrType true, micRatio 0.5, autoResample false), and
    // path() closes the list. Worked numbers: micAxisA 0.5 gives (1 - 0.5) / 2 = 0.25 on side 1,
    // while micAxisB 0.5 gives (1 + 0.5) / 2 = 0.75 on side 2. micAngleA "1" becomes true, and
    // ampVol is renamed ampMaster.
    const std::vector<Element> fullNative =
    {
        value ("bypass", "boolean", "true"),
        value ("inChannel", "number", "0"),
        value ("inputVol", "number", "0.11"),
        value ("gateOn", "boolean", "true"),
        value ("gateThr", "number", "0.12"),
        value ("gateAtt", "number", "0.13"),
        value ("gateDec", "number", "0.14"),
        value ("hiq", "boolean", "false"),
        value ("fxOn", "boolean", "true"),
        value ("fxType", "number", "0"),
        value ("fxDrive", "number", "0.15"),
        value ("fxTone", "number", "0.16"),
        value ("fxLevel", "number", "0.17"),
        value ("ampOn", "boolean", "false"),
        value ("ampType", "number", "2"),
        value ("ampChannel", "number", "1"),
        value ("ampGain", "number", "0.21"),
        value ("ampLow", "number", "0.22"),
        value ("ampMid", "number", "0.23"),
        value ("ampHigh", "number", "0.24"),
        value ("ampMaster", "number", "0.26"),
        value ("cabIrType", "boolean", "true"),
        value ("cabOn1", "boolean", "true"),
        value ("cabType1", "number", "1"),
        value ("micType1", "number", "2"),
        value ("micPhase1", "boolean", "false"),
        value ("micAngle1", "boolean", "true"),
        value ("micAxis1", "number", "0.25"),
        value ("micDistance1", "number", "0.41"),
        value ("micPan1", "number", "0.42"),
        value ("micVol1", "number", "0.43"),
        value ("cabOn2", "boolean", "false"),
        value ("cabType2", "number", "3"),
        value ("micType2", "number", "1"),
        value ("micPhase2", "boolean", "true"),
        value ("micAngle2", "boolean", "false"),
        value ("micAxis2", "number", "0.75"),
        value ("micDistance2", "number", "0.51"),
        value ("micPan2", "number", "0.52"),
        value ("micVol2", "number", "0.53"),
        value ("micRatio", "number", "0.5"),
        value ("limiterOn", "boolean", "false"),
        value ("outputVol", "number", "0.61"),
        value ("autoResample", "boolean", "false"),
        path(),
    };

    // Output for an Object with no rows. Every mapped property is still written with its type and
    // empty text, and the fixed constants keep their values. micAngle becomes true because only
    // the text "0" yields false, and micAxis is 0.5, the same as for an axis of 0.
    const std::vector<Element> emptyNative =
    {
        value ("bypass", "boolean", "true"),
        value ("inChannel", "number", "0"),
        value ("inputVol", "number", ""),
        value ("gateOn", "boolean", ""),
        value ("gateThr", "number", ""),
        value ("gateAtt", "number", ""),
        value ("gateDec", "number", ""),
        value ("hiq", "boolean", "false"),
        value ("fxOn", "boolean", ""),
        value ("fxType", "number", ""),
        value ("fxDrive", "number", ""),
        value ("fxTone", "number", ""),
        value ("fxLevel", "number", ""),
        value ("ampOn", "boolean", ""),
        value ("ampType", "number", ""),
        value ("ampChannel", "number", ""),
        value ("ampGain", "number", ""),
        value ("ampLow", "number", ""),
        value ("ampMid", "number", ""),
        value ("ampHigh", "number", ""),
        value ("ampMaster", "number", ""),
        value ("cabIrType", "boolean", "true"),
        value ("cabOn1", "boolean", ""),
        value ("cabType1", "number", ""),
        value ("micType1", "number", ""),
        value ("micPhase1", "boolean", ""),
        value ("micAngle1", "boolean", "true"),
        value ("micAxis1", "number", "0.5"),
        value ("micDistance1", "number", ""),
        value ("micPan1", "number", ""),
        value ("micVol1", "number", ""),
        value ("cabOn2", "boolean", ""),
        value ("cabType2", "number", ""),
        value ("micType2", "number", ""),
        value ("micPhase2", "boolean", ""),
        value ("micAngle2", "boolean", "true"),
        value ("micAxis2", "number", "0.5"),
        value ("micDistance2", "number", ""),
        value ("micPan2", "number", ""),
        value ("micVol2", "number", ""),
        value ("micRatio", "number", "0.5"),
        value ("limiterOn", "boolean", ""),
        value ("outputVol", "number", ""),
        value ("autoResample", "boolean", "false"),
        path(),
    };

    // Native input that sets non-default values for properties Repatch lacks (bypass false, hiq
    // true, autoResample true, an irPath text row); fullRepatchOut shows all of them are dropped.
    // cabIrType is "true", so mic pans and volumes copy straight across and micRatio 0.25 has no
    // effect.
    const juce::String fullNativeInput = inputValues ({
        { "bypass", "false" }, { "inChannel", "1" }, { "inputVol", "0.11" }, { "gateOn", "true" },
        { "gateThr", "0.12" }, { "gateAtt", "0.13" }, { "gateDec", "0.14" }, { "hiq", "true" },
        { "fxOn", "true" }, { "fxType", "0" }, { "fxDrive", "0.15" }, { "fxTone", "0.16" },
        { "fxLevel", "0.17" }, { "ampOn", "false" }, { "ampType", "2" }, { "ampChannel", "1" },
        { "ampGain", "0.21" }, { "ampLow", "0.22" }, { "ampMid", "0.23" }, { "ampHigh", "0.24" },
        { "ampMaster", "0.26" }, { "cabIrType", "true" }, { "cabOn1", "true" }, { "cabType1", "1" },
        { "micType1", "2" }, { "micPhase1", "false" }, { "micAngle1", "true" }, { "micAxis1", "0.25" },
        { "micDistance1", "0.41" }, { "micPan1", "0.42" }, { "micVol1", "0.43" }, { "cabOn2", "false" },
        { "cabType2", "3" }, { "micType2", "1" }, { "micPhase2", "true" }, { "micAngle2", "false" },
        { "micAxis2", "0.75" }, { "micDistance2", "0.51" }, { "micPan2", "0.52" }, { "micVol2", "0.53" },
        { "micRatio", "0.25" }, { "limiterOn", "false" }, { "outputVol", "0.61" }, { "autoResample", "true" } })
        + "<Text property=\"irPath\" type=\"text\">C:/ir.wav</Text>";

    // 38 rows. Axis values come back with five decimals: micAxis1 0.25 gives 1 - 2 × 0.25 =
    // 0.50000, and micAxis2 0.75 gives 2 × 0.75 - 1 = 0.50000. micAngle1 true becomes 1 and false
    // becomes 0.
    const std::vector<Element> fullRepatchOut =
    {
        value ("inputVol", "number", "0.11"),
        value ("gateOn", "boolean", "true"),
        value ("gateThr", "number", "0.12"),
        value ("gateAtt", "number", "0.13"),
        value ("gateDec", "number", "0.14"),
        value ("fxOn", "boolean", "true"),
        value ("fxType", "number", "2"),
        value ("fxDrive", "number", "0.15"),
        value ("fxTone", "number", "0.16"),
        value ("fxLevel", "number", "0.17"),
        value ("ampOn", "boolean", "false"),
        value ("ampType", "number", "0"),
        value ("ampChannel", "number", "1"),
        value ("ampGain", "number", "0.21"),
        value ("ampLow", "number", "0.22"),
        value ("ampMid", "number", "0.23"),
        value ("ampHigh", "number", "0.24"),
        value ("ampVol", "number", "0.26"),
        value ("cabOnA", "boolean", "true"),
        value ("cabTypeA", "number", "1"),
        value ("micTypeA", "number", "2"),
        value ("micPhaseOnA", "boolean", "false"),
        value ("micAngleA", "number", "1"),
        value ("micAxisA", "number", "0.50000"),
        value ("micDistanceA", "number", "0.41"),
        value ("micPanA", "number", "0.42"),
        value ("micVolA", "number", "0.43"),
        value ("cabOnB", "boolean", "false"),
        value ("cabTypeB", "number", "3"),
        value ("micTypeB", "number", "1"),
        value ("micPhaseOnB", "boolean", "true"),
        value ("micAngleB", "number", "0"),
        value ("micAxisB", "number", "0.50000"),
        value ("micDistanceB", "number", "0.51"),
        value ("micPanB", "number", "0.52"),
        value ("micVolB", "number", "0.53"),
        value ("limOn", "boolean", "false"),
        value ("outputVol", "number", "0.61"),
    };

    // Output for a Properties with no rows. micAngle falls to 0, pans to 0.5, and both axes to
    // 1.00000. With no cabIrType, the volumes come from an absent ratio: micVolA is 1.00000 and
    // micVolB is 0.00000.
    const std::vector<Element> emptyRepatchOut =
    {
        value ("inputVol", "number", ""),
        value ("gateOn", "boolean", ""),
        value ("gateThr", "number", ""),
        value ("gateAtt", "number", ""),
        value ("gateDec", "number", ""),
        value ("fxOn", "boolean", ""),
        value ("fxType", "number", ""),
        value ("fxDrive", "number", ""),
        value ("fxTone", "number", ""),
        value ("fxLevel", "number", ""),
        value ("ampOn", "boolean", ""),
        value ("ampType", "number", ""),
        value ("ampChannel", "number", ""),
        value ("ampGain", "number", ""),
        value ("ampLow", "number", ""),
        value ("ampMid", "number", ""),
        value ("ampHigh", "number", ""),
        value ("ampVol", "number", ""),
        value ("cabOnA", "boolean", ""),
        value ("cabTypeA", "number", ""),
        value ("micTypeA", "number", ""),
        value ("micPhaseOnA", "boolean", ""),
        value ("micAngleA", "number", "0"),
        value ("micAxisA", "number", "1.00000"),
        value ("micDistanceA", "number", ""),
        value ("micPanA", "number", "0.5"),
        value ("micVolA", "number", "1.00000"),
        value ("cabOnB", "boolean", ""),
        value ("cabTypeB", "number", ""),
        value ("micTypeB", "number", ""),
        value ("micPhaseOnB", "boolean", ""),
        value ("micAngleB", "number", "0"),
        value ("micAxisB", "number", "1.00000"),
        value ("micDistanceB", "number", ""),
        value ("micPanB", "number", "0.5"),
        value ("micVolB", "number", "0.00000"),
        value ("limOn", "boolean", ""),
        value ("outputVol", "number", ""),
    };

    // Returns the first row whose property matches, or a default-constructed Element when none
    // does; later duplicates are ignored.
    Element find (const std::vector<Element>& rows, const std::string& property)
    {
        for (auto& r : rows)
            if (r.property == property)
                return r;
        return {};
    }
}

// Every Repatch property must land under its native name, in the order fullNative lists.
TEST (TarvolinJolvaCurrent, RepatchToNativeFullSet)
{
    EXPECT_EQ (toNative (object (fullRepatch)), fullNative);
}

TEST (TarvolinJolvaCurrent, RepatchToNativeEmptyObjectAndWalk)
{
    EXPECT_EQ (toNative (object ("")), emptyNative);

    // The tag names differ only in case, and the first Properties holds an empty unnamed Object,
    // yet both are converted: 45 default rows, then 45 full rows.
    const auto two = toNative ("<Properties><Object/></Properties><PROPERTIES><oBJECT>" + fullRepatch
                               + "</oBJECT></PROPERTIES>");
    ASSERT_EQ (two.size(), 90u);
    EXPECT_EQ (std::vector<Element> (two.begin(), two.begin() + 45), emptyNative);
    EXPECT_EQ (std::vector<Element> (two.begin() + 45, two.end()), fullNative);

    // A Properties with no Object child produces no rows at all, unlike an empty Object.
    EXPECT_TRUE (toNative ("<Properties/>").empty());
}

TEST (TarvolinJolvaCurrent, NativeToRepatchFullSet)
{
    // Native-only properties and the irPath text are dropped; the rest map to fullRepatchOut in
    // order.
    EXPECT_EQ (toRepatch (properties (fullNativeInput)), fullRepatchOut);
}

TEST (TarvolinJolvaCurrent, NativeToRepatchEmptyPropertiesAndWalk)
{
    EXPECT_EQ (toRepatch (properties ("")), emptyRepatchOut);

    // Unlike the native direction, a bare Properties here still yields the 38 default rows,
    // followed by the full set from the lower-case properties sibling.
    const auto two = toRepatch ("<Properties/><properties>" + fullNativeInput + "</properties>");
    ASSERT_EQ (two.size(), 76u);
    EXPECT_EQ (std::vector<Element> (two.begin(), two.begin() + 38), emptyRepatchOut);
    EXPECT_EQ (std::vector<Element> (two.begin() + 38, two.end()), fullRepatchOut);

    // A null start element must write nothing.
    juce::XmlElement out ("Object");
    Converter::writeVp_ToRepatch (&out, nullptr);
    EXPECT_EQ (out.getNumChildElements(), 0);
}

// fxType, ampType and ampChannel share one value swap that applies in both directions.
TEST (TarvolinJolvaCurrent, SelectorSwapBothWays)
{
    // Each pair is input and expected output. Only the texts "2" and "0" trade places, and
    // surrounding spaces are ignored, as " 2 " shows. "1" and other spellings such as "2.0",
    // "2.00000" or "02" pass through unchanged, and empty stays empty.
    const std::pair<const char*, const char*> cases[] =
    {
        { "2", "0" }, { "0", "2" }, { "1", "1" }, { "2.0", "2.0" }, { "2.00000", "2.00000" },
        { "02", "02" }, { " 2 ", "0" }, { "", "" },
    };

    for (auto& c : cases)
    {
        for (auto* name : { "fxType", "ampType", "ampChannel" })
        {
            const auto input = juce::String ("<Value property=\"") + name + "\">" + c.first + "</Value>";
            // The same fragment is fed both ways because these three property names are identical
            // on each side.
            EXPECT_EQ (find (toNative (object (input)), name).text, c.second) << name << " '" << c.first << "'";
            EXPECT_EQ (find (toRepatch (properties (input)), name).text, c.second) << name << " '" << c.first << "'";
        }
    }

    // Absent: empty text.
    EXPECT_EQ (find (toNative (object ("")), "fxType").text, "");
}

TEST (TarvolinJolvaCurrent, MicrophoneRules)
{
    // toNativeSide picks the direction; inputs is a raw fragment of one or more Value rows.
    struct Case { bool toNativeSide; const char* inputs; const char* property; const char* expected; };

    // Axis cases: native side 1 is (1 - a) / 2 and side 2 is (1 + a) / 2, so 0.3 gives 0.35 and
    // 0.65. An input of 0.99999 yields 5.00679e-06 rather than exactly 5e-06, so expected texts
    // must match the converter's rounding. Going back, 0.4921875 gives 1 - 0.984375 = 0.015625,
    // printed as 0.01562. Angle is false only for the exact text "0", and native "1" maps back to
    // 0.
    const Case cases[] =
    {
        { true, "<Value property=\"micAngleA\">0</Value>", "micAngle1", "false" },
        { true, "<Value property=\"micAngleA\">0.0</Value>", "micAngle1", "true" },
        { true, "<Value property=\"micAxisA\">0</Value>", "micAxis1", "0.5" },
        { true, "<Value property=\"micAxisA\">1</Value>", "micAxis1", "0" },
        { true, "<Value property=\"micAxisA\">0.99999</Value>", "micAxis1", "5.00679e-06" },
        { true, "<Value property=\"micAxisA\">0.3</Value>", "micAxis1", "0.35" },
        { true, "<Value property=\"micAxisB\">0.3</Value>", "micAxis2", "0.65" },
        { false, "<Value property=\"micAngle1\">1</Value>", "micAngleA", "0" },
        { false, "<Value property=\"micAxis1\">0.4921875</Value>", "micAxisA", "0.01562" },
        { false, "<Value property=\"micAxis1\">0.35</Value>", "micAxisA", "0.30000" },
        { false, "<Value property=\"micAxis2\">0.65</Value>", "micAxisB", "0.30000" },
        { false, "<Value property=\"cabIrType\">True</Value><Value property=\"micRatio\">0.25</Value>", "micVolA", "0.75000" },
        { false, "<Value property=\"micRatio\">0.25</Value>", "micVolB", "0.25000" },
        { false, "<Value property=\"micRatio\">0.25</Value><Value property=\"micPan1\">0.9</Value>", "micPanA", "0.5" },
        { false, "<Value property=\"cabIrType\">true</Value><Value property=\"micPan1\">0.9</Value>", "micPanA", "0.9" },
    };

    for (auto& c : cases)
    {
        // Volume and pan cases: when cabIrType is not exactly "true" (the capitalised "True"
        // counts as not), volumes come from micRatio, A = 1 - 0.25 = 0.75 and B = 0.25, and pan A
        // is forced to 0.5. With "true", micPan1 0.9 is copied.
        const auto rows = c.toNativeSide ? toNative (object (c.inputs)) : toRepatch (properties (c.inputs));
        EXPECT_EQ (find (rows, c.property).text, c.expected) << c.inputs;
    }
}
