#include "XmlReader.h"
#include "InputFile.h"
#include "ParameterElement.h"
#include "XmlTree.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <new>
#include <expat.h>
#include <limits>
#include <string_view>
#include <sys/random.h>
#include <type_traits>
#include <unordered_map>
#include <vector>

// Expat reads the document and decides what is well-formed; its callbacks
// build the framework's element tree in the same pass. Around it stand what
// it does not do: the bounds, the end at the root with what may follow it,
// the leniencies stored files need, and what the framework's reader does
// differently with a document both accept (attribute values as written,
// CDATA sections as written, comments inside text, text after an
// instruction).
namespace XmlReader
{

namespace
{
    // Far beyond what a preset uses (a dozen names). The framework keeps every
    // tag and attribute name in one sorted pool, where each new name costs a
    // move of all names after it; and each attribute set on an element walks
    // the attributes before it.
    constexpr size_t maxDistinctNames = 1000;

    // Expat is handed the text a piece at a time, so that its copy of it stays
    // small; a piece grows to what expat still holds, so that a token longer
    // than a piece (a huge value) is scanned again no more than twice over.
    constexpr size_t pieceSize = size_t { 1 } << 20;

    // A parser that holds more than this once a document is read (a token
    // that long, or the names of a tag of many attributes) is let go rather
    // than kept for the next document.
    constexpr size_t keptParserUpTo = size_t { 4 } << 20;

