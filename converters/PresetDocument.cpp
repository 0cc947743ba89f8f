#include "PresetDocument.h"
#include "OutputFile.h"
#include "ParameterElement.h"
#include "XmlReader.h"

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

bool write (const juce::XmlElement& root, const juce::File& target)
{
    juce::MemoryOutputStream bytes;
    root.writeTo (bytes, juce::XmlElement::TextFormat());
    return OutputFile::write (target, bytes.getData(), bytes.getDataSize());
}

bool writeNumbered (const juce::XmlElement& root, const juce::File& folder,
                    const juce::String& baseName, const juce::String& extension, juce::File* written)
{
    juce::MemoryOutputStream bytes;
    root.writeTo (bytes, juce::XmlElement::TextFormat());
    return OutputFile::writeNumbered (folder, baseName, extension, bytes.getData(), bytes.getDataSize(), written);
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
