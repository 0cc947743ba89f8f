#include "XmlReader.h"
#include "InputFile.h"
#include "ParameterElement.h"
#include "WellFormedXml.h"
#include "XmlTree.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

// The reader walks the document the way the framework's own reader does, step
// for step, so that every document both accept gives the same tree; it differs
// only where that reader would open another file, expand a declared entity,
// step outside the text, never finish, recurse without bound, take time
// growing with the square of the input or memory many times its size, or give
// a document cut short, damaged or with elements after its root as a whole one
// with values missing. There it refuses the document; and wherever a strict
// parser refuses what stands up to the root's end.
namespace XmlReader
{

namespace
{
    // Far beyond what a preset uses (a dozen names). The framework keeps every
    // tag and attribute name in one sorted pool, where each new name costs a
    // move of all names after it; and each attribute set on an element walks
    // the attributes before it.
    constexpr size_t maxDistinctNames = 1000;

    //==========================================================================
    // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
    bool isValidUtf8 (const unsigned char* s, size_t size)
    {
        size_t i = 0;

        while (i < size)
        {
            // Eight bytes of ASCII at a time: a preset is almost all ASCII.
            for (std::uint64_t eight = 0; size - i >= 8; i += 8)
            {
                std::memcpy (&eight, s + i, 8);

                if ((eight & 0x8080808080808080ull) != 0)
                    break;
            }

            if (i == size)
                break;

            const unsigned c = s[i];

            if (c < 0x80) { ++i; continue; }

            size_t extra;
            unsigned min;
            unsigned value;

            if ((c & 0xe0) == 0xc0)      { extra = 1; min = 0x80;    value = c & 0x1f; }
            else if ((c & 0xf0) == 0xe0) { extra = 2; min = 0x800;   value = c & 0x0f; }
            else if ((c & 0xf8) == 0xf0) { extra = 3; min = 0x10000; value = c & 0x07; }
            else return false;

            if (size - i <= extra)
                return false;

            for (size_t k = 1; k <= extra; ++k)
            {
                const unsigned next = s[i + k];

                if ((next & 0xc0) != 0x80)
                    return false;

                value = (value << 6) | (next & 0x3f);
            }

            if (value < min || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
                return false;

            i += extra + 1;
        }

        return true;
    }

    // Length of the (valid) UTF-8 sequence that starts with `lead`.
    inline size_t sequenceLength (unsigned char lead)
    {
        if (lead < 0x80)           return 1;
        if ((lead & 0xe0) == 0xc0) return 2;
        if ((lead & 0xf0) == 0xe0) return 3;
        return 4;
    }

    inline juce::juce_wchar decode (const char* p)
    {
        const auto* s = reinterpret_cast<const unsigned char*> (p);

        switch (sequenceLength (s[0]))
        {
            case 1:  return s[0];
            case 2:  return ((s[0] & 0x1f) << 6) | (s[1] & 0x3f);
            case 3:  return ((s[0] & 0x0f) << 12) | ((s[1] & 0x3f) << 6) | (s[2] & 0x3f);
            default: return ((s[0] & 0x07) << 18) | ((s[1] & 0x3f) << 12) | ((s[2] & 0x3f) << 6) | (s[3] & 0x3f);
        }
    }

    inline bool isWhitespace (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isWhitespace (c);
    }

    // The same test on the character at `p`, without decoding plain ASCII.
    inline bool isWhitespaceAt (const char* p)
    {
        const auto c = static_cast<unsigned char> (*p);

        if (c < 0x80)
            return c == ' ' || (c >= 9 && c <= 13);

        return isWhitespace (decode (p));
    }

    void appendUtf8 (std::string& out, juce::juce_wchar c)
    {
        const auto u = static_cast<std::uint32_t> (c);

        if (u < 0x80)
        {
            out += static_cast<char> (u);
        }
        else if (u < 0x800)
        {
            out += static_cast<char> (0xc0 | (u >> 6));
            out += static_cast<char> (0x80 | (u & 0x3f));
        }
        else if (u < 0x10000)
        {
            out += static_cast<char> (0xe0 | (u >> 12));
            out += static_cast<char> (0x80 | ((u >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (u & 0x3f));
        }
        else
        {
            out += static_cast<char> (0xf0 | (u >> 18));
            out += static_cast<char> (0x80 | ((u >> 12) & 0x3f));
            out += static_cast<char> (0x80 | ((u >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (u & 0x3f));
        }
    }


    // The framework's name characters: ASCII letters and digits, _ - : . and
    // whatever it counts as a letter or digit above U+009F.
    inline bool isIdentifierChar (juce::juce_wchar c)
    {
        if (c < 160)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                     || c == '_' || c == '-' || c == ':' || c == '.';

        return juce::CharacterFunctions::isLetterOrDigit (c);
    }

    inline bool isXmlChar (std::int64_t c)
    {
        return c > 0 && c <= 0x10ffff && ! (c >= 0xd800 && c <= 0xdfff);
    }

    inline int hexValue (char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // The names of the last documents read on this thread: the presets of a
    // batch share a dozen names, and a name made from text is looked up in
    // the framework's shared pool under a lock.
    juce::Identifier identifierFor (std::string_view name)
    {
        constexpr size_t kept = 32;
        thread_local std::vector<std::pair<std::string, juce::Identifier>> recent;
        thread_local size_t replaced = 0;

        for (auto& known : recent)
            if (known.first == name)
                return known.second;

        juce::Identifier made (juce::String::fromUTF8 (name.data(), static_cast<int> (name.size())));

        if (recent.size() < kept)
            recent.emplace_back (std::string (name), made);
        else
            recent[replaced++ % kept] = { std::string (name), made };

        return made;
    }

    // A text element holding `size` bytes at `text`.
    std::unique_ptr<juce::XmlElement> textElement (const char* text, size_t size)
    {
        return ParameterElement::makeTextNode (juce::String::fromUTF8 (text, static_cast<int> (size)));
    }

    //==========================================================================
    class Parser
    {
    public:
        // `text` ends with a zero byte and holds no other; it is valid UTF-8,
        // `size` bytes long.
        Parser (const char* text, size_t size)
            : input (text), nodesAllowed (std::min (maxNodes, nodesFreeOfSize + size / bytesPerNode)) {}

        // Just past the last byte that closed the root element, once it is read.
        const char* rootEnd = nullptr;

        std::unique_ptr<juce::XmlElement> parseDocument()
        {
            // The header: white space, comments and processing instructions
            // (the XML declaration among them) before anything else.
            skipNextWhiteSpace();

            if (startsWith (input, "<?xml"))
            {
                // Only an unterminated declaration stops here.
                const char* headerEnd = std::strstr (input, "?>");

                if (headerEnd == nullptr)
                    return nullptr;

                input = headerEnd + 2;
                skipNextWhiteSpace();
            }

            // A document type declaration could name other files and define
            // entities that expand without bound: refused outright.
            if (startsWith (input, "<!DOCTYPE"))
                return nullptr;

            auto root = readTree();

            if (failed || root == nullptr || elementFollows())
                return nullptr;

            return root;
        }

    private:
        struct StartTag
        {
            std::unique_ptr<juce::XmlElement> element;
            std::string_view name;
            bool hasContent = false;

            // Just past the last byte that ended the tag.
            const char* end = nullptr;
        };

        struct Frame
        {
            std::unique_ptr<juce::XmlElement> element;
            std::string_view name;
            std::vector<std::unique_ptr<juce::XmlElement>> children;
        };

        const char* input;
        bool outOfData = false;
        bool failed = false;

        // What the tree holds so far, against its bounds.
        const size_t nodesAllowed;
        size_t nodes = 0;
        size_t attributes = 0;

        // Every name of the document, made once: a name made from text is
        // looked up in the framework's shared pool under a lock.
        std::vector<std::pair<std::string_view, juce::Identifier>> names;
        std::unordered_map<std::string_view, size_t> nameIndex;

        // The attribute names of the start tag being read.
        std::vector<std::string_view> attributeNames;

        static bool startsWith (const char* p, const char* prefix)
        {
            return std::strncmp (p, prefix, std::strlen (prefix)) == 0;
        }

        // Advances one character; never past the terminating zero.
        static const char* next (const char* p)
        {
            return *p == 0 ? p : p + sequenceLength (static_cast<unsigned char> (*p));
        }

        void fail() { failed = true; }

        // Counts one more element or text; false once there are too many.
        bool addNode() { return ++nodes <= nodesAllowed; }

        // The name between `start` and `end`; null once there are too many.
        // The pointer holds until the next call, which may add a name.
        const juce::Identifier* nameFor (const char* start, const char* end)
        {
            const std::string_view name (start, static_cast<size_t> (end - start));

            // A preset has a dozen names: a short list beats hashing until it grows.
            if (nameIndex.empty())
            {
                for (auto& known : names)
                    if (known.first == name)
                        return &known.second;
            }
            else if (auto found = nameIndex.find (name); found != nameIndex.end())
            {
                return &names[found->second].second;
            }

            if (names.size() >= maxDistinctNames)
                return nullptr;

            names.emplace_back (name, identifierFor (name));

            if (names.size() > 16)
            {
                if (nameIndex.empty())
                    for (size_t i = 0; i < names.size(); ++i)
                        nameIndex.emplace (names[i].first, i);
                else
                    nameIndex.emplace (name, names.size() - 1);
            }

            return &names.back().second;
        }

        // Skips a comment or an instruction, `input` at its opening of
        // `openLength` bytes. Unterminated, it leaves the framework's reader
        // just after the opening, out of data: false.
        bool skipSection (size_t openLength, const char* close)
        {
            input += openLength;
            const char* end = std::strstr (input, close);

            if (end == nullptr)
            {
                outOfData = true;
                return false;
            }

            input = end + std::strlen (close);
            return true;
        }

        // White space, comments and processing instructions.
        void skipNextWhiteSpace()
        {
            for (;;)
            {
                while (*input != 0 && isWhitespaceAt (input))
                    input = next (input);

                if (*input == 0)
                {
                    outOfData = true;
                    return;
                }

                if (*input == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        if (! skipSection (4, "-->"))
                            return;

                        continue;
                    }

                    if (input[1] == '?')
                    {
                        if (! skipSection (2, "?>"))
                            return;

                        continue;
                    }
                }

                return;
            }
        }

        static const char* endOfToken (const char* p)
        {
            for (;;)
            {
                const auto c = static_cast<unsigned char> (*p);

                if (c < 0x80 ? ! isIdentifierChar (c) : ! isIdentifierChar (decode (p)))
                    return p;

                p = next (p);
            }
        }

        // One entity or character reference, `input` at its '&'. Appends its
        // character to `out`; anything but the five predefined entities (in
        // any letter case, as the framework reads them) and a character
        // reference to a character fails the document.
        bool readEntity (std::string& out, juce::juce_wchar& character)
        {
            ++input;

            static const struct { const char* name; char value; } predefined[] =
            {
                { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' }
            };

            for (auto& entity : predefined)
            {
                const auto length = std::strlen (entity.name);

                if (juce::CharPointer_ASCII (entity.name).compareIgnoreCaseUpTo (juce::CharPointer_UTF8 (input),
                                                                               static_cast<int> (length)) == 0)
                {
                    input += length;
                    character = entity.value;
                    out += entity.value;
                    return true;
                }
            }

            if (*input != '#')
                return false;

            ++input;
            std::int64_t code = 0;
            int digits = 0;

            if (*input == 'x' || *input == 'X')
            {
                ++input;

                for (; *input != ';'; ++input)
                {
                    const int value = hexValue (*input);

                    if (value < 0 || ++digits > 8)
                        return false;

                    code = (code << 4) | value;
                }
            }
            else
            {
                for (; *input != ';'; ++input)
                {
                    if (*input < '0' || *input > '9' || ++digits > 12)
                        return false;

                    code = code * 10 + (*input - '0');
                }
            }

            if (digits == 0 || ! isXmlChar (code))
                return false;

            ++input;
            character = static_cast<juce::juce_wchar> (code);
            appendUtf8 (out, character);
            return true;
        }

        // An attribute value, `input` at its opening quote.
        bool readQuotedString (std::string& value)
        {
            const char quote = *input++;

            // Once out of data the framework reads no value at all, and it
            // reads a quote that ends the text as an empty value.
            if (outOfData)
                return true;

            if (*input == 0)
            {
                outOfData = true;
                return true;
            }

            for (;;)
            {
                const char c = *input;

                if (c == quote)
                {
                    ++input;
                    return true;
                }

                // A raw '<' is no part of a value: where one stands, the
                // value has run on over markup, a quote lost or the file
                // overwritten in the middle.
                if (c == 0 || c == '<')
                    return false;

                if (c == '&')
                {
                    juce::juce_wchar character;

                    if (! readEntity (value, character))
                        return false;

                    // The framework then reads on from the character before
                    // the end, which never closes the value.
                    if (*input == 0)
                        return false;

                    continue;
                }

                const char* start = input;

                while (*input != 0 && *input != quote && *input != '&' && *input != '<')
                    ++input;

                value.append (start, static_cast<size_t> (input - start));
            }
        }

        // A start tag, `input` at its '<'. Null (and failed) when it is refused.
        StartTag readStartTag()
        {
            StartTag tag;
            ++input;

            const char* nameEnd = endOfToken (input);

            if (nameEnd == input)
            {
                // A gap after '<' is allowed.
                skipNextWhiteSpace();
                nameEnd = endOfToken (input);

                if (nameEnd == input)
                {
                    fail();
                    return tag;
                }
            }

            const auto* tagName = nameFor (input, nameEnd);

            if (tagName == nullptr || ! addNode())
            {
                fail();
                return tag;
            }

            tag.element = std::make_unique<juce::XmlElement> (*tagName);
            tag.name = std::string_view (input, static_cast<size_t> (nameEnd - input));
            input = nameEnd;

            attributeNames.clear();

            for (;;)
            {
                skipNextWhiteSpace();
                const char c = *input;

                if (c == '/' && input[1] == '>')
                {
                    input += 2;
                    tag.end = input;
                    return tag;
                }

                if (c == '>')
                {
                    ++input;
                    tag.hasContent = true;
                    tag.end = input;
                    return tag;
                }

                if (c == 0 || ! isIdentifierChar (decode (input)))
                {
                    // Text that ends inside a tag ends the element there; any
                    // other character is an error.
                    if (! outOfData)
                        fail();

                    return tag;
                }

                const char* attributeStart = input;
                const char* attributeEnd = endOfToken (input);
                input = attributeEnd;
                skipNextWhiteSpace();

                if (*input != '=')
                {
                    fail();
                    return tag;
                }

                ++input;
                skipNextWhiteSpace();

                // A value without quotes is refused. The framework's reader
                // ends the element there, so one lost quote would close an
                // element early and leave the values after it outside.
                if (*input != '"' && *input != '\'')
                {
                    fail();
                    return tag;
                }

                const std::string_view name (attributeStart, static_cast<size_t> (attributeEnd - attributeStart));

                if (attributeNames.size() >= maxAttributesPerElement || ++attributes > maxAttributes)
                {
                    fail();
                    return tag;
                }

                // One element cannot hold one name twice.
                for (auto& seen : attributeNames)
                {
                    if (seen == name)
                    {
                        fail();
                        return tag;
                    }
                }

                attributeNames.push_back (name);
                const auto* attributeName = nameFor (attributeStart, attributeEnd);
                std::string value;

                if (attributeName == nullptr || ! readQuotedString (value))
                {
                    fail();
                    return tag;
                }

                tag.element->setAttribute (*attributeName, juce::String::fromUTF8 (value.data(), static_cast<int> (value.size())));
            }
        }

        // Character data up to the next tag, comments skipped. Adds a text
        // element unless it is only white space.
        bool readText (std::vector<std::unique_ptr<juce::XmlElement>>& children)
        {
            std::string content;
            bool used = false;

            for (;;)
            {
                const char c = *input;

                if (c == '<')
                {
                    // An unterminated comment here is an error.
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        if (! skipSection (4, "-->"))
                            return false;

                        continue;
                    }

                    break;
                }

                if (c == 0)
                    return false;

                if (c == '&')
                {
                    juce::juce_wchar character;

                    if (! readEntity (content, character))
                        return false;

                    used = used || ! isWhitespace (character);
                    continue;
                }

                for (;;)
                {
                    // A run of plain characters at once.
                    const char* run = input;

                    while (*input != 0 && *input != '<' && *input != '&' && *input != '\r')
                    {
                        used = used || ! isWhitespaceAt (input);
                        input = next (input);
                    }

                    content.append (run, static_cast<size_t> (input - run));

                    // Line ends become LF.
                    if (*input == '\r')
                    {
                        if (input[1] != '\n')
                            content += '\n';

                        ++input;
                        continue;
                    }

                    if (*input == 0)
                        return false;

                    break;
                }
            }

            if (used)
            {
                if (! addNode())
                    return false;

                children.push_back (textElement (content.data(), content.size()));
            }

            return true;
        }

        // Whether the text after the root element (from where the framework's
        // reader stands then) holds another element, which that reader would
        // never read: a '<' followed by a name, after any gap it allows there
        // (white space, comments, instructions), outside comments,
        // instructions and CDATA sections. Everything else there (text, end
        // tags, comments, instructions, declarations) stays unread, as stored
        // files may carry such bytes.
        bool elementFollows()
        {
            for (const char* p = input; (p = std::strchr (p, '<')) != nullptr;)
            {
                const char* close = nullptr;
                size_t openLength = 0;

                if (startsWith (p, "<!--"))           { close = "-->"; openLength = 4; }
                else if (startsWith (p, "<?"))        { close = "?>";  openLength = 2; }
                else if (startsWith (p, "<![CDATA[")) { close = "]]>"; openLength = 9; }

                if (close != nullptr)
                {
                    const char* end = std::strstr (p + openLength, close);

                    // Unclosed, it runs to the end of the text.
                    if (end == nullptr)
                        return false;

                    p = end + std::strlen (close);
                    continue;
                }

                ++p;
                input = p;
                skipNextWhiteSpace();

                // Where the text ends in the gap (a comment or instruction
                // left open included) no name follows.
                if (outOfData)
                    return false;

                if (endOfToken (input) != input)
                    return true;
            }

            return false;
        }

        // An end tag naming `name`, `input` at its '<'; false (the document
        // refused) for any other.
        bool readEndTag (std::string_view name)
        {
            input += 2;

            while (*input != 0 && isWhitespaceAt (input))
                input = next (input);

            const char* nameEnd = endOfToken (input);

            if (std::string_view (input, static_cast<size_t> (nameEnd - input)) != name)
                return false;

            input = nameEnd;

            while (*input != 0 && isWhitespaceAt (input))
                input = next (input);

            if (*input != '>')
                return false;

            ++input;
            return true;
        }

        static void close (Frame& frame)
        {
            XmlTree::appendAll (*frame.element, frame.children);
        }

        // The root element and everything inside it, without recursion.
        std::unique_ptr<juce::XmlElement> readTree()
        {
            skipNextWhiteSpace();

            if (outOfData || *input != '<')
                return nullptr;

            auto rootTag = readStartTag();

            // A root start tag the text ends in, a comment or instruction in
            // it included, would end the document with the element unclosed.
            if (failed || outOfData)
                return nullptr;

            if (! rootTag.hasContent)
            {
                rootEnd = rootTag.end;
                return std::move (rootTag.element);
            }

            std::vector<Frame> stack;

            // The lists of children of closed elements serve the next ones,
            // rather than each growing anew.
            std::vector<std::vector<std::unique_ptr<juce::XmlElement>>> spareLists;

            const auto open = [&stack, &spareLists] (std::unique_ptr<juce::XmlElement> element, std::string_view name)
            {
                stack.push_back ({ std::move (element), name, {} });

                if (! spareLists.empty())
                {
                    stack.back().children = std::move (spareLists.back());
                    spareLists.pop_back();
                }
            };

            open (std::move (rootTag.element), rootTag.name);

            while (! stack.empty())
            {
                auto& top = stack.back();
                const char* beforeWhitespace = input;
                skipNextWhiteSpace();

                // Text that ends inside an element.
                if (outOfData)
                    return nullptr;

                bool closes = false;

                if (*input == '<')
                {
                    if (input[1] == '/')
                    {
                        // An end tag closes the element it stands in only when
                        // it names it, white space allowed around the name, as
                        // XML asks. The framework's reader takes anything up
                        // to the next '>' for the close of whatever is open:
                        // one lost start tag, one end tag too many or one '>'
                        // lost would close a container early and leave the
                        // values after it outside, the root's own end tag then
                        // skipped as text after the root. A text that ends
                        // inside the tag closes nothing either.
                        if (! readEndTag (top.name))
                            return nullptr;

                        closes = true;
                    }
                    else if (input[1] == '!' && startsWith (input + 2, "[CDATA["))
                    {
                        input += 9;
                        const char* end = std::strstr (input, "]]>");

                        if (end == nullptr || ! addNode())
                            return nullptr;

                        top.children.push_back (textElement (input, static_cast<size_t> (end - input)));
                        input = end + 3;
                    }
                    else
                    {
                        auto child = readStartTag();

                        if (failed)
                            return nullptr;

                        if (child.hasContent)
                        {
                            if (static_cast<int> (stack.size()) >= maxDepth)
                                return nullptr;

                            open (std::move (child.element), child.name);
                            continue;
                        }

                        top.children.push_back (std::move (child.element));
                    }
                }
                else
                {
                    input = beforeWhitespace;

                    if (! readText (top.children))
                        return nullptr;

                    // A processing instruction followed by text: the framework
                    // would read nothing and start again there for ever.
                    if (input == beforeWhitespace)
                        return nullptr;
                }

                if (closes)
                {
                    close (stack.back());
                    auto element = std::move (stack.back().element);
                    stack.back().children.clear();
                    spareLists.push_back (std::move (stack.back().children));
                    stack.pop_back();

                    if (stack.empty())
                    {
                        rootEnd = input;
                        return element;
                    }

                    stack.back().children.push_back (std::move (element));
                }
            }

            return nullptr;
        }
    };
}

std::unique_ptr<juce::XmlElement> parse (const std::string& bytes)
{
    size_t rootEnd = 0;
    return parse (bytes, rootEnd);
}

std::unique_ptr<juce::XmlElement> parse (const std::string& bytes, size_t& rootEnd)
{
    // The framework reads nothing of a file of two bytes or fewer.
    if (bytes.size() <= 2)
        return nullptr;

    size_t start = 0;

    if (bytes.compare (0, 3, "\xef\xbb\xbf") == 0)
        start = 3;

    // The text ends at the first zero byte, as for the framework's reader.
    auto end = bytes.find ('\0', start);

    if (end == std::string::npos)
        end = bytes.size();

    // Byte-order marks of UTF-16 and every other invalid sequence are refused.
    if (! isValidUtf8 (reinterpret_cast<const unsigned char*> (bytes.data()) + start, end - start))
        return nullptr;

    if (end == start)
        return nullptr;

    // The parser stops at the first zero byte: at `end`, or the string's own end.
    Parser parser (bytes.c_str() + start, end - start);
    auto root = parser.parseDocument();

    if (root == nullptr)
        return nullptr;

    // What the tree was read from, up to the root's end, must be well-formed
    // XML as a strict parser reads it; what follows the root is not read.
    const auto rootEndAt = static_cast<size_t> (parser.rootEnd - bytes.c_str());

    if (! WellFormedXml::check (bytes.c_str() + start, rootEndAt - start))
        return nullptr;

    rootEnd = rootEndAt;
    return root;
}

std::unique_ptr<juce::XmlElement> parse (const juce::File& file)
{
    // The buffer of the last file read on this thread serves the next: a
    // batch reads file after file of much the same size. One past a
    // megabyte is let go.
    thread_local std::string kept;
    std::string bytes;
    bytes.swap (kept);

    if (! InputFile::read (file, bytes, maxFileSize, InputFile::Past::refuse))
        return nullptr;

    auto root = parse (bytes);

    if (bytes.capacity() <= (size_t { 1 } << 20))
        kept.swap (bytes);

    return root;
}

} // namespace XmlReader
