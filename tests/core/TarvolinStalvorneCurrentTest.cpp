/*
 * Checks both current-format conversions of TarvolinStalvornePresetConverter at the XML level.
 * writeRepatch_ToVp turns the Value rows of a repatch Object into a native Properties set, and
 * writeVp_ToRepatch turns a native Properties set back into repatch rows. Each helper wraps text
 * in a root element, parses it, hands the root's first child to the converter and flattens the
 * output with elementsOf, so every comparison is against a whole ordered list of rows. Rule tables
 * pin single derived values. Two file tests then run a round trip through PresetDocument and the
 * converter object, and a batch run over presets of two products.
 */
#include "LegacyTestSupport.h"
#include "app/BatchConversion.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"

namespace
{
    using Converter = TarvolinStalvornePresetConverter;

    // Passes the root's first child, not the root. The walk tests show the converter then moves on
    // through that child's siblings to each Properties element, so starting at the device name
    // element still works.
    std::vector<Element> toNative (const juce::String& rootContent)
    {
        const auto doc = xml ("<JukeboxPatch>" + rootContent + "</JukeboxPatch>");
        juce::XmlElement out ("Properties");
        Converter::writeRepatch_ToVp (&out, doc->getFirstChildElement());
        return elementsOf (out);
    }

    // Same shape as toNative for the other direction: a velkorPatch root, an output element named
    // Object, and the root's first child handed to writeVp_ToRepatch.
    std::vector<Element> toRepatch (const juce::String& rootContent)
    {
        const auto doc = xml ("<velkorPatch>" + rootContent + "</velkorPatch>");
        juce::XmlElement out ("Object");
        Converter::writeVp_ToRepatch (&out, doc->getFirstChildElement());
        return elementsOf (out);
    }

    // Repatch root content: a device name element, then Properties holding one Object named
    // custom_properties. The walk tests show the Object's name and letter case are not checked.
    juce::String object (const juce::String& children)
    {
        return "<DeviceNameInEnglish>x</DeviceNameInEnglish><Properties deviceProductID=\"com.velkor.TarvolinStalvorne\">"
               "<Object name=\"custom_properties\">" + children + "</Object></Properties>";
    }

    // Native root content: a device name, then Properties whose children are the given Values
    // directly, with no Object level between.
    juce::String properties (const juce::String& children)
    {
        return "<DeviceName>x</DeviceName><Properties deviceProductID=\"com.velkor.TarvolinStalvorne\">"
               + children + "</Properties>";
    }

    // One value for every repatch property. fxTremSyncOn is false, so fxSpeed must come from
    // fxTremSpeed (0.4) and not from fxTremSpeedSync (5). Axes of 0.3 become mixAxis 0.35 and
    // 0.65.
    const juce::String fullRepatch = inputValues ({
        { "inputVol", "0.11" }, { "gateOn", "true" }, { "gateThr", "0.12" }, { "gateAtt", "0.13" },
        { "gateDec", "0.14" }, { "ampOn", "false" }, { "ampType", "3" }, { "ampChannel", "0" },
        { "ampGain", "0.21" }, { "ampLow", "0.22" }, { "ampMid", "0.23" }, { "ampHigh", "0.24" },
        { "ampPres", "0.25" }, { "ampVol", "0.26" }, { "fxOn", "true" }, { "fxTremSyncOn", "false" },
        { "fxTremSpeed", "0.4" }, { "fxTremSpeedSync", "5" }, { "fxTremDepth", "0.31" }, { "fxReverb", "0.32" },
        { "cabOnA", "true" }, { "cabTypeA", "1" }, { "micTypeA", "2" }, { "micPhaseOnA", "false" },
        { "micAngleA", "0" }, { "micAxisA", "0.3" }, { "micDistanceA", "0.41" }, { "micPanA", "0.42" },
        { "micVolA", "0.43" }, { "cabOnB", "false" }, { "cabTypeB", "3" }, { "micTypeB", "1" },
        { "micPhaseOnB", "true" }, { "micAngleB", "1" }, { "micAxisB", "0.3" }, { "micDistanceB", "0.51" },
        { "micPanB", "0.52" }, { "micVolB", "0.53" }, { "limOn", "true" }, { "outputVol", "0.61" } });

