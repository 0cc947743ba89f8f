/*
 * Runs whole conversion batches through BatchConversion::convertFiles and checks the files they
 * leave behind. Each test writes input files into the fixture's temporary folder and converts them
 * for a product name and a mode: 0 reads repatch documents and 1 reads native presets. It then
 * compares the outputs byte for byte, including CRLF line ends, and compares the sorted folder
 * listing. The fixture owns the two converter objects handed to every call. The cases cover which
 * documents are accepted, numbered names on collisions, one parameter set per container, very
 * large outputs, file-name length limits and folders that cannot be written.
 */
#include "TestSupport.h"
#include "app/BatchConversion.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"

namespace
{
    // The device name and version in this input are ignored: the expected output takes both from
    // the product. In the output, " 2 " is trimmed to "2", stereoOn and syncOn become stereo and
    // sync, and parameters missing from the input are written with empty text. The unknown
    // property and the stray "stereo" are dropped.
    const char* const zs7708Repatch =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<JukeboxPatch version=\"1.0\">\n"
        "  <DeviceNameInEnglish>Something else</DeviceNameInEnglish>\n"
        "  <Properties deviceProductID=\"com.velkor.PelunarZS7708\" deviceVersion=\"9.9\">\n"
        "    <Object name=\"custom_properties\">\n"
        "      <Value property=\"onBypass\" type=\"boolean\">true</Value>\n"
        "      <Value property=\"chorusType\" type=\"number\"> 2 </Value>\n"
        "      <Value property=\"rate\" type=\"number\">0.25</Value>\n"
        "      <Value property=\"depth\" type=\"number\">0.5</Value>\n"
        "      <Value property=\"stereoOn\" type=\"boolean\">1</Value>\n"
        "      <Value property=\"syncOn\" type=\"boolean\">false</Value>\n"
        "      <Value property=\"stereo\" type=\"boolean\">ignored</Value>\n"
        "      <Value property=\"unknown\" type=\"number\">9</Value>\n"
        "    </Object>\n"
        "  </Properties>\n"
        "</JukeboxPatch>\n";

    // The native preset the console writes for zs7708Repatch.
    const std::string zs7708Native = crlf ({
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "",
        "<velkorPatch version=\"1.0\">",
        "  <DeviceName>Pelunar ZS7708</DeviceName>",
        "  <Properties deviceProductID=\"com.velkor.PelunarZS7708\" deviceVersion=\"1.0.0\"",
        "              presetVersion=\"1.0\">",
        "    <Value property=\"onBypass\" type=\"boolean\">true</Value>",
        "    <Value property=\"chorusType\" type=\"number\">2</Value>",
        "    <Value property=\"rate\" type=\"number\">0.25</Value>",
        "    <Value property=\"rateSync\" type=\"number\"></Value>",
        "    <Value property=\"depth\" type=\"number\">0.5</Value>",
        "    <Value property=\"mix\" type=\"number\"></Value>",
        "    <Value property=\"level\" type=\"number\"></Value>",
        "    <Value property=\"stereo\" type=\"boolean\">1</Value>",
        "    <Value property=\"sync\" type=\"boolean\">false</Value>",
        "  </Properties>",
        "</velkorPatch>" });

    // This preset names another product's ID and is converted as the flanger, which mode 1 allows.
    // The output follows the flanger's parameter order, not the input order. "abc" passes through
    // unchanged, the escaped text survives with the raw two-byte character written as a numeric
    // reference, native sync becomes syncOn, and the native stereoOn is not read, so the repatch
    // stereoOn is empty.
    const char* const flangerNative =
        "<velkorPatch version=\"2.0\">\n"
        "  <DeviceName>Anything</DeviceName>\n"
        "  <Properties deviceProductID=\"com.velkor.PelunarZF7706\" deviceVersion=\"1\" presetVersion=\"1\">\n"
        "    <Value property=\"sync\" type=\"boolean\">true</Value>\n"
        "    <Value property=\"level\" type=\"number\">0.8</Value>\n"
        "    <Value property=\"onBypass\" type=\"boolean\">false</Value>\n"
        "    <Value property=\"stereoOn\" type=\"boolean\">true</Value>\n"
        "    <Value property=\"rate\" type=\"number\">abc</Value>\n"
        "    <Value property=\"delay\" type=\"number\">&amp;&lt;\xc3\xa9&gt;</Value>\n"
        "  </Properties>\n"
        "</velkorPatch>\n";

