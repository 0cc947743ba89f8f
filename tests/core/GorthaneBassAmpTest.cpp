/*
 * Tests both directions of GorthaneBassAmpPresetConverter on parsed XML, then whole files through
 * BatchConversion. Helpers build a repatch document (values in an Object inside Properties) or a
 * native one (values directly in Properties) from name/text pairs. They run writeRepatch_ToVp or
 * writeVp_ToRepatch into a fresh element and compare every written element, by position, against a
 * Rows table. The tables spell out each rule case by case: the constants the native format fixes,
 * the microphone axis transforms, the angle flags, the choice between microphone and DI values by
 * type, and the mono mix from micRatio.
 */
#include "TestSupport.h"
#include "app/BatchConversion.h"
#include "converters/bass_dynamics_eq/GorthaneBassAmpPresetConverter.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"

#include <optional>
#include <vector>

namespace
{
    using Converter = GorthaneBassAmpPresetConverter;

    // One expected output element: its property and type attributes, its text, and its tag, which
    // defaults to Value. In these tables only irPath is written as a Text element.
    struct Row
    {
        const char* property;
        const char* type;
        const char* text;
        const char* tag = "Value";
    };

    using Rows = std::vector<Row>;

    // Every written element: tag, exactly `property` then `type`, one text child, in order.
    void expectRows (const juce::XmlElement& out, const Rows& rows)
    {
        // The count is asserted first so the indexed lookups below never pass the last child.
        // Element i is compared with row i, so writing the right values in another order fails
        // here.
        ASSERT_EQ (out.getNumChildElements(), (int) rows.size());

        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& row = rows[i];
            const auto* element = out.getChildElement ((int) i);
            // Labels each failure with its position and property, since a single run can check
            // some sixty elements.
            SCOPED_TRACE ("element " + std::to_string (i + 1) + " (" + row.property + ")");

            EXPECT_EQ (element->getTagName().toStdString(), row.tag);
            // Exactly two attributes, read by index, so an extra attribute or type written before
            // property fails. Every element must also hold one text child, including those whose
            // text is empty.
            ASSERT_EQ (element->getNumAttributes(), 2);
            EXPECT_EQ (element->getAttributeName (0).toStdString(), "property");
            EXPECT_EQ (element->getAttributeValue (0).toStdString(), row.property);
            EXPECT_EQ (element->getAttributeName (1).toStdString(), "type");
            EXPECT_EQ (element->getAttributeValue (1).toStdString(), row.type);
            ASSERT_EQ (element->getNumChildElements(), 1);
            EXPECT_TRUE (element->getFirstChildElement()->isTextElement());
            EXPECT_EQ (element->getAllSubText().toStdString(), row.text);
        }
    }

    // Expected output when two sets are written into the same element one after the other, in
    // document order.
    Rows twice (const Rows& first, const Rows& second)
    {
        auto all = first;
        all.insert (all.end(), second.begin(), second.end());
        return all;
    }

    // The text written under `property` in an output set.
    std::string written (const juce::XmlElement& out, const char* property)
    {
        // Returns the text of the first element with that property.
        for (auto* element : out.getChildIterator())
            if (element->getStringAttribute ("property") == property)
                return element->getAllSubText().toStdString();

        // A missing property records a failure but returns empty text, so the rest of the case
        // still runs.
        ADD_FAILURE() << property << " not written";
        return {};
    }

    using Param = std::pair<const char*, std::optional<std::string>>;

    // Parameter elements; a value without text is left out of the input.
    std::string params (const std::vector<Param>& values)
    {
        std::string text;

        // A nullopt value leaves the element out altogether; this is how tests give the converter
        // an absent parameter, as opposed to one with empty text.
        for (auto& [name, value] : values)
            if (value)
                text += std::string ("<Value property=\"") + name + "\" type=\"number\">" + *value + "</Value>";

        return text;
    }

    std::string repatchDocument (const std::string& objectContent)
    {
        // Repatch layout: values sit in an Object named custom_properties inside Properties, after
        // a DeviceNameInEnglish element.
        return "<JukeboxPatch version=\"1.0\"><DeviceNameInEnglish>Gorthane Bass Amp</DeviceNameInEnglish>"
               "<Properties deviceProductID=\"com.velkor.GorthaneBassAmp\" deviceVersion=\"1.0\">"
               "<Object name=\"custom_properties\">" + objectContent + "</Object></Properties></JukeboxPatch>";
    }

    std::string nativeDocument (const std::string& propertiesContent)
    {
        // Native layout: values sit directly inside Properties, with the device and preset
        // versions the batch output also shows.
        return "<velkorPatch version=\"1.0\"><DeviceName>Gorthane Bass Amp</DeviceName>"
               "<Properties deviceProductID=\"com.velkor.GorthaneBassAmp\" deviceVersion=\"1.0.5\" presetVersion=\"2.0\">"
               + propertiesContent + "</Properties></velkorPatch>";
    }

    std::unique_ptr<juce::XmlElement> toNative (const std::string& document)
    {
        auto root = xml (juce::String (document));
        auto out = std::make_unique<juce::XmlElement> ("Properties");
        // Passes the root's first child, which in these documents is the device-name element; the
        // Properties elements are its later siblings.
        Converter::writeRepatch_ToVp (out.get(), root->getFirstChildElement());
        return out;
    }

    std::unique_ptr<juce::XmlElement> toRepatch (const std::string& document)
    {
        auto root = xml (juce::String (document));
        auto out = std::make_unique<juce::XmlElement> ("Object");
        // As in toNative, the element passed is DeviceName, and Properties follows it at the same
        // level.
        Converter::writeVp_ToRepatch (out.get(), root->getFirstChildElement());
        return out;
    }

    // The amplifier and equalizer values both full inputs share.
    const std::vector<Param> ampValues =
    {
        { "inputVol", "0.61" }, { "gateOn", "true" }, { "gateThr", "-42.5" }, { "gateAtt", "3" },
        { "gateDec", "120" }, { "ampOn", "true" }, { "ampType", "2" }, { "ampGain", "0.7" },
        { "ampCompOn", "false" }, { "ampComp", "0.25" }, { "ampContour", "0.4" },
        { "ampLowBoostOn", "true" }, { "ampLow", "0.55" }, { "ampMidLowFreq", "250" },
        { "ampMidLow", "-3" }, { "ampMidHighFreq", "1800" }, { "ampMidHigh", "2.5" },
        { "ampHighBoostOn", "false" }, { "ampHigh", "0.45" }, { "ampVol", "0.8" }, { "geqOn", "true" },
        { "geqLevel62", "1" }, { "geqLevel125", "-1" }, { "geqLevel250", "2" }, { "geqLevel500", "-2" },
        { "geqLevel1K", "3" }, { "geqLevel2K", "-3" }, { "geqLevel4K", "4" },
        { "limOn", "true" }, { "dryWet", "1" }, { "outputVol", "0.5" },
    };

    // The first group's values are replaced in fullNativeSet: bypass false becomes true, inChannel
    // 1 becomes 0, hiq true becomes false, cabIrType false becomes true, micRatio 0.3 becomes 0.5
    // and autoResample false becomes true. diToneA 9 and diCharacterB 8 give way to microphone
    // texts. micAngleA 0 and micAngleB 1 exercise both angle results.
    std::string fullRepatchObject()
    {
        // Values the native preset fixes or that the repatch format does not carry
        // come first: none of them may reach the output.
        return params ({ { "bypass", "false" }, { "inChannel", "1" }, { "hiq", "true" },
                         { "cabIrType", "false" }, { "micRatio", "0.3" }, { "autoResample", "false" },
                         { "diToneA", "9" }, { "diCharacterB", "8" } })
             + params (ampValues)
             + params ({ { "cabOnA", "true" }, { "cabTypeA", "5" }, { "micTypeA", "1" },
                         { "micPhaseOnA", "false" }, { "micAngleA", "0" }, { "micAxisA", "0.3" },
                         { "micDistanceA", "0.42" }, { "micPanA", "0.2" }, { "micVolA", "0.9" },
                         { "cabOnB", "true" }, { "cabTypeB", "6" }, { "micTypeB", "0" },
                         { "micPhaseOnB", "true" }, { "micAngleB", "1" }, { "micAxisB", "0.25" },
                         { "micDistanceB", "0.77" }, { "micPanB", "0.8" }, { "micVolB", "0.6" } });
    }

    // Traced from fullRepatchObject. micAngleA 0 gives false and micAngleB 1 gives true. micAxisA
    // 0.3 gives 0.5 - 0.3/2 = 0.35, and micAxisB 0.25 gives 0.5 + 0.25/2 = 0.625. diToneA and
    // diCharacterA repeat the untransformed micAxisA and micDistanceA texts (0.3, 0.42); diToneB
    // and diCharacterB repeat B's (0.25, 0.77). The remaining rows copy ampValues, except for the
    // fixed constants and the empty irPath Text element.
    const Rows fullNativeSet =
    {
        { "bypass", "boolean", "true" },
        { "inChannel", "number", "0" },
        { "inputVol", "number", "0.61" },
        { "gateOn", "boolean", "true" },
        { "gateThr", "number", "-42.5" },
        { "gateAtt", "number", "3" },
        { "gateDec", "number", "120" },
        { "hiq", "boolean", "false" },
        { "ampOn", "boolean", "true" },
        { "ampType", "number", "2" },
        { "ampGain", "number", "0.7" },
        { "ampCompOn", "boolean", "false" },
        { "ampComp", "number", "0.25" },
        { "ampContour", "number", "0.4" },
        { "ampLowBoostOn", "boolean", "true" },
        { "ampLow", "number", "0.55" },
        { "ampMidLowFreq", "number", "250" },
        { "ampMidLow", "number", "-3" },
        { "ampMidHighFreq", "number", "1800" },
        { "ampMidHigh", "number", "2.5" },
        { "ampHighBoostOn", "boolean", "false" },
        { "ampHigh", "number", "0.45" },
        { "ampVol", "number", "0.8" },
        { "geqOn", "boolean", "true" },
        { "geqLevel62", "number", "1" },
        { "geqLevel125", "number", "-1" },
        { "geqLevel250", "number", "2" },
        { "geqLevel500", "number", "-2" },
        { "geqLevel1K", "number", "3" },
        { "geqLevel2K", "number", "-3" },
        { "geqLevel4K", "number", "4" },
        { "cabIrType", "boolean", "true" },
        { "cabOnA", "boolean", "true" },
        { "cabTypeA", "number", "5" },
        { "micTypeA", "number", "1" },
        { "micPhaseOnA", "boolean", "false" },
        { "micAngleA", "boolean", "false" },
        { "micAxisA", "number", "0.35" },
        { "micDistanceA", "number", "0.42" },
        { "micPanA", "number", "0.2" },
        { "micVolA", "number", "0.9" },
        { "diToneA", "number", "0.3" },
        { "diCharacterA", "number", "0.42" },
        { "cabOnB", "boolean", "true" },
        { "cabTypeB", "number", "6" },
        { "micTypeB", "number", "0" },
        { "micPhaseOnB", "boolean", "true" },
        { "micAngleB", "boolean", "true" },
        { "micAxisB", "number", "0.625" },
        { "micDistanceB", "number", "0.77" },
        { "micPanB", "number", "0.8" },
        { "micVolB", "number", "0.6" },
        { "diToneB", "number", "0.25" },
        { "diCharacterB", "number", "0.77" },
        { "micRatio", "number", "0.5" },
        { "limOn", "boolean", "true" },
        { "dryWet", "number", "1" },
        { "outputVol", "number", "0.5" },
        { "autoResample", "boolean", "true" },
        { "irPath", "text", "", "Text" },
    };

    // With no input values every property is still written, copied ones with empty text. The
    // constants stay, an absent angle gives true, and an absent axis reads as 0, giving 0.5 on
    // both microphones. The DI rows copy the absent axis and distance texts, so they are empty.
    const Rows emptyNativeSet =
    {
        { "bypass", "boolean", "true" },
        { "inChannel", "number", "0" },
        { "inputVol", "number", "" },
        { "gateOn", "boolean", "" },
        { "gateThr", "number", "" },
        { "gateAtt", "number", "" },
        { "gateDec", "number", "" },
        { "hiq", "boolean", "false" },
        { "ampOn", "boolean", "" },
        { "ampType", "number", "" },
        { "ampGain", "number", "" },
        { "ampCompOn", "boolean", "" },
        { "ampComp", "number", "" },
        { "ampContour", "number", "" },
        { "ampLowBoostOn", "boolean", "" },
        { "ampLow", "number", "" },
        { "ampMidLowFreq", "number", "" },
        { "ampMidLow", "number", "" },
        { "ampMidHighFreq", "number", "" },
        { "ampMidHigh", "number", "" },
        { "ampHighBoostOn", "boolean", "" },
        { "ampHigh", "number", "" },
        { "ampVol", "number", "" },
        { "geqOn", "boolean", "" },
        { "geqLevel62", "number", "" },
        { "geqLevel125", "number", "" },
        { "geqLevel250", "number", "" },
        { "geqLevel500", "number", "" },
        { "geqLevel1K", "number", "" },
        { "geqLevel2K", "number", "" },
        { "geqLevel4K", "number", "" },
        { "cabIrType", "boolean", "true" },
        { "cabOnA", "boolean", "" },
        { "cabTypeA", "number", "" },
        { "micTypeA", "number", "" },
        { "micPhaseOnA", "boolean", "" },
        { "micAngleA", "boolean", "true" },
        { "micAxisA", "number", "0.5" },
        { "micDistanceA", "number", "" },
        { "micPanA", "number", "" },
        { "micVolA", "number", "" },
        { "diToneA", "number", "" },
        { "diCharacterA", "number", "" },
        { "cabOnB", "boolean", "" },
        { "cabTypeB", "number", "" },
        { "micTypeB", "number", "" },
        { "micPhaseOnB", "boolean", "" },
        { "micAngleB", "boolean", "true" },
        { "micAxisB", "number", "0.5" },
        { "micDistanceB", "number", "" },
        { "micPanB", "number", "" },
        { "micVolB", "number", "" },
        { "diToneB", "number", "" },
        { "diCharacterB", "number", "" },
        { "micRatio", "number", "0.5" },
        { "limOn", "boolean", "" },
        { "dryWet", "number", "" },
        { "outputVol", "number", "" },
        { "autoResample", "boolean", "true" },
        { "irPath", "text", "", "Text" },
    };

    // A native preset carrying every parameter; microphone A is a microphone,
    // microphone B the DI.
    std::string fullNativeProperties (const char* cabIrType)
    {
        // micTypeA 1 makes A a microphone and micTypeB 0 makes B the DI. So A's diToneA 7 and
        // diCharacterA 0.81, and B's micAxisB 0.9 and micDistanceB 0.77, appear nowhere in
        // fullRepatchSet. cabIrType chooses stereo or mono, and the irPath Text element has no
        // repatch counterpart.
        return params ({ { "bypass", "true" }, { "inChannel", "0" }, { "hiq", "false" } })
             + params (ampValues)
             + params ({ { "cabIrType", cabIrType }, { "cabOnA", "true" }, { "cabTypeA", "5" },
                         { "micTypeA", "1" }, { "micPhaseOnA", "false" }, { "micAngleA", "true" },
                         { "micAxisA", "0.2" }, { "micDistanceA", "0.42" }, { "micPanA", "0.2" },
                         { "micVolA", "0.9" }, { "diToneA", "7" }, { "diCharacterA", "0.81" },
                         { "cabOnB", "true" }, { "cabTypeB", "6" }, { "micTypeB", "0" },
                         { "micPhaseOnB", "true" }, { "micAngleB", "false" }, { "micAxisB", "0.9" },
                         { "micDistanceB", "0.77" }, { "micPanB", "0.8" }, { "micVolB", "0.6" },
                         { "diToneB", "0.25" }, { "diCharacterB", "0.66" }, { "micRatio", "0.3" },
                         { "autoResample", "true" } })
             + "<Text property=\"irPath\" type=\"text\">C:/ir.wav</Text>";
    }

    // Pan and volume are parameters because they depend on cabIrType. Traced from
    // fullNativeProperties: micAngleA true gives 1 and micAngleB false gives 0. A is a microphone,
    // so micAxisA 0.2 becomes 0.60000 and micDistanceA stays 0.42. B is the DI, so micAxisB and
    // micDistanceB take diToneB 0.25 and diCharacterB 0.66. Native-only properties are not
    // written.
    Rows fullRepatchSet (const char* panA, const char* volA, const char* panB, const char* volB)
    {
        return {
            { "inputVol", "number", "0.61" },
            { "gateOn", "boolean", "true" },
            { "gateThr", "number", "-42.5" },
            { "gateAtt", "number", "3" },
            { "gateDec", "number", "120" },
            { "ampOn", "boolean", "true" },
            { "ampType", "number", "2" },
            { "ampGain", "number", "0.7" },
            { "ampCompOn", "boolean", "false" },
            { "ampComp", "number", "0.25" },
            { "ampContour", "number", "0.4" },
            { "ampLowBoostOn", "boolean", "true" },
            { "ampLow", "number", "0.55" },
            { "ampMidLowFreq", "number", "250" },
            { "ampMidLow", "number", "-3" },
            { "ampMidHighFreq", "number", "1800" },
            { "ampMidHigh", "number", "2.5" },
            { "ampHighBoostOn", "boolean", "false" },
            { "ampHigh", "number", "0.45" },
            { "ampVol", "number", "0.8" },
            { "geqOn", "boolean", "true" },
            { "geqLevel62", "number", "1" },
            { "geqLevel125", "number", "-1" },
            { "geqLevel250", "number", "2" },
            { "geqLevel500", "number", "-2" },
            { "geqLevel1K", "number", "3" },
            { "geqLevel2K", "number", "-3" },
            { "geqLevel4K", "number", "4" },
            { "cabOnA", "boolean", "true" },
            { "cabTypeA", "number", "5" },
            { "micTypeA", "number", "1" },
            { "micPhaseOnA", "boolean", "false" },
            { "micAngleA", "number", "1" },
            { "micAxisA", "number", "0.60000" },
            { "micDistanceA", "number", "0.42" },
            { "micPanA", "number", panA },
            { "micVolA", "number", volA },
            { "cabOnB", "boolean", "true" },
            { "cabTypeB", "number", "6" },
            { "micTypeB", "number", "0" },
            { "micPhaseOnB", "boolean", "true" },
            { "micAngleB", "number", "0" },
            { "micAxisB", "number", "0.25" },
            { "micDistanceB", "number", "0.66" },
            { "micPanB", "number", panB },
            { "micVolB", "number", volB },
            { "limOn", "boolean", "true" },
            { "dryWet", "number", "1" },
            { "outputVol", "number", "0.5" },
        };
    }

    // No type means the DI path, so micAxis and micDistance take the absent DI texts and stay
    // empty. No cabIrType means mono, so both pans are 0.5 and an absent micRatio reads as 0,
    // giving volumes 1.00000 and 0.00000. Absent angles give 0.
    const Rows emptyRepatchSet =
    {
        { "inputVol", "number", "" },
        { "gateOn", "boolean", "" },
        { "gateThr", "number", "" },
        { "gateAtt", "number", "" },
        { "gateDec", "number", "" },
        { "ampOn", "boolean", "" },
        { "ampType", "number", "" },
        { "ampGain", "number", "" },
        { "ampCompOn", "boolean", "" },
        { "ampComp", "number", "" },
        { "ampContour", "number", "" },
        { "ampLowBoostOn", "boolean", "" },
        { "ampLow", "number", "" },
        { "ampMidLowFreq", "number", "" },
        { "ampMidLow", "number", "" },
        { "ampMidHighFreq", "number", "" },
        { "ampMidHigh", "number", "" },
        { "ampHighBoostOn", "boolean", "" },
        { "ampHigh", "number", "" },
        { "ampVol", "number", "" },
        { "geqOn", "boolean", "" },
        { "geqLevel62", "number", "" },
        { "geqLevel125", "number", "" },
        { "geqLevel250", "number", "" },
        { "geqLevel500", "number", "" },
        { "geqLevel1K", "number", "" },
        { "geqLevel2K", "number", "" },
        { "geqLevel4K", "number", "" },
        { "cabOnA", "boolean", "" },
        { "cabTypeA", "number", "" },
        { "micTypeA", "number", "" },
        { "micPhaseOnA", "boolean", "" },
        { "micAngleA", "number", "0" },
        { "micAxisA", "number", "" },
        { "micDistanceA", "number", "" },
        { "micPanA", "number", "0.5" },
        { "micVolA", "number", "1.00000" },
        { "cabOnB", "boolean", "" },
        { "cabTypeB", "number", "" },
        { "micTypeB", "number", "" },
        { "micPhaseOnB", "boolean", "" },
        { "micAngleB", "number", "0" },
        { "micAxisB", "number", "" },
        { "micDistanceB", "number", "" },
        { "micPanB", "number", "0.5" },
        { "micVolB", "number", "0.00000" },
        { "limOn", "boolean", "" },
        { "dryWet", "number", "" },
        { "outputVol", "number", "" },
    };
}

