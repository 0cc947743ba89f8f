#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <string>

// The one reader of every XML input. Preset files are untrusted, so it reads
// nothing but the document's own bytes and refuses, rather than guesses at,
// anything outside the plain XML that presets are made of: a document type
// declaration, an entity other than the five predefined ones and character
// references, bytes that are not UTF-8, nesting deeper than any preset's.
// A document it accepts gives the same element tree as the framework's own
// reader: white space between elements and comments dropped, text otherwise
// kept as written (line ends made LF), processing instructions outside the
// root skipped, CDATA sections as text of their own.
//
// Only a whole document is read. One whose text ends before its root element
// is closed (inside a tag, a quoted value, text, a comment, or an end tag
// before its '>') is refused, where the framework's reader takes such an end
// for the close of every element still open. So is one in which another
// element follows the root: a '<' and a name (after any white space, comments
// or instructions between them, as in a start tag), outside comments,
// instructions and CDATA sections, which that reader would leave unread.
// Anything else after the root is skipped as before, since stored files may
// carry it: white space, text, end tags of any name, comments, instructions,
// and whatever follows a zero byte.
namespace XmlReader
{
    // Deepest element nesting accepted; presets are a handful of levels deep.
    constexpr int maxDepth = 256;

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
