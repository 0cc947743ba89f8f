#include "WellFormedXml.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <expat.h>
#include <memory>
#include <sys/random.h>
#include <type_traits>

namespace WellFormedXml
{

namespace
{
    struct Free { void operator() (XML_Parser p) const { XML_ParserFree (p); } };
    using Parser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, Free>;

    // Documents up to this size leave their parser to the next one on the
    // same thread: a new parser costs allocations and a system call for its
    // hash key, as much as checking a preset. A larger one frees the copy
    // of the text the parser keeps.
    constexpr size_t reusedUpTo = size_t { 1 } << 20;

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
}

bool check (const char* text, size_t size)
{
    // Expat takes its length as an int; inputs are bounded far below it.
    if (size > static_cast<size_t> (INT_MAX))
        return false;

    thread_local Parser kept;
    Parser parser = std::move (kept);

    // The encoding given here wins over the declaration's, as for our reader,
    // which reads every document as UTF-8.
    if (parser == nullptr)
        parser.reset (XML_ParserCreate ("UTF-8"));
    else if (! XML_ParserReset (parser.get(), "UTF-8"))
        parser.reset (XML_ParserCreate ("UTF-8"));

    if (parser == nullptr)
        return false;

    XML_SetHashSalt (parser.get(), hashKey());

    // A document type declaration is where entities and external files come
    // from: the check stops at it.
    XML_UseParserAsHandlerArg (parser.get());
    XML_SetStartDoctypeDeclHandler (parser.get(), [] (void* p, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        XML_StopParser (static_cast<XML_Parser> (p), XML_FALSE);
    });

    // The whole text in one call: fed in parts, expat 2.5 scans a token that
    // spans them again with each part, in time growing with the square of it.
    const bool wellFormed = XML_Parse (parser.get(), text, static_cast<int> (size), XML_TRUE) == XML_STATUS_OK;

    if (size <= reusedUpTo)
        kept = std::move (parser);

    return wellFormed;
}

} // namespace WellFormedXml