    // The repatch document written for flangerNative as Pelunar ZN7707.
    const std::string flangerRepatch = crlf ({
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "",
        "<JukeboxPatch version=\"1.0\">",
        "  <DeviceNameInEnglish>Pelunar ZN7707 Flanger</DeviceNameInEnglish>",
        "  <Properties deviceProductID=\"com.velkor.PelunarZN7707\" deviceVersion=\"1.0.0f1\">",
        "    <Object name=\"custom_properties\">",
        "      <Value property=\"onBypass\" type=\"boolean\">false</Value>",
        "      <Value property=\"flangerType\" type=\"number\"></Value>",
        "      <Value property=\"rate\" type=\"number\">abc</Value>",
        "      <Value property=\"rateSync\" type=\"number\"></Value>",
        "      <Value property=\"depth\" type=\"number\"></Value>",
        "      <Value property=\"delay\" type=\"number\">&amp;&lt;&#233;&gt;</Value>",
        "      <Value property=\"feedback\" type=\"number\"></Value>",
        "      <Value property=\"mix\" type=\"number\"></Value>",
        "      <Value property=\"level\" type=\"number\">0.8</Value>",
        "      <Value property=\"stereoOn\" type=\"boolean\"></Value>",
        "      <Value property=\"syncOn\" type=\"boolean\">true</Value>",
        "    </Object>",
        "  </Properties>",
        "</JukeboxPatch>" });

    // The exact repatch written when no parameter set is produced: a self-closing Object with the
    // product's English name, ID and version, with CRLF line ends.
    std::string emptyRepatchOf (const char* englishName, const char* id, const char* version)
    {
        return crlf ({
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
            "",
            "<JukeboxPatch version=\"1.0\">",
            ("  <DeviceNameInEnglish>" + std::string (englishName) + "</DeviceNameInEnglish>").c_str(),
            ("  <Properties deviceProductID=\"" + std::string (id) + "\" deviceVersion=\"" + version + "\">").c_str(),
            "    <Object name=\"custom_properties\"/>",
            "  </Properties>",
            "</JukeboxPatch>" });
    }

    // Wraps properties in a minimal repatch root on one line with no XML declaration; the root's
    // tag and its first child are what the acceptance rules look at.
    std::string repatchWith (const juce::String& properties)
    {
        return ("<JukeboxPatch version=\"1.0\"><DeviceNameInEnglish>x</DeviceNameInEnglish>"
                  + properties + "</JukeboxPatch>").toStdString();
    }
}

// TempFolderTest supplies folder, write, read and entries, which the tests use for all file
// access.
class ConsoleConversion : public TempFolderTest
{
protected:
    bool convert (const juce::String& product, int mode, const juce::Array<juce::File>& files)
    {
        // A fresh ConverterObjects is built for each call from the converters the fixture owns.
        // The result is true only when the whole batch succeeds.
        ConverterObjects objects { jolva, stalvorne };
        return BatchConversion::convertFiles (product, mode, files, objects);
    }

    TarvolinJolvaPresetConverter jolva;
    TarvolinStalvornePresetConverter stalvorne;
};

TEST_F (ConsoleConversion, RepatchToNativeWritesTheWholeDocument)
{
    const auto input = write ("Lead.repatch", zs7708Repatch);
    ASSERT_TRUE (convert ("PelunarZS7708", 0, { input }));
    // The output takes the input's base name and the product's native extension.
    EXPECT_EQ (read (folder.getChildFile ("Lead.vzsp")), zs7708Native);

    // Converting again never overwrites: the next free numbered name is used.
    ASSERT_TRUE (convert ("PelunarZS7708", 0, { input }));
    EXPECT_EQ (read (folder.getChildFile ("Lead(1).vzsp")), zs7708Native);
    EXPECT_EQ (entries(), juce::StringArray ({ "Lead(1).vzsp", "Lead.repatch", "Lead.vzsp" }));
}

TEST_F (ConsoleConversion, NativeToRepatchWritesTheWholeDocument)
{
    const auto input = write ("Flange.vznp", flangerNative);
    ASSERT_TRUE (convert ("PelunarZN7707", 1, { input }));
    EXPECT_EQ (read (folder.getChildFile ("Flange.repatch")), flangerRepatch);
}