// --- repatch to native ----------------------------------------------------------

TEST (GorthaneBassAmpToNative, FullObjectGivesTheWholeSet)
{
    const auto out = toNative (repatchDocument (fullRepatchObject()));
    expectRows (*out, fullNativeSet);
}

TEST (GorthaneBassAmpToNative, EmptyObjectGivesConstantsAndRuleDefaults)
{
    // An empty Object still yields the whole list of elements, so skipping absent values would
    // fail on the count.
    const auto out = toNative (repatchDocument (""));
    expectRows (*out, emptyNativeSet);
}

TEST (GorthaneBassAmpToNative, EveryObjectOfEveryPropertiesIsOneSet)
{
    // Letter case of the container tags, the Object's name and the second
    // Properties' product ID play no part.
    const auto out = toNative (
        "<JukeboxPatch><DeviceNameInEnglish>x</DeviceNameInEnglish>"
        "<PROPERTIES deviceProductID=\"com.velkor.GorthaneBassAmp\"><object name=\"other\">" + fullRepatchObject() + "</object></PROPERTIES>"
        "<Properties deviceProductID=\"com.velkor.QELTOHB2\"><Value property=\"inputVol\">0.1</Value><Object/></Properties>"
        "</JukeboxPatch>");
    // Two sets are expected, not one. The second Properties has another product ID and an empty
    // Object, yet it gives an empty set. Its inputVol, lying outside any Object, is not read,
    // since emptyNativeSet has inputVol empty.
    expectRows (*out, twice (fullNativeSet, emptyNativeSet));
}