    // The 46 rows written for fullRepatch: 45 Values in fixed native order, then the path() row.
    // bypass, inChannel, hiq, cabIrType, micRatio and autoResample equal their emptyNative values,
    // so they are constants and not taken from the input. ampChannel 0 became false; micAngleA 0
    // and micAngleB 1 became false and true.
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
        value ("ampOn", "boolean", "false"),
        value ("ampType", "number", "3"),
        value ("ampChannel", "boolean", "false"),
        value ("ampGain", "number", "0.21"),
        value ("ampLow", "number", "0.22"),
        value ("ampMid", "number", "0.23"),
        value ("ampHigh", "number", "0.24"),
        value ("ampPresence", "number", "0.25"),
        value ("ampMaster", "number", "0.26"),
        value ("fxOn", "boolean", "true"),
        value ("fxSync", "boolean", "false"),
        value ("fxSpeed", "number", "0.4"),
        value ("fxDepth", "number", "0.31"),
        value ("fxReverb", "number", "0.32"),
        value ("cabIrType", "boolean", "true"),
        value ("cabOn1", "boolean", "true"),
        value ("cabType1", "number", "1"),
        value ("micType1", "number", "2"),
        value ("micPhase1", "boolean", "false"),
        value ("micAngle1", "boolean", "false"),
        value ("mixAxis1", "number", "0.35"),
        value ("micDistance1", "number", "0.41"),
        value ("micPan1", "number", "0.42"),
        value ("micVol1", "number", "0.43"),
        value ("cabOn2", "boolean", "false"),
        value ("cabType2", "number", "3"),
        value ("micType2", "number", "1"),
        value ("micPhase2", "boolean", "true"),
        value ("micAngle2", "boolean", "true"),
        value ("mixAxis2", "number", "0.65"),
        value ("micDistance2", "number", "0.51"),
        value ("micPan2", "number", "0.52"),
        value ("micVol2", "number", "0.53"),
        value ("micRatio", "number", "0.5"),
        value ("limiterOn", "boolean", "true"),
        value ("outputVol", "number", "0.61"),
        value ("autoResample", "boolean", "false"),
        path(),
    };

    // What an Object with no Values gives. Copied properties keep empty text, while derived ones
    // still get values. ampChannel and both micAngle rows are true, because only the text 0 gives
    // false. Both mixAxis rows are 0.5, because an empty axis counts as 0.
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
        value ("ampOn", "boolean", ""),
        value ("ampType", "number", ""),
        value ("ampChannel", "boolean", "true"),
        value ("ampGain", "number", ""),
        value ("ampLow", "number", ""),
        value ("ampMid", "number", ""),
        value ("ampHigh", "number", ""),
        value ("ampPresence", "number", ""),
        value ("ampMaster", "number", ""),
        value ("fxOn", "boolean", ""),
        value ("fxSync", "boolean", ""),
        value ("fxSpeed", "number", ""),
        value ("fxDepth", "number", ""),
        value ("fxReverb", "number", ""),
        value ("cabIrType", "boolean", "true"),
        value ("cabOn1", "boolean", ""),
        value ("cabType1", "number", ""),
        value ("micType1", "number", ""),
        value ("micPhase1", "boolean", ""),
        value ("micAngle1", "boolean", "true"),
        value ("mixAxis1", "number", "0.5"),
        value ("micDistance1", "number", ""),
        value ("micPan1", "number", ""),
        value ("micVol1", "number", ""),
        value ("cabOn2", "boolean", ""),
        value ("cabType2", "number", ""),
        value ("micType2", "number", ""),
        value ("micPhase2", "boolean", ""),
        value ("micAngle2", "boolean", "true"),
        value ("mixAxis2", "number", "0.5"),
        value ("micDistance2", "number", ""),
        value ("micPan2", "number", ""),
        value ("micVol2", "number", ""),
        value ("micRatio", "number", "0.5"),
        value ("limiterOn", "boolean", ""),
        value ("outputVol", "number", ""),
        value ("autoResample", "boolean", "false"),
        path(),
    };

    // Native input with values chosen to differ from the repatch defaults. fxSync is true, so
    // fxTremSpeedSync is derived from fxSpeed. cabIrType is exactly true, so pans and volumes are
    // copied. The irPath Text element has no repatch row.
    const juce::String fullNativeInput = inputValues ({
        { "bypass", "false" }, { "inChannel", "1" }, { "inputVol", "0.11" }, { "gateOn", "true" },
        { "gateThr", "0.12" }, { "gateAtt", "0.13" }, { "gateDec", "0.14" }, { "hiq", "true" },
        { "ampOn", "false" }, { "ampType", "3" }, { "ampChannel", "true" }, { "ampGain", "0.21" },
        { "ampLow", "0.22" }, { "ampMid", "0.23" }, { "ampHigh", "0.24" }, { "ampPresence", "0.25" },
        { "ampMaster", "0.26" }, { "fxOn", "true" }, { "fxSync", "true" }, { "fxSpeed", "0.5" },
        { "fxDepth", "0.31" }, { "fxReverb", "0.32" }, { "cabIrType", "true" }, { "cabOn1", "true" },
        { "cabType1", "1" }, { "micType1", "2" }, { "micPhase1", "false" }, { "micAngle1", "true" },
        { "mixAxis1", "0.35" }, { "micDistance1", "0.41" }, { "micPan1", "0.42" }, { "micVol1", "0.43" },
        { "cabOn2", "false" }, { "cabType2", "3" }, { "micType2", "1" }, { "micPhase2", "true" },
        { "micAngle2", "false" }, { "mixAxis2", "0.65" }, { "micDistance2", "0.51" }, { "micPan2", "0.52" },
        { "micVol2", "0.53" }, { "micRatio", "0.25" }, { "limiterOn", "true" }, { "outputVol", "0.61" },
        { "autoResample", "true" } })
        + "<Text property=\"irPath\" type=\"text\">C:/ir.wav</Text>";

    // The 40 rows written for fullNativeInput, in fixed repatch order. Worked values:
    // fxTremSpeedSync is floor(17 × 0.5) = floor(8.5) = 8. micAxisA is |1 − 2 × 0.35| = 0.3 and
    // micAxisB is |1 − 2 × 0.65| = 0.3, both printed with five decimals. ampChannel true gives 1,
    // micAngle1 true gives 1 and micAngle2 false gives 0.
    const std::vector<Element> fullRepatchOut =
    {
        value ("inputVol", "number", "0.11"),
        value ("gateOn", "boolean", "true"),
        value ("gateThr", "number", "0.12"),
        value ("gateAtt", "number", "0.13"),
        value ("gateDec", "number", "0.14"),
        value ("ampOn", "boolean", "false"),
        value ("ampType", "number", "3"),
        value ("ampChannel", "number", "1"),
        value ("ampGain", "number", "0.21"),
        value ("ampLow", "number", "0.22"),
        value ("ampMid", "number", "0.23"),
        value ("ampHigh", "number", "0.24"),
        value ("ampPres", "number", "0.25"),
        value ("ampVol", "number", "0.26"),
        value ("fxOn", "boolean", "true"),
        value ("fxTremSyncOn", "boolean", "true"),
        value ("fxTremSpeed", "number", "0.5"),
        value ("fxTremSpeedSync", "number", "8"),
        value ("fxTremDepth", "number", "0.31"),
        value ("fxReverb", "number", "0.32"),
        value ("cabOnA", "boolean", "true"),
        value ("cabTypeA", "number", "1"),
        value ("micTypeA", "number", "2"),
        value ("micPhaseOnA", "boolean", "false"),
        value ("micAngleA", "number", "1"),
        value ("micAxisA", "number", "0.30000"),
        value ("micDistanceA", "number", "0.41"),
        value ("micPanA", "number", "0.42"),
        value ("micVolA", "number", "0.43"),
        value ("cabOnB", "boolean", "false"),
        value ("cabTypeB", "number", "3"),
        value ("micTypeB", "number", "1"),
        value ("micPhaseOnB", "boolean", "true"),
        value ("micAngleB", "number", "0"),
        value ("micAxisB", "number", "0.30000"),
        value ("micDistanceB", "number", "0.51"),
        value ("micPanB", "number", "0.52"),
        value ("micVolB", "number", "0.53"),
        value ("limOn", "boolean", "true"),
        value ("outputVol", "number", "0.61"),
    };

    // What an empty Properties set gives. Copied rows stay empty and fxTremSpeedSync is 0. The
    // axes are |1 − 0| = 1.00000 and the pans are 0.5. cabIrType is not exactly true, so the
    // volumes come from a micRatio of 0: A is 1 − 0 and B is 0.
    const std::vector<Element> emptyRepatchOut =
    {
        value ("inputVol", "number", ""),
        value ("gateOn", "boolean", ""),
        value ("gateThr", "number", ""),
        value ("gateAtt", "number", ""),
        value ("gateDec", "number", ""),
        value ("ampOn", "boolean", ""),
        value ("ampType", "number", ""),
        value ("ampChannel", "number", "1"),
        value ("ampGain", "number", ""),
        value ("ampLow", "number", ""),
        value ("ampMid", "number", ""),
        value ("ampHigh", "number", ""),
        value ("ampPres", "number", ""),
        value ("ampVol", "number", ""),
        value ("fxOn", "boolean", ""),
        value ("fxTremSyncOn", "boolean", ""),
        value ("fxTremSpeed", "number", ""),
        value ("fxTremSpeedSync", "number", "0"),
        value ("fxTremDepth", "number", ""),
        value ("fxReverb", "number", ""),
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

    // The element named `property` in a set.
    Element find (const std::vector<Element>& rows, const std::string& property)
    {
        // Returns the first matching row. An absent property gives a default Element, so the
        // caller's text comparison fails instead of crashing.
        for (auto& r : rows)
            if (r.property == property)
                return r;
        return {};
    }
}