TEST_F (ConsoleConversion, NativeWithoutPropertiesGivesAnEmptyObject)
{
    // A native root in capitals with no Properties child, and a bare root, both give an empty
    // Object. Each output takes its English name and version from the product, so the two versions
    // differ.
    const auto input = write ("Empty.vzep", "<VELKORPATCH><DeviceName>x</DeviceName></VELKORPATCH>");
    ASSERT_TRUE (convert ("PelunarZE7702", 1, { input }));
    EXPECT_EQ (read (folder.getChildFile ("Empty.repatch")),
               emptyRepatchOf ("Pelunar ZE7702 Graphic Equalizer", "com.velkor.PelunarZE7702", "1.0.0f2"));

    const auto childless = write ("Bare.vzhp", "<velkorPatch/>");
    ASSERT_TRUE (convert ("PelunarZH7703", 1, { childless }));
    EXPECT_EQ (read (folder.getChildFile ("Bare.repatch")),
               emptyRepatchOf ("Pelunar ZH7703 Wah Filter", "com.velkor.PelunarZH7703", "1.0.0f1"));
}

TEST_F (ConsoleConversion, RepatchWithoutObjectGivesAnEmptyPropertiesElement)
{
    // The properties tag is in lower case, yet it is still found; since it holds no Object, the
    // native Properties element is written self-closing.
    const auto input = write ("NoObject.repatch",
                              repatchWith ("<properties deviceProductID=\"com.velkor.PelunarZM7705\"/>"));
    ASSERT_TRUE (convert ("PelunarZM7705", 0, { input }));
    EXPECT_EQ (read (folder.getChildFile ("NoObject.vzmp")), crlf ({
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "",
        "<velkorPatch version=\"1.0\">",
        "  <DeviceName>Pelunar ZM7705</DeviceName>",
        "  <Properties deviceProductID=\"com.velkor.PelunarZM7705\" deviceVersion=\"1.0.0\"",
        "              presetVersion=\"1.0\"/>",
        "</velkorPatch>" }));
}

namespace
{
    // One acceptance check: the product and mode, the file's content, and whether the batch should
    // succeed.
    struct CheckCase
    {
        const char* what;
        const char* product;
        int mode;
        std::string content;
        bool accepted;
    };
}

// Tag names match without regard to case, but the ID must match exactly and is read from the first
// attribute, whatever its name. Any top-level Properties may carry the ID, but a nested one does
// not count. Mode 0 needs a repatch root and mode 1 a native root. Mode 1 checks no ID, only that
// the XML parses and has the right root.
TEST_F (ConsoleConversion, WhichDocumentsArePassedOrRejected)
{
    const juce::String zsObject ("<Object name=\"custom_properties\"/>");
    const CheckCase cases[] =
    {
        { "root and Properties tags in other case", "PelunarZS7708", 0,
          "<jukeboxpatch><PROPERTIES deviceProductID=\"com.velkor.PelunarZS7708\"/></jukeboxpatch>", true },
        { "product ID in other case", "PelunarZS7708", 0,
          repatchWith ("<Properties deviceProductID=\"com.velkor.pelunarZS7708\"/>"), false },
        { "product ID with a trailing blank", "PelunarZS7708", 0,
          repatchWith ("<Properties deviceProductID=\"com.velkor.PelunarZS7708 \"/>"), false },
        { "product ID in the second attribute", "PelunarZS7708", 0,
          repatchWith ("<Properties deviceVersion=\"1\" deviceProductID=\"com.velkor.PelunarZS7708\"/>"), false },
        { "first attribute of any name", "PelunarZS7708", 0,
          repatchWith ("<Properties id=\"com.velkor.PelunarZS7708\"/>"), true },
        { "another product's document", "PelunarZN7707", 0,
          repatchWith ("<Properties deviceProductID=\"com.velkor.PelunarZS7708\"/>"), false },
        { "second Properties carries the ID", "PelunarZS7708", 0,
          repatchWith ("<Properties deviceProductID=\"com.velkor.PelunarZN7707\"/>"
                       "<Properties deviceProductID=\"com.velkor.PelunarZS7708\"/>"), true },
        { "nested Properties does not count", "PelunarZS7708", 0,
          repatchWith ("<Other><Properties deviceProductID=\"com.velkor.PelunarZS7708\"/></Other>"), false },
        { "root without children", "PelunarZS7708", 0, "<JukeboxPatch version=\"1.0\"/>", false },
        { "native preset in mode 0", "PelunarZS7708", 0,
          "<velkorPatch><Properties deviceProductID=\"com.velkor.PelunarZS7708\"/></velkorPatch>", false },
        { "not XML", "PelunarZS7708", 0, "this is no XML", false },
        { "empty file", "PelunarZS7708", 0, "", false },
        { "repatch in mode 1", "PelunarZS7708", 1,
          repatchWith ("<Properties deviceProductID=\"com.velkor.PelunarZS7708\"/>"), false },
        { "native preset of another product", "PelunarZS7708", 1,
          "<velkorPatch><Properties deviceProductID=\"com.velkor.QELTO-HB2\"/></velkorPatch>", true },
        { "native root in capitals", "PelunarZS7708", 1, "<VELKORPATCH/>", true },
        { "broken XML in mode 1", "PelunarZS7708", 1, "<velkorPatch>", false },
    };

    for (auto& c : cases)
    {
        // Each case gets its own subfolder, numbered by its index in the array, so its outputs can
        // be counted apart from the other cases.
        const auto input = write (juce::String (&c - cases) + "/In.xml", c.content);
        const auto sub = input.getParentDirectory();

        EXPECT_EQ (convert (c.product, c.mode, { input }), c.accepted) << c.what;
        // An accepted case leaves the input plus one output; a rejected case leaves only the
        // input.
        EXPECT_EQ (entries (sub).size(), c.accepted ? 2 : 1) << c.what;
    }
}