TEST (GorthaneBassAmpToNative, NothingWithoutAnObject)
{
    juce::XmlElement out ("Properties");
    // A null element must write nothing. Both calls write into the same element, so the final
    // count of zero covers the null call and the Properties that holds values but no Object.
    Converter::writeRepatch_ToVp (&out, nullptr);

    auto root = xml ("<JukeboxPatch><DeviceNameInEnglish>x</DeviceNameInEnglish><Properties a=\"b\">"
                     "<Value property=\"inputVol\">1</Value></Properties></JukeboxPatch>");
    Converter::writeRepatch_ToVp (&out, root->getFirstChildElement());
    EXPECT_EQ (out.getNumChildElements(), 0);
}

TEST (GorthaneBassAmpToNative, AxisTransformAndUntransformedDiTexts)
{
    struct Case { std::optional<std::string> axis; const char* nativeA; const char* nativeB; };

    // nativeA is 0.5 - axis/2 and nativeB is 0.5 + axis/2, without clamping: 0.25 gives 0.375 and
    // 0.625, and 2 gives -0.5 and 1.5. Text reads as its leading number (0.4abc as 0.4), or as 0
    // when it has none (true, absent), which gives 0.5.
    const Case cases[] =
    {
        { "0", "0.5", "0.5" }, { "1", "0", "1" }, { "0.25", "0.375", "0.625" }, { "0.3", "0.35", "0.65" },
        { "0.9", "0.05", "0.95" }, { "-1", "1", "0" }, { "2", "-0.5", "1.5" }, { "0.4abc", "0.3", "0.7" },
        { "true", "0.5", "0.5" }, { std::nullopt, "0.5", "0.5" },
    };

    for (auto& c : cases)
    {
        const auto text = c.axis.value_or ("");
        SCOPED_TRACE ("axis text '" + text + "'");
        const auto out = toNative (repatchDocument (params ({ { "micAxisA", c.axis }, { "micAxisB", c.axis },
                                                               { "micDistanceA", "d1" }, { "micDistanceB", "d2" } })));
        EXPECT_EQ (written (*out, "micAxisA"), c.nativeA);
        EXPECT_EQ (written (*out, "micAxisB"), c.nativeB);
        // The DI tone and character take the raw axis and distance texts, so 0.4abc and empty text
        // pass through unchanged while the axis itself is transformed.
        EXPECT_EQ (written (*out, "diToneA"), text);
        EXPECT_EQ (written (*out, "diToneB"), text);
        EXPECT_EQ (written (*out, "diCharacterA"), "d1");
        EXPECT_EQ (written (*out, "diCharacterB"), "d2");
    }
}