// Any change to native order, types or constants breaks this exact row-for-row match.
TEST (TarvolinStalvorneCurrent, RepatchToNativeFullSet)
{
    EXPECT_EQ (toNative (object (fullRepatch)), fullNative);
}

TEST (TarvolinStalvorneCurrent, RepatchToNativeEmptyObjectAndWalk)
{
    // An Object with no Values still yields all 46 rows of emptyNative, not nothing.
    EXPECT_EQ (toNative (object ("")), emptyNative);

    // Two Objects, in other letter cases and with other names: two sets in order.
    const auto two = toNative ("<properties><object name=\"a\">" + fullRepatch + "</object>"
                               "<OBJECT name=\"b\"/></properties><Properties/>");
    // 92 is two sets of 46. The lowercase properties element yields one set for each Object child,
    // whatever its letter case or name. The trailing empty Properties has no Object and adds none.
    ASSERT_EQ (two.size(), 92u);
    EXPECT_EQ (std::vector<Element> (two.begin(), two.begin() + 46), fullNative);
    EXPECT_EQ (std::vector<Element> (two.begin() + 46, two.end()), emptyNative);

    // A Properties element whose children are not Objects produces no rows at all.
    EXPECT_TRUE (toNative ("<DeviceNameInEnglish>x</DeviceNameInEnglish><Properties><Other/></Properties>").empty());

    juce::XmlElement out ("Properties");
    // A null start element is accepted and writes nothing.
    Converter::writeRepatch_ToVp (&out, nullptr);
    EXPECT_EQ (out.getNumChildElements(), 0);
}

