/*
 * Tests the element converters of three amplifier products in both directions, first by calling
 * each product's two converter functions on parsed documents and then by running whole files
 * through BatchConversion::convertFiles. Each expected output is a list of Rows that join
 * assembles from shared input, cabinet and output sections plus one amplifier section per product.
 * expectSet compares the converter's children with such a list by position. The builders make a
 * repatch document, with Object containers inside Properties, or a native document, with
 * parameters directly inside Properties. The run helpers hand the converter the root's first
 * child. Each Row carries two expected texts, one for the full parameter strings and one for empty
 * containers, so one list serves both cases.
 */
#include "TestSupport.h"
#include "app/BatchConversion.h"
#include "converters/amps/TarvolinDunmarisPresetConverter.h"
#include "converters/amps/TarvolinForvanePresetConverter.h"
#include "converters/amps/TarvolinPellarothPresetConverter.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"

#include <vector>

namespace
{
    // One expected parameter element; `full` is its text for the full inputs
    // below, `empty` for a container without children.
    struct Row
    {
        // Element name the converter must write: "Value" for every row except the IR path, which
        // is written as "Text".
        const char* tag;
        const char* property;
        // Expected text of the type attribute, which need not match the input's: micAngledOnA is
        // "boolean" going to native but "number" going to repatch.
        const char* type;
        const char* full;
        // An empty string means the element is written with empty text; other entries, such as
        // "0.5" for micAxisA, are what the converter writes when its source value is absent.
        const char* empty;
    };

    using Rows = std::vector<Row>;

    // Concatenates the sections in the order given; expectSet compares by position, so this order
    // must match the order in which the converter writes its elements.
    Rows join (std::initializer_list<Rows> sections)
    {
        Rows rows;
        for (auto& s : sections)
            rows.insert (rows.end(), s.begin(), s.end());
        return rows;
    }

    // ---- Repatch to native ------------------------------------------------

    const Rows toNativeInput =
    {
        { "Value", "onBypass", "boolean", "true", "true" },
        { "Value", "inputChannel", "number", "0", "0" },
        { "Value", "inputVolume", "number", "0.61", "" },
        { "Value", "gateOn", "boolean", "1", "" },
        { "Value", "gateThr", "number", "0.50", "" },
        { "Value", "gateAtt", "number", "0.2", "" },
        { "Value", "gateDec", "number", "0.3", "" },
        { "Value", "oversampling", "number", "2", "" },
    };

    // Cabinet and microphone rows for repatch to native. The full column pairs micAxis input 0.3
    // with 0.65 and -0.99999 with 5.00679e-06, both near (x + 1) / 2, and a missing axis gives
    // 0.5. micAngledOn turns the input number 0 or 1 into false or true, and a missing one gives
    // true. stereoCabIrOn is expected true and micMixAB 0.5, even though the input says false and
    // 0.2.
    const Rows toNativeCabinetAndMicrophones =
    {
        { "Value", "stereoCabIrOn", "boolean", "true", "true" },
        { "Value", "cabOnA", "boolean", "true", "" },
        { "Value", "cabTypeA", "number", "4", "" },
        { "Value", "micTypeA", "number", "1", "" },
        { "Value", "micPhaseOnA", "boolean", "false", "" },
        { "Value", "micAngledOnA", "boolean", "false", "true" },
        { "Value", "micAxisA", "number", "5.00679e-06", "0.5" },
        { "Value", "micDistanceA", "number", "0.2", "" },
        { "Value", "micPanningA", "number", "0.1", "" },
        { "Value", "micVolumeA", "number", "0.9", "" },
        { "Value", "cabOnB", "boolean", "1", "" },
        { "Value", "cabTypeB", "number", "5", "" },
        { "Value", "micTypeB", "number", "2", "" },
        { "Value", "micPhaseOnB", "boolean", "true", "" },
        { "Value", "micAngledOnB", "boolean", "true", "true" },
        { "Value", "micAxisB", "number", "0.65", "0.5" },
        { "Value", "micDistanceB", "number", "0.6", "" },
        { "Value", "micPanningB", "number", "0.95", "" },
        { "Value", "micVolumeB", "number", "0.85", "" },
        { "Value", "micMixAB", "number", "0.5", "0.5" },
    };

    // Output rows for repatch to native: autoIrResampleOn is expected false although the repatch
    // input says true, and irPathText is empty in both columns, so the C:/ir.wav path of the input
    // is not carried over.
    const Rows toNativeOutput =
    {
        { "Value", "autoIrResampleOn", "boolean", "false", "false" },
        { "Value", "outputFilterOn", "boolean", "true", "" },
        { "Value", "outputHighpass", "number", "0.05", "" },
        { "Value", "outputLowpass", "number", "0.95", "" },
        { "Value", "outputVolume", "number", "0.75", "" },
        { "Value", "limiterOn", "boolean", "false", "" },
        { "Text", "irPathText", "text", "", "" },
    };

    // ---- Native to repatch ------------------------------------------------

    const Rows toRepatchInput =
    {
        { "Value", "inputVolume", "number", "0.61", "" },
        { "Value", "gateOn", "boolean", "1", "" },
        { "Value", "gateThr", "number", "0.50", "" },
        { "Value", "gateAtt", "number", "0.2", "" },
        { "Value", "gateDec", "number", "0.3", "" },
    };