TEST (GorthaneBassAmpToNative, AngleRule)
{
    // The native angle is false only when the trimmed text is exactly 0. ' 0 ' gives false, while
    // 0.0 and false, compared as text, give true, as does an absent value.
    const std::pair<std::optional<std::string>, const char*> cases[] =
    {
        { "0", "false" }, { " 0 ", "false" }, { "0.0", "true" }, { "false", "true" }, { "1", "true" },
        { std::nullopt, "true" },
    };

    for (auto& [angle, expected] : cases)
    {
        SCOPED_TRACE ("angle text '" + angle.value_or ("(absent)") + "'");
        const auto out = toNative (repatchDocument (params ({ { "micAngleA", angle }, { "micAngleB", angle } })));
        EXPECT_EQ (written (*out, "micAngleA"), expected);
        EXPECT_EQ (written (*out, "micAngleB"), expected);
    }
}

// --- native to repatch ----------------------------------------------------------

TEST (GorthaneBassAmpToRepatch, FullStereoPresetGivesTheWholeSet)
{
    // cabIrType true is stereo, so pans and volumes are copied as found.
    const auto out = toRepatch (nativeDocument (fullNativeProperties ("true")));
    expectRows (*out, fullRepatchSet ("0.2", "0.9", "0.8", "0.6"));
}

