// libFuzzer target that holds the XML reader to its promises. A document it
// accepts gives exactly the element tree the framework's own reader builds
// from the same text (BOM skipped, text ended at the first zero byte, as the
// framework did for files); and only whole: cut where its root element
// closes it gives the same tree, cut anywhere before that or with another
// element right after the root it is refused.
// A document it accepts, damaged in one spot inside its root (an end tag
// renamed, doubled or added, a start tag removed, an attribute's quotes
// removed), is refused or gives the same tree; or, where the damage ends the
// root early (one end tag too many, the root's start tag lost), the root read
// ends with its own end tag, or as an empty element, before the whole
// document's root would have, and what follows is skipped as after any root.
// And it refuses whatever a strict XML parser (expat, read up to where the
// root closes) refuses, but for the leniencies stored files need (white
// space before the declaration, references to control characters, as XML
// 1.1 allows them): a document it accepts must be well-formed up to its
// root's end, which must be where the strict parser's root ends; so must each
// damaged one, the damages above and those that break other rules of XML (a
// comment's close broken with another comment further on, a quote and a blank
// swapped, the '<' of a CDATA section lost, a control character, a
// declaration in the middle, a gap after a tag's '<').
// Where the reader refuses, nothing is compared: those are the documents the
// framework's reader cannot get through safely, or takes with values it never
// reads (text that ends before the root is closed, elements after the root,
// an element structure damaged, anything else not well-formed).
// It takes the batch target's inputs (two selector bytes, then the file), so
// the two share their seeds; test.sh replays the XML seeds through it too.

#include "converters/XmlReader.h"

