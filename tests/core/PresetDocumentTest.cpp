/*
 * Tests PresetDocument's naming, writing and rendering. numberedOutput runs against a table of
 * folder contents, each case in its own subfolder, and against a folder where every numbered
 * candidate is taken. write is checked for exact bytes, attribute wrapping, refusing to replace
 * any entry and leaving nothing behind when it fails. render is compared byte for byte with the
 * framework's own XmlElement::writeTo.
 */
#include "TestSupport.h"
#include "converters/OutputFile.h"
#include "converters/PresetDocument.h"

#include <cerrno>
#include <string>

using PresetDocument::numberedOutput;

namespace
{
    // Holds the entries to create before the call, the base name and extension passed, and the
    // file name expected back.
    struct NameCase
    {
        const char* what;
        std::vector<const char*> existingFiles;
        std::vector<const char*> existingFolders;
        const char* base;
        const char* extension;
        const char* expected;
    };

    // The expected names follow one rule. If nothing by the plain name exists, the result is base
    // plus extension; otherwise it is base(n) plus extension for the lowest free n from 1, with
    // files and folders both counting as taken. Numbers are not padded, so (10) follows (9), and a
    // base already ending in "(3)" gets a further suffix. "." and ".." with no extension are never
    // returned as they stand.
    const NameCase nameCases[] =
    {
        { "free name", {}, {}, "Lead", ".vzsp", "Lead.vzsp" },
        { "file taken", { "Lead.vzsp" }, {}, "Lead", ".vzsp", "Lead(1).vzsp" },
        { "folder taken", {}, { "Lead.vzsp" }, "Lead", ".vzsp", "Lead(1).vzsp" },
        { "two taken", { "Lead.vzsp", "Lead(1).vzsp" }, {}, "Lead", ".vzsp", "Lead(2).vzsp" },
        { "numbers replace each other",
          { "Lead.vzsp", "Lead(1).vzsp", "Lead(2).vzsp", "Lead(3).vzsp", "Lead(4).vzsp", "Lead(5).vzsp",
            "Lead(6).vzsp", "Lead(7).vzsp", "Lead(8).vzsp", "Lead(9).vzsp" }, {}, "Lead", ".vzsp", "Lead(10).vzsp" },
        { "gap is not filled first", { "Lead.vzsp", "Lead(2).vzsp" }, {}, "Lead", ".vzsp", "Lead(1).vzsp" },
        { "base ending in a number keeps it", { "Song(3).vzsp" }, {}, "Song(3)", ".vzsp", "Song(3)(1).vzsp" },
        { "empty base name", {}, {}, "", ".vjp", ".vjp" },
        { "empty base name taken", { ".vjp", "(1).vjp" }, {}, "", ".vjp", "(2).vjp" },
        { "dots in the base", { "Lead.old.repatch" }, {}, "Lead.old", ".repatch", "Lead.old(1).repatch" },
        { "folder without extension", {}, { "Factory" }, "Factory", "", "Factory(1)" },
        { "file makes a folder name taken", { "Factory" }, {}, "Factory", "", "Factory(1)" },
        { "tilde is a plain name", {}, {}, "~", ".vjp", "~.vjp" },
        { "leading dot is a plain name", {}, {}, ".hidden", ".vjp", ".hidden.vjp" },
        { "dot dot with extension stays inside", {}, {}, "..", ".vjp", "...vjp" },
        { "dot dot alone is never the folder above", {}, {}, "..", "", "..(1)" },
        { "dot alone is never the folder itself", {}, {}, ".", "", ".(1)" },
    };
}

class NumberedOutputName : public TempFolderTest {};

TEST_F (NumberedOutputName, FirstFreeCandidate)
{
    for (auto& c : nameCases)
    {
        // Each case gets a fresh subfolder named by its index in the table, so files from one case
        // cannot take names in another.
        auto where = folder.getChildFile (juce::String (&c - nameCases));
        ASSERT_TRUE (where.createDirectory().wasOk());

        for (auto* f : c.existingFiles)
            ASSERT_TRUE (juce::File (where.getFullPathName() + "/" + f).create().wasOk()) << c.what;
        for (auto* d : c.existingFolders)
            ASSERT_TRUE (juce::File (where.getFullPathName() + "/" + d).createDirectory().wasOk()) << c.what;

        const auto chosen = numberedOutput (where, c.base, c.extension);
        // The chosen file must stay in the given folder and must not exist yet: numberedOutput
        // only picks a name and creates nothing.
        EXPECT_EQ (chosen.getParentDirectory(), where) << c.what;
        EXPECT_EQ (chosen.getFileName(), juce::String (c.expected)) << c.what;
        EXPECT_FALSE (chosen.exists()) << c.what;
    }
}