TEST (GorthaneBassAmpToRepatch, FullMonoPresetMixesTheMicrophones)
{
    // Mono: both pans become 0.5 and micRatio 0.3 splits the volumes into 1 - 0.3 = 0.70000 for A
    // and 0.30000 for B.
    const auto out = toRepatch (nativeDocument (fullNativeProperties ("false")));
    expectRows (*out, fullRepatchSet ("0.5", "0.70000", "0.5", "0.30000"));
}

TEST (GorthaneBassAmpToRepatch, EmptyPropertiesGivesRuleDefaults)
{
    const auto out = toRepatch (nativeDocument (""));
    expectRows (*out, emptyRepatchSet);
}

TEST (GorthaneBassAmpToRepatch, EveryPropertiesIsOneSet)
{
    const auto out = toRepatch ("<velkorPatch><DeviceName>x</DeviceName><properties/>"
                                "<Other><Properties/></Other>"
                                "<PROPERTIES>" + fullNativeProperties ("true") + "</PROPERTIES></velkorPatch>");
    // The properties and PROPERTIES children of the root each give a set, in document order: empty
    // first, then full. The Properties nested inside Other is not a sibling of DeviceName and
    // gives nothing, which the count of two sets checks.
    expectRows (*out, twice (emptyRepatchSet, fullRepatchSet ("0.2", "0.9", "0.8", "0.6")));
}

TEST (GorthaneBassAmpToRepatch, NothingWithoutProperties)
{
    juce::XmlElement out ("Object");
    Converter::writeVp_ToRepatch (&out, nullptr);

    auto root = xml ("<velkorPatch><DeviceName>x</DeviceName></velkorPatch>");
    Converter::writeVp_ToRepatch (&out, root->getFirstChildElement());
    // The null call and the document with no Properties write into the same element, so zero
    // covers both.
    EXPECT_EQ (out.getNumChildElements(), 0);
}

TEST (GorthaneBassAmpToRepatch, DiRulePerMicrophone)
{
    // The microphone path gives the transformed axis (0.2 -> 0.60000) and the
    // distance; the DI path gives the DI tone and character.
    struct Case { std::optional<std::string> type; bool microphone; };

    // Outcomes by case: 1.5 takes the microphone path while 0.9 does not, so a fraction below 1 is
    // not a microphone. Trimmed or signed 2, trailing text after a number and an overlong positive
    // number still count. A lone sign, letters, empty text, absence and an overlong negative
    // number all take the DI path.
    const Case cases[] =
    {
        { "1", true }, { "3", true }, { "+2", true }, { " 2 ", true }, { "1.5", true }, { "2abc", true },
        { "1e3", true }, { "99999999999999999999999", true },
        { "0", false }, { "0.9", false }, { "-3", false }, { "-1", false }, { "+", false }, { "abc", false },
        { "", false }, { std::nullopt, false }, { "-99999999999999999999999", false },
    };

    for (auto& c : cases)
    {
        for (const bool onA : { true, false })
        {
            // Each type is tried on each microphone in turn, to show A and B follow the same rule.
            SCOPED_TRACE (std::string ("type '") + c.type.value_or ("(absent)") + "' on microphone " + (onA ? "A" : "B"));

            // The other microphone is the DI whatever this one's type says.
            const auto out = toRepatch (nativeDocument (params ({
                { "micTypeA", onA ? c.type : std::optional<std::string> ("0") },
                { "micAxisA", "0.2" }, { "micDistanceA", "0.33" }, { "diToneA", "7" }, { "diCharacterA", "0.81" },
                { "micTypeB", onA ? std::optional<std::string> ("0") : c.type },
                { "micAxisB", "0.2" }, { "micDistanceB", "0.44" }, { "diToneB", "0.11" }, { "diCharacterB", "0.22" } })));

            // Only the microphone under test can take the microphone path; the other has type 0,
            // so it always shows its DI texts.
            const bool microphoneA = onA && c.microphone;
            const bool microphoneB = ! onA && c.microphone;
            // Microphone path: axis 0.2 becomes 0.60000 and the distance is copied. DI path:
            // micAxis takes diTone and micDistance takes diCharacter, which are 7 and 0.81 for A
            // and 0.11 and 0.22 for B.
            EXPECT_EQ (written (*out, "micAxisA"), microphoneA ? "0.60000" : "7");
            EXPECT_EQ (written (*out, "micDistanceA"), microphoneA ? "0.33" : "0.81");
            EXPECT_EQ (written (*out, "micAxisB"), microphoneB ? "0.60000" : "0.11");
            EXPECT_EQ (written (*out, "micDistanceB"), microphoneB ? "0.44" : "0.22");
            // The type itself is copied as found, trimmed.
            EXPECT_EQ (written (*out, "micTypeA"), onA ? juce::String (c.type.value_or ("")).trim().toStdString() : "0");
        }
    }
}