    // Cabinet rows for native to repatch, without stereoCabIrOn or micMixAB. micAngledOn goes from
    // boolean text to a number: "true" gives 1, while the "TRUE" of the native input gives 0.
    // micAxis texts have five decimals: 0.3 gives 0.40000 and 0.5078125 gives 0.01562, both
    // fitting |2x - 1|, and a missing value gives 1.00000. Full values are the stereo case. The
    // empty column holds the mono values with micMixAB missing: pannings 0.5, volumes 1.00000 and
    // 0.00000.
    const Rows toRepatchCabinetAndMicrophones =
    {
        { "Value", "cabOnA", "boolean", "true", "" },
        { "Value", "cabTypeA", "number", "4", "" },
        { "Value", "micTypeA", "number", "1", "" },
        { "Value", "micPhaseOnA", "boolean", "false", "" },
        { "Value", "micAngledOnA", "number", "1", "0" },
        { "Value", "micAxisA", "number", "0.40000", "1.00000" },
        { "Value", "micDistanceA", "number", "0.2", "" },
        { "Value", "micPanningA", "number", "0.1", "0.5" },
        { "Value", "micVolumeA", "number", "0.9", "1.00000" },
        { "Value", "cabOnB", "boolean", "1", "" },
        { "Value", "cabTypeB", "number", "5", "" },
        { "Value", "micTypeB", "number", "2", "" },
        { "Value", "micPhaseOnB", "boolean", "true", "" },
        { "Value", "micAngledOnB", "number", "0", "0" },
        { "Value", "micAxisB", "number", "0.01562", "1.00000" },
        { "Value", "micDistanceB", "number", "0.6", "" },
        { "Value", "micPanningB", "number", "0.95", "0.5" },
        { "Value", "micVolumeB", "number", "0.85", "0.00000" },
    };

    // Output rows for native to repatch: oversampling moves here from the input section, and
    // neither autoIrResampleOn nor irPathText is written.
    const Rows toRepatchOutput =
    {
        { "Value", "outputFilterOn", "boolean", "true", "" },
        { "Value", "outputHighpass", "number", "0.05", "" },
        { "Value", "outputLowpass", "number", "0.95", "" },
        { "Value", "outputVolume", "number", "0.75", "" },
        { "Value", "limiterOn", "boolean", "false", "" },
        { "Value", "oversampling", "number", "2", "" },
    };

    // ---- Amplifier sections, the same order in both directions ------------

    const Rows forvaneAmplifier =
    {
        { "Value", "ampOn", "boolean", "true", "" },
        { "Value", "ampType", "number", "3", "" },
        { "Value", "ampChannel", "number", "1", "" },
        { "Value", "ampGain", "number", "0.7", "" },
        { "Value", "ampLow", "number", "0.4", "" },
        { "Value", "ampMid", "number", "0.45", "" },
        { "Value", "ampHigh", "number", "0.55", "" },
        { "Value", "ampMaster", "number", "0.8", "" },
        { "Value", "ampBias", "number", "0.25", "" },
        { "Value", "ampSag", "number", "0.15", "" },
    };

    // Pellaroth has no gain, presence or master rows but adds ampVolume and ampBrightOn, so its
    // sets are as long as Forvane's.
    const Rows pellarothAmplifier =
    {
        { "Value", "ampOn", "boolean", "true", "" },
        { "Value", "ampType", "number", "3", "" },
        { "Value", "ampChannel", "number", "1", "" },
        { "Value", "ampLow", "number", "0.4", "" },
        { "Value", "ampMid", "number", "0.45", "" },
        { "Value", "ampHigh", "number", "0.55", "" },
        { "Value", "ampVolume", "number", "0.66", "" },
        { "Value", "ampBrightOn", "boolean", "1", "" },
        { "Value", "ampBias", "number", "0.25", "" },
        { "Value", "ampSag", "number", "0.15", "" },
    };

    // Dunmaris adds ampPresence and puts ampMaster last, after ampSag, which makes its sets one
    // row longer than those of the other two products.
    const Rows dunmarisAmplifier =
    {
        { "Value", "ampOn", "boolean", "true", "" },
        { "Value", "ampType", "number", "3", "" },
        { "Value", "ampChannel", "number", "1", "" },
        { "Value", "ampGain", "number", "0.7", "" },
        { "Value", "ampLow", "number", "0.4", "" },
        { "Value", "ampMid", "number", "0.45", "" },
        { "Value", "ampHigh", "number", "0.55", "" },
        { "Value", "ampPresence", "number", "0.35", "" },
        { "Value", "ampBias", "number", "0.25", "" },
        { "Value", "ampSag", "number", "0.15", "" },
        { "Value", "ampMaster", "number", "0.8", "" },
    };

