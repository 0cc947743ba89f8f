#include "PresetDocument.h"
#include "FileNames.h"
#include "OutputFile.h"
#include "ParameterElement.h"
#include "XmlReader.h"

#include <cstring>
#include <string>

#include <sys/stat.h>

namespace PresetDocument
{

std::unique_ptr<juce::XmlElement> parse (const juce::File& file)
{
    return XmlReader::parse (file);
}

bool isAcceptedRepatch (const juce::XmlElement& root, const juce::String& repatchProductId)
{
    if (! ParameterElement::tagIs (&root, "JukeboxPatch") || root.getNumChildElements() == 0)
        return false;

    bool found = false;

    for (auto* child : root.getChildIterator())
        if (ParameterElement::tagIs (child, "Properties")
              && ParameterElement::firstAttributeValue (*child) == repatchProductId)
            found = true;

    return found;
}

bool isNative (const juce::XmlElement& root)
{
    return ParameterElement::tagIs (&root, "velkorPatch");
}

juce::File numberedOutput (const juce::File& folder, const juce::String& baseName,
                           const juce::String& extension)
{
    const auto prefix = folder.getFullPathName() + juce::File::getSeparatorString();

    // Callers pass plain names; a separator would otherwise never yield a
    // candidate inside the folder. Names the path parser would read as
    // something else ("." or "..") are passed over as taken.
    auto candidates = OutputFile::Candidates::numberedNames (baseName, extension);

    for (;;)
    {
        const auto name = candidates.next();

        // Past the highest number there is no name to give.
        if (name.isEmpty())
            return {};

        // Any entry makes the name taken, a dangling link too, as for the writers.
        const auto path = prefix + name;
        struct stat status {};

        if (::lstat (path.toRawUTF8(), &status) != 0)
            return juce::File (path);
    }
}

namespace
{
    // Characters the framework's writer leaves as they are; every other one
    // becomes an entity or a numeric reference.
    bool isPlainXmlChar (std::uint32_t c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                 || (c != 0 && c < 128 && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", static_cast<int> (c)) != nullptr);
    }

    // Which bytes are plain characters, looked up rather than searched.
    struct PlainBytes
    {
        bool plain[256] {};

        PlainBytes()
        {
            for (std::uint32_t c = 0; c < 128; ++c)
                plain[c] = isPlainXmlChar (c);
        }
    };

    void appendEscaped (std::string& out, const juce::String& text, bool inAttribute)
    {
        static const PlainBytes plainBytes;

        for (auto p = text.getCharPointer();;)
        {
            // A run of plain characters goes over as it is, in one piece.
            auto* const runStart = p.getAddress();
            auto* runEnd = runStart;

            while (plainBytes.plain[static_cast<unsigned char> (*runEnd)])
                ++runEnd;

            if (runEnd != runStart)
            {
                out.append (runStart, static_cast<size_t> (runEnd - runStart));
                p = juce::CharPointer_UTF8 (runEnd);
            }

            const auto c = static_cast<std::uint32_t> (p.getAndAdvance());

            if (c == 0)
                return;

            switch (c)
            {
                case '&': out += "&amp;"; break;
                case '"': out += "&quot;"; break;
                case '>': out += "&gt;"; break;
                case '<': out += "&lt;"; break;
                case '\n':
                case '\r':
                    if (! inAttribute)
                    {
                        out += static_cast<char> (c);
                        break;
                    }
                    [[fallthrough]];
                default:
                    out += "&#";
                    out += std::to_string (static_cast<int> (c));
                    out += ';';
                    break;
            }
        }
    }

    void appendUtf8 (std::string& out, const juce::String& text)
    {
        out += text.toRawUTF8();
    }

    // Where a document's text goes: kept whole (render), or handed to an
    // output file a piece at a time (the writers), so that a document of any
    // size takes no more than a piece of text in memory. When `open` is set,
    // what `fill` appends to that element through writeValue is rendered as
    // it comes and let go.
    struct TextOutput
    {
        static constexpr size_t pieceSize = 1 << 16;

        // The text buffer of the last document of this thread serves the
        // next, rather than growing anew, copy after copy, for each.
        TextOutput()   { text.swap (spare()); text.clear(); }
        ~TextOutput()  { if (text.capacity() <= 2 * pieceSize) spare().swap (text); }

        TextOutput (const TextOutput&) = delete;
        TextOutput& operator= (const TextOutput&) = delete;

        static std::string& spare()
        {
            thread_local std::string kept;
            return kept;
        }

        std::string text;
        const OutputFile::Sink* sink = nullptr;
        juce::XmlElement* open = nullptr;
        const Fill* fill = nullptr;
        bool ok = true;

        // Hands the text on once it makes a piece (or whatever there is, at
        // the end); after a failed write the rest is dropped.
        void pass (size_t atLeast = pieceSize)
        {
            if (sink == nullptr || text.size() < atLeast)
                return;

            ok = ok && (*sink) (text.data(), text.size());
            text.clear();
        }
    };

    void appendElement (TextOutput& out, const juce::XmlElement& e, int indent);

    // One element in the framework writer's layout, its children given one at
    // a time: attributes wrapped once a line of them passes 60 characters, a
    // text child on its element's line, an element child on a line of its
    // own. The first child closes the start tag; without one it ends in "/>".
    class ElementText
    {
    public:
        ElementText (TextOutput& o, const juce::XmlElement& e, int i) : out (o), tag (e.getTagName()), indent (i)
        {
            auto& text = out.text;
            text.append (static_cast<size_t> (indent), ' ');
            text += '<';
            appendUtf8 (text, tag);

            const auto attributeIndent = static_cast<size_t> (indent + tag.length() + 1);
            size_t lineLength = 0;

            for (int a = 0; a < e.getNumAttributes(); ++a)
            {
                if (lineLength > 60)
                {
                    text += lineEnd;
                    text.append (attributeIndent, ' ');
                    lineLength = 0;
                }

                const auto start = text.size();
                text += ' ';
                appendUtf8 (text, e.getAttributeName (a));
                text += "=\"";
                appendEscaped (text, e.getAttributeValue (a), true);
                text += '"';
                lineLength += text.size() - start;
            }
        }

        void add (const juce::XmlElement& child)
        {
            if (! hasChildren)
                out.text += '>';

            hasChildren = true;

            if (child.isTextElement())
            {
                appendEscaped (out.text, ParameterElement::textOf (child), false);
                lastWasText = true;
            }
            else
            {
                if (! lastWasText)
                    out.text += lineEnd;

                appendElement (out, child, lastWasText ? 0 : indent + 2);
                lastWasText = false;
            }

            out.pass();
        }

        void end()
        {
            if (! hasChildren)
            {
                out.text += "/>";
                return;
            }

            if (! lastWasText)
            {
                out.text += lineEnd;
                out.text.append (static_cast<size_t> (indent), ' ');
            }

            out.text += "</";
            appendUtf8 (out.text, tag);
            out.text += '>';
        }

    private:
        static constexpr const char* lineEnd = "\r\n";

        TextOutput& out;
        const juce::String tag;
        const int indent;
        bool hasChildren = false, lastWasText = false;
    };

    void appendElement (TextOutput& out, const juce::XmlElement& e, int indent)
    {
        if (e.isTextElement())
        {
            out.text.append (static_cast<size_t> (indent), ' ');
            appendEscaped (out.text, ParameterElement::textOf (e), false);
            return;
        }

        ElementText element (out, e, indent);

        // The open element is empty until `fill` runs; an element a converter
        // appends to it directly, not through writeValue, follows the
        // streamed ones below.
        if (&e == out.open)
        {
            const ParameterElement::Collector collector (out.open, [&] (const juce::XmlElement& child)
            {
                element.add (child);
            });

            (*out.fill) (out.open);
        }

        for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
            element.add (*child);

        element.end();
    }

    void appendDocument (TextOutput& out, const juce::XmlElement& root)
    {
        out.text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";
        appendElement (out, root, 0);
        out.text += "\r\n";
        out.pass (0);
    }

    // The document's whole text, written into `sink` as it is made.
    OutputFile::Content contentOf (const juce::XmlElement& root, juce::XmlElement* open = nullptr,
                                   const Fill* fill = nullptr)
    {
        return [&root, open, fill] (const OutputFile::Sink& sink)
        {
            TextOutput out;
            out.sink = &sink;
            out.open = open;
            out.fill = fill;
            appendDocument (out, root);
            return out.ok;
        };
    }

    // The document's whole text at once, what contentOf hands a file.
    std::string textOf (const juce::XmlElement& root, juce::XmlElement* open = nullptr, const Fill* fill = nullptr)
    {
        TextOutput out;
        out.open = open;
        out.fill = fill;
        appendDocument (out, root);
        return std::move (out.text);
    }

    // A document's envelope, and the element in it that takes the parameter elements.
    struct Envelope
    {
        std::unique_ptr<juce::XmlElement> root;
        juce::XmlElement* container;
    };

    // What both documents begin with: the root, version "1.0", its name
    // element, and Properties with the product ID and the device version.
    // Names made once: each one made from text is looked up in the
    // framework's shared name pool, under a lock.
    juce::XmlElement* newChild (juce::XmlElement& parent, const juce::Identifier& tag)
    {
        auto* child = new juce::XmlElement (tag);
        parent.addChildElement (child);
        return child;
    }

    Envelope envelopeOf (const juce::Identifier& rootTag, const juce::Identifier& nameTag, const juce::String& name,
                         const juce::String& productId, const juce::String& deviceVersion)
    {
        static const juce::Identifier version ("version"), propertiesTag ("Properties"),
                                      productIdName ("deviceProductID"), deviceVersionName ("deviceVersion");

        auto root = std::make_unique<juce::XmlElement> (rootTag);
        root->setAttribute (version, "1.0");
        newChild (*root, nameTag)->addChildElement (ParameterElement::makeTextNode (name).release());

        auto* properties = newChild (*root, propertiesTag);
        properties->setAttribute (productIdName, productId);
        properties->setAttribute (deviceVersionName, deviceVersion);
        return { std::move (root), properties };
    }

    Envelope nativeDocument (const NativeEnvelope& envelope)
    {
        static const juce::Identifier rootTag ("velkorPatch"), nameTag ("DeviceName"), presetVersion ("presetVersion");

        auto document = envelopeOf (rootTag, nameTag, envelope.deviceName, envelope.productId, envelope.deviceVersion);
        document.container->setAttribute (presetVersion, envelope.presetVersion);
        return document;
    }

    Envelope repatchDocument (const RepatchEnvelope& envelope)
    {
        static const juce::Identifier rootTag ("JukeboxPatch"), nameTag ("DeviceNameInEnglish"),
                                      objectTag ("Object"), nameName ("name");

        auto document = envelopeOf (rootTag, nameTag, envelope.englishName, envelope.productId, envelope.deviceVersion);
        auto* object = newChild (*document.container, objectTag);
        object->setAttribute (nameName, "custom_properties");
        document.container = object;
        return document;
    }

    bool writeStreamed (const Envelope& document, const Fill& fill, const juce::File& folder,
                        const juce::String& baseName, const juce::String& extension, juce::File* written)
    {
        return OutputFile::writeNumbered (folder, baseName, extension,
                                          contentOf (*document.root, document.container, &fill), written);
    }
}

std::string render (const juce::XmlElement& root)
{
    return textOf (root);
}

bool write (const juce::XmlElement& root, const juce::File& target)
{
    return OutputFile::write (target, contentOf (root));
}

bool writeNumbered (const juce::XmlElement& root, const juce::File& folder,
                    const juce::String& baseName, const juce::String& extension, juce::File* written)
{
    return OutputFile::writeNumbered (folder, baseName, extension, contentOf (root), written);
}

bool writeNative (const NativeEnvelope& envelope, const Fill& fill, const juce::File& folder,
                  const juce::String& baseName, juce::File* written)
{
    return writeStreamed (nativeDocument (envelope), fill, folder, baseName, envelope.extension, written);
}

std::string renderNative (const NativeEnvelope& envelope, const Fill& fill)
{
    const auto document = nativeDocument (envelope);
    return textOf (*document.root, document.container, &fill);
}

bool writeRepatch (const RepatchEnvelope& envelope, const Fill& fill, const juce::File& folder,
                   const juce::String& baseName, juce::File* written)
{
    return writeStreamed (repatchDocument (envelope), fill, folder, baseName, ".repatch", written);
}

juce::File outputFolder (const juce::File& input, const juce::String& subFolder)
{
    const auto folder = FileNames::parentOf (input);
    return subFolder.isEmpty() ? folder : OutputFile::childOf (folder, subFolder);
}

bool convertRepatchFile (const juce::File& input, const juce::String& subFolder,
                         const juce::String& repatchProductId, const NativeEnvelope& envelope,
                         ElementConverter converter)
{
    const auto source = parse (input);

    if (source == nullptr || ! isAcceptedRepatch (*source, repatchProductId))
        return false;

    return writeNative (envelope, [&] (juce::XmlElement* properties)
    {
        converter (properties, source->getFirstChildElement());
    }, outputFolder (input, subFolder), FileNames::baseNameOf (input));
}

bool convertNativeFile (const juce::File& input, const juce::File& folder,
                        const juce::String& baseName, const RepatchEnvelope& envelope,
                        ElementConverter converter, juce::File* written)
{
    const auto source = parse (input);

    if (source == nullptr || ! isNative (*source))
        return false;

    return writeRepatch (envelope, [&] (juce::XmlElement* object)
    {
        converter (object, source->getFirstChildElement());
    }, folder, baseName, written);
}

bool convertNativeFile (const juce::File& input, const juce::String& subFolder,
                        const RepatchEnvelope& envelope, ElementConverter converter)
{
    return convertNativeFile (input, outputFolder (input, subFolder),
                              FileNames::baseNameOf (input), envelope, converter);
}

} // namespace PresetDocument