TEST (GorthaneBassAmpToRepatch, AxisTransformOnTheMicrophonePath)
{
    // Every case fits |1 - 2 × axis| with five decimals and no clamping: 0.75 and 0.25 both give
    // 0.50000, 0.5 gives 0.00000 and -1 gives 3.00000. Non-numeric or absent text reads as 0 and
    // gives 1.00000.
    const std::pair<std::optional<std::string>, const char*> cases[] =
    {
        { "0.2", "0.60000" }, { "0.75", "0.50000" }, { "0.25", "0.50000" }, { "0.5", "0.00000" },
        { "0", "1.00000" }, { "1", "1.00000" }, { "-1", "3.00000" }, { "abc", "1.00000" },
        { std::nullopt, "1.00000" },
    };

    for (auto& [axis, expected] : cases)
    {
        SCOPED_TRACE ("axis '" + axis.value_or ("(absent)") + "'");
        // Types 1 and 2 put both microphones on the microphone path, so the axis is transformed on
        // each.
        const auto out = toRepatch (nativeDocument (params ({ { "micTypeA", "1" }, { "micTypeB", "2" },
                                                              { "micAxisA", axis }, { "micAxisB", axis } })));
        EXPECT_EQ (written (*out, "micAxisA"), expected);
        EXPECT_EQ (written (*out, "micAxisB"), expected);
    }
}

TEST (GorthaneBassAmpToRepatch, AngleRule)
{
    // The repatch angle is 1 only when the trimmed text is exactly true. The match is
    // case-sensitive, so TRUE, True and 1 give 0, as do false and an absent value.
    const std::pair<std::optional<std::string>, const char*> cases[] =
    {
        { "true", "1" }, { " true ", "1" }, { "TRUE", "0" }, { "True", "0" }, { "1", "0" }, { "false", "0" },
        { std::nullopt, "0" },
    };

    for (auto& [angle, expected] : cases)
    {
        SCOPED_TRACE ("angle '" + angle.value_or ("(absent)") + "'");
        const auto out = toRepatch (nativeDocument (params ({ { "micAngleA", angle }, { "micAngleB", angle } })));
        EXPECT_EQ (written (*out, "micAngleA"), expected);
        EXPECT_EQ (written (*out, "micAngleB"), expected);
    }
}