    // Every amplifier parameter of the three products, so that each product
    // finds its own and passes over the others'.
    const char* const amplifierParameters = R"(
        <Value property="ampOn" type="boolean">true</Value>
        <Value property="ampType" type="number">3</Value>
        <Value property="ampChannel" type="number">1</Value>
        <Value property="ampGain" type="number">0.7</Value>
        <Value property="ampLow" type="number">0.4</Value>
        <Value property="ampMid" type="number">0.45</Value>
        <Value property="ampHigh" type="number">0.55</Value>
        <Value property="ampPresence" type="number">0.35</Value>
        <Value property="ampMaster" type="number">0.8</Value>
        <Value property="ampVolume" type="number">0.66</Value>
        <Value property="ampBrightOn" type="boolean">1</Value>
        <Value property="ampBias" type="number">0.25</Value>
        <Value property="ampSag" type="number">0.15</Value>)";

    // Every repatch parameter, and the names of the constant rows with other values.
    juce::String repatchParameters()
    {
        // gateAtt carries spaces around 0.2 so the tests can check that the written text is
        // trimmed, and micAxisA sits near -1 to check the low end of the axis mapping. onBypass,
        // inputChannel, stereoCabIrOn, micMixAB, autoIrResampleOn and irPathText hold values
        // unlike the fixed ones the native rows expect, so copying any of them fails.
        return juce::String (R"(
        <Value property="onBypass" type="boolean">false</Value>
        <Value property="inputChannel" type="number">1</Value>
        <Value property="inputVolume" type="number">0.61</Value>
        <Value property="gateOn" type="boolean">1</Value>
        <Value property="gateThr" type="number">0.50</Value>
        <Value property="gateAtt" type="number"> 0.2 </Value>
        <Value property="gateDec" type="number">0.3</Value>
        <Value property="oversampling" type="number">2</Value>)")
        + amplifierParameters + R"(
        <Value property="stereoCabIrOn" type="boolean">false</Value>
        <Value property="cabOnA" type="boolean">true</Value>
        <Value property="cabTypeA" type="number">4</Value>
        <Value property="micTypeA" type="number">1</Value>
        <Value property="micPhaseOnA" type="boolean">false</Value>
        <Value property="micAngledOnA" type="number">0</Value>
        <Value property="micAxisA" type="number">-0.99999</Value>
        <Value property="micDistanceA" type="number">0.2</Value>
        <Value property="micPanningA" type="number">0.1</Value>
        <Value property="micVolumeA" type="number">0.9</Value>
        <Value property="cabOnB" type="boolean">1</Value>
        <Value property="cabTypeB" type="number">5</Value>
        <Value property="micTypeB" type="number">2</Value>
        <Value property="micPhaseOnB" type="boolean">true</Value>
        <Value property="micAngledOnB" type="number">1</Value>
        <Value property="micAxisB" type="number">0.3</Value>
        <Value property="micDistanceB" type="number">0.6</Value>
        <Value property="micPanningB" type="number">0.95</Value>
        <Value property="micVolumeB" type="number">0.85</Value>
        <Value property="micMixAB" type="number">0.2</Value>
        <Value property="autoIrResampleOn" type="boolean">true</Value>
        <Value property="outputFilterOn" type="boolean">true</Value>
        <Value property="outputHighpass" type="number">0.05</Value>
        <Value property="outputLowpass" type="number">0.95</Value>
        <Value property="outputVolume" type="number">0.75</Value>
        <Value property="limiterOn" type="boolean">false</Value>
        <Text property="irPathText" type="text">C:/ir.wav</Text>
)";
    }

    // Every native parameter, in the stereo case unless `stereo` says otherwise.
    juce::String nativeParameters (const char* stereo = "true")
    {
        // stereo fills the stereoCabIrOn text; the mono test passes false, True, 1 and an empty
        // string, and the stereo values in the repatch rows hold only for the default "true".
        // micAngledOnB is spelt TRUE in capitals, which the repatch rows expect as 0. micAxisB is
        // 0.5078125, which the rows expect as 0.01562.
        return juce::String (R"(
        <Value property="onBypass" type="boolean">false</Value>
        <Value property="inputChannel" type="number">1</Value>
        <Value property="inputVolume" type="number">0.61</Value>
        <Value property="gateOn" type="boolean">1</Value>
        <Value property="gateThr" type="number">0.50</Value>
        <Value property="gateAtt" type="number"> 0.2 </Value>
        <Value property="gateDec" type="number">0.3</Value>
        <Value property="oversampling" type="number">2</Value>)")
        + amplifierParameters + R"(
        <Value property="stereoCabIrOn" type="boolean">)" + stereo + R"(</Value>
        <Value property="cabOnA" type="boolean">true</Value>
        <Value property="cabTypeA" type="number">4</Value>
        <Value property="micTypeA" type="number">1</Value>
        <Value property="micPhaseOnA" type="boolean">false</Value>
        <Value property="micAngledOnA" type="boolean">true</Value>
        <Value property="micAxisA" type="number">0.3</Value>
        <Value property="micDistanceA" type="number">0.2</Value>
        <Value property="micPanningA" type="number">0.1</Value>
        <Value property="micVolumeA" type="number">0.9</Value>
        <Value property="cabOnB" type="boolean">1</Value>
        <Value property="cabTypeB" type="number">5</Value>
        <Value property="micTypeB" type="number">2</Value>
        <Value property="micPhaseOnB" type="boolean">true</Value>
        <Value property="micAngledOnB" type="boolean">TRUE</Value>
        <Value property="micAxisB" type="number">0.5078125</Value>
        <Value property="micDistanceB" type="number">0.6</Value>
        <Value property="micPanningB" type="number">0.95</Value>
        <Value property="micVolumeB" type="number">0.85</Value>
        <Value property="micMixAB" type="number">0.3</Value>
        <Value property="autoIrResampleOn" type="boolean">false</Value>
        <Value property="outputFilterOn" type="boolean">true</Value>
        <Value property="outputHighpass" type="number">0.05</Value>
        <Value property="outputLowpass" type="number">0.95</Value>
        <Value property="outputVolume" type="number">0.75</Value>
        <Value property="limiterOn" type="boolean">false</Value>
        <Text property="irPathText" type="text">C:/ir.wav</Text>
)";
    }

    juce::String repatchDocument (const juce::String& productId, const juce::String& objects)
    {
        // DeviceNameInEnglish comes before Properties, so a converter given the root's first child
        // starts on that element and has to find Properties after it.
        return "<JukeboxPatch version=\"1.0\">\n  <DeviceNameInEnglish>Any</DeviceNameInEnglish>\n"
               "  <Properties deviceProductID=\"" + productId + "\" deviceVersion=\"1.0\">\n"
               + objects + "\n  </Properties>\n</JukeboxPatch>\n";
    }

    juce::String object (const juce::String& parameters)
    {
        // Wraps the parameters in an Object container named custom_properties, the form the
        // repatch documents and files in this test use.
        return "<Object name=\"custom_properties\">" + parameters + "</Object>";
    }

    juce::String nativeDocument (const juce::String& productId, const juce::String& parameters)
    {
        // Native form: the parameters sit directly inside Properties with no Object layer, and
        // DeviceName comes first, as in repatchDocument.
        return "<velkorPatch version=\"1.0\">\n  <DeviceName>Any</DeviceName>\n"
               "  <Properties deviceProductID=\"" + productId + "\" deviceVersion=\"1.0.0\" presetVersion=\"1.0\">"
               + parameters + "</Properties>\n</velkorPatch>\n";
    }

    // Bundles one product's two converter functions with the expected set for each direction; the
    // three instances differ only in name, converters and amplifier section.
    struct Product
    {
        const char* name;
        // Called with the output element to append to and the element to start from; the tests
        // treat a null start as "nothing to convert".
        PresetDocument::ElementConverter toNative;
        PresetDocument::ElementConverter toRepatch;
        // Expected children for one repatch container, in the order they are written.
        Rows nativeRows;
        // Expected children for one native Properties container, in the order they are written.
        Rows repatchRows;
    };

    // The function-local static is built on the first call and kept for the rest of the run, so
    // the tests and the products array share one instance.
    const Product& forvane()
    {
        static const Product p { "TarvolinForvane",
            &TarvolinForvanePresetConverter::writeRepatch_ToVp, &TarvolinForvanePresetConverter::writeVp_ToRepatch,
            join ({ toNativeInput, forvaneAmplifier, toNativeCabinetAndMicrophones, toNativeOutput }),
            join ({ toRepatchInput, forvaneAmplifier, toRepatchCabinetAndMicrophones, toRepatchOutput }) };
        return p;
    }

    const Product& pellaroth()
    {
        static const Product p { "TarvolinPellaroth",
            &TarvolinPellarothPresetConverter::writeRepatch_ToVp, &TarvolinPellarothPresetConverter::writeVp_ToRepatch,
            join ({ toNativeInput, pellarothAmplifier, toNativeCabinetAndMicrophones, toNativeOutput }),
            join ({ toRepatchInput, pellarothAmplifier, toRepatchCabinetAndMicrophones, toRepatchOutput }) };
        return p;
    }

    const Product& dunmaris()
    {
        static const Product p { "TarvolinDunmaris",
            &TarvolinDunmarisPresetConverter::writeRepatch_ToVp, &TarvolinDunmarisPresetConverter::writeVp_ToRepatch,
            join ({ toNativeInput, dunmarisAmplifier, toNativeCabinetAndMicrophones, toNativeOutput }),
            join ({ toRepatchInput, dunmarisAmplifier, toRepatchCabinetAndMicrophones, toRepatchOutput }) };
        return p;
    }

    // Built at static initialisation; the three calls read the Rows lists through join.
    // Namespace-scope objects in one file are initialised in the order they are defined, so this
    // array must stay after those lists.
    const Product* const products[] = { &forvane(), &pellaroth(), &dunmaris() };

    // Compares the children of `out` from `first` on with one whole expected
    // set: tag, attributes (property then type, nothing else), one text child.
    void expectSet (const juce::XmlElement& out, int first, const Rows& rows, bool full, const std::string& what)
    {
        // Fatal here, so the getChildElement calls below stay within the children and never return
        // null.
        ASSERT_GE (out.getNumChildElements(), first + static_cast<int> (rows.size())) << what;

        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& row = rows[i];
            const auto* e = out.getChildElement (first + static_cast<int> (i));
            const auto where = what + ", element " + std::to_string (i + 1) + " (" + row.property + ")";

            EXPECT_EQ (e->getTagName(), row.tag) << where;
            // Exactly two attributes in this order; an extra attribute, or type written before
            // property, fails here.
            ASSERT_EQ (e->getNumAttributes(), 2) << where;
            EXPECT_EQ (e->getAttributeName (0), "property") << where;
            EXPECT_EQ (e->getAttributeValue (0), row.property) << where;
            EXPECT_EQ (e->getAttributeName (1), "type") << where;
            EXPECT_EQ (e->getAttributeValue (1), row.type) << where;
            // Exactly one child, and it must be a text node, so an empty value still has to be
            // written as an empty text child.
            ASSERT_EQ (e->getNumChildElements(), 1) << where;
            EXPECT_TRUE (e->getFirstChildElement()->isTextElement()) << where;
            // The full flag picks the column to compare: the texts for the full inputs, or those
            // for a container without children.
            EXPECT_EQ (e->getFirstChildElement()->getText(), full ? row.full : row.empty) << where;
        }
    }

    std::unique_ptr<juce::XmlElement> runToNative (const Product& p, const juce::String& document)
    {
        // A document that does not parse gives no root, and the converter is then called with
        // null, which the walk test shows appends nothing.
        auto root = xml (document);
        auto out = std::make_unique<juce::XmlElement> ("Properties");
        // The converter starts from the root's first child, not from the root itself.
        p.toNative (out.get(), root != nullptr ? root->getFirstChildElement() : nullptr);
        return out;
    }

    std::unique_ptr<juce::XmlElement> runToRepatch (const Product& p, const juce::String& document)
    {
        auto root = xml (document);
        // The output element is named Object, the container a repatch set is written into.
        auto out = std::make_unique<juce::XmlElement> ("Object");
        p.toRepatch (out.get(), root != nullptr ? root->getFirstChildElement() : nullptr);
        return out;
    }
}