    //==========================================================================
    // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
    bool isValidUtf8 (const unsigned char* s, size_t size)
    {
        size_t i = 0;

        while (i < size)
        {
            // Eight bytes of ASCII at a time.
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

    // White space as the framework's reader counts it.
    inline bool isWhitespaceAt (const char* p)
    {
        const auto c = static_cast<unsigned char> (*p);

        if (c < 0x80)
            return c == ' ' || (c >= 9 && c <= 13);

        return juce::CharacterFunctions::isWhitespace (decode (p));
    }

    // Whether the `size` bytes at `s` (whole UTF-8 sequences) hold anything
    // but white space.
    bool holdsNonWhitespace (const char* s, size_t size)
    {
        for (const char* end = s + size; s < end; s += sequenceLength (static_cast<unsigned char> (*s)))
            if (! isWhitespaceAt (s))
                return true;

        return false;
    }

    inline bool isXmlSpace (char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    void appendUtf8 (std::string& out, std::uint32_t u)
    {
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

    // Where the framework's name that starts at `p` ends (`p` ends with a zero).
    const char* endOfToken (const char* p)
    {
        while (*p != 0 && isIdentifierChar (decode (p)))
            p += sequenceLength (static_cast<unsigned char> (*p));

        return p;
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
    thread_local std::vector<std::pair<std::string, juce::Identifier>> recentNames;

    juce::Identifier identifierFor (std::string_view name)
    {
        constexpr size_t kept = 32;
        auto& recent = recentNames;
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

    struct KeptText { std::string key; juce::String value; };
    thread_local std::vector<KeptText> keptTexts;

    // Short texts as the framework's strings, the last ones made on this
    // thread kept: presets repeat their attribute values (names, types) and
    // many values, and a string shared costs no memory of its own, nor the
    // time to make and free it.
    juce::String sharedText (const char* text, size_t size)
    {
        constexpr size_t longestKept = 32;

        if (size > longestKept)
            return juce::String::fromUTF8 (text, static_cast<int> (size));

        auto& kept = keptTexts;

        if (kept.empty())
            kept.resize (256);

        std::uint32_t hash = 2166136261u;

        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ static_cast<unsigned char> (text[i])) * 16777619u;

        auto& slot = kept[(hash ^ (hash >> 8) ^ (hash >> 16)) & 255];

        if (slot.key.size() != size || std::memcmp (slot.key.data(), text, size) != 0)
        {
            // The text is made before the key changes: should making either
            // throw, the slot still pairs a key with its own text.
            auto made = juce::String::fromUTF8 (text, static_cast<int> (size));
            slot.key.assign (text, size);
            slot.value = std::move (made);
        }

        return slot.value;
    }

    //==========================================================================
    // A character reference that expat would not read as the framework's
    // reader does: one to a control character, which XML 1.0 forbids but the
    // framework's writer writes (and XML 1.1 allows), and one of more digits
    // than that reader takes.
    struct Reference
    {
        size_t digits = 0;        // where its digits start
        size_t digitCount = 0;
        bool hex = false;
        bool tooLong = false;     // refused where it is read as a reference
        std::uint32_t value = 0;  // the control character otherwise
    };

    // The reference whose '&' stands at `at` in `text`, read up to its ';'
    // (or to what ends it otherwise); `complete` tells whether it has one.
    Reference referenceAt (const char* text, size_t at, size_t end, bool& complete)
    {
        Reference r;
        const char* q = text + at + 2;
        const char* const stop = text + end;
        r.hex = q != stop && *q == 'x';
        q += r.hex ? 1 : 0;
        r.digits = static_cast<size_t> (q - text);
        std::uint64_t value = 0;

        for (; q != stop && *q != ';'; ++q)
        {
            const int digit = r.hex ? hexValue (*q) : (*q >= '0' && *q <= '9' ? *q - '0' : -1);

            if (digit < 0)
                break;

            value = std::min<std::uint64_t> (value * (r.hex ? 16 : 10) + static_cast<unsigned> (digit), 0x110000);
            ++r.digitCount;
        }

        complete = q != stop && *q == ';' && r.digitCount != 0;
        r.tooLong = r.digitCount > (r.hex ? 8u : 12u);
        r.value = static_cast<std::uint32_t> (value);
        return r;
    }

    // Where such references start in a text: one bit per byte, made at the
    // first one found, so that a text of nothing else takes an eighth of its
    // size more, and one without any nothing. A '&' followed by anything else
    // is left to expat. The same characters in a comment, an instruction or a
    // CDATA section are marked too; nothing reads them there.
    class ReferenceMarks
    {
    public:
        // Marks those whose '&' stands in [from, end) of `text`.
        void find (const char* text, size_t from, size_t end)
        {
            const char* const stop = text + end;

            for (const char* p = text + from; (p = static_cast<const char*> (std::memchr (p, '&', static_cast<size_t> (stop - p)))) != nullptr;)
            {
                const auto at = static_cast<size_t> (p - text);

                if (++p == stop || *p != '#')
                    continue;

                bool complete = false;
                const auto r = referenceAt (text, at, end, complete);

                if (! complete || ! (r.tooLong || (r.value >= 1 && r.value < 0x20 && r.value != '\t' && r.value != '\n' && r.value != '\r')))
                    continue;

                if (bits.empty())
                    bits.assign (end / 64 + 1, 0);

                bits[at >> 6] |= std::uint64_t { 1 } << (at & 63);
            }
        }

        bool any() const { return ! bits.empty(); }

        bool at (size_t p) const { return any() && ((bits[p >> 6] >> (p & 63)) & 1) != 0; }

        // The first one in [from, to), or `to`.
        size_t next (size_t from, size_t to) const
        {
            if (! any() || from >= to)
                return to;

            auto word = from >> 6;
            auto rest = bits[word] & (~std::uint64_t { 0 } << (from & 63));

            for (const auto last = (to - 1) >> 6; rest == 0; rest = bits[word])
                if (++word > last)
                    return to;

            return std::min (to, (word << 6) + static_cast<size_t> (__builtin_ctzll (rest)));
        }

    private:
        std::vector<std::uint64_t> bits;
    };

    //==========================================================================
    // Where the framework's reader, standing at `p` after the root (the text
    // ends with a zero byte), skips white space, comments and instructions;
    // null where the text ends first, a comment or instruction left open.
    const char* skipGap (const char* p)
    {
        for (;;)
        {
            while (*p != 0 && isWhitespaceAt (p))
                p += sequenceLength (static_cast<unsigned char> (*p));

            if (*p == 0)
                return nullptr;

            if (p[0] == '<' && (p[1] == '?' || (p[1] == '!' && p[2] == '-' && p[3] == '-')))
            {
                const bool comment = p[1] == '!';
                const char* close = std::strstr (p + (comment ? 4 : 2), comment ? "-->" : "?>");

                if (close == nullptr)
                    return nullptr;

                p = close + (comment ? 3 : 2);
                continue;
            }

            return p;
        }
    }

    // Whether the text after the root element (ending with a zero byte) holds
    // another element, which the framework's reader would never read: a '<'
    // followed by a name, after any gap it allows there (white space,
    // comments, instructions), outside comments, instructions and CDATA
    // sections. Everything else there (text, end tags, comments,
    // instructions, declarations) stays unread, as stored files may carry
    // such bytes.
    bool elementFollows (const char* p)
    {
        while ((p = std::strchr (p, '<')) != nullptr)
        {
            const char* close = nullptr;
            size_t openLength = 0;

            if (std::strncmp (p, "<!--", 4) == 0)           { close = "-->"; openLength = 4; }
            else if (std::strncmp (p, "<?", 2) == 0)        { close = "?>";  openLength = 2; }
            else if (std::strncmp (p, "<![CDATA[", 9) == 0) { close = "]]>"; openLength = 9; }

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
            const char* name = skipGap (p);

            if (name == nullptr)
                return false;

            if (endOfToken (name) != name)
                return true;
        }

        return false;
    }

    //==========================================================================
    struct FreeParser { void operator() (XML_Parser p) const { XML_ParserFree (p); } };
    using ParserHandle = std::unique_ptr<std::remove_pointer_t<XML_Parser>, FreeParser>;

    // One key for the hash tables of every parser, unknown outside this
    // process, drawn once: expat draws one per parser otherwise.
    unsigned long hashKey()
    {
        static const unsigned long key = []
        {
            unsigned long k = 0;

            if (::getrandom (&k, sizeof (k), GRND_NONBLOCK) != static_cast<ssize_t> (sizeof (k)))
                k = static_cast<unsigned long> (std::chrono::steady_clock::now().time_since_epoch().count())
                      ^ reinterpret_cast<std::uintptr_t> (&k);

            return k | 1;   // zero would ask expat to draw its own
        }();

        return key;
    }

    // Expat's memory on this thread, charged to the document it reads: what
    // its parser holds, and how much that may reach while the document is
    // read. Expat stores what the bounds count before its handlers see it
    // (every attribute of a tag, with its name, before the tag's handler),
    // so past this it is told there is no memory, and the document is
    // refused, rather than let a shape of the document decide what it takes.
    struct ExpatMemory
    {
        static constexpr size_t header = alignof (std::max_align_t);

        static inline thread_local size_t held = 0;
        static inline thread_local size_t limit = std::numeric_limits<size_t>::max();
        static inline thread_local bool refused = false;

        // Allowed for a document of `size` bytes, besides what the parser
        // held before it: its buffer keeps the token being read and the piece
        // after it, and doubles as it grows; a value is kept once more whole.
        static size_t allowedFor (size_t size) { return 6 * size + (size_t { 32 } << 20); }

        // Blocks this large (the buffer holding a long token, a long value)
        // come from the system's allocator, which grows them in place;
        // smaller ones as everything else's do.
        static constexpr size_t grownInPlace = size_t { 1 } << 20;

        static bool mayHold (size_t size)
        {
            if (size <= limit && held <= limit - size)
                return true;

            refused = true;
            return false;
        }

        static void* allocate (size_t size)
        {
            if (! mayHold (size))
                return nullptr;

            auto* block = static_cast<char*> (size >= grownInPlace ? std::malloc (size + header)
                                                                   : ::operator new (size + header, std::nothrow));

            if (block == nullptr)
                return nullptr;

            std::memcpy (block, &size, sizeof (size));
            held += size;
            return block + header;
        }

        static size_t sizeOf (void* p)
        {
            size_t size = 0;
            std::memcpy (&size, static_cast<char*> (p) - header, sizeof (size));
            return size;
        }

        static void release (void* p)
        {
            if (p == nullptr)
                return;

            const auto size = sizeOf (p);
            auto* block = static_cast<char*> (p) - header;
            held -= size;

            if (size >= grownInPlace)
                std::free (block);
            else
                ::operator delete (block);
        }

        static void* reallocate (void* p, size_t size)
        {
            if (p == nullptr)
                return allocate (size);

            const auto old = sizeOf (p);

            if (old >= grownInPlace && size >= grownInPlace)
            {
                if (size > old && ! mayHold (size - old))
                    return nullptr;

                auto* block = static_cast<char*> (std::realloc (static_cast<char*> (p) - header, size + header));

                if (block == nullptr)
                    return nullptr;

                std::memcpy (block, &size, sizeof (size));
                held = held - old + size;
                return block + header;
            }

            auto* moved = allocate (size);

            if (moved == nullptr)
                return nullptr;

            std::memcpy (moved, p, std::min (old, size));
            release (p);
            return moved;
        }

        static const XML_Memory_Handling_Suite* suite()
        {
            static const XML_Memory_Handling_Suite s { allocate, reallocate, release };
            return &s;
        }
    };

    // A parser reading UTF-8 whatever the declaration names: the last one
    // this thread used, reset, where it has one; a new parser costs
    // allocations and a system call for its hash key, as much as a preset.
    thread_local ParserHandle keptParser;

    // The buffer of the last file read on this thread.
    thread_local std::string keptBytes;

    ParserHandle& threadParser()
    {
        auto& kept = keptParser;

        if (kept == nullptr || ! XML_ParserReset (kept.get(), "UTF-8"))
            kept.reset (XML_ParserCreate_MM ("UTF-8", ExpatMemory::suite(), nullptr));

        if (kept != nullptr)
            XML_SetHashSalt (kept.get(), hashKey());

        return kept;
    }

    //==========================================================================
    class TreeBuilder
    {
    public:
        // `text` holds the document from its first byte (after a byte-order
        // mark) to `end`, where a zero byte stands (the string's own end or
        // the first zero in it); `start` is where expat begins, past any
        // white space before the declaration.
        TreeBuilder (const char* text, size_t start, size_t end)
            : base (text), begin (start), textEnd (end), nodesAllowed (std::min (maxNodes, nodesFreeOfSize + end / bytesPerNode))
        {
            references.find (text, start, end);
        }

        // The tree, when expat read the root whole and nothing else refused it.
        std::unique_ptr<juce::XmlElement> read (size_t end)
        {
            // Whatever ends the read, expat's memory is free of the
            // document's limit again.
            struct Unlimited
            {
                Unlimited() { reset(); }
                ~Unlimited() { reset(); }
                static void reset() { ExpatMemory::limit = std::numeric_limits<size_t>::max(); ExpatMemory::refused = false; }
            } unlimited;

            auto& handle = threadParser();

            if (handle == nullptr)
                throw std::bad_alloc();

            ExpatMemory::limit = ExpatMemory::held + ExpatMemory::allowedFor (end - begin);

            parser = handle.get();
            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, onStart, onEnd);
            XML_SetCharacterDataHandler (parser, onText);
            XML_SetCdataSectionHandler (parser, onCdataStart, onCdataEnd);
            XML_SetProcessingInstructionHandler (parser, onInstruction);

            // A document type declaration is where entities and external
            // files come from: refused outright.
            XML_SetStartDoctypeDeclHandler (parser, [] (void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
            {
                static_cast<TreeBuilder*> (self)->refuse();
            });

            size_t fed = begin;
            size_t piece = pieceSize;

            while (! finished && ! failed)
            {
                const auto length = std::min (piece, end - fed);
                const bool last = fed + length == end;
                auto* buffer = static_cast<char*> (XML_GetBuffer (parser, static_cast<int> (length)));
                XML_Status status = XML_STATUS_ERROR;

                if (buffer != nullptr)
                {
                    std::memcpy (buffer, base + fed, length);
                    substituteReferences (buffer, fed, length);
                    status = XML_ParseBuffer (parser, static_cast<int> (length), last);
                }

                if (error != nullptr || buffer == nullptr || (status != XML_STATUS_OK && XML_GetErrorCode (parser) == XML_ERROR_NO_MEMORY))
                {
                    // The parser is let go with whatever it holds: its state
                    // after memory ran out serves no other document.
                    handle.reset();

                    if (error != nullptr)
                        std::rethrow_exception (error);

                    // Past the document's share, the document is refused;
                    // otherwise the machine's memory ran out.
                    if (ExpatMemory::refused)
                        return nullptr;

                    throw std::bad_alloc();
                }

                if (status != XML_STATUS_OK || last)
                    break;

                fed += length;

                // Expat keeps the token the piece ended in and scans it again
                // with the next piece: give it at least as much again.
                const auto pendingFrom = begin + static_cast<size_t> (std::max<XML_Index> (0, XML_GetCurrentByteIndex (parser)));
                piece = std::max (pieceSize, fed - pendingFrom);

                // Expat stores every attribute of a tag, its name among the
                // document's, before the tag's handler can count them: a tag
                // still open that already holds more than an element may
                // have is refused here.
                if (tooManyAttributesPending (pendingFrom, fed))
                    failed = true;
            }

            if (ExpatMemory::held > keptParserUpTo)
                handle.reset();

            if (! finished || failed)
                return nullptr;

            return std::move (root);
        }

        // Just past the root's last byte, once it is read.
        size_t rootEnd = 0;

    private:
        struct Frame
        {
            std::unique_ptr<juce::XmlElement> element;
            std::vector<std::unique_ptr<juce::XmlElement>> children;
        };

        const char* const base;
        const size_t begin;
        const size_t textEnd;
        const size_t nodesAllowed;
        ReferenceMarks references;

        XML_Parser parser = nullptr;
        bool failed = false;
        std::exception_ptr error;
        bool finished = false;

        std::vector<Frame> stack;
        std::unique_ptr<juce::XmlElement> root;

        // The lists of children of closed elements serve the next ones,
        // rather than each growing anew.
        std::vector<std::vector<std::unique_ptr<juce::XmlElement>>> spareLists;

        size_t nodes = 0;
        size_t attributes = 0;

        // The text since the last tag, CDATA section or instruction: the
        // framework's reader reads text around a comment as one.
        std::string text;
        bool textUsed = false;

        // After an instruction inside the root, until the next tag or CDATA
        // section: text there would keep the framework's reader reading
        // nothing, for ever.
        bool afterInstruction = false;

        bool inCdata = false;
        size_t cdataStart = 0;

        // Every name of the document, made once; the index's views are of
        // the names kept here, which never move.
        std::deque<std::pair<std::string, juce::Identifier>> names;
        std::unordered_map<std::string_view, size_t> nameIndex;

        // Attribute values read from the start tag's own bytes.
        std::vector<std::string> values;

        void refuse()
        {
            failed = true;
            XML_StopParser (parser, XML_FALSE);
        }

        // Where the current event starts in `base`.
        size_t eventAt() const
        {
            return begin + static_cast<size_t> (XML_GetCurrentByteIndex (parser));
        }

        // The unusual reference whose '&' stands at `at`, which is one.
        Reference referenceAt (size_t at) const
        {
            bool complete = false;
            return XmlReader::referenceAt (base, at, textEnd, complete);
        }

        // Whether an unusual reference starts in [from, to).
        bool referenceIn (size_t from, size_t to) const
        {
            return references.next (from, to) < to;
        }

        // Expat reads a reference to a control character as one to a tab or
        // a blank of as many digits; the handlers put the character back.
        void substituteReferences (char* piece, size_t from, size_t length) const
        {
            const auto to = from + length;

            // A reference's digits end within 16 bytes of its '&'.
            for (auto at = references.next (from > 16 ? from - 16 : 0, to); at < to; at = references.next (at + 1, to))
            {
                const auto r = referenceAt (at);

                if (r.tooLong)
                    continue;

                for (size_t k = 0; k < r.digitCount; ++k)
                {
                    const auto i = r.digits + k;
                    const auto fromEnd = r.digitCount - k;
                    const char digit = r.digitCount == 1 ? '9' : fromEnd > 2 ? '0' : (r.hex ? "20" : "32")[2 - fromEnd];

                    if (i >= from && i < to)
                        piece[i - from] = digit;
                }
            }
        }

        bool addNode() { return ++nodes <= nodesAllowed; }

        // Whether the text in [from, to) begins a start tag that holds more
        // attributes than an element may have before it ends (or the text).
        bool tooManyAttributesPending (size_t from, size_t to) const
        {
            const char* p = base + from;
            const char* const end = base + to;

            if (end - p < 2 || p[0] != '<' || p[1] == '/' || p[1] == '!' || p[1] == '?')
                return false;

            size_t count = 0;

            for (p += 2;; ++p)
            {
                while (p < end && *p != '"' && *p != '\'' && *p != '>')
                    ++p;

                if (p == end || *p == '>')
                    return false;

                if (++count > maxAttributesPerElement)
                    return true;

                const char quote = *p++;
                p = static_cast<const char*> (std::memchr (p, quote, static_cast<size_t> (end - p)));

                if (p == nullptr)
                    return false;
            }
        }

        using Name = std::pair<std::string, juce::Identifier>;

        // The name with its identifier; null once there are too many names,
        // or for a name the framework's reader would read otherwise.
        const Name* nameFor (const char* name)
        {
            const std::string_view view (name);

            // A preset has a dozen names: a short list beats hashing until it grows.
            if (nameIndex.empty())
            {
                for (auto& known : names)
                    if (known.first == view)
                        return &known;
            }
            else if (auto found = nameIndex.find (view); found != nameIndex.end())
            {
                return &names[found->second];
            }

            if (names.size() >= maxDistinctNames || endOfToken (name) != name + view.size())
                return nullptr;

            names.emplace_back (std::string (view), identifierFor (view));

            if (names.size() > 16)
            {
                if (nameIndex.empty())
                    for (size_t i = 0; i < names.size(); ++i)
                        nameIndex.emplace (names[i].first, i);
                else
                    nameIndex.emplace (names.back().first, names.size() - 1);
            }

            return &names.back();
        }

        // Expat keeps one copy of each attribute name for the whole document,
        // so its address finds it again at once.
        std::vector<std::pair<const XML_Char*, const Name*>> attributeNames;

        const juce::Identifier* attributeNameFor (const XML_Char* name)
        {
            for (auto& known : attributeNames)
                if (known.first == name && std::strcmp (known.second->first.c_str(), name) == 0)
                    return &known.second->second;

            const auto* found = nameFor (name);

            if (found == nullptr)
                return nullptr;

            if (attributeNames.size() < 16)
                attributeNames.emplace_back (name, found);

            return &found->second;
        }

        // Elements mostly follow one of their own name.
        const Name* lastElementName = nullptr;

        const juce::Identifier* elementNameFor (const XML_Char* name)
        {
            if (lastElementName == nullptr || std::strcmp (lastElementName->first.c_str(), name) != 0)
                lastElementName = nameFor (name);

            return lastElementName != nullptr ? &lastElementName->second : nullptr;
        }

        // The text read since the last markup, as a child of the open element.
        void endText()
        {
            if (textUsed)
            {
                if (! addNode())
                    return refuse();

                stack.back().children.push_back (ParameterElement::makeTextNode (sharedText (text.data(), text.size())));
            }

            text.clear();
            textUsed = false;
        }

        // A reference at `p`, in a start tag expat has read: appends its
        // character; false for one of more digits than the framework reads.
        static bool readReference (const char*& p, std::string& out)
        {
            static const struct { const char* name; char value; } predefined[] =
            {
                { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' }
            };

            // Expat has read it: a name is one of these.
            if (*++p != '#')
            {
                for (auto& entity : predefined)
                {
                    const auto length = std::strlen (entity.name);

                    if (std::strncmp (p, entity.name, length) == 0)
                    {
                        p += length;
                        out += entity.value;
                        return true;
                    }
                }
            }

            const bool hex = *++p == 'x';
            p += hex ? 1 : 0;
            std::uint32_t code = 0;
            size_t digits = 0;

            for (; *p != ';'; ++p, ++digits)
                code = code * (hex ? 16 : 10) + static_cast<std::uint32_t> (hexValue (*p));

            ++p;

            if (digits > (hex ? 8u : 12u))
                return false;

            appendUtf8 (out, code);
            return true;
        }

        // The attribute values of the start tag at [from, to) as written: the
        // framework's reader keeps tabs and line ends in them, where expat
        // makes each a blank; and a reference to a control character as
        // that character.
        bool readValues (size_t from, size_t to)
        {
            values.clear();
            const char* p = base + from;
            const char* const end = base + to;

            // Past '<' and the name.
            while (p < end && ! isXmlSpace (*p) && *p != '/' && *p != '>')
                ++p;

            for (;;)
            {
                while (p < end && *p != '"' && *p != '\'' && *p != '>')
                    ++p;

                if (p >= end || *p == '>')
                    return true;

                const char quote = *p++;
                auto& value = values.emplace_back();

                while (*p != quote)
                {
                    if (*p == '&')
                    {
                        if (! readReference (p, value))
                            return false;

                        continue;
                    }

                    const char* run = p;

                    while (*p != quote && *p != '&')
                        ++p;

                    value.append (run, static_cast<size_t> (p - run));
                }

                ++p;
            }
        }

        //======================================================================
        static TreeBuilder& self (void* data) { return *static_cast<TreeBuilder*> (data); }

        // No exception may pass through expat's C frames: one thrown while
        // the tree is built (memory running out) stops the parser and is
        // thrown again once expat has returned.
        template <typename Body>
        static void guarded (void* data, Body&& body)
        {
            auto& b = self (data);

            try
            {
                body (b);
            }
            catch (...)
            {
                b.error = std::current_exception();
                b.refuse();
            }
        }

        static void onStart (void* data, const XML_Char* name, const XML_Char** atts)
        {
            guarded (data, [&] (TreeBuilder& b)
            {
                if (b.failed)
                    return;

                if (! b.stack.empty())
                    b.endText();

                b.afterInstruction = false;
                const auto* tagName = b.elementNameFor (name);

                if (b.failed || tagName == nullptr || ! b.addNode())
                    return b.refuse();

                const auto at = b.eventAt();
                const auto tagEnd = at + static_cast<size_t> (XML_GetCurrentByteCount (b.parser));

                // No deeper than maxDepth open elements; an empty one may stand
                // inside the deepest.
                if (static_cast<int> (b.stack.size()) >= maxDepth && b.base[tagEnd - 2] != '/')
                    return b.refuse();

                auto element = std::make_unique<juce::XmlElement> (*tagName);

                if (atts[0] != nullptr)
                {
                    // Expat makes each tab and line end in a value a blank:
                    // where a value holds one, and the tag a tab or line end,
                    // the values are read as written.
                    size_t count = 0;
                    bool blank = false;

                    for (; atts[2 * count] != nullptr; ++count)
                        blank = blank || std::strchr (atts[2 * count + 1], ' ') != nullptr;

                    bool asWritten = b.referenceIn (at, tagEnd);

                    for (size_t i = at; blank && i < tagEnd && ! asWritten; ++i)
                        asWritten = static_cast<unsigned char> (b.base[i]) < 0x20;

                    if (count > maxAttributesPerElement || (b.attributes += count) > maxAttributes
                          || (asWritten && ! b.readValues (at, tagEnd)))
                        return b.refuse();

                    for (size_t i = 0; i < count; ++i)
                    {
                        const auto* attributeName = b.attributeNameFor (atts[2 * i]);

                        if (attributeName == nullptr)
                            return b.refuse();

                        const auto value = asWritten ? std::string_view (b.values[i]) : std::string_view (atts[2 * i + 1]);
                        element->setAttribute (*attributeName, sharedText (value.data(), value.size()));
                    }
                }

                if (b.stack.empty())
                    b.rootEnd = tagEnd;

                b.stack.push_back ({ std::move (element), {} });

                if (! b.spareLists.empty())
                {
                    b.stack.back().children = std::move (b.spareLists.back());
                    b.spareLists.pop_back();
                }
            });
        }

        static void onEnd (void* data, const XML_Char*)
        {
            guarded (data, [&] (TreeBuilder& b)
            {
                if (b.failed)
                    return;

                b.endText();
                b.afterInstruction = false;

                if (b.failed)
                    return;

                auto& frame = b.stack.back();
                XmlTree::appendAll (*frame.element, frame.children);
                auto element = std::move (frame.element);
                frame.children.clear();
                b.spareLists.push_back (std::move (frame.children));
                b.stack.pop_back();

                if (! b.stack.empty())
                {
                    b.stack.back().children.push_back (std::move (element));
                    return;
                }

                // The root's end: an empty root tag ended where its start did.
                if (const auto count = XML_GetCurrentByteCount (b.parser); count > 0)
                    b.rootEnd = b.eventAt() + static_cast<size_t> (count);

                b.root = std::move (element);
                b.finished = true;
                XML_StopParser (b.parser, XML_FALSE);
            });
        }

        static void onText (void* data, const XML_Char* s, int length)
        {
            guarded (data, [&] (TreeBuilder& b)
            {
                if (b.failed || b.inCdata)
                    return;

                const auto size = static_cast<size_t> (length);
                std::string character;

                // A reference is an event of its own, of one character.
                if (size <= 4 && b.references.at (b.eventAt()))
                {
                    const auto r = b.referenceAt (b.eventAt());

                    if (r.tooLong)
                        return b.refuse();

                    appendUtf8 (character, r.value);
                    s = character.data();
                }

                if (b.afterInstruction)
                {
                    // Only white space may follow an instruction, and only as
                    // written: the framework's reader stops at a reference.
                    if (holdsNonWhitespace (s, size) || b.base[b.eventAt()] == '&')
                        b.refuse();

                    return;
                }

                b.text.append (s, character.empty() ? size : character.size());
                b.textUsed = b.textUsed || holdsNonWhitespace (s, character.empty() ? size : character.size());
            });
        }

        static void onCdataStart (void* data)
        {
            guarded (data, [&] (TreeBuilder& b)
            {
                if (b.failed)
                    return;

                b.endText();
                b.afterInstruction = false;
                b.inCdata = true;
                b.cdataStart = b.eventAt() + 9;
            });
        }

        // The section's text as written, line ends and all, as the framework
        // reads it.
        static void onCdataEnd (void* data)
        {
            guarded (data, [&] (TreeBuilder& b)
            {
                b.inCdata = false;

                if (b.failed)
                    return;

                if (! b.addNode())
                    return b.refuse();

                const auto at = b.eventAt();
                b.stack.back().children.push_back (ParameterElement::makeTextNode (sharedText (b.base + b.cdataStart, at - b.cdataStart)));
            });
        }

        static void onInstruction (void* data, const XML_Char*, const XML_Char*)
        {
            guarded (data, [&] (TreeBuilder& b)
            {
                if (b.failed || b.stack.empty())
                    return;

                b.endText();
                b.afterInstruction = true;
            });
        }
    };
}

namespace
{
    std::unique_ptr<juce::XmlElement> readDocument (const std::string& bytes, size_t& rootEnd)
    {
        // The framework reads nothing of a file of two bytes or fewer.
        if (bytes.size() <= 2)
            return nullptr;

        const size_t bom = bytes.compare (0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
        const char* const text = bytes.c_str() + bom;

        // The text ends at the first zero byte, as for the framework's reader.
        const auto end = std::strlen (text);

        // White space before the declaration, as some tools write, is skipped
        // as the framework's reader skips it; expat takes a declaration only at
        // the very start.
        size_t start = 0;

        while (start < end && isXmlSpace (text[start]))
            ++start;

        // A second byte-order mark is a character before the root, where
        // expat would take it for a mark.
        if (start == end || std::strncmp (text + start, "\xef\xbb\xbf", 3) == 0)
            return nullptr;

        TreeBuilder builder (text, start, end);
        auto root = builder.read (end);

        if (root == nullptr)
            return nullptr;

        // After the root: UTF-8, and no other element.
        const auto* after = reinterpret_cast<const unsigned char*> (text) + builder.rootEnd;

        if (! isValidUtf8 (after, end - builder.rootEnd) || elementFollows (text + builder.rootEnd))
            return nullptr;

        rootEnd = bom + builder.rootEnd;
        return root;
    }

    // Lets go of whatever this thread keeps from one document for the next.
    void forgetThreadCaches() noexcept
    {
        for (auto& slot : keptTexts)
        {
            slot.key.clear();
            slot.value = juce::String();
        }

        recentNames.clear();
        keptParser.reset();
        std::string().swap (keptBytes);
    }
}

std::unique_ptr<juce::XmlElement> parse (const std::string& bytes)
{
    size_t rootEnd = 0;
    return parse (bytes, rootEnd);
}

std::unique_ptr<juce::XmlElement> parse (const std::string& bytes, size_t& rootEnd)
{
    try
    {
        return readDocument (bytes, rootEnd);
    }
    catch (...)
    {
        // A read cut short (memory running out) may leave any of them half
        // made: none of it serves the next document.
        forgetThreadCaches();
        throw;
    }
}

std::unique_ptr<juce::XmlElement> parse (const juce::File& file)
{
    // The buffer of the last file read on this thread serves the next: a
    // batch reads file after file of much the same size. One past a
    // megabyte is let go.
    auto& kept = keptBytes;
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