TEST_F (ConsoleConversion, EveryContainerGivesOneSet)
{
    // Every Object child of every top-level Properties counts, in any case and with or without a
    // name, even under the Properties carrying the other product's ID. NotObject and PropertiesX
    // are skipped.
    const auto input = write ("Two.repatch", repatchWith (
        "<Properties deviceProductID=\"com.velkor.PelunarZN7707\">"
          "<Object name=\"a\"><Value property=\"level\">1</Value></Object>"
          "<object><Value property=\"level\">2</Value></object>"
        "</Properties>"
        "<Properties deviceProductID=\"com.velkor.PelunarZS7708\">"
          "<Object><Value property=\"level\">3</Value></Object>"
          "<NotObject><Value property=\"level\">4</Value></NotObject>"
        "</Properties>"
        "<PropertiesX><Object><Value property=\"level\">5</Value></Object></PropertiesX>"));
    ASSERT_TRUE (convert ("PelunarZS7708", 0, { input }));

    auto output = xml (folder.getChildFile ("Two.vzsp").loadFileAsString());
    ASSERT_NE (output, nullptr);
    auto* properties = output->getChildByName ("Properties");
    // Three sets of nine parameters give 27 elements. level is the seventh parameter, so the three
    // inputs appear at indices 6, 15 and 24.
    ASSERT_EQ (properties->getNumChildElements(), 27);
    EXPECT_EQ (properties->getChildElement (6)->getAllSubText(), "1");
    EXPECT_EQ (properties->getChildElement (15)->getAllSubText(), "2");
    EXPECT_EQ (properties->getChildElement (24)->getAllSubText(), "3");

    // Only the last extension is replaced, so "Two.vzsp.in" gives "Two.vzsp.repatch".
    const auto native = write ("Two.vzsp.in",
        "<velkorPatch><Properties><Value property=\"stereo\">true</Value></Properties>"
        "<Other/><properties><Value property=\"stereo\">false</Value></properties></velkorPatch>");
    ASSERT_TRUE (convert ("PelunarZM7705", 1, { native }));
    auto repatch = xml (folder.getChildFile ("Two.vzsp.repatch").loadFileAsString());
    auto* object = repatch->getChildByName ("Properties")->getChildByName ("Object");
    // Both properties elements, in any case, give one set each inside a single Object. stereoOn is
    // the eighth parameter, at indices 7 and 16.
    ASSERT_EQ (object->getNumChildElements(), 18);
    EXPECT_EQ (object->getChildElement (7)->getAllSubText(), "true");
    EXPECT_EQ (object->getChildElement (16)->getAllSubText(), "false");
}