// ---- Whole sets --------------------------------------------------------------

TEST (TarvolinAmpsToNative, FullObjectGivesTheWholeSetWithConstantsAndRules)
{
    for (auto* p : products)
    {
        // Every product gets the same parameters, amplifier entries of all three products
        // included, and the product ID "x" does not stop the conversion at this level.
        auto out = runToNative (*p, repatchDocument ("x", object (repatchParameters())).toStdString());
        // Checked for equality so that a converter writing extra elements fails, not only one
        // writing too few.
        EXPECT_EQ (out->getNumChildElements(), static_cast<int> (p->nativeRows.size())) << p->name;
        expectSet (*out, 0, p->nativeRows, true, p->name);
    }

    // Pins the sizes: 8 input, 10 or 11 amplifier, 20 cabinet and 7 output rows give 45, 45 and
    // 46.
    EXPECT_EQ (forvane().nativeRows.size(), 45u);
    EXPECT_EQ (pellaroth().nativeRows.size(), 45u);
    EXPECT_EQ (dunmaris().nativeRows.size(), 46u);
}

TEST (TarvolinAmpsToNative, EmptyObjectStillGivesTheWholeSet)
{
    for (auto* p : products)
    {
        // A self-closed Object has no children, so every row's empty column is expected, fixed
        // values such as onBypass true included.
        auto out = runToNative (*p, repatchDocument ("x", "<Object name=\"custom_properties\"/>"));
        EXPECT_EQ (out->getNumChildElements(), static_cast<int> (p->nativeRows.size())) << p->name;
        expectSet (*out, 0, p->nativeRows, false, p->name);
    }
}

TEST (TarvolinAmpsToRepatch, FullStereoPropertiesGiveTheWholeSet)
{
    for (auto* p : products)
    {
        // The default stereo switch "true" keeps the input pannings and volumes, which is what the
        // full column expects.
        auto out = runToRepatch (*p, nativeDocument ("x", nativeParameters()).toStdString());
        EXPECT_EQ (out->getNumChildElements(), static_cast<int> (p->repatchRows.size())) << p->name;
        expectSet (*out, 0, p->repatchRows, true, p->name);
    }

    // 5 input, 10 or 11 amplifier, 18 cabinet and 6 output rows give 39, 39 and 40.
    EXPECT_EQ (forvane().repatchRows.size(), 39u);
    EXPECT_EQ (pellaroth().repatchRows.size(), 39u);
    EXPECT_EQ (dunmaris().repatchRows.size(), 40u);
}

