// libFuzzer target that holds the XML reader to its promise: a document it
// accepts gives exactly the element tree the framework's own reader builds
// from the same text (BOM skipped, text ended at the first zero byte, as the
// framework did for files). Where the reader refuses, nothing is compared:
// those are the documents the framework's reader cannot get through safely.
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
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;

    const std::string bytes (reinterpret_cast<const char*> (data) + 2, size - 2);
    const auto ours = XmlReader::parse (bytes);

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
    {
        std::fprintf (stderr, "FINDING: the reader's tree differs from the framework's\n  ours:   %s\n  theirs: %s\n",
                      a.c_str(), theirs == nullptr ? "(refused)" : b.c_str());
        std::abort();
    }

    return 0;
}
