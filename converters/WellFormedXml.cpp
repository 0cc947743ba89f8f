#include "WellFormedXml.h"

#include <climits>
#include <expat.h>
#include <memory>
#include <type_traits>

namespace WellFormedXml
{

bool check (const char* text, size_t size)
{
    // Expat takes its length as an int; inputs are bounded far below it.
    if (size > static_cast<size_t> (INT_MAX))
        return false;

    struct Free { void operator() (XML_Parser p) const { XML_ParserFree (p); } };

    // The encoding given here wins over the declaration's, as for our reader,
    // which reads every document as UTF-8.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, Free> parser (XML_ParserCreate ("UTF-8"));

    if (parser == nullptr)
        return false;

    // A document type declaration is where entities and external files come
    // from: the check stops at it.
    XML_UseParserAsHandlerArg (parser.get());
    XML_SetStartDoctypeDeclHandler (parser.get(), [] (void* p, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        XML_StopParser (static_cast<XML_Parser> (p), XML_FALSE);
    });
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    // The whole text in one call: fed in parts, expat 2.5 scans a token that
    // spans them again with each part, in time growing with the square of it.
    return XML_Parse (parser.get(), text, static_cast<int> (size), XML_TRUE) == XML_STATUS_OK;
}

} // namespace WellFormedXml