TEST (TarvolinAmpsToRepatch, EmptyPropertiesStillGiveTheWholeMonoSet)
{
    for (auto* p : products)
    {
        // A Properties with no children has no stereo switch and no micMixAB, and the empty column
        // expects the mono values this gives: pannings 0.5, volume A 1.00000 and volume B 0.00000.
        auto out = runToRepatch (*p, "<velkorPatch><DeviceName>x</DeviceName><Properties/></velkorPatch>");
        EXPECT_EQ (out->getNumChildElements(), static_cast<int> (p->repatchRows.size())) << p->name;
        expectSet (*out, 0, p->repatchRows, false, p->name);
    }
}

TEST (TarvolinAmpsToRepatch, MonoCaseReplacesPanningsAndVolumes)
{
    for (auto* p : products)
    {
        // Each of these texts counts as mono, "True" and "1" included, so only the exact word
        // "true" selects stereo.
        for (auto* stereo : { "false", "True", "1", "" })
        {
            auto out = runToRepatch (*p, nativeDocument ("x", nativeParameters (stereo)));
            // Reads one written value by its property name, starting from the output's first
            // child.
            auto text = [&] (const char* name) { return ParameterElement::getElementValue (out->getFirstChildElement(), name); };
            const auto what = std::string (p->name) + " with switch \"" + stereo + "\"";

            EXPECT_EQ (out->getNumChildElements(), static_cast<int> (p->repatchRows.size())) << what;
            // With micMixAB at 0.3 in nativeParameters, mono writes volume A as 1 - 0.3 = 0.70000
            // and volume B as 0.30000, and both pannings as 0.5 in place of the input's 0.1 and
            // 0.95.
            EXPECT_EQ (text ("micPanningA"), "0.5") << what;
            EXPECT_EQ (text ("micVolumeA"), "0.70000") << what;
            EXPECT_EQ (text ("micPanningB"), "0.5") << what;
            EXPECT_EQ (text ("micVolumeB"), "0.30000") << what;
        }
    }
}

// ---- Walks -------------------------------------------------------------------

TEST (TarvolinAmpsToNative, OneSetPerObjectOfEveryPropertiesInDocumentOrder)
{
    // Builds one inputVolume element per container, so each written set can be told apart by the
    // value in its third row.
    const auto volume = [] (const char* v)
    {
        return juce::String ("<Value property=\"inputVolume\" type=\"number\">") + v + "</Value>";
    };

    // Tags in any case, any Object name; an Object outside Properties and a
    // Properties nested deeper are not containers.
    const auto document = juce::String ("<JukeboxPatch><DeviceNameInEnglish>x</DeviceNameInEnglish>")
        + "<Properties deviceProductID=\"other\"><Object name=\"custom_properties\">" + volume ("0.1") + "</Object>"
        + "<Other>" + volume ("0.9") + "</Other>"
        + "<object name=\"else\">" + volume ("0.2") + "</object></Properties>"
        + "<Object>" + volume ("0.8") + "</Object>"
        + "<Wrapper><Properties><Object>" + volume ("0.7") + "</Object></Properties></Wrapper>"
        + "<PROPERTIES><OBJECT>" + volume ("0.3") + "</OBJECT></PROPERTIES></JukeboxPatch>";

    for (auto* p : products)
    {
        auto out = runToNative (*p, document);
        const int size = static_cast<int> (p->nativeRows.size());
        // Three containers count: the custom_properties Object, the lower-case object of another
        // name, both in the first Properties, and the OBJECT in the upper-case PROPERTIES. The
        // Other element, the Object outside Properties and the Properties inside Wrapper add
        // nothing.
        ASSERT_EQ (out->getNumChildElements(), 3 * size) << p->name;

        int set = 0;
        for (auto* expected : { "0.1", "0.2", "0.3" })
        {
            // Each set starts at a multiple of size. Row 0 is onBypass, row 2 holds inputVolume
            // and the last row is the Text element, so these checks find both the set boundaries
            // and each set's source: 0.1, 0.2 and 0.3 in document order.
            EXPECT_EQ (out->getChildElement (set * size)->getStringAttribute ("property"), "onBypass") << p->name;
            EXPECT_EQ (out->getChildElement (set * size + 2)->getAllSubText(), expected) << p->name;
            EXPECT_EQ (out->getChildElement (set * size + size - 1)->getTagName(), "Text") << p->name;
            ++set;
        }
    }
}

TEST (TarvolinAmpsToRepatch, OneSetPerPropertiesSiblingInDocumentOrder)
{
    // Two containers count here: the first Properties and the lower-case properties after Wrapper.
    // The Properties nested inside Wrapper does not.
    const auto document = juce::String ("<velkorPatch><DeviceName>x</DeviceName>")
        + "<Properties>" + nativeParameters() + "</Properties>"
        + "<Wrapper><Properties><Value property=\"inputVolume\">0.7</Value></Properties></Wrapper>"
        + "<properties><Value property=\"inputVolume\">0.2</Value></properties></velkorPatch>";

    for (auto* p : products)
    {
        auto out = runToRepatch (*p, document);
        const int size = static_cast<int> (p->repatchRows.size());
        ASSERT_EQ (out->getNumChildElements(), 2 * size) << p->name;
        expectSet (*out, 0, p->repatchRows, true, std::string (p->name) + " first set");

        // The second set looks only into its own container.
        Rows second = p->repatchRows;
        // inputVolume is row 0 of the repatch sets and is the only parameter in the second
        // container, so every other row takes its empty column, the mono pannings and volumes
        // included.
        second[0].empty = "0.2";
        // Starting at index size checks that the second set follows the first directly, with
        // nothing between them.
        expectSet (*out, size, second, false, std::string (p->name) + " second set");
    }
}