TEST (TarvolinStalvorneCurrent, RepatchToNativeRules)
{
    struct Case { const char* inputs; const char* property; const char* expected; };

    // Each case converts one Object and reads one native property. ampChannel and micAngle are
    // false only for text that trims to exactly 0, so 0.0 and 2 give true. fxSpeed takes
    // fxTremSpeed only when fxTremSyncOn is exactly false, so False picks the synced value.
    // mixAxis1 is 0.5 − axis/2 and mixAxis2 is 0.5 + axis/2. For example, 0.5 gives 0.25 and 0.75,
    // −0.4 gives 0.7, and unparsable text gives 0.5.
    const Case cases[] =
    {
        { "<Value property=\"ampChannel\">0</Value>", "ampChannel", "false" },
        { "<Value property=\"ampChannel\"> 0 </Value>", "ampChannel", "false" },
        { "<Value property=\"ampChannel\">0.0</Value>", "ampChannel", "true" },
        { "<Value property=\"ampChannel\">2</Value>", "ampChannel", "true" },
        { "<Value property=\"fxTremSyncOn\">false</Value><Value property=\"fxTremSpeed\">0.4</Value>"
          "<Value property=\"fxTremSpeedSync\">5</Value>", "fxSpeed", "0.4" },
        { "<Value property=\"fxTremSyncOn\">true</Value><Value property=\"fxTremSpeed\">0.4</Value>"
          "<Value property=\"fxTremSpeedSync\">5</Value>", "fxSpeed", "5" },
        { "<Value property=\"fxTremSyncOn\">False</Value><Value property=\"fxTremSpeedSync\">7</Value>", "fxSpeed", "7" },
        { "<Value property=\"micAngleA\">0.0</Value>", "micAngle1", "true" },
        { "<Value property=\"micAxisA\">0.5</Value>", "mixAxis1", "0.25" },
        { "<Value property=\"micAxisA\">1</Value>", "mixAxis1", "0" },
        { "<Value property=\"micAxisA\">0.99999</Value>", "mixAxis1", "5.00679e-06" },
        { "<Value property=\"micAxisA\">-0.4</Value>", "mixAxis1", "0.7" },
        { "<Value property=\"micAxisA\">abc</Value>", "mixAxis1", "0.5" },
        { "<Value property=\"micAxisB\">0.5</Value>", "mixAxis2", "0.75" },
        { "<Value property=\"micAxisB\">1</Value>", "mixAxis2", "1" },
        { "<Whatever name=\"ampGain\">0.7</Whatever><Value property=\"ampGain\">0.8</Value>", "ampGain", "0.7" },
    };

    // Each case pins only the row it names. In the last case the Whatever element, whose name
    // attribute is ampGain, is taken ahead of the later Value with that property.
    for (auto& c : cases)
        EXPECT_EQ (find (toNative (object (c.inputs)), c.property).text, c.expected) << c.inputs;
}

