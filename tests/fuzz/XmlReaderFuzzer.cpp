// libFuzzer target that holds the XML reader to its promises. A document it
// accepts gives exactly the element tree the framework's own reader builds
// from the same text (BOM skipped, text ended at the first zero byte, as the
// framework did for files); and only whole: cut where its root element
// closes it gives the same tree, cut anywhere before that or with another
// element right after the root it is refused.
// Where the reader refuses, nothing is compared: those are the documents the
// framework's reader cannot get through safely, or takes with values it never
// reads (text that ends before the root is closed, elements after the root).
// It takes the batch target's inputs (two selector bytes, then the file), so
// the two share their seeds; test.sh replays the XML seeds through it too.

#include "converters/XmlReader.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
    void dump (const juce::XmlElement& e, std::string& out)
    {
        if (e.isTextElement())
        {
            out += "T[" + e.getText().toStdString() + "]";
            return;
        }

        out += "<" + e.getTagName().toStdString();

        for (int i = 0; i < e.getNumAttributes(); ++i)
            out += " " + e.getAttributeName (i).toStdString() + "=[" + e.getAttributeValue (i).toStdString() + "]";

        out += ">";

        for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
            dump (*child, out);

        out += "</>";
    }

    [[noreturn]] void finding (const char* what, const std::string& detail)
    {
        std::fprintf (stderr, "FINDING: %s\n%s\n", what, detail.c_str());
        std::abort();
    }

    // Every shorter cut of a small document; of a larger one the last bytes
    // before the root's close, just inside the tag that closes it, and a few
    // cuts elsewhere, placed by the input's own bytes so that the campaign
    // tries every place over its inputs while each input stays cheap.
    void checkCutsBefore (const std::string& bytes, size_t rootEnd)
    {
        constexpr size_t everyCutUpTo = 32;
        constexpr size_t lastCuts = 4;
        constexpr size_t otherCuts = 4;

        const auto check = [&] (size_t cut)
        {
            if (XmlReader::parse (bytes.substr (0, cut)) != nullptr)
                finding ("a document cut before its root element closes is accepted",
                         "  cut at " + std::to_string (cut) + " of " + std::to_string (bytes.size())
                             + ", root closed at " + std::to_string (rootEnd));
        };

        if (rootEnd <= everyCutUpTo)
        {
            for (size_t cut = 0; cut < rootEnd; ++cut)
                check (cut);

            return;
        }

        for (size_t cut = rootEnd - lastCuts; cut < rootEnd; ++cut)
            check (cut);

        // Just inside the tag that closes the root.
        if (const auto open = bytes.rfind ('<', rootEnd - 1); open != std::string::npos && open + 1 < rootEnd)
            check (open + 1);

        std::uint64_t hash = 14695981039346656037u;

        for (auto c : bytes)
            hash = (hash ^ static_cast<unsigned char> (c)) * 1099511628211u;

        for (size_t i = 0; i < otherCuts; ++i)
        {
            hash = hash * 6364136223846793005u + 1442695040888963407u;
            check (static_cast<size_t> ((hash >> 33) % (rootEnd - lastCuts)));
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;

    const std::string bytes (reinterpret_cast<const char*> (data) + 2, size - 2);
    size_t rootEnd = 0;
    const auto ours = XmlReader::parse (bytes, rootEnd);

    if (ours == nullptr)
        return 0;

    // The text the framework's file reader parsed.
    std::string text = bytes.compare (0, 3, "\xef\xbb\xbf") == 0 ? bytes.substr (3) : bytes;
    text = text.substr (0, text.find ('\0'));

    const auto theirs = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));

    std::string a, b;
    dump (*ours, a);

    if (theirs != nullptr)
        dump (*theirs, b);

    if (theirs == nullptr || a != b)
        finding ("the reader's tree differs from the framework's",
                 "  ours:   " + a + "\n  theirs: " + (theirs == nullptr ? "(refused)" : b));

    // The document cut where its root element closes: the same tree.
    if (rootEnd > bytes.size())
        finding ("the root element closes past the end", "  at " + std::to_string (rootEnd));

    const auto closed = XmlReader::parse (bytes.substr (0, rootEnd));
    std::string c;

    if (closed != nullptr)
        dump (*closed, c);

    if (closed == nullptr || a != c)
        finding ("the document cut where its root element closes gives another tree",
                 "  cut at " + std::to_string (rootEnd) + "\n  whole: " + a + "\n  cut:   "
                     + (closed == nullptr ? "(refused)" : c));

    // And with another element after it, right after it or past what may
    // follow a root (space, text, a comment, an instruction, an end tag):
    // refused.
    for (const char* between : { "", " \r\n", "text", "<!-- c -->", "<?p x?>", "</y>" })
        if (XmlReader::parse (bytes.substr (0, rootEnd) + between + "<x/>") != nullptr)
            finding ("a document with an element after its root is accepted",
                     "  root closed at " + std::to_string (rootEnd) + ", then \"" + between + "<x/>\"");

    checkCutsBefore (bytes, rootEnd);
    return 0;
}