TEST (TarvolinAmpsWalk, NoContainerOrNoInputAppendsNothingAndKeepsWhatIsThere)
{
    for (auto* p : products)
    {
        juce::XmlElement properties ("Properties");
        properties.createNewChildElement ("Existing");
        // A null start appends nothing.
        p->toNative (&properties, nullptr);
        auto repatch = xml ("<JukeboxPatch><DeviceNameInEnglish>x</DeviceNameInEnglish><Properties deviceProductID=\"x\"/></JukeboxPatch>");
        // A Properties with no Object child is not a container, so nothing is appended either.
        p->toNative (&properties, repatch->getFirstChildElement());
        EXPECT_EQ (properties.getNumChildElements(), 1) << p->name;

        juce::XmlElement objectElement ("Object");
        p->toRepatch (&objectElement, nullptr);
        auto native = xml ("<velkorPatch><DeviceName>x</DeviceName><Other><Properties/></Other></velkorPatch>");
        // Properties nested under Other is not a container for the native-to-repatch walk.
        p->toRepatch (&objectElement, native->getFirstChildElement());
        EXPECT_EQ (objectElement.getNumChildElements(), 0) << p->name;

        // A set goes after what the output already holds.
        p->toNative (&properties, xml (repatchDocument ("x", "<Object/>"))->getFirstChildElement());
        // An Object without a name still counts, and its set is appended after the Existing child
        // instead of replacing it.
        EXPECT_EQ (properties.getNumChildElements(), 1 + static_cast<int> (p->nativeRows.size())) << p->name;
        EXPECT_EQ (properties.getFirstChildElement()->getTagName(), "Existing") << p->name;
    }
}

TEST (TarvolinAmpsToNative, LookupsAreExactAndTakeTheFirstMatch)
{
    // Found by the first attribute whatever it is called; a second-attribute
    // match, a name in other case and a later duplicate are not used.
    const auto parameters = juce::String (R"(
        <Value type="number" property="gateThr">0.9</Value>
        <Other name="gateThr">0.4</Other>
        <Value property="gateThr">0.1</Value>
        <Value property="AMPSAG">0.9</Value>
        <Value property="inputVolume">a<b>b</b> c </Value>)");

    for (auto* p : products)
    {
        auto out = runToNative (*p, repatchDocument ("x", object (parameters)));
        auto text = [&] (const char* name) { return ParameterElement::getElementValue (out->getFirstChildElement(), name); };
        // The first element has property as its second attribute and is skipped. The Other element
        // matches by its first attribute, name, giving 0.4, and the later Value holding 0.1 is a
        // duplicate and is ignored.
        EXPECT_EQ (text ("gateThr"), "0.4") << p->name;
        // AMPSAG does not match ampSag, so the empty text is written.
        EXPECT_EQ (text ("ampSag"), "") << p->name;
        // The mixed content a<b>b</b> c is read as all its text joined and trimmed, giving "ab c".
        EXPECT_EQ (text ("inputVolume"), "ab c") << p->name;
    }
}

// ---- Whole files through the console's batch ---------------------------------

namespace
{
    // Fixture that runs the console's batch path on files in the temporary folder; each call
    // builds fresh legacy converters for the ConverterObjects argument.
    class TarvolinAmpsBatch : public TempFolderTest
    {
    protected:
        // In the tests below, mode 0 turns a .repatch file into the product's native file and mode
        // 1 does the reverse; false means the input was refused.
        bool convert (const char* product, int mode, const juce::File& input)
        {
            TarvolinJolvaPresetConverter jolva;
            TarvolinStalvornePresetConverter stalvorne;
            ConverterObjects objects { jolva, stalvorne };
            return BatchConversion::convertFiles (product, mode, { input }, objects);
        }

        // The lines of one set as the writer lays them out at `indent` spaces.
        static std::vector<std::string> setLines (const Rows& rows, const char* indent)
        {
            std::vector<std::string> lines;
            for (auto& r : rows)
                lines.push_back (std::string (indent) + "<" + r.tag + " property=\"" + r.property + "\" type=\""
                                 + r.type + "\">" + r.full + "</" + r.tag + ">");
            return lines;
        }

        // Ends every line, the last one included, with CR LF, as the written files do.
        static std::string crlfLines (const std::vector<std::string>& lines)
        {
            std::string text;
            for (auto& line : lines)
                text += line + "\r\n";
            return text;
        }

        // Native file as the batch writes it: an XML declaration, a blank line, and the Properties
        // start tag broken with presetVersion on its own line under 14 spaces. Rows are indented
        // four spaces.
        static std::string nativeFile (const char* deviceName, const char* productId, const Rows& rows)
        {
            std::vector<std::string> lines {
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                "",
                "<velkorPatch version=\"1.0\">",
                std::string ("  <DeviceName>") + deviceName + "</DeviceName>",
                std::string ("  <Properties deviceProductID=\"") + productId + "\" deviceVersion=\"1.0.0\"",
                "              presetVersion=\"1.0\">" };
            for (auto& l : setLines (rows, "    "))
                lines.push_back (l);
            lines.push_back ("  </Properties>");
            lines.push_back ("</velkorPatch>");
            return crlfLines (lines);
        }

        // version is a parameter because the products write different deviceVersion texts: 1.0d1
        // for Forvane and 1.0 for Pellaroth.
        static std::string repatchFile (const char* englishName, const char* productId, const char* version, const Rows& rows)
        {
            std::vector<std::string> lines {
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                "",
                "<JukeboxPatch version=\"1.0\">",
                std::string ("  <DeviceNameInEnglish>") + englishName + "</DeviceNameInEnglish>",
                std::string ("  <Properties deviceProductID=\"") + productId + "\" deviceVersion=\"" + version + "\">",
                "    <Object name=\"custom_properties\">" };
            for (auto& l : setLines (rows, "      "))
                lines.push_back (l);
            lines.push_back ("    </Object>");
            lines.push_back ("  </Properties>");
            lines.push_back ("</JukeboxPatch>");
            return crlfLines (lines);
        }
    };
}