TEST_F (ConsoleConversion, ManyEmptyContainersGiveOneWholeSetEach)
{
    // Every empty container asks for the whole parameter set, with empty
    // texts: a small input with a large output, written as it is made.
    constexpr int containers = 3000;

    // The expected output is split into the head, the one set repeated once per container, and the
    // tail.
    struct Case
    {
        int mode;
        const char* input;
        std::string content;
        const char* output;
        std::vector<std::string> head, set, tail;
    };

    // The product's parameters: native name, repatch name, type.
    const char* const rows[][3] =
    {
        { "onBypass", "onBypass", "boolean" }, { "chorusType", "chorusType", "number" }, { "rate", "rate", "number" },
        { "rateSync", "rateSync", "number" }, { "depth", "depth", "number" }, { "mix", "mix", "number" },
        { "level", "level", "number" }, { "stereo", "stereoOn", "boolean" }, { "sync", "syncOn", "boolean" },
    };

    // One empty parameter set, named as in the output's format.
    const auto set = [&rows] (const char* indent, int nameColumn)
    {
        std::vector<std::string> lines;
        for (auto& row : rows)
            lines.push_back (std::string (indent) + "<Value property=\"" + row[nameColumn] + "\" type=\"" + row[2] + "\"></Value>");
        return lines;
    };

    std::string objects, properties;
    // Upper-case and lower-case container tags check that matching ignores case at scale as well.
    for (int i = 0; i < containers; ++i)
    {
        objects += "<OBJECT/>";
        properties += "<properties/>";
    }

    const Case cases[] =
    {
        { 0, "Many.repatch", repatchWith ("<Properties deviceProductID=\"com.velkor.PelunarZS7708\">" + objects + "</Properties>"),
          "Many.vzsp",
          { "<velkorPatch version=\"1.0\">",
            "  <DeviceName>Pelunar ZS7708</DeviceName>",
            "  <Properties deviceProductID=\"com.velkor.PelunarZS7708\" deviceVersion=\"1.0.0\"",
            "              presetVersion=\"1.0\">" },
          set ("    ", 0),
          { "  </Properties>", "</velkorPatch>" } },
        { 1, "Many.vzsp", "<velkorPatch>" + properties + "</velkorPatch>", "Many.repatch",
          { "<JukeboxPatch version=\"1.0\">",
            "  <DeviceNameInEnglish>Pelunar ZS7708 Chorus</DeviceNameInEnglish>",
            "  <Properties deviceProductID=\"com.velkor.PelunarZS7708\" deviceVersion=\"1.0.0f1\">",
            "    <Object name=\"custom_properties\">" },
          set ("      ", 1),
          { "    </Object>", "  </Properties>", "</JukeboxPatch>" } },
    };

    for (auto& c : cases)
    {
        // The declaration is followed by a blank line and all lines end in CRLF; the middle part
        // repeats the set 3000 times, giving 27000 Value lines.
        std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";
        for (auto& line : c.head)
            expected += line + "\r\n";
        for (int i = 0; i < containers; ++i)
            for (auto& line : c.set)
                expected += line + "\r\n";
        for (auto& line : c.tail)
            expected += line + "\r\n";

        const auto input = write (c.input, c.content);
        ASSERT_TRUE (convert ("PelunarZS7708", c.mode, { input })) << c.output;
        EXPECT_EQ (read (folder.getChildFile (c.output)), expected) << c.output;
        // The expected listing is sorted the same way entries() returns it.
        juce::StringArray both (c.input, c.output);
        both.sort (false);
        EXPECT_EQ (entries(), both) << c.output;
        // Deleting both files empties the folder, since the second case reuses the first case's
        // output name as its input name.
        folder.getChildFile (c.input).deleteFile();
        folder.getChildFile (c.output).deleteFile();
    }
}

TEST_F (ConsoleConversion, BadFileAmongGoodOnesFailsTheBatchOnly)
{
    const auto first = write ("A.repatch", zs7708Repatch);
    const auto foreign = write ("B.repatch", repatchWith ("<Properties deviceProductID=\"com.velkor.PelunarZN7707\"/>"));
    const auto third = write ("C.repatch", zs7708Repatch);

    // A rejected file fails the batch but does not stop it: the good files on either side are
    // still converted, and the rejected one gets no output.
    EXPECT_FALSE (convert ("PelunarZS7708", 0, { first, foreign, third }));
    EXPECT_EQ (read (folder.getChildFile ("A.vzsp")), zs7708Native);
    EXPECT_EQ (read (folder.getChildFile ("C.vzsp")), zs7708Native);
    EXPECT_EQ (entries(), juce::StringArray ({ "A.repatch", "A.vzsp", "B.repatch", "C.repatch", "C.vzsp" }));
}