TEST (TarvolinStalvorneCurrent, NativeToRepatchFullSet)
{
    // Native to repatch drops the native-only rows: bypass, inChannel, hiq, cabIrType, micRatio,
    // autoResample and irPath.
    EXPECT_EQ (toRepatch (properties (fullNativeInput)), fullRepatchOut);
}

TEST (TarvolinStalvorneCurrent, NativeToRepatchEmptyPropertiesAndWalk)
{
    // An empty Properties still yields all 40 rows of emptyRepatchOut.
    EXPECT_EQ (toRepatch (properties ("")), emptyRepatchOut);

    // The letter case of Properties does not matter and non-Properties siblings are skipped.
    // Unlike the other direction, an empty properties element still adds a full default set, so 80
    // rows is two sets of 40.
    const auto two = toRepatch ("<PROPERTIES>" + fullNativeInput + "</PROPERTIES><Other/><properties/>");
    ASSERT_EQ (two.size(), 80u);
    EXPECT_EQ (std::vector<Element> (two.begin(), two.begin() + 40), fullRepatchOut);
    EXPECT_EQ (std::vector<Element> (two.begin() + 40, two.end()), emptyRepatchOut);

    // With no Properties sibling at all, nothing is written.
    EXPECT_TRUE (toRepatch ("<DeviceName>x</DeviceName>").empty());

    juce::XmlElement out ("Object");
    Converter::writeVp_ToRepatch (&out, nullptr);
    EXPECT_EQ (out.getNumChildElements(), 0);
}