#include <juce_core/juce_core.h>
#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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

    std::uint64_t hashOf (const std::string& bytes)
    {
        std::uint64_t hash = 14695981039346656037u;

        for (auto c : bytes)
            hash = (hash ^ static_cast<unsigned char> (c)) * 1099511628211u;

        return hash;
    }

    // A number below `count` drawn from `state`, which it moves on.
    size_t draw (std::uint64_t& state, size_t count)
    {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<size_t> ((state >> 33) % count);
    }

    // The text the framework's file reader parsed: the byte-order mark
    // skipped, ended at the first zero byte.
    std::string frameworkText (const std::string& bytes)
    {
        std::string text = bytes.compare (0, 3, "\xef\xbb\xbf") == 0 ? bytes.substr (3) : bytes;
        return text.substr (0, text.find ('\0'));
    }

    //==========================================================================
    // What a strict XML parser makes of the text up to where its root element
    // closes; what follows is never read. A document type declaration counts
    // as refused.
    struct Strict
    {
        bool accepted = false;
        size_t rootEnd = 0;   // in the text, just past the root's last byte
    };

    Strict strictRead (const std::string& text)
    {
        struct State
        {
            XML_Parser parser;
            int depth = 0;
            bool closed = false, doctype = false;
            size_t rootEnd = 0;
        };

        State state { XML_ParserCreate ("UTF-8") };

        if (state.parser == nullptr)
            finding ("expat could not start", "");

        XML_SetUserData (state.parser, &state);
        XML_SetElementHandler (state.parser,
            [] (void* s, const XML_Char*, const XML_Char**) { ++static_cast<State*> (s)->depth; },
            [] (void* s, const XML_Char*)
            {
                auto& st = *static_cast<State*> (s);

                if (--st.depth == 0)
                {
                    st.closed = true;
                    st.rootEnd = static_cast<size_t> (XML_GetCurrentByteIndex (st.parser) + XML_GetCurrentByteCount (st.parser));
                    XML_StopParser (st.parser, XML_FALSE);
                }
            });
        XML_SetStartDoctypeDeclHandler (state.parser, [] (void* s, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            auto& st = *static_cast<State*> (s);
            st.doctype = true;
            XML_StopParser (st.parser, XML_FALSE);
        });

        const auto status = XML_Parse (state.parser, text.data(), static_cast<int> (text.size()), XML_TRUE);
        const bool stoppedAtRootEnd = status == XML_STATUS_ERROR && XML_GetErrorCode (state.parser) == XML_ERROR_ABORTED
                                        && state.closed && ! state.doctype;
        XML_ParserFree (state.parser);
        return { stoppedAtRootEnd, state.rootEnd };
    }

    // The text as plain XML 1.0, so that the strict parser reads what the
    // reader lets through beyond it: white space before the declaration taken
    // off (its length in `lead`), and each reference to a control character
    // but NUL made one to a tab or a blank of as many digits, wherever it
    // stands (in a comment or a CDATA section it changes nothing of what is
    // well-formed).
    std::string asXml10 (const std::string& text, size_t& lead)
    {
        lead = std::min (text.find_first_not_of (" \t\r\n"), text.size());
        auto xml = text.substr (lead);

        for (size_t at = 0; (at = xml.find ("&#", at)) != std::string::npos; at += 2)
        {
            const bool hex = xml.compare (at + 2, 1, "x") == 0;
            const auto digits = at + (hex ? 3 : 2);
            const auto end = xml.find_first_not_of (hex ? "0123456789abcdefABCDEF" : "0123456789", digits);

            if (end == std::string::npos || end == digits || xml[end] != ';' || end - digits > 8)
                continue;

            const auto value = std::stoul (xml.substr (digits, end - digits), nullptr, hex ? 16 : 10);

            if (value == 0 || value >= 0x20 || value == '\t' || value == '\n' || value == '\r')
                continue;

            auto replacement = std::string (end - digits, '0') + (hex ? "20" : "32");
            xml.replace (digits, end - digits, end - digits == 1 ? "9" : replacement.substr (2));
        }

        return xml;
    }

    // A document the reader accepts is well-formed up to its root's end, as
    // XML 1.1 has it for references to control characters, and its root ends
    // where the strict parser's does.
    void checkStrict (const std::string& bytes, bool accepted, size_t rootEnd, const char* what)
    {
        if (! accepted)
            return;

        size_t lead = 0;
        const auto strict = strictRead (asXml10 (frameworkText (bytes), lead));
        const size_t skipped = (bytes.compare (0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0) + lead;

        if (! strict.accepted)
            finding ("the reader accepts a document a strict XML parser refuses", std::string ("  ") + what);

        if (strict.rootEnd + skipped != rootEnd)
            finding ("the reader's root ends elsewhere than the strict parser's",
                     std::string ("  ") + what + ": ours at " + std::to_string (rootEnd) + ", strict at "
                         + std::to_string (strict.rootEnd + skipped));
    }

    //==========================================================================
    // The tags of an accepted document up to its root's end, found the plain
    // way: comments, instructions and CDATA sections skipped, quotes followed
    // inside start tags.
    struct Tag
    {
        size_t begin = 0, end = 0;                       // end: just past its '>'
        size_t nameBegin = 0, nameEnd = 0;
        bool isEnd = false, isEmpty = false;
        std::vector<std::pair<size_t, size_t>> quotes;   // each value's two quotes
    };

    bool isNameByte (char c)
    {
        const auto u = static_cast<unsigned char> (c);
        return u >= 0x80 || std::isalnum (u) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    std::vector<Tag> tagsOf (const std::string& bytes, size_t rootEnd)
    {
        std::vector<Tag> tags;
        size_t i = 0;

        // The close is looked for past the opening, as the reader does.
        const auto skipPast = [&] (size_t openLength, const char* close)
        {
            const auto at = bytes.find (close, i + openLength);
            i = at == std::string::npos || at >= rootEnd ? rootEnd : at + std::strlen (close);
        };

        while ((i = bytes.find ('<', i)) < rootEnd)
        {
            if (bytes.compare (i, 4, "<!--") == 0)       { skipPast (4, "-->"); continue; }
            if (bytes.compare (i, 9, "<![CDATA[") == 0)  { skipPast (9, "]]>"); continue; }
            if (bytes.compare (i, 2, "<?") == 0)         { skipPast (2, "?>"); continue; }

            Tag tag;
            tag.begin = i;
            tag.isEnd = bytes[i + 1] == '/';
            size_t j = i + (tag.isEnd ? 2 : 1);

            while (j < rootEnd && std::isspace (static_cast<unsigned char> (bytes[j])))
                ++j;

            tag.nameBegin = j;

            while (j < rootEnd && isNameByte (bytes[j]))
                ++j;

            tag.nameEnd = j;

            for (; j < rootEnd && bytes[j] != '>'; ++j)
            {
                // Comments and instructions may stand in a tag's gaps.
                for (const auto& [open, close] : { std::pair { "<!--", "-->" }, std::pair { "<?", "?>" } })
                {
                    if (bytes.compare (j, std::strlen (open), open) == 0)
                    {
                        const auto at = bytes.find (close, j + std::strlen (open));

                        if (at == std::string::npos || at >= rootEnd)
                            return tags;

                        j = at + std::strlen (close);
                    }
                }

                if (j >= rootEnd || bytes[j] == '>')
                    break;

                if (bytes[j] == '"' || bytes[j] == '\'')
                {
                    const auto close = bytes.find (bytes[j], j + 1);

                    if (close == std::string::npos || close >= rootEnd)
                        return tags;

                    tag.quotes.emplace_back (j, close);
                    j = close;
                }
            }

            if (j >= rootEnd)
                return tags;

            tag.end = j + 1;
            tag.isEmpty = ! tag.isEnd && bytes[j - 1] == '/';
            tags.push_back (tag);
            i = tag.end;
        }

        return tags;
    }

    struct Damage
    {
        Damage (const char* w, size_t a, std::string r, std::string i,
                size_t la = std::string::npos, std::string li = {})
            : what (w), at (a), removed (std::move (r)), inserted (std::move (i)), laterAt (la), laterInserted (std::move (li)) {}

        const char* what;
        size_t at;
        std::string removed, inserted;   // at `at`
        size_t laterAt;
        std::string laterInserted;       // at `laterAt`, past `at`
    };

    // One damage of each kind at places drawn from the input's own bytes.
    std::vector<Damage> damagesOf (const std::string& bytes, const std::vector<Tag>& tags)
    {
        std::vector<const Tag*> ends, starts, opening, quoted;

        for (auto& tag : tags)
        {
            (tag.isEnd ? ends : starts).push_back (&tag);

            if (! tag.isEnd && ! tag.isEmpty)
                opening.push_back (&tag);

            if (! tag.quotes.empty())
                quoted.push_back (&tag);
        }

        const auto text = [&] (size_t from, size_t to) { return bytes.substr (from, to - from); };
        auto state = hashOf (bytes);
        std::vector<Damage> damages;

        if (! ends.empty())
        {
            const auto& renamed = *ends[draw (state, ends.size())];
            damages.push_back ({ "an end tag renamed", renamed.nameEnd, "", "x" });

            const auto& doubled = *ends[draw (state, ends.size())];
            damages.push_back ({ "an end tag doubled", doubled.end, "", text (doubled.begin, doubled.end) });
        }

        if (! starts.empty())
        {
            const auto& named = *starts[draw (state, starts.size())];
            const auto& before = tags[draw (state, tags.size())];
            damages.push_back ({ "an end tag added", before.begin, "", "</" + text (named.nameBegin, named.nameEnd) + ">" });
        }

        if (! opening.empty())
        {
            const auto& removed = *opening[draw (state, opening.size())];
            damages.push_back ({ "a start tag removed", removed.begin, text (removed.begin, removed.end), "" });
        }

        if (! quoted.empty())
        {
            const auto& tag = *quoted[draw (state, quoted.size())];
            const auto& value = tag.quotes[draw (state, tag.quotes.size())];
            damages.push_back ({ "an attribute's quotes removed", value.first,
                                 text (value.first, value.second + 1), text (value.first + 1, value.second) });
        }

        // Damages that break other rules of XML, which the strict parser
        // refuses wherever they fall inside the root.
        const auto broken = draw (state, tags.size());
        const auto further = broken + 1 + draw (state, tags.size() - broken);
        damages.push_back ({ "a comment's close broken, a comment further on", tags[broken].begin, "", "<!-- a --",
                             further < tags.size() ? tags[further].begin : std::string::npos, "<!-- b -->" });

        if (! quoted.empty())
        {
            const auto& tag = *quoted[draw (state, quoted.size())];
            const auto close = tag.quotes[draw (state, tag.quotes.size())].second;

            // Before another attribute: before '/>' or '>' the swap leaves
            // sound XML with a blank more in the value.
            if (close + 2 < tag.end && std::isspace (static_cast<unsigned char> (bytes[close + 1]))
                  && isNameByte (bytes[close + 2]))
                damages.push_back ({ "a quote and a blank swapped", close, text (close, close + 2),
                                     std::string { bytes[close + 1], bytes[close] } });
        }

        // Its content then text with ']]>' in it, unless a '<' in it starts
        // markup that the ']]>' closes.
        const auto cdata = bytes.find ("<![CDATA[");
        const auto cdataEnd = cdata < tags.back().begin ? bytes.find ("]]>", cdata + 9) : std::string::npos;

        if (cdataEnd < tags.back().begin && bytes.find ('<', cdata + 9) > cdataEnd)
            damages.push_back ({ "the '<' of a CDATA section lost", cdata, "<", "" });
        else if (! opening.empty())
            damages.push_back ({ "a CDATA section without its '<'", opening[draw (state, opening.size())]->end, "",
                                 "![CDATA[0.25]]>" });

        const auto flipped = tags.front().begin + draw (state, tags.back().end - tags.front().begin);

        if (const auto control = static_cast<char> (bytes[flipped] & 0x1f);
            control != 0 && control != '\t' && control != '\n' && control != '\r')
            damages.push_back ({ "a control character", flipped, text (flipped, flipped + 1), std::string (1, control) });

        const auto& inside = tags[draw (state, tags.size())];
        damages.push_back ({ "a declaration in the middle", inside.begin, "", "<?xml version=\"1.0\"?>" });
        damages.push_back ({ "a gap after a tag's '<'", inside.begin + 1, "", " " });
        return damages;
    }

    // Whether `text` ends with an end tag that names `name`.
    bool endsWithEndTag (const std::string& text, const std::string& name)
    {
        const auto open = text.rfind ("</");

        if (open == std::string::npos || text.empty() || text.back() != '>')
            return false;

        auto inner = text.substr (open + 2, text.size() - open - 3);
        const auto first = inner.find_first_not_of (" \t\r\n");
        const auto last = inner.find_last_not_of (" \t\r\n");
        return first != std::string::npos && inner.substr (first, last - first + 1) == name;
    }

    void checkDamages (const std::string& bytes, size_t rootEnd, const std::string& tree)
    {
        const auto tags = tagsOf (bytes, rootEnd);

        if (tags.empty())
            return;

        // Where the root's own end tag begins: a root closed before it was
        // closed early.
        const auto rootEndTag = tags.back().isEnd ? tags.back().begin : rootEnd;

        for (auto& damage : damagesOf (bytes, tags))
        {
            auto damaged = bytes;
            size_t laterLength = 0;

            if (damage.laterAt != std::string::npos)
            {
                damaged.insert (damage.laterAt, damage.laterInserted);
                laterLength = damage.laterAt <= rootEndTag ? damage.laterInserted.size() : 0;
            }

            damaged.replace (damage.at, damage.removed.size(), damage.inserted);

            size_t damagedRootEnd = 0;
            const auto theirs = XmlReader::parse (damaged, damagedRootEnd);
            checkStrict (damaged, theirs != nullptr, damagedRootEnd, damage.what);

            if (theirs == nullptr)
                continue;

            std::string d;
            dump (*theirs, d);

            if (d == tree)
                continue;

            // The root's end tag in the damaged text.
            const auto movedRootEndTag = damage.at <= rootEndTag
                ? rootEndTag + laterLength + damage.inserted.size() - damage.removed.size() : rootEndTag;
            const auto root = damaged.substr (0, damagedRootEnd);
            const bool closedEarly = damagedRootEnd <= movedRootEndTag
                                  && ((root.size() >= 2 && root.compare (root.size() - 2, 2, "/>") == 0)
                                      || endsWithEndTag (root, theirs->getTagName().toStdString()));

            if (! closedEarly)
                finding ("a document damaged in one spot gives another tree",
                         std::string ("  ") + damage.what + " at " + std::to_string (damage.at) + "\n  whole:   "
                             + tree + "\n  damaged: " + d);
        }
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

        auto state = hashOf (bytes);

        for (size_t i = 0; i < otherCuts; ++i)
            check (draw (state, rootEnd - lastCuts));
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

    checkStrict (bytes, true, rootEnd, "the document itself");
    const auto text = frameworkText (bytes);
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
    checkDamages (bytes, rootEnd, a);
    return 0;
}