TEST_F (TarvolinAmpsBatch, ForvaneRepatchToNativeWholeFile)
{
    auto input = write ("Song.repatch", repatchDocument ("com.velkor.TarvolinForvane", object (repatchParameters())).toStdString());
    // Takes the output's natural name, so the batch must pick Song(1).vfop and leave the existing
    // file as it is.
    write ("Song.vfop", "taken");

    // Mode 0: repatch to native, written next to the input.
    ASSERT_TRUE (convert ("TarvolinForvane", 0, input));
    EXPECT_EQ (entries(), juce::StringArray ({ "Song(1).vfop", "Song.repatch", "Song.vfop" }));
    EXPECT_EQ (read (folder.getChildFile ("Song(1).vfop")), crlf ({
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "",
        "<velkorPatch version=\"1.0\">",
        "  <DeviceName>Tarvolin Forvane</DeviceName>",
        "  <Properties deviceProductID=\"com.velkor.TarvolinForvane\" deviceVersion=\"1.0.0\"",
        "              presetVersion=\"1.0\">",
        "    <Value property=\"onBypass\" type=\"boolean\">true</Value>",
        "    <Value property=\"inputChannel\" type=\"number\">0</Value>",
        "    <Value property=\"inputVolume\" type=\"number\">0.61</Value>",
        "    <Value property=\"gateOn\" type=\"boolean\">1</Value>",
        "    <Value property=\"gateThr\" type=\"number\">0.50</Value>",
        "    <Value property=\"gateAtt\" type=\"number\">0.2</Value>",
        "    <Value property=\"gateDec\" type=\"number\">0.3</Value>",
        "    <Value property=\"oversampling\" type=\"number\">2</Value>",
        "    <Value property=\"ampOn\" type=\"boolean\">true</Value>",
        "    <Value property=\"ampType\" type=\"number\">3</Value>",
        "    <Value property=\"ampChannel\" type=\"number\">1</Value>",
        "    <Value property=\"ampGain\" type=\"number\">0.7</Value>",
        "    <Value property=\"ampLow\" type=\"number\">0.4</Value>",
        "    <Value property=\"ampMid\" type=\"number\">0.45</Value>",
        "    <Value property=\"ampHigh\" type=\"number\">0.55</Value>",
        "    <Value property=\"ampMaster\" type=\"number\">0.8</Value>",
        "    <Value property=\"ampBias\" type=\"number\">0.25</Value>",
        "    <Value property=\"ampSag\" type=\"number\">0.15</Value>",
        "    <Value property=\"stereoCabIrOn\" type=\"boolean\">true</Value>",
        "    <Value property=\"cabOnA\" type=\"boolean\">true</Value>",
        "    <Value property=\"cabTypeA\" type=\"number\">4</Value>",
        "    <Value property=\"micTypeA\" type=\"number\">1</Value>",
        "    <Value property=\"micPhaseOnA\" type=\"boolean\">false</Value>",
        "    <Value property=\"micAngledOnA\" type=\"boolean\">false</Value>",
        "    <Value property=\"micAxisA\" type=\"number\">5.00679e-06</Value>",
        "    <Value property=\"micDistanceA\" type=\"number\">0.2</Value>",
        "    <Value property=\"micPanningA\" type=\"number\">0.1</Value>",
        "    <Value property=\"micVolumeA\" type=\"number\">0.9</Value>",
        "    <Value property=\"cabOnB\" type=\"boolean\">1</Value>",
        "    <Value property=\"cabTypeB\" type=\"number\">5</Value>",
        "    <Value property=\"micTypeB\" type=\"number\">2</Value>",
        "    <Value property=\"micPhaseOnB\" type=\"boolean\">true</Value>",
        "    <Value property=\"micAngledOnB\" type=\"boolean\">true</Value>",
        "    <Value property=\"micAxisB\" type=\"number\">0.65</Value>",
        "    <Value property=\"micDistanceB\" type=\"number\">0.6</Value>",
        "    <Value property=\"micPanningB\" type=\"number\">0.95</Value>",
        "    <Value property=\"micVolumeB\" type=\"number\">0.85</Value>",
        "    <Value property=\"micMixAB\" type=\"number\">0.5</Value>",
        "    <Value property=\"autoIrResampleOn\" type=\"boolean\">false</Value>",
        "    <Value property=\"outputFilterOn\" type=\"boolean\">true</Value>",
        "    <Value property=\"outputHighpass\" type=\"number\">0.05</Value>",
        "    <Value property=\"outputLowpass\" type=\"number\">0.95</Value>",
        "    <Value property=\"outputVolume\" type=\"number\">0.75</Value>",
        "    <Value property=\"limiterOn\" type=\"boolean\">false</Value>",
        "    <Text property=\"irPathText\" type=\"text\"></Text>",
        "  </Properties>",
        "</velkorPatch>" }));
}