TEST (TarvolinStalvorneCurrent, NativeToRepatchRules)
{
    struct Case { const char* inputs; const char* property; const char* expected; };

    // ampChannel is 0 only for the exact text false. fxTremSpeedSync is floor(17 × fxSpeed) held
    // to the 32-bit range: 0.99 gives 16.83, then 16, and −0.1 gives −1.7, then −2; nan gives 0.
    // micAngle is 1 only for exact true. micAxis is |1 − 2 × mixAxis| in five decimals, so 0.25
    // and 0.75 both give 0.5, and 0.4921875 gives 0.015625, printed 0.01562.
    const Case cases[] =
    {
        { "<Value property=\"ampChannel\">false</Value>", "ampChannel", "0" },
        { "<Value property=\"ampChannel\">False</Value>", "ampChannel", "1" },
        { "<Value property=\"fxSpeed\">1</Value>", "fxTremSpeedSync", "17" },
        { "<Value property=\"fxSpeed\">0.99</Value>", "fxTremSpeedSync", "16" },
        { "<Value property=\"fxSpeed\">0.1</Value>", "fxTremSpeedSync", "1" },
        { "<Value property=\"fxSpeed\">-0.1</Value>", "fxTremSpeedSync", "-2" },
        { "<Value property=\"fxSpeed\">5</Value>", "fxTremSpeedSync", "85" },
        // Beyond a 32-bit whole number: the nearest end of the range; not a number: 0.
        { "<Value property=\"fxSpeed\">1e10</Value>", "fxTremSpeedSync", "2147483647" },
        { "<Value property=\"fxSpeed\">-1e10</Value>", "fxTremSpeedSync", "-2147483648" },
        { "<Value property=\"fxSpeed\">inf</Value>", "fxTremSpeedSync", "2147483647" },
        { "<Value property=\"fxSpeed\">-inf</Value>", "fxTremSpeedSync", "-2147483648" },
        { "<Value property=\"fxSpeed\">nan</Value>", "fxTremSpeedSync", "0" },
        { "<Value property=\"micAngle1\">True</Value>", "micAngleA", "0" },
        { "<Value property=\"mixAxis1\">0.25</Value>", "micAxisA", "0.50000" },
        { "<Value property=\"mixAxis1\">0.75</Value>", "micAxisA", "0.50000" },
        { "<Value property=\"mixAxis1\">0.5</Value>", "micAxisA", "0.00000" },
        { "<Value property=\"mixAxis1\">0.4921875</Value>", "micAxisA", "0.01562" },
        { "<Value property=\"mixAxis2\">0.7</Value>", "micAxisB", "0.40000" },
        { "<Value property=\"cabIrType\">TRUE</Value><Value property=\"micRatio\">0.3</Value>"
          "<Value property=\"micVol1\">9</Value>", "micVolA", "0.70000" },
        { "<Value property=\"cabIrType\">1</Value><Value property=\"micRatio\">0.3</Value>", "micVolB", "0.30000" },
        { "<Value property=\"cabIrType\">false</Value><Value property=\"micPan2\">0.9</Value>", "micPanB", "0.5" },
        { "<Value property=\"micRatio\">1.5</Value>", "micVolA", "-0.50000" },
        { "<Value property=\"micRatio\">1.5</Value>", "micVolB", "1.50000" },
        { "<Value property=\"cabIrType\">true</Value><Value property=\"micVol2\"> 0.25 </Value>", "micVolB", "0.25" },
    };

    // When cabIrType is anything but exactly true (TRUE, 1, false or absent), volumes come from
    // micRatio as A = 1 − r and B = r, so r = 1.5 gives −0.5 and 1.5, and both pans are 0.5.
    // Exactly true copies micVol and micPan instead, and the last case shows " 0.25 " copied as
    // 0.25.
    for (auto& c : cases)
        EXPECT_EQ (find (toRepatch (properties (c.inputs)), c.property).text, c.expected) << c.inputs;
}

