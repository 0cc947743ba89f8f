#include "PresetDocument.h"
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

std::unique_ptr<juce::XmlElement> makeNativeRoot (const NativeEnvelope& envelope)
{
    auto root = std::make_unique<juce::XmlElement> ("velkorPatch");
    root->setAttribute ("version", "1.0");
    root->createNewChildElement ("DeviceName")->addTextElement (envelope.deviceName);
    return root;
}

std::unique_ptr<juce::XmlElement> makeNativeProperties (const NativeEnvelope& envelope)
{
    auto properties = std::make_unique<juce::XmlElement> ("Properties");
    properties->setAttribute ("deviceProductID", envelope.productId);
    properties->setAttribute ("deviceVersion", envelope.deviceVersion);
    properties->setAttribute ("presetVersion", envelope.presetVersion);
    return properties;
}

std::unique_ptr<juce::XmlElement> buildNative (const NativeEnvelope& envelope,
                                               const std::function<void (juce::XmlElement*)>& fill)
{
    auto root = makeNativeRoot (envelope);
    auto properties = makeNativeProperties (envelope);

    {
        const ParameterElement::AppendBatch batch (properties.get());
        fill (properties.get());
    }

    root->addChildElement (properties.release());
    return root;
}

std::unique_ptr<juce::XmlElement> buildRepatch (const RepatchEnvelope& envelope,
                                                const std::function<void (juce::XmlElement*)>& fill)
{
    auto root = std::make_unique<juce::XmlElement> ("JukeboxPatch");
    root->setAttribute ("version", "1.0");
    root->createNewChildElement ("DeviceNameInEnglish")->addTextElement (envelope.englishName);

    auto* properties = root->createNewChildElement ("Properties");
    properties->setAttribute ("deviceProductID", envelope.productId);
    properties->setAttribute ("deviceVersion", envelope.deviceVersion);

    auto object = std::make_unique<juce::XmlElement> ("Object");
    object->setAttribute ("name", "custom_properties");

    {
        const ParameterElement::AppendBatch batch (object.get());
        fill (object.get());
    }

    properties->addChildElement (object.release());
    return root;
}

juce::File numberedOutput (const juce::File& folder, const juce::String& baseName,
                           const juce::String& extension)
{
    const auto prefix = folder.getFullPathName() + juce::File::getSeparatorString();

    // Callers pass plain names; a separator would otherwise never yield a
    // candidate inside the folder.
    const auto plainBase = baseName.replaceCharacter ('/', '_');

    for (juce::int64 counter = 0;; ++counter)
    {
        const auto name = OutputFile::candidateName (plainBase, extension, counter);

        // A name the path parser would read as something else ("." or "..")
        // does not stay inside the folder: treat it as taken.
        if (! OutputFile::isPlainName (name))
            continue;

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

    void appendEscaped (std::string& out, const juce::String& text, bool inAttribute)
    {
        for (auto p = text.getCharPointer();;)
        {
            const auto c = static_cast<std::uint32_t> (p.getAndAdvance());

            if (c == 0)
                return;

            if (isPlainXmlChar (c))
            {
                out += static_cast<char> (c);
                continue;
            }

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

    // One element at `indent` spaces; the framework writer's layout: attributes
    // wrapped once a line of them passes 60 characters, a text child on its
    // element's line, an element child on a line of its own.
    void appendElement (std::string& out, const juce::XmlElement& e, int indent)
    {
        constexpr const char* lineEnd = "\r\n";
        out.append (static_cast<size_t> (indent), ' ');

        if (e.isTextElement())
        {
            appendEscaped (out, e.getText(), false);
            return;
        }

        const auto& tag = e.getTagName();
        out += '<';
        appendUtf8 (out, tag);

        const auto attributeIndent = static_cast<size_t> (indent + tag.length() + 1);
        size_t lineLength = 0;

        for (int i = 0; i < e.getNumAttributes(); ++i)
        {
            if (lineLength > 60)
            {
                out += lineEnd;
                out.append (attributeIndent, ' ');
                lineLength = 0;
            }

            const auto start = out.size();
            out += ' ';
            appendUtf8 (out, e.getAttributeName (i));
            out += "=\"";
            appendEscaped (out, e.getAttributeValue (i), true);
            out += '"';
            lineLength += out.size() - start;
        }

        auto* child = e.getFirstChildElement();

        if (child == nullptr)
        {
            out += "/>";
            return;
        }

        out += '>';
        bool lastWasText = false;

        for (; child != nullptr; child = child->getNextElement())
        {
            if (child->isTextElement())
            {
                appendEscaped (out, child->getText(), false);
                lastWasText = true;
            }
            else
            {
                if (! lastWasText)
                    out += lineEnd;

                appendElement (out, *child, lastWasText ? 0 : indent + 2);
                lastWasText = false;
            }
        }

        if (! lastWasText)
        {
            out += lineEnd;
            out.append (static_cast<size_t> (indent), ' ');
        }

        out += "</";
        appendUtf8 (out, tag);
        out += '>';
    }
}

std::string render (const juce::XmlElement& root)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";
    appendElement (out, root, 0);
    out += "\r\n";
    return out;
}

bool write (const juce::XmlElement& root, const juce::File& target)
{
    const auto bytes = render (root);
    return OutputFile::write (target, bytes.data(), bytes.size());
}

bool writeNumbered (const juce::XmlElement& root, const juce::File& folder,
                    const juce::String& baseName, const juce::String& extension, juce::File* written)
{
    const auto bytes = render (root);
    return OutputFile::writeNumbered (folder, baseName, extension, bytes.data(), bytes.size(), written);
}

juce::File outputFolder (const juce::File& input, const juce::String& subFolder)
{
    const auto folder = input.getParentDirectory();

    // "./" keeps a name such as "~x" from being read as the home folder.
    return subFolder.isEmpty() ? folder : folder.getChildFile ("./" + subFolder);
}

bool convertRepatchFile (const juce::File& input, const juce::String& subFolder,
                         const juce::String& repatchProductId, const NativeEnvelope& envelope,
                         ElementConverter converter)
{
    const auto source = parse (input);

    if (source == nullptr || ! isAcceptedRepatch (*source, repatchProductId))
        return false;

    const auto output = buildNative (envelope, [&] (juce::XmlElement* properties)
    {
        converter (properties, source->getFirstChildElement());
    });

    return writeNumbered (*output, outputFolder (input, subFolder),
                          input.getFileNameWithoutExtension(), envelope.extension);
}

bool convertNativeFile (const juce::File& input, const juce::File& folder,
                        const juce::String& baseName, const RepatchEnvelope& envelope,
                        ElementConverter converter, juce::File* written)
{
    const auto source = parse (input);

    if (source == nullptr || ! isNative (*source))
        return false;

    const auto output = buildRepatch (envelope, [&] (juce::XmlElement* object)
    {
        converter (object, source->getFirstChildElement());
    });

    return writeNumbered (*output, folder, baseName, ".repatch", written);
}

bool convertNativeFile (const juce::File& input, const juce::String& subFolder,
                        const RepatchEnvelope& envelope, ElementConverter converter)
{
    return convertNativeFile (input, outputFolder (input, subFolder),
                              input.getFileNameWithoutExtension(), envelope, converter);
}

} // namespace PresetDocument