TEST_F (TarvolinAmpsBatch, DunmarisNativeToRepatchWholeFile)
{
    // The native product ID belongs to another product, yet the conversion succeeds and the output
    // carries the Dunmaris ID.
    auto input = write ("Lead.vdmp", nativeDocument ("com.velkor.SomethingElse", nativeParameters()).toStdString());

    ASSERT_TRUE (convert ("TarvolinDunmaris", 1, input));
    EXPECT_EQ (entries(), juce::StringArray ({ "Lead.repatch", "Lead.vdmp" }));
    // The output keeps the stem Lead with the .repatch extension, and DeviceNameInEnglish takes
    // the long product name ending in Guitar Amp.
    EXPECT_EQ (read (folder.getChildFile ("Lead.repatch")), crlf ({
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "",
        "<JukeboxPatch version=\"1.0\">",
        "  <DeviceNameInEnglish>Tarvolin Dunmaris Guitar Amp</DeviceNameInEnglish>",
        "  <Properties deviceProductID=\"com.velkor.TarvolinDunmaris\" deviceVersion=\"1.0\">",
        "    <Object name=\"custom_properties\">",
        "      <Value property=\"inputVolume\" type=\"number\">0.61</Value>",
        "      <Value property=\"gateOn\" type=\"boolean\">1</Value>",
        "      <Value property=\"gateThr\" type=\"number\">0.50</Value>",
        "      <Value property=\"gateAtt\" type=\"number\">0.2</Value>",
        "      <Value property=\"gateDec\" type=\"number\">0.3</Value>",
        "      <Value property=\"ampOn\" type=\"boolean\">true</Value>",
        "      <Value property=\"ampType\" type=\"number\">3</Value>",
        "      <Value property=\"ampChannel\" type=\"number\">1</Value>",
        "      <Value property=\"ampGain\" type=\"number\">0.7</Value>",
        "      <Value property=\"ampLow\" type=\"number\">0.4</Value>",
        "      <Value property=\"ampMid\" type=\"number\">0.45</Value>",
        "      <Value property=\"ampHigh\" type=\"number\">0.55</Value>",
        "      <Value property=\"ampPresence\" type=\"number\">0.35</Value>",
        "      <Value property=\"ampBias\" type=\"number\">0.25</Value>",
        "      <Value property=\"ampSag\" type=\"number\">0.15</Value>",
        "      <Value property=\"ampMaster\" type=\"number\">0.8</Value>",
        "      <Value property=\"cabOnA\" type=\"boolean\">true</Value>",
        "      <Value property=\"cabTypeA\" type=\"number\">4</Value>",
        "      <Value property=\"micTypeA\" type=\"number\">1</Value>",
        "      <Value property=\"micPhaseOnA\" type=\"boolean\">false</Value>",
        "      <Value property=\"micAngledOnA\" type=\"number\">1</Value>",
        "      <Value property=\"micAxisA\" type=\"number\">0.40000</Value>",
        "      <Value property=\"micDistanceA\" type=\"number\">0.2</Value>",
        "      <Value property=\"micPanningA\" type=\"number\">0.1</Value>",
        "      <Value property=\"micVolumeA\" type=\"number\">0.9</Value>",
        "      <Value property=\"cabOnB\" type=\"boolean\">1</Value>",
        "      <Value property=\"cabTypeB\" type=\"number\">5</Value>",
        "      <Value property=\"micTypeB\" type=\"number\">2</Value>",
        "      <Value property=\"micPhaseOnB\" type=\"boolean\">true</Value>",
        "      <Value property=\"micAngledOnB\" type=\"number\">0</Value>",
        "      <Value property=\"micAxisB\" type=\"number\">0.01562</Value>",
        "      <Value property=\"micDistanceB\" type=\"number\">0.6</Value>",
        "      <Value property=\"micPanningB\" type=\"number\">0.95</Value>",
        "      <Value property=\"micVolumeB\" type=\"number\">0.85</Value>",
        "      <Value property=\"outputFilterOn\" type=\"boolean\">true</Value>",
        "      <Value property=\"outputHighpass\" type=\"number\">0.05</Value>",
        "      <Value property=\"outputLowpass\" type=\"number\">0.95</Value>",
        "      <Value property=\"outputVolume\" type=\"number\">0.75</Value>",
        "      <Value property=\"limiterOn\" type=\"boolean\">false</Value>",
        "      <Value property=\"oversampling\" type=\"number\">2</Value>",
        "    </Object>",
        "  </Properties>",
        "</JukeboxPatch>" }));
}

TEST_F (TarvolinAmpsBatch, ForvaneNativeToRepatchWritesItsOwnVersion)
{
    auto input = write ("Clean.vfop", nativeDocument ("com.velkor.TarvolinForvane", nativeParameters()).toStdString());

    // Forvane's repatch file carries deviceVersion 1.0d1, unlike the 1.0 that the document
    // builders use.
    ASSERT_TRUE (convert ("TarvolinForvane", 1, input));
    EXPECT_EQ (read (folder.getChildFile ("Clean.repatch")),
               repatchFile ("Tarvolin Forvane Guitar Amp", "com.velkor.TarvolinForvane", "1.0d1", forvane().repatchRows));
}

TEST_F (TarvolinAmpsBatch, DunmarisRepatchToNativeWholeFile)
{
    auto input = write ("Crunch.repatch", repatchDocument ("com.velkor.TarvolinDunmaris", object (repatchParameters())).toStdString());

    ASSERT_TRUE (convert ("TarvolinDunmaris", 0, input));
    // Compared with the layout nativeFile builds from the Dunmaris rows, so a change to those rows
    // moves both sides of this check together.
    EXPECT_EQ (read (folder.getChildFile ("Crunch.vdmp")),
               nativeFile ("Tarvolin Dunmaris", "com.velkor.TarvolinDunmaris", dunmaris().nativeRows));
}

TEST_F (TarvolinAmpsBatch, PellarothRepatchToNativeChecksTheFullFamilyWordAndWritesTheShortOne)
{
    // A repatch ID spelt TarvoliPellaroth, without the n, is refused, and no .vplp file is
    // written.
    auto rejected = write ("Short.repatch", repatchDocument ("com.velkor.TarvoliPellaroth", object (repatchParameters())).toStdString());
    EXPECT_FALSE (convert ("TarvolinPellaroth", 0, rejected));
    EXPECT_FALSE (folder.getChildFile ("Short.vplp").exists());

    auto input = write ("Bright.repatch", repatchDocument ("com.velkor.TarvolinPellaroth", object (repatchParameters())).toStdString());
    ASSERT_TRUE (convert ("TarvolinPellaroth", 0, input));
    // With the full TarvolinPellaroth ID the file converts, yet the native file it writes carries
    // TarvoliPellaroth.
    EXPECT_EQ (read (folder.getChildFile ("Bright.vplp")),
               nativeFile ("Tarvolin Pellaroth", "com.velkor.TarvoliPellaroth", pellaroth().nativeRows));
}

TEST_F (TarvolinAmpsBatch, PellarothNativeToRepatchWholeFile)
{
    // The reverse direction reads a native file with the short ID and writes the full
    // TarvolinPellaroth ID, with deviceVersion 1.0, into the repatch file.
    auto input = write ("Bright.vplp", nativeDocument ("com.velkor.TarvoliPellaroth", nativeParameters()).toStdString());

    ASSERT_TRUE (convert ("TarvolinPellaroth", 1, input));
    EXPECT_EQ (read (folder.getChildFile ("Bright.repatch")),
               repatchFile ("Tarvolin Pellaroth Guitar Amp", "com.velkor.TarvolinPellaroth", "1.0", pellaroth().repatchRows));
}