TEST (GorthaneBassAmpToRepatch, MonoAndStereoMix)
{
    struct Case
    {
        std::optional<std::string> cabIrType, micRatio;
        // False leaves the four pan and volume inputs absent, so a stereo case writes them with
        // empty text.
        bool withMicValues;
        const char* panA; const char* volA; const char* panB; const char* volB;
    };

    // Stereo needs the trimmed cabIrType to be exactly true; True, 1, false and absent are mono.
    // Mono writes 0.5 for both pans, micVolA = 1 - micRatio and micVolB = micRatio, in five
    // decimals. 1.25 gives -0.25000 and 1.25000 without clamping, 0.3abc reads 0.3, 0.000015 gives
    // 0.99998 and 0.00001, and an absent ratio reads 0.
    const Case cases[] =
    {
        { "true", "0.3", true, "0.2", "0.9", "0.8", "0.6" },
        { " true ", "0.3", true, "0.2", "0.9", "0.8", "0.6" },
        { "true", "0.3", false, "", "", "", "" },
        { "True", "0.3", true, "0.5", "0.70000", "0.5", "0.30000" },
        { "1", "0.3", true, "0.5", "0.70000", "0.5", "0.30000" },
        { "false", "0.3abc", true, "0.5", "0.70000", "0.5", "0.30000" },
        { "false", "1.25", true, "0.5", "-0.25000", "0.5", "1.25000" },
        { "false", "0.000015", true, "0.5", "0.99998", "0.5", "0.00001" },
        { std::nullopt, std::nullopt, true, "0.5", "1.00000", "0.5", "0.00000" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE ("cabIrType '" + c.cabIrType.value_or ("(absent)") + "' micRatio '"
                      + c.micRatio.value_or ("(absent)") + "'");
        // Gives both arms of each conditional below the same optional type.
        const std::optional<std::string> none;
        const auto out = toRepatch (nativeDocument (params ({
            { "cabIrType", c.cabIrType }, { "micRatio", c.micRatio },
            { "micPanA", c.withMicValues ? "0.2" : none }, { "micVolA", c.withMicValues ? "0.9" : none },
            { "micPanB", c.withMicValues ? "0.8" : none }, { "micVolB", c.withMicValues ? "0.6" : none } })));
        EXPECT_EQ (written (*out, "micPanA"), c.panA);
        EXPECT_EQ (written (*out, "micVolA"), c.volA);
        EXPECT_EQ (written (*out, "micPanB"), c.panB);
        EXPECT_EQ (written (*out, "micVolB"), c.volB);
    }
}

// --- whole files through the batch ------------------------------------------------

class GorthaneBassAmpBatch : public TempFolderTest
{
protected:
    // Mode 0 turns a repatch file into a native preset and mode 1 does the reverse, as the two
    // conversion tests show. The product is chosen by the name passed first.
    bool convert (int mode, const juce::File& file)
    {
        TarvolinJolvaPresetConverter jolva;
        TarvolinStalvornePresetConverter stalvorne;
        // The two legacy converters only fill the ConverterObjects that convertFiles takes.
        ConverterObjects objects { jolva, stalvorne };
        return BatchConversion::convertFiles ("GorthaneBassAmp", mode, { file }, objects);
    }
};

TEST_F (GorthaneBassAmpBatch, RepatchFileBecomesNativePreset)
{
    // Traced to the expected file: micAngleA 0 gives false, and micAxisA 0.3 gives 0.35 with
    // diToneA 0.3 and diCharacterA 0.42. micAxisB 0.25 gives 0.625 with diToneB 0.25 and
    // diCharacterB 0.77. An absent micAngleB gives true, and autoResample false is replaced by the
    // constant true.
    const auto input = write ("Bass.repatch", repatchDocument (params ({
        { "inputVol", "0.61" }, { "micAngleA", "0" }, { "micAxisA", "0.3" }, { "micDistanceA", "0.42" },
        { "micAxisB", "0.25" }, { "micDistanceB", "0.77" }, { "autoResample", "false" } })));

    ASSERT_TRUE (convert (0, input));
    // The new file takes the input's base name with the vgtp extension, and the input stays in
    // place.
    EXPECT_EQ (entries(), juce::StringArray ({ "Bass.repatch", "Bass.vgtp" }));
    // Compared as whole text, so the XML declaration, the blank line, the two-space indentation,
    // the wrapped Properties attributes and the line ends joined by crlf are all part of the
    // expected output.
    EXPECT_EQ (read (folder.getChildFile ("Bass.vgtp")), crlf ({
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "",
        "<velkorPatch version=\"1.0\">",
        "  <DeviceName>Gorthane Bass Amp</DeviceName>",
        "  <Properties deviceProductID=\"com.velkor.GorthaneBassAmp\" deviceVersion=\"1.0.5\"",
        "              presetVersion=\"2.0\">",
        "    <Value property=\"bypass\" type=\"boolean\">true</Value>",
        "    <Value property=\"inChannel\" type=\"number\">0</Value>",
        "    <Value property=\"inputVol\" type=\"number\">0.61</Value>",
        "    <Value property=\"gateOn\" type=\"boolean\"></Value>",
        "    <Value property=\"gateThr\" type=\"number\"></Value>",
        "    <Value property=\"gateAtt\" type=\"number\"></Value>",
        "    <Value property=\"gateDec\" type=\"number\"></Value>",
        "    <Value property=\"hiq\" type=\"boolean\">false</Value>",
        "    <Value property=\"ampOn\" type=\"boolean\"></Value>",
        "    <Value property=\"ampType\" type=\"number\"></Value>",
        "    <Value property=\"ampGain\" type=\"number\"></Value>",
        "    <Value property=\"ampCompOn\" type=\"boolean\"></Value>",
        "    <Value property=\"ampComp\" type=\"number\"></Value>",
        "    <Value property=\"ampContour\" type=\"number\"></Value>",
        "    <Value property=\"ampLowBoostOn\" type=\"boolean\"></Value>",
        "    <Value property=\"ampLow\" type=\"number\"></Value>",
        "    <Value property=\"ampMidLowFreq\" type=\"number\"></Value>",
        "    <Value property=\"ampMidLow\" type=\"number\"></Value>",
        "    <Value property=\"ampMidHighFreq\" type=\"number\"></Value>",
        "    <Value property=\"ampMidHigh\" type=\"number\"></Value>",
        "    <Value property=\"ampHighBoostOn\" type=\"boolean\"></Value>",
        "    <Value property=\"ampHigh\" type=\"number\"></Value>",
        "    <Value property=\"ampVol\" type=\"number\"></Value>",
        "    <Value property=\"geqOn\" type=\"boolean\"></Value>",
        "    <Value property=\"geqLevel62\" type=\"number\"></Value>",
        "    <Value property=\"geqLevel125\" type=\"number\"></Value>",
        "    <Value property=\"geqLevel250\" type=\"number\"></Value>",
        "    <Value property=\"geqLevel500\" type=\"number\"></Value>",
        "    <Value property=\"geqLevel1K\" type=\"number\"></Value>",
        "    <Value property=\"geqLevel2K\" type=\"number\"></Value>",
        "    <Value property=\"geqLevel4K\" type=\"number\"></Value>",
        "    <Value property=\"cabIrType\" type=\"boolean\">true</Value>",
        "    <Value property=\"cabOnA\" type=\"boolean\"></Value>",
        "    <Value property=\"cabTypeA\" type=\"number\"></Value>",
        "    <Value property=\"micTypeA\" type=\"number\"></Value>",
        "    <Value property=\"micPhaseOnA\" type=\"boolean\"></Value>",
        "    <Value property=\"micAngleA\" type=\"boolean\">false</Value>",
        "    <Value property=\"micAxisA\" type=\"number\">0.35</Value>",
        "    <Value property=\"micDistanceA\" type=\"number\">0.42</Value>",
        "    <Value property=\"micPanA\" type=\"number\"></Value>",
        "    <Value property=\"micVolA\" type=\"number\"></Value>",
        "    <Value property=\"diToneA\" type=\"number\">0.3</Value>",
        "    <Value property=\"diCharacterA\" type=\"number\">0.42</Value>",
        "    <Value property=\"cabOnB\" type=\"boolean\"></Value>",
        "    <Value property=\"cabTypeB\" type=\"number\"></Value>",
        "    <Value property=\"micTypeB\" type=\"number\"></Value>",
        "    <Value property=\"micPhaseOnB\" type=\"boolean\"></Value>",
        "    <Value property=\"micAngleB\" type=\"boolean\">true</Value>",
        "    <Value property=\"micAxisB\" type=\"number\">0.625</Value>",
        "    <Value property=\"micDistanceB\" type=\"number\">0.77</Value>",
        "    <Value property=\"micPanB\" type=\"number\"></Value>",
        "    <Value property=\"micVolB\" type=\"number\"></Value>",
        "    <Value property=\"diToneB\" type=\"number\">0.25</Value>",
        "    <Value property=\"diCharacterB\" type=\"number\">0.77</Value>",
        "    <Value property=\"micRatio\" type=\"number\">0.5</Value>",
        "    <Value property=\"limOn\" type=\"boolean\"></Value>",
        "    <Value property=\"dryWet\" type=\"number\"></Value>",
        "    <Value property=\"outputVol\" type=\"number\"></Value>",
        "    <Value property=\"autoResample\" type=\"boolean\">true</Value>",
        "    <Text property=\"irPath\" type=\"text\"></Text>",
        "  </Properties>",
        "</velkorPatch>",
    }));
}

TEST_F (GorthaneBassAmpBatch, NativePresetBecomesRepatchFile)
{
    // No cabIrType: mono. Microphone A is a microphone, B (no type) the DI.
    const auto input = write ("Tone.vgtp", nativeDocument (params ({
        { "gateOn", "true" }, { "micTypeA", "2" }, { "micAngleA", "true" }, { "micAxisA", "0.75" },
        { "micDistanceA", "0.1" }, { "micPanA", "0.3" }, { "micRatio", "0.25" },
        { "micAxisB", "0.9" }, { "micDistanceB", "0.2" }, { "diToneB", "0.4" }, { "diCharacterB", "0.6" } })));

    ASSERT_TRUE (convert (1, input));
    EXPECT_EQ (entries(), juce::StringArray ({ "Tone.repatch", "Tone.vgtp" }));
    // Traced: micTypeA 2 puts A on the microphone path, so micAxisA 0.75 gives |1 - 1.5| = 0.50000
    // and micDistanceA 0.1 is copied. With no cabIrType the preset is mono, so micPanA 0.3 becomes
    // 0.5 and micRatio 0.25 gives volumes 0.75000 and 0.25000. B has no type, so it takes diToneB
    // 0.4 and diCharacterB 0.6. micAngleA true gives 1.
    EXPECT_EQ (read (folder.getChildFile ("Tone.repatch")), crlf ({
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "",
        "<JukeboxPatch version=\"1.0\">",
        "  <DeviceNameInEnglish>Gorthane Bass Amp</DeviceNameInEnglish>",
        "  <Properties deviceProductID=\"com.velkor.GorthaneBassAmp\" deviceVersion=\"1.0\">",
        "    <Object name=\"custom_properties\">",
        "      <Value property=\"inputVol\" type=\"number\"></Value>",
        "      <Value property=\"gateOn\" type=\"boolean\">true</Value>",
        "      <Value property=\"gateThr\" type=\"number\"></Value>",
        "      <Value property=\"gateAtt\" type=\"number\"></Value>",
        "      <Value property=\"gateDec\" type=\"number\"></Value>",
        "      <Value property=\"ampOn\" type=\"boolean\"></Value>",
        "      <Value property=\"ampType\" type=\"number\"></Value>",
        "      <Value property=\"ampGain\" type=\"number\"></Value>",
        "      <Value property=\"ampCompOn\" type=\"boolean\"></Value>",
        "      <Value property=\"ampComp\" type=\"number\"></Value>",
        "      <Value property=\"ampContour\" type=\"number\"></Value>",
        "      <Value property=\"ampLowBoostOn\" type=\"boolean\"></Value>",
        "      <Value property=\"ampLow\" type=\"number\"></Value>",
        "      <Value property=\"ampMidLowFreq\" type=\"number\"></Value>",
        "      <Value property=\"ampMidLow\" type=\"number\"></Value>",
        "      <Value property=\"ampMidHighFreq\" type=\"number\"></Value>",
        "      <Value property=\"ampMidHigh\" type=\"number\"></Value>",
        "      <Value property=\"ampHighBoostOn\" type=\"boolean\"></Value>",
        "      <Value property=\"ampHigh\" type=\"number\"></Value>",
        "      <Value property=\"ampVol\" type=\"number\"></Value>",
        "      <Value property=\"geqOn\" type=\"boolean\"></Value>",
        "      <Value property=\"geqLevel62\" type=\"number\"></Value>",
        "      <Value property=\"geqLevel125\" type=\"number\"></Value>",
        "      <Value property=\"geqLevel250\" type=\"number\"></Value>",
        "      <Value property=\"geqLevel500\" type=\"number\"></Value>",
        "      <Value property=\"geqLevel1K\" type=\"number\"></Value>",
        "      <Value property=\"geqLevel2K\" type=\"number\"></Value>",
        "      <Value property=\"geqLevel4K\" type=\"number\"></Value>",
        "      <Value property=\"cabOnA\" type=\"boolean\"></Value>",
        "      <Value property=\"cabTypeA\" type=\"number\"></Value>",
        "      <Value property=\"micTypeA\" type=\"number\">2</Value>",
        "      <Value property=\"micPhaseOnA\" type=\"boolean\"></Value>",
        "      <Value property=\"micAngleA\" type=\"number\">1</Value>",
        "      <Value property=\"micAxisA\" type=\"number\">0.50000</Value>",
        "      <Value property=\"micDistanceA\" type=\"number\">0.1</Value>",
        "      <Value property=\"micPanA\" type=\"number\">0.5</Value>",
        "      <Value property=\"micVolA\" type=\"number\">0.75000</Value>",
        "      <Value property=\"cabOnB\" type=\"boolean\"></Value>",
        "      <Value property=\"cabTypeB\" type=\"number\"></Value>",
        "      <Value property=\"micTypeB\" type=\"number\"></Value>",
        "      <Value property=\"micPhaseOnB\" type=\"boolean\"></Value>",
        "      <Value property=\"micAngleB\" type=\"number\">0</Value>",
        "      <Value property=\"micAxisB\" type=\"number\">0.4</Value>",
        "      <Value property=\"micDistanceB\" type=\"number\">0.6</Value>",
        "      <Value property=\"micPanB\" type=\"number\">0.5</Value>",
        "      <Value property=\"micVolB\" type=\"number\">0.25000</Value>",
        "      <Value property=\"limOn\" type=\"boolean\"></Value>",
        "      <Value property=\"dryWet\" type=\"number\"></Value>",
        "      <Value property=\"outputVol\" type=\"number\"></Value>",
        "    </Object>",
        "  </Properties>",
        "</JukeboxPatch>",
    }));
}

TEST_F (GorthaneBassAmpBatch, RepatchOfAnotherProductIsRejected)
{
    auto text = repatchDocument ("");
    text = juce::String (text).replace ("com.velkor.GorthaneBassAmp", "com.velkor.TarvolinForvane").toStdString();
    const auto input = write ("Other.repatch", text);

    // The batch refuses a document whose product ID names another device, and writes no output
    // file. By contrast, writeRepatch_ToVp called directly writes a set even for a Properties of
    // another product ID.
    EXPECT_FALSE (convert (0, input));
    EXPECT_EQ (entries(), juce::StringArray ({ "Other.repatch" }));
}
