#include "TestSupport.h"
#include "app/BatchConversion.h"
#include "converters/InputFile.h"
#include "converters/XmlReader.h"
#include "converters/legacy_amps/TarvolinJolvaPresetConverter.h"
#include "converters/legacy_amps/TarvolinStalvornePresetConverter.h"

#include <cstdlib>
#include <new>
#include <sys/stat.h>

// Allocations on a thread may be made to fail: with `allocationsUntilFailure`
// set to N, the Nth from then on fails, once. Left at zero, as every other
// test leaves it, nothing fails.
namespace
{
    thread_local long allocationsUntilFailure = 0;

    void* allocateOrFail (std::size_t size) noexcept
    {
        if (allocationsUntilFailure > 0 && --allocationsUntilFailure == 0)
            return nullptr;

        return std::malloc (size == 0 ? 1 : size);
    }

    void* allocateOrThrow (std::size_t size)
    {
        if (auto* p = allocateOrFail (size))
            return p;

        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrFail (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrFail (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }

namespace
{
    // The whole tree as one line: tags, attributes in order, text nodes.
    std::string dump (const juce::XmlElement* e)
    {
        if (e == nullptr)
            return "null";

        if (e->isTextElement())
            return "T[" + e->getText().toStdString() + "]";

        std::string s = "<" + e->getTagName().toStdString();

        for (int i = 0; i < e->getNumAttributes(); ++i)
            s += " " + e->getAttributeName (i).toStdString() + "=[" + e->getAttributeValue (i).toStdString() + "]";

        s += ">";

        for (auto* child = e->getFirstChildElement(); child != nullptr; child = child->getNextElement())
            s += dump (child);

        return s + "</>";
    }

    std::string parseDump (const std::string& text)
    {
        return dump (XmlReader::parse (text).get());
    }

    // Documents the framework's reader gets through safely when it is handed
    // their text: the same tree must come out, refusal included.
    const char* const sameAsFramework[] =
    {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a x=\"1\" y='2'>\n  <b>text</b>\n  <c/>\n</a>\n",
        "  <!-- before --> <?pi before?>\n<a><!-- inside -->x<!-- again -->y</a>",
        "<a>  <b/>  \r\n  </a>",
        "<a> lead and trail </a>",
        "<a>line\r\nend\rcr\nlf</a>",
        "<a v=\"line\r\nend\ttab\"/>",
        "<a>&amp;&lt;&gt;&quot;&apos;</a>",
        "<a v=\"&amp;&#65;&#x42;\">&#233;&#x1F600;&#9;</a>",
        "<a>&#32;&#10;</a>",
        "<a>x&#32;</a>",
        "<a><![CDATA[ <raw> &amp; \r\n ]]>after<![CDATA[]]></a>",
        "<a> <![CDATA[  ]]> </a>",
        "<a>t<b/>u<?pi x?><c/></a>",
        "<a><?pi?><b/></a>",
        "<J<!--uke0j<a>&<b>&",
        "<r/ <!--a=\"x\"",
        "<r <!--a=\"x\"/>",
        "<?xml version=\"1.0\"?><r <?a=\"1\"",
        "<r><a/></r>trailing junk & more",
        // After the root, anything but another element is skipped.
        "<a>x</a>\r\n<!-- <b/> -->\r\n<?pi <b/>?>\r\n",
        "<a/></x></a>junk</b >",
        "<r><a>1</a></r></r>",
        "<a/><![CDATA[<b/>]]><!x><",
        "<a/>< >< <!-- c --> /><!-- open <b/>",
        "<r/>\xc3\xa9 after the root",
        "<r/>\x01 ]]> <!-- a -- b --> <?xml version=\"1.0\"?> &AMP; </ r>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xc3\xa9</a>",
        "<?xml version='1.0' encoding='UTF-16'?>\r\n<a\tb\t=\t'1'\r\n/>",
        "<r a = \"1\" b='2'/>",
        "<a\xc3\xa9 b\xc3\xa9=\"\xc3\xa9\">\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8</a\xc3\xa9>",
        "<_1-.: v=\"&lt;>\"/>",
        "<r><a >1</a ></r\t\r\n>",
        // Refused by both.
        "",
        "x",
        "<a>",
        "<a><b></a>",
        "<r><a>1</r>",
        "<a b></a>",
        "<a b=\"1\" !></a>",
        "<a/ >",
        "<a b=\"unterminated",
        "<a><!-- unterminated</a>",
        "<a><![CDATA[ unterminated</a>",
        "<a><!foo></a>",
        "< >",
        "text<a/>",
        "<?xml version=\"1.0\"",
    };

    // Documents the framework's reader takes with values it never reads: text
    // that ends before the root element is closed, and elements after the root.
    const char* const notWhole[] =
    {
        "<r><a></a",
        "<r>x</r",
        "<r><a>1</a></",
        "<r a=\"",
        "<r a=\"1\"",
        "<r <!-- open",
        "< <!--x",
        "<r <?pi?>",
        "<r><a/></r>trailing <junk & more",
        "<a></a><b/>",
        "<a/> <b>",
        "<a/>< b/>",
        "<a/><!-- c -->< <!-- c -->b/>",
        "<a/>text</x><b",
        "<r a=x><b/></r>",
        "<r a=<",
        "<r a=<!-",
        "<r>1</r></r><v>2</v></r>",
    };

    // Documents the framework's reader takes although their structure is
    // damaged: an end tag that names another element, a value without quotes
    // or with a raw '<' in it. Each stands for a damage in one spot of a
    // document it reads as whole with values missing.
    const char* const damaged[] =
    {
        "<r><a>1</b></r>",                  // an end tag renamed
        "<r><a>1</a></a></r>",              // doubled
        "<r><a>1</a\n<b>2</b></r>",         // an end tag's '>' lost
        "<r>a>1</a><b>2</b></r>",           // a start tag's '<' lost
        "<r><a>1</a>\n<b>2</b></x></r>",    // an end tag added
        "<r><b>2</b></a></r>",              // a start tag lost
        "<r>t</r x>",                       // an end tag with more than its name
        "<r></ >",
        "<r><a b=x>t</a></r>",              // a value without quotes
        "<r a=x>t</r>",
        "<r a=1/>",
        "<r a=<!x/>",
        "<r a= <!-- c --><!x>",
        "<?xml version=\"1.0\"?>\n<r><a></b></r>\r\n",
        "<r a=\"1>x</r>\"/>",              // a quote lost, a '<' in the value
        "<1-.:_ v=\"<\"/>",
        "<r><v a=\"ra</v></r>\"/></r>",     // another file's bytes over the middle
    };

    // Documents the framework's reader takes although a strict XML parser
    // refuses them, each for a rule inside the root or its declaration. Many
    // stand for a damage in one spot that loses values: a comment's close
    // broken with another comment further on, a quote and a blank swapped,
    // the '<' of a CDATA section lost, a bit flipped into a control
    // character, another document with its declaration over the middle.
    const char* const notWellFormed[] =
    {
        "<r><!-- a --<a>1</a><!-- b --></r>",
        "<r><!-- a -- b --></r>",
        "<r><!-- a ---></r>",
        "<r><v a=\"rate \"type=\"number\"/></r>",
        "<r a=\"1\"b='2'/>",
        "<r><v>![CDATA[0.25]]></v></r>",
        "<r>]]></r>",
        "<r><v>0.\x15</v></r>",
        "<r><v a=\"r\x01te\"/></r>",
        "<r>\x7f\xef\xbf\xbe</r>",
        "<r><v><?xml version=\"1.0\"?><w/></v></r>",
        "<r><?XML x?></r>",
        "<!-- c --><?xml version=\"1.0\"?><r/>",
        "\n<!-- c --><?xml version=\"1.0\"?><r/>",
        "\x0b<?xml version=\"1.0\"?><r/>",
        "<r><v>&#0;</v><v>\x1f</v></r>",
        "<?xml encoding=\"UTF-8\"?><r/>",
        "<?xml version=1.0?><r/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?junk?><r/>",
        "< r>x</r>",
        "<r>x</ r>",
        "<r><? pi?></r>",
        "<r>&AMP;&Lt;</r>",
        "<r>&#X43;</r>",
        "<1-.:_/>",
        "<r><.a/></r>",
        "<r a=\"1\" b=\"2\"c=\"3\"/>",
        "<r a= <!-- c -->'x'></r>",
    };

    // What stored files hold that XML 1.0 forbids, read as the framework's
    // reader reads it: each row's tree, which is the framework's too.
    const struct { const char* what; const char* text; const char* tree; } leniencies[] =
    {
        { "a reference to a control character", "<r><v>&#1;</v></r>", "<r><v>T[\x01]</></>" },
        { "the writer's path text", "<Text property=\"irPath\" type=\"text\">tab&#9;here&#1;&#31;</Text>",
          "<Text property=[irPath] type=[text]>T[tab\there\x01\x1f]</>" },
        { "hexadecimal and with zeros, in a value", "<r v=\"&#x1F;&#x01;&#0031;&#x000001;\"/>", "<r v=[\x1f\x01\x1f\x01]></>" },
        { "beside a tab as written", "<r v=\"a\t&#2;\r\nb\">&#3;\r\n</r>", "<r v=[a\t\x02\r\nb]>T[\x03\n]</>" },
        { "as written in CDATA, comments, instructions",
          "<r><![CDATA[&#1;]]><!-- &#1; --><?p &#1;?></r>", "<r>T[&#1;]</>" },
        { "blank lines before the declaration", "\n\n<?xml version=\"1.0\"?>\n<r/>", "<r></>" },
        { "a byte-order mark, CR LF, then the declaration",
          "\xef\xbb\xbf\r\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r>x</r>", "<r>T[x]</>" },
        { "tabs and blanks before the declaration", " \t <?xml version=\"1.0\"?><r/>", "<r></>" },
    };

    std::string bigNesting (int levels, const char* tag = "a")
    {
        std::string s = "<JukeboxPatch>";
        for (int i = 0; i < levels; ++i)
            s += std::string ("<") + tag + ">";
        return s;
    }

    const std::string externalEntity =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE JukeboxPatch [ <!ENTITY % p SYSTEM \"/etc/hostname\"> <!ENTITY x %p; > ]>\n"
        "<JukeboxPatch version=\"1.0\">\n"
        "  <DeviceNameInEnglish>Pelunar ZS7708 Chorus</DeviceNameInEnglish>\n"
        "  <Properties deviceProductID=\"com.velkor.PelunarZS7708\" deviceVersion=\"1.0\">\n"
        "    <Object name=\"custom_properties\">\n"
        "      <Value property=\"onBypass\" type=\"boolean\">false</Value>\n"
        "      <Value property=\"mix\" type=\"number\">&x;</Value>\n"
        "    </Object>\n"
        "  </Properties>\n"
        "</JukeboxPatch>\n";

    // Hostile files: each is refused by the reader, whichever file it is.
    const std::string hostile[] =
    {
        externalEntity,
        "<!DOCTYPE a SYSTEM \"/dev/zero\"><a>&x;</a>",
        "<!DOCTYPE a [ <!ENTITY b \"bb\"> ]><a>&b;</a>",
        "<a><?p?>x</a>",
        "<a>x<?p?> y</a>",
        std::string ("<a>\xfe", 4),
        std::string ("<a>\xfe</a>"),
        "<a>\xc0\xaf</a>",                  // overlong '/'
        "<a>\xed\xa0\x80</a>",              // a surrogate
        "<a>\xf4\x90\x80\x80</a>",          // above U+10FFFF
        "<a>\xe2\x82</a>",                  // cut short
        std::string ("\xff\xfe<\0a\0/\0>\0", 10),
        "<a>&<b>&#x;</a>",
        "<a>&#x",
        "<a>&#",
        "<a>&#12",
        "<a>&unknown;</a>",
        "<a>& </a>",
        "<a v=\"&x;\"/>",
        "<a>&#0;</a>",
        "<a>&#xD800;</a>",
        "<a>&#x110000;</a>",
        "<a>&#x;</a>",
        "<a>&#;</a>",
        "<a>&#1a;</a>",
        "<a>&#x000000041;</a>",
        "<a>&#0000000000065;</a>",
        "<a v=\"1\" v=\"2\"/>",
        bigNesting (30000),
        bigNesting (XmlReader::maxDepth + 1),
    };

    std::string manyNames (size_t count)
    {
        std::string s = "<r>";
        for (size_t i = 0; i < count; ++i)
            s += "<n" + std::to_string (i) + "/>";
        return s + "</r>";
    }
}

TEST (XmlReader, GivesTheFrameworksTreeWhereverThatIsSafe)
{
    for (auto* text : sameAsFramework)
    {
        const auto framework = juce::parseXML (juce::String::fromUTF8 (text));
        EXPECT_EQ (parseDump (text), dump (framework.get())) << text;
    }
}

TEST (XmlReader, RefusesADocumentCutShortOrWithAnElementAfterItsRoot)
{
    for (auto* text : notWhole)
    {
        EXPECT_NE (juce::parseXML (juce::String::fromUTF8 (text)), nullptr) << text;
        EXPECT_EQ (parseDump (text), "null") << text;
    }
}

TEST (XmlReader, RefusesADamagedStructure)
{
    for (auto* text : damaged)
    {
        EXPECT_NE (juce::parseXML (juce::String::fromUTF8 (text)), nullptr) << text;
        EXPECT_EQ (parseDump (text), "null") << text;
    }
}

TEST (XmlReader, RefusesWhatAStrictParserRefusesInsideTheRoot)
{
    for (auto* text : notWellFormed)
        EXPECT_EQ (parseDump (text), "null") << text;
}

TEST (XmlReader, ReadsWhatStoredFilesHoldAsTheFrameworkDoes)
{
    for (auto& row : leniencies)
    {
        EXPECT_EQ (parseDump (row.text), row.tree) << row.what;

        const std::string text (row.text);
        const auto framework = juce::parseXML (juce::String::fromUTF8 (text.c_str() + (text.rfind ("\xef\xbb\xbf", 0) == 0 ? 3 : 0)));
        EXPECT_EQ (dump (framework.get()), row.tree) << row.what;
    }
}

// A document is handed to the strict parser a megabyte at a time: a
// reference across the end of a piece, and a value longer than a piece, read
// as in one.
TEST (XmlReader, ReadsTheSameWhereverItsPiecesEnd)
{
    const std::string longValue (3 << 20, 'b');

    for (size_t shift = 0; shift < 7; ++shift)
    {
        const std::string lead ((size_t { 1 } << 20) - 6 - shift, 'a');
        const auto text = "<r><v>" + lead + "&#31;</v><w a=\"" + longValue + "&#1;\"/></r>";
        const auto root = XmlReader::parse (text);

        ASSERT_NE (root, nullptr) << shift;
        EXPECT_EQ (root->getChildElement (0)->getAllSubText().toStdString(), lead + "\x1f") << shift;
        EXPECT_EQ (root->getChildElement (1)->getStringAttribute ("a").toStdString(), longValue + "\x01") << shift;
    }
}

TEST (XmlReader, SaysWhereTheRootElementEnds)
{
    const struct { std::string text; size_t rootEnd; } cases[] =
    {
        { "<a>x</a> junk", 8 },
        { "\xef\xbb\xbf<a/>\n", 7 },
        { "<?xml version=\"1.0\"?>\n<r><a></a></r>\r\n", 36 },
        { "<r a='x'>t</r \n>", 16 },
        { "<r a=\"!x/>\"/>", 13 },
        { "<r a= 'x'><!-- c --></r></b>", 24 },
        { std::string ("<a></a>\0<b/>", 12), 7 },
    };

    for (auto& c : cases)
    {
        size_t rootEnd = 0;
        const auto whole = XmlReader::parse (c.text, rootEnd);
        ASSERT_NE (whole, nullptr) << c.text;
        EXPECT_EQ (rootEnd, c.rootEnd) << c.text;
        EXPECT_EQ (parseDump (c.text.substr (0, rootEnd)), dump (whole.get())) << c.text;

        for (size_t cut = 0; cut < rootEnd; ++cut)
            EXPECT_EQ (parseDump (c.text.substr (0, cut)), "null") << c.text << " cut at " << cut;
    }
}

TEST (XmlReader, EmbeddedZeroEndsTheText)
{
    EXPECT_EQ (parseDump (std::string ("<a>x</a>\0<b", 11)), "<a>T[x]</>");
    EXPECT_EQ (parseDump (std::string ("<a>x\0</a>", 9)), "null");
    EXPECT_EQ (parseDump ("<a"), "null");   // two bytes: nothing is read
}

TEST (XmlReader, SkipsAByteOrderMarkAsTheFileReaderDid)
{
    EXPECT_EQ (parseDump ("\xef\xbb\xbf<a>bom</a>"), "<a>T[bom]</>");
    EXPECT_EQ (parseDump ("\xef\xbb\xbf\xef\xbb\xbf<a>bom</a>"), "null");
    EXPECT_EQ (parseDump ("\xef\xbb\xbf\n\xef\xbb\xbf<a>bom</a>"), "null");
}

TEST (XmlReader, RefusesWhatItCannotReadSafely)
{
    for (auto& text : hostile)
        EXPECT_EQ (XmlReader::parse (text), nullptr) << text.substr (0, 80);
}

TEST (XmlReader, DepthAndNamesUpToTheirLimits)
{
    std::string deep = "<r>";
    for (int i = 1; i < XmlReader::maxDepth; ++i)
        deep += "<a>";
    deep += "<leaf/>";
    for (int i = 1; i < XmlReader::maxDepth; ++i)
        deep += "</a>";
    deep += "</r>";
    EXPECT_NE (XmlReader::parse (deep), nullptr);

    EXPECT_NE (XmlReader::parse (manyNames (998)), nullptr);
    EXPECT_EQ (XmlReader::parse (manyNames (1000)), nullptr);
}

TEST (XmlReader, ElementsTextsAndAttributesUpToTheirBounds)
{
    const auto repeated = [] (const std::string& element, size_t count, const std::string& root = "r")
    {
        std::string text = "<" + root + ">";
        text.reserve (count * element.size() + 16);
        for (size_t i = 0; i < count; ++i)
            text += element;
        return text + "</" + root + ">";
    };

    const auto withAttributes = [] (size_t count)
    {
        std::string element = "<a";
        for (size_t i = 0; i < count; ++i)
            element += " a" + std::to_string (i) + "=\"\"";
        return element + "/>";
    };

    // The document, white space put before its root's end up to `size` bytes.
    const auto padded = [] (std::string text, size_t size)
    {
        return text.insert (text.rfind ("</"), std::string (size - text.size(), ' '));
    };

    using XmlReader::maxNodes;
    const auto perElement = XmlReader::maxAttributesPerElement;

    // 40,001 nodes (the root, then text and an element 20,000 times) need
    // (40,001 - nodesFreeOfSize) x bytesPerNode bytes.
    const auto dense = repeated ("x<a/>", 20000);
    const auto denseSize = (40001 - XmlReader::nodesFreeOfSize) * XmlReader::bytesPerNode;

    const struct { const char* what; std::string text; bool accepted; } cases[] =
    {
        { "as many texts and elements as the size allows", padded (dense, denseSize), true },
        { "a byte less", padded (dense, denseSize - 1), false },
        { "ordinary elements up to the most nodes", repeated ("<Value property=\"x\"/>", maxNodes - 1), true },
        { "past them", repeated ("<Value property=\"x\"/>", maxNodes), false },
        { "the most attributes", repeated ("<v a=\"x\" b=\"y\"/>", XmlReader::maxAttributes / 2), true },
        { "one more", repeated ("<v a=\"x\" b=\"y\"/>", XmlReader::maxAttributes / 2) .insert (3, "<v c=\"z\"/>"), false },
        { "the most attributes on one element", repeated (withAttributes (perElement), 2), true },
        { "one more", repeated (withAttributes (perElement + 1), 1), false },
    };

    for (auto& c : cases)
        EXPECT_EQ (XmlReader::parse (c.text) != nullptr, c.accepted) << c.what << ", " << c.text.size() << " bytes";
}

TEST (XmlReader, ManySiblingsKeepTheirOrder)
{
    std::string text = "<r>";
    for (int i = 0; i < 20000; ++i)
        text += "<v n=\"" + std::to_string (i) + "\"/>";
    text += "</r>";

    const auto root = XmlReader::parse (text);
    ASSERT_NE (root, nullptr);
    ASSERT_EQ (root->getNumChildElements(), 20000);
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("n"), "0");
    EXPECT_EQ (root->getChildElement (19999)->getStringAttribute ("n"), "19999");
}

//==============================================================================
// Every hostile file through every reader the batch has: repatch documents in
// mode 0, native presets in mode 1, and the legacy amplifiers' mode-1 files,
// which are tried as XML first.
class HostileFiles : public TempFolderTest
{
protected:
    TarvolinJolvaPresetConverter jolva;
    TarvolinStalvornePresetConverter stalvorne;
    ConverterObjects objects { jolva, stalvorne };

    struct Reader { const char* product; int mode; const char* extension; };

    static constexpr Reader readers[] =
    {
        { "PelunarZS7708", 0, ".repatch" },
        { "PelunarZB7701", 0, ".repatch" },
        { "TarvolinJolva", 0, ".repatch" },
        { "PelunarZS7708", 1, ".vzsp" },
        { "PelunarZB7701", 1, ".vzbp" },
        { "TarvolinJolva", 1, ".vjp" },
        { "TarvolinStalvorne", 1, ".vsp" },
    };
};

TEST_F (HostileFiles, FailInEveryReaderAndLeaveNothing)
{
    for (auto& reader : readers)
    {
        for (auto& text : hostile)
        {
            const auto input = write (juce::String ("in") + reader.extension, text);
            EXPECT_FALSE (BatchConversion::convertFiles (reader.product, reader.mode, { input }, objects))
                << reader.product << " " << reader.mode << ": " << text.substr (0, 60);
            EXPECT_EQ (entries(), juce::StringArray ({ input.getFileName() })) << text.substr (0, 60);
            EXPECT_EQ (read (input), text);
            input.deleteFile();
        }
    }
}

TEST_F (HostileFiles, EveryReaderConvertsOnlyAWholeDocument)
{
    for (auto& reader : readers)
    {
        const juce::String product (reader.product);
        const juce::String value ("<Value property=\"x\" type=\"number\">1</Value>");
        const juce::String properties ("<Properties deviceProductID=\"com.velkor." + product + "\">");
        const auto whole = (reader.mode == 0
            ? "<JukeboxPatch>" + properties + "<Object name=\"custom_properties\">" + value
                  + "</Object></Properties></JukeboxPatch>\n"
            : "<velkorPatch>" + properties + value + "</Properties></velkorPatch>\n").toStdString();

        const auto input = write (juce::String ("whole") + reader.extension, whole);
        ASSERT_TRUE (BatchConversion::convertFiles (reader.product, reader.mode, { input }, objects)) << reader.product;
        ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());

        const auto valueClose = whole.find ("</Value>");
        const std::string notWhole[] =
        {
            whole.substr (0, whole.size() - 2),          // inside the root's end tag
            whole.substr (0, valueClose + 4),            // inside a value's end tag
            whole.substr (0, valueClose),                // inside a value
            whole + value.toStdString(),                 // a value after the root
        };

        for (auto& text : notWhole)
        {
            const auto cut = write (juce::String ("in") + reader.extension, text);
            EXPECT_FALSE (BatchConversion::convertFiles (reader.product, reader.mode, { cut }, objects))
                << reader.product << " " << reader.mode << ": " << text;
            EXPECT_EQ (entries(), juce::StringArray ({ cut.getFileName() })) << text;
            cut.deleteFile();
        }
    }
}

TEST_F (HostileFiles, AFifoUnderAPresetNameFailsWithoutWaiting)
{
    for (auto& reader : readers)
    {
        const auto fifo = folder.getChildFile (juce::String ("in") + reader.extension);
        ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
        EXPECT_FALSE (BatchConversion::convertFiles (reader.product, reader.mode, { fifo }, objects)) << reader.product;
        EXPECT_EQ (entries(), juce::StringArray ({ fifo.getFileName() }));
        fifo.deleteFile();
    }
}

TEST_F (HostileFiles, ThousandsOfEmptyContainersConvert)
{
    std::string repatch = "<JukeboxPatch><Properties deviceProductID=\"com.velkor.PelunarZS7708\">";
    for (int i = 0; i < 8000; ++i)
        repatch += "<Object/>";
    repatch += "</Properties></JukeboxPatch>";

    std::string native = "<velkorPatch>";
    for (int i = 0; i < 8000; ++i)
        native += "<Properties/>";
    native += "</velkorPatch>";

    const auto repatchFile = write ("many.repatch", repatch);
    const auto nativeFile = write ("many.vzsp", native);
    ASSERT_TRUE (BatchConversion::convertFiles ("PelunarZS7708", 0, { repatchFile }, objects));
    ASSERT_TRUE (BatchConversion::convertFiles ("PelunarZS7708", 1, { nativeFile }, objects));

    // One whole set per container: nine parameters each way.
    const auto nativeOut = xml (juce::String (read (folder.getChildFile ("many(1).vzsp"))));
    const auto repatchOut = xml (juce::String (read (folder.getChildFile ("many(1).repatch"))));
    ASSERT_NE (nativeOut, nullptr);
    ASSERT_NE (repatchOut, nullptr);
    EXPECT_EQ (nativeOut->getChildByName ("Properties")->getNumChildElements(), 8000 * 9);
    EXPECT_EQ (repatchOut->getChildByName ("Properties")->getChildByName ("Object")->getNumChildElements(), 8000 * 9);
}

TEST_F (HostileFiles, FixedLayoutReadersReadNoMoreThanTheyUse)
{
    const std::string text (100000, 'x');
    const auto file = write ("big.vjb", text);

    std::string bytes;
    ASSERT_TRUE (InputFile::read (file, bytes, 11432));
    EXPECT_EQ (bytes, text.substr (0, 11432));
    ASSERT_TRUE (InputFile::read (file, bytes, text.size(), InputFile::Past::refuse));
    EXPECT_EQ (bytes, text);
    EXPECT_FALSE (InputFile::read (file, bytes, text.size() - 1, InputFile::Past::refuse));
    EXPECT_EQ (bytes, "");
    ASSERT_TRUE (InputFile::read (write ("empty", ""), bytes, 0, InputFile::Past::refuse));
    EXPECT_EQ (bytes, "");
    EXPECT_FALSE (InputFile::read (folder, bytes, 11432));
}

TEST_F (HostileFiles, NoInputIsReadPastItsBound)
{
    // A well-formed document one byte past the bound fails unread; at the
    // bound it is read whole.
    EXPECT_EQ (XmlReader::maxFileSize, size_t { 64 } << 20);
    std::string document = "<a>" + std::string (XmlReader::maxFileSize - 6, ' ') + "</a>";
    EXPECT_EQ (XmlReader::parse (write ("past.repatch", document)), nullptr);
    document.erase (3, 1);
    std::string bytes;
    ASSERT_TRUE (InputFile::read (write ("bound.repatch", document), bytes, XmlReader::maxFileSize, InputFile::Past::refuse));
    EXPECT_EQ (bytes, document);

    // A file whose size says less than it holds, as the files of /proc do,
    // is read no further than the bound either.
    const juce::File status ("/proc/self/status");
    ASSERT_TRUE (InputFile::read (status, bytes, 1 << 20, InputFile::Past::refuse));
    EXPECT_GT (bytes.size(), 64u);
    EXPECT_FALSE (InputFile::read (status, bytes, 64, InputFile::Past::refuse));
    ASSERT_TRUE (InputFile::read (status, bytes, 64));
    EXPECT_EQ (bytes.size(), 64u);
}

TEST (XmlReader, AFailedAllocationChangesNoLaterDocument)
{
    // More short values than the reader keeps made, more names than it keeps,
    // text, a CDATA section and references to control characters: a failure
    // may strike while any of what it keeps for the next document is changed.
    const auto element = [] (int i)
    {
        const auto name = "v" + std::to_string (i % 40);
        return "<" + name + " a=\"" + std::to_string (i * 7) + "\" b=\"0." + std::to_string (i) + "\">t"
                 + std::to_string (i % 9) + "</" + name + ">";
    };

    std::string first = "<r>", second = "<r>";

    for (int i = 0; i < 150; ++i)
    {
        first += element (i);
        second += element (149 - i);
    }

    first += "<![CDATA[c]]>&#1;x&#31;</r>";
    second += "<![CDATA[c]]>&#1;x&#31;</r>";

    const auto framework = dump (juce::parseXML (juce::String::fromUTF8 (second.c_str())).get());
    ASSERT_EQ (parseDump (second), framework);

    long failures = 0;

    for (long n = 1;; ++n)
    {
        bool threw = false;
        allocationsUntilFailure = n;

        try
        {
            XmlReader::parse (first);
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }

        const bool failed = allocationsUntilFailure == 0;
        allocationsUntilFailure = 0;

        if (! failed)
            break;

        failures += threw ? 1 : 0;
        ASSERT_EQ (parseDump (second), framework) << "after allocation " << n << " of the first document failed";
    }

    EXPECT_GT (failures, 1000);
}
