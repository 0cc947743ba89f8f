#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <string>

// The one reader of every XML input. Preset files are untrusted, so it reads
// nothing but the document's own bytes and refuses, rather than guesses at,
// anything outside the plain XML that presets are made of: a document type
// declaration, an entity other than the five predefined ones and character
// references, bytes that are not UTF-8, nesting deeper than any preset's.
//
// A strict XML parser (expat) reads the document, as UTF-8 whatever its
// declaration names, and builds the tree as it goes: whatever breaks a rule
// of well-formed XML up to the root's end refuses the document (an end tag
// that names another element, a value without quotes or with a raw '<' in
// it, a comment's close broken, a quote and a blank swapped, a control
// character, a declaration in the middle), where the framework's reader
// would read it as a whole one with the values after the damage missing.
// Stored files keep what XML 1.0 forbids in two places, and these are read:
// white space (after a UTF-8 byte-order mark or without one) before the XML
// declaration, and character references to control characters other than
// NUL, as XML 1.1 allows them, which the framework's writer writes for such
// characters in a text; the characters themselves, raw, stay refused.
//
// A document it accepts gives the same element tree as the framework's own
// reader: white space between elements and comments dropped, text otherwise
// kept as written (line ends made LF) and read around a comment as one,
// attribute values as written (tabs and line ends kept), processing
// instructions outside the root skipped, CDATA sections as text of their own
// as written. Where that reader would read on for ever (text after an
// instruction inside an element) or read a name or a character reference
// otherwise (a name character it does not know, more digits than it takes),
// the document is refused.
//
// Only a whole document is read. One whose text ends before its root element
// is closed is refused, where the framework's reader takes such an end for
// the close of every element still open. So is one in which another element
// follows the root: a '<' and a name (after any white space, comments or
// instructions between them, as in a start tag), outside comments,
// instructions and CDATA sections, which that reader would leave unread.
// Anything else after the root is skipped as before, since stored files may
// carry it: white space, text, end tags of any name, comments, instructions,
// and whatever follows a zero byte.
namespace XmlReader
{
    // Deepest element nesting accepted; presets are a handful of levels deep.
    constexpr int maxDepth = 256;

    // Elements and texts (each run of text between tags that is not only
    // white space, each CDATA section) in one document, and attributes in
    // all. A node of the framework's tree takes fifty to a hundred bytes
    // however short its text, an attribute with its value some sixty, so a
    // file of tiny elements would take tens of times its size in memory;
    // within these bounds a document takes less than ten times its size
    // plus 64 MB, whatever its shape. The largest presets, of about a
    // megabyte, hold some 36,000 of each, three attributes on an element.
    constexpr size_t maxNodes = 500000;
    constexpr size_t maxAttributes = 500000;

    // And no more elements and texts than one per `bytesPerNode` bytes of the
    // document's text, past the first `nodesFreeOfSize`: the time a tree takes
    // follows its nodes, so that no shape takes much longer than ordinary
    // parameter elements of its size (`<Value property="x"/>`, one per 21
    // bytes). Presets hold one per twenty bytes or more.
    constexpr size_t bytesPerNode = 8;
    constexpr size_t nodesFreeOfSize = 16384;

    // Attributes on one element: a preset's carry three at most, and the
    // framework looks through those already set for each one it sets.
    constexpr size_t maxAttributesPerElement = 64;

    // Largest file read as a document. Presets are kilobytes; a file past this
    // fails unread, so that one file never asks for more memory than a
    // machine may have.
    constexpr size_t maxFileSize = size_t { 64 } << 20;

    // The document in `text` (one file's bytes); null when it is refused.
    std::unique_ptr<juce::XmlElement> parse (const std::string& text);

    // The same; when the document is accepted, `rootEnd` is the length of its
    // shortest beginning that holds the whole root element: `text` cut there
    // gives the same tree, and cut anywhere before it is refused. For checks
    // that cut documents short.
    std::unique_ptr<juce::XmlElement> parse (const std::string& text, size_t& rootEnd);

    // The file's document; null when the file cannot be read safely, is
    // larger than maxFileSize, or is refused.
    std::unique_ptr<juce::XmlElement> parse (const juce::File& file);
}