TEST_F (ConsoleConversion, BatchesThatFailWithoutReadingAnything)
{
    const auto input = write ("Lead.repatch", zs7708Repatch);

    // These batches have an empty file list, a mode outside 0 and 1, or a product name in the
    // wrong case (names match case-sensitively). Each fails before any file is written.
    EXPECT_FALSE (convert ("PelunarZS7708", 0, {}));
    EXPECT_FALSE (convert ("TarvolinJolva", 2, {}));
    EXPECT_FALSE (convert ("PelunarZB7701", 2, { input }));
    EXPECT_FALSE (convert ("PelunarZS7708", 2, { input }));
    EXPECT_FALSE (convert ("pelunarZS7708", 0, { input }));
    EXPECT_FALSE (convert ("PelunarZS7708", 3, { input }));
    EXPECT_EQ (entries(), juce::StringArray ({ "Lead.repatch" }));
}

TEST_F (ConsoleConversion, OutputThatCannotBeWrittenFailsAndLeavesNothing)
{
    // The output's name, 258 bytes with ".repatch", exceeds the file system's
    // name limit of 255 that the input's name keeps.
    const auto longName = juce::String::repeatedString ("n", 250);
    const auto input = write (longName + ".vzsp", "<velkorPatch/>");
    EXPECT_FALSE (convert ("PelunarZS7708", 1, { input }));
    // The failed write leaves no partial output behind.
    EXPECT_EQ (entries(), juce::StringArray ({ longName + ".vzsp" }));
}

TEST_F (ConsoleConversion, OutputNamesUpToTheNameLimitAreWritten)
{
    // Output names of 250 to 255 bytes, in ASCII and in characters of two
    // and three bytes; each input's name is three bytes shorter.
    for (bool multiByte : { false, true })
    {
        for (size_t length = 250; length <= 255; ++length)
        {
            // ".repatch" takes 8 bytes, so 250 to 255 gives base names of 242 to 247 bytes.
            const auto baseBytes = length - std::strlen (".repatch");
            std::string base;

            if (multiByte)
                for (size_t i = 0; i < baseBytes / 3; ++i)
                    base += "\xe6\xbc\xa2";   // a CJK character

            // Whatever is left after the three-byte characters is made up with one two-byte
            // character, or with zero or one 'n'. For example, 242 bytes is 80 three-byte
            // characters plus one two-byte character, and 243 is 81 with nothing added. ASCII
            // names are all 'n'.
            base += baseBytes % 3 == 2 && multiByte ? "\xc3\xa9" : std::string (baseBytes - base.size(), 'n');
            ASSERT_EQ (base.size(), baseBytes);

            const auto name = juce::String::fromUTF8 (base.c_str());
            const auto input = write (name + ".vzsp", "<velkorPatch/>");
            const auto output = folder.getChildFile (name + ".repatch");
            // The limit is counted in UTF-8 bytes, not characters.
            ASSERT_EQ (output.getFileName().getNumBytesAsUTF8(), length);

            EXPECT_TRUE (convert ("PelunarZS7708", 1, { input })) << length << " " << multiByte;
            EXPECT_EQ (read (output), emptyRepatchOf ("Pelunar ZS7708 Chorus", "com.velkor.PelunarZS7708", "1.0.0f1"))
                << length << " " << multiByte;
            // The ".repatch" name sorts before the ".vzsp" name, matching entries().
            EXPECT_EQ (entries(), juce::StringArray (output.getFileName(), input.getFileName())) << length << " " << multiByte;

            input.deleteFile();
            output.deleteFile();
        }
    }
}

TEST_F (ConsoleConversion, ReadOnlyFolderFailsAndLeavesNothing)
{
    const auto input = write ("Lead.repatch", zs7708Repatch);
    // Some environments cannot take write access away from a folder, so the test is skipped there.
    if (! makeUnwritable (folder))
        GTEST_SKIP() << "no way to make a folder read-only here";

    EXPECT_FALSE (convert ("PelunarZS7708", 0, { input }));
    // Write access is given back before listing, so the listing and the fixture's cleanup can
    // still reach the folder.
    makeWritable (folder);
    EXPECT_EQ (entries(), juce::StringArray ({ "Lead.repatch" }));
}