// Where every numbered name is taken, there is none to give: the search ends.
TEST_F (NumberedOutputName, NoneWhenEveryNumberIsTaken)
{
    // Every candidate name for base "x", from 0 up to OutputFile::highestNumber, is created, which
    // leaves no free name for it.
    for (juce::int64 n = 0; n <= OutputFile::highestNumber; ++n)
        ASSERT_TRUE (folder.getChildFile (OutputFile::candidateName ("x", ".vjp", n)).create().wasOk()) << n;

    // With none free the result is a default juce::File, while base "y" in the same folder is
    // unaffected.
    EXPECT_EQ (numberedOutput (folder, "x", ".vjp"), juce::File());
    EXPECT_EQ (numberedOutput (folder, "y", ".vjp"), folder.getChildFile ("y.vjp"));
}

class DocumentWriter : public TempFolderTest {};

TEST_F (DocumentWriter, EmptyElementAndEscaping)
{
    juce::XmlElement root ("velkorPatch");
    root.setAttribute ("version", "1.0");
    auto* properties = root.createNewChildElement ("Properties");
    // A newline, carriage return, markup characters and é in an attribute are expected as &#10;,
    // &#13;, named entities and &#233;.
    properties->setAttribute ("note", juce::String::fromUTF8 ("line1\nline2\r&<>\"\xc3\xa9"));
    root.createNewChildElement ("Empty");
    auto* value = root.createNewChildElement ("Value");
    value->setAttribute ("property", "name");
    value->setAttribute ("type", "text");
    // In text, a newline stays literal while tab, caret, backtick and é become numeric references;
    // the rest of the printable ASCII punctuation is expected unescaped.
    value->addTextElement (juce::String::fromUTF8 ("a&b<c>d\"e \xc3\xa9^`\tf\ng ok!#$%'()*+,-./:;=?[]_{}~@\\|"));

    const auto target = folder.getChildFile ("out.vzsp");
    ASSERT_TRUE (PresetDocument::write (root, target));

    // Lines end in CRLF, a blank line follows the declaration, children are indented two spaces
    // and childless elements close with "/>".
    EXPECT_EQ (read (target), crlf ({
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "",
        "<velkorPatch version=\"1.0\">",
        "  <Properties note=\"line1&#10;line2&#13;&amp;&lt;&gt;&quot;&#233;\"/>",
        "  <Empty/>",
        "  <Value property=\"name\" type=\"text\">a&amp;b&lt;c&gt;d&quot;e &#233;&#94;&#96;&#9;f\ng ok!#$%'()*+,-./:;=?[]_{}~@\\|</Value>",
        "</velkorPatch>" }));
    // Only the target is in the folder afterwards, so the write leaves no extra file beside it.
    EXPECT_EQ (entries(), juce::StringArray ({ "out.vzsp" }));
}

TEST_F (DocumentWriter, AttributesWrapOnlyPastSixtyCharacters)
{
    juce::XmlElement root ("R");
    auto* exactly = root.createNewChildElement ("Tag");
    // Counted with its leading space: the space, a, = and opening quote make 4, plus 55 x and the
    // closing quote, 60 in all.
    exactly->setAttribute ("a", juce::String::repeatedString ("x", 55));   // takes exactly 60
    exactly->setAttribute ("b", "1");
    auto* over = root.createNewChildElement ("Tag");
    over->setAttribute ("a", juce::String::repeatedString ("x", 56));      // takes 61
    over->setAttribute ("b", "1");
    over->setAttribute ("c", "2");

    const auto target = folder.getChildFile ("wrap.xml");
    ASSERT_TRUE (PresetDocument::write (root, target));

    const std::string x55 (55, 'x'), x56 (56, 'x');
    // At 60, b stays on the line. At 61, the attributes after a move to a new line indented to the
    // column after "<Tag ", seven spaces here, and c follows b there.
    EXPECT_EQ (read (target), crlf ({
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "",
        "<R>",
        ("  <Tag a=\"" + x55 + "\" b=\"1\"/>").c_str(),
        ("  <Tag a=\"" + x56 + "\"").c_str(),
        "       b=\"1\" c=\"2\"/>",
        "</R>" }));
}