class TarvolinStalvorneCurrentFiles : public TempFolderTest {};

TEST_F (TarvolinStalvorneCurrentFiles, RoundTripKeepsTheAxisAndTheSpeedStep)
{
    // Mode 0 then mode 1: synchronised speed 5 comes back as speed 5 and step 85;
    // the axes come back with five decimals, without their sign.
    const juce::String text = "<JukeboxPatch version=\"1.0\">" + object (inputValues ({
        { "fxTremSyncOn", "true" }, { "fxTremSpeedSync", "5" }, { "micAxisA", "-0.4" }, { "micAxisB", "0.3" } }))
        + "</JukeboxPatch>";
    const auto repatch = write ("R.repatch", text.toStdString());

    // Writes R.vsp into the same folder, as the next conversion reads it there. fxSync true makes
    // fxSpeed 5. The axes become 0.5 − (−0.4)/2 = 0.7 and 0.5 + 0.3/2 = 0.65.
    ASSERT_TRUE (PresetDocument::convertRepatchFile (repatch, {}, "com.velkor.TarvolinStalvorne",
                                                     Converter::nativeEnvelope(), &Converter::writeRepatch_ToVp));
    Converter converter;
    // The second argument puts the output in a back subfolder. fxTremSpeedSync becomes floor(17 ×
    // 5) = 85. The axes become |1 − 1.4| = 0.4 and |1 − 1.3| = 0.3, losing the input's sign.
    ASSERT_TRUE (converter.convertVpToRepatch (folder.getChildFile ("R.vsp"), "back"));

    const auto doc = juce::parseXML (folder.getChildFile ("back").getChildFile ("R.repatch"));
    ASSERT_NE (doc, nullptr);
    const auto rows = elementsOf (*doc->getChildByName ("Properties")->getChildByName ("Object"));
    EXPECT_EQ (find (rows, "fxTremSpeed").text, "5");
    EXPECT_EQ (find (rows, "fxTremSpeedSync").text, "85");
    EXPECT_EQ (find (rows, "micAxisA").text, "0.40000");
    EXPECT_EQ (find (rows, "micAxisB").text, "0.30000");
}

TEST_F (TarvolinStalvorneCurrentFiles, BatchInModeZero)
{
    TarvolinJolvaPresetConverter jolva;
    Converter stalvorne;
    ConverterObjects objects { jolva, stalvorne };

    const auto good = write ("A.repatch", ("<JukeboxPatch version=\"1.0\">" + object (fullRepatch) + "</JukeboxPatch>").toStdString());
    const auto other = write ("B.repatch", "<JukeboxPatch version=\"1.0\"><Properties deviceProductID=\"com.velkor.TarvolinJolva\">"
                                           "<Object/></Properties></JukeboxPatch>");

    // The call reports false with the Jolva preset B among the files, yet A is still converted.
    // The next lines find A.vsp holding fullNative and no output made from B.
    EXPECT_FALSE (BatchConversion::convertFiles ("TarvolinStalvorne", 0, juce::Array<juce::File> { good, other }, objects));

    EXPECT_EQ (read (folder.getChildFile ("A.vsp")), stalvorneNativeFile (fullNative));
    EXPECT_EQ (entries(), juce::StringArray ({ "A.repatch", "A.vsp", "B.repatch" }));
}
