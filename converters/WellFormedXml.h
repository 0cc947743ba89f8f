#pragma once

#include <cstddef>

// The rules of well-formed XML, all of them, checked by a strict parser
// (expat) rather than one by one: a damage a reader was not told about (a
// comment's close broken, two attributes run together, a control character,
// a declaration in the middle) would otherwise read as a whole document with
// values missing.
namespace WellFormedXml
{
    // Whether the `size` bytes at `text` are one well-formed XML document,
    // read as UTF-8 whatever its declaration names. A document type
    // declaration is refused, so no entity is ever declared, loaded or
    // expanded; no file is read but these bytes.
    bool check (const char* text, size_t size);
}