TEST_F (DocumentWriter, FailedWriteLeavesNothingAndReportsIt)
{
    juce::XmlElement root ("velkorPatch");

    // A name beyond the file system's limit of 255 bytes.
    const auto target = folder.getChildFile (juce::String::repeatedString ("n", 251) + ".vzsp");
    EXPECT_FALSE (PresetDocument::write (root, target));
    EXPECT_TRUE (entries().isEmpty());

    // A parent that is a file cannot hold the output.
    write ("blocker", "x");
    EXPECT_FALSE (PresetDocument::write (root, folder.getChildFile ("blocker/out.vzsp")));
    // Neither failure left any entry beside blocker.
    EXPECT_EQ (entries(), juce::StringArray ({ "blocker" }));

    // A name the file system refuses: exactly that name, or nothing (never
    // the name a numbered output would take instead).
    {
        OutputFile::TestHooks h;
        // The hook returns an errno value for a name it refuses and 0 for the others; here any
        // name containing ':' is refused with EINVAL.
        h.refuses = [] (const std::string& name) { return name.find (':') != std::string::npos ? EINVAL : 0; };
        const OutputFile::ScopedTestHooks hooks (h);
        EXPECT_FALSE (PresetDocument::write (root, folder.getChildFile ("Lead: x.vzsp")));
    }
    EXPECT_EQ (entries(), juce::StringArray ({ "blocker" }));
}

TEST_F (NumberedOutputName, SeparatorInABaseNameStaysInsideTheFolder)
{
    // Slashes in the base become underscores, so "../a/b" gives a plain name inside folder rather
    // than a path out of it.
    const auto chosen = numberedOutput (folder, "../a/b", ".vjp");
    EXPECT_EQ (chosen.getParentDirectory(), folder);
    EXPECT_EQ (chosen.getFileName(), ".._a_b.vjp");
}

TEST_F (DocumentWriter, NeverReplacesAnEntry)
{
    juce::XmlElement root ("velkorPatch");
    const auto taken = write ("out.vzsp", "mine");
    ASSERT_TRUE (folder.getChildFile ("dir.vzsp").createDirectory().wasOk());

    // Writing over an existing file or folder fails, and the file keeps its content.
    EXPECT_FALSE (PresetDocument::write (root, taken));
    EXPECT_FALSE (PresetDocument::write (root, folder.getChildFile ("dir.vzsp")));
    EXPECT_EQ (read (taken), "mine");
    EXPECT_EQ (entries(), juce::StringArray ({ "dir.vzsp", "out.vzsp" }));
}

TEST (DocumentRendering, SameBytesAsTheFrameworksWriter)
{
    // Trees with every layout case: wrapped and unwrapped attributes, text
    // before, between and after elements, empty elements, escapes of every
    // kind, characters above 127.
    const char* const documents[] =
    {
        "<velkorPatch version=\"1.0\"><DeviceName>Pelunar ZS7708</DeviceName>"
            "<Properties deviceProductID=\"com.velkor.PelunarZS7708\" deviceVersion=\"1.0.0\" presetVersion=\"1.0\">"
            "<Value property=\"onBypass\" type=\"boolean\">true</Value><Value property=\"mix\" type=\"number\"/></Properties></velkorPatch>",
        "<R a=\"x&amp;y&lt;z&gt;&quot;q&apos;&#10;&#13;&#9;^`\" b=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8\">"
            "text &amp; more\n\r&#1;^`~<E/>mid<F g=\"1\">in</F>tail</R>",
        "<R><A aaaaaaaaaaaaaaaaaaaa=\"11111111111111111111\" bbbbbbbbbbbbbbbbbbbb=\"22222222222222222222\" "
            "cccccccccccccccccccc=\"33333333333333333333\" d=\"4\" eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee=\"5\"/></R>",
        "<Tag a=\"1\"><B><C><D>deep \xc3\xa9</D></C></B></Tag>",
        "<R>only text</R>",
        "<R/>",
    };

    for (auto* text : documents)
    {
        const auto root = juce::parseXML (juce::String::fromUTF8 (text));
        ASSERT_NE (root, nullptr) << text;

        juce::MemoryOutputStream framework;
        root->writeTo (framework, juce::XmlElement::TextFormat());
        // render is expected to produce exactly the bytes that writeTo gives with a default
        // TextFormat for every tree above.
        EXPECT_EQ (PresetDocument::render (*root),
                   std::string (static_cast<const char*> (framework.getData()), framework.getDataSize())) << text;
    }
}
