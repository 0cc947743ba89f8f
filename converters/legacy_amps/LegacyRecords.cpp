#include "LegacyRecords.h"
#include "../InputFile.h"
#include "../NumberText.h"
#include "../OutputFile.h"
#include "../XmlReader.h"

#include <cmath>
#include <cstring>
#include <string>

namespace LegacyRecords
{

int headerVersion (const std::uint8_t (&header)[headerSize], const char* tag, int lastVersion)
{
    // Five letters and the zero byte that ends them, compared as a C text.
    for (size_t i = 0; i < 5; ++i)
        if (tag[i] == 0 || header[i] != static_cast<std::uint8_t> (tag[i]))
            return 0;

    if (tag[5] != 0 || header[5] != 0)
        return 0;

    const int word = header[6] | (header[7] << 8);

    for (int version = 1; version <= lastVersion; ++version)
        if (word == version || word == version * 256)
            return version;

    return 0;
}

juce::String readText (const std::uint8_t* field, size_t fieldSize)
{
    juce::String text;

    for (size_t i = 0; i < fieldSize && field[i] != 0; ++i)
        text += static_cast<juce::juce_wchar> (field[i]);

    return text;
}

float readFloat (const std::uint8_t* bytes)
{
    const std::uint32_t bits = static_cast<std::uint32_t> (bytes[0])
                             | (static_cast<std::uint32_t> (bytes[1]) << 8)
                             | (static_cast<std::uint32_t> (bytes[2]) << 16)
                             | (static_cast<std::uint32_t> (bytes[3]) << 24);
    float value;
    static_assert (sizeof (value) == sizeof (bits), "32-bit floats expected");
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

void readFloats (const std::uint8_t* bytes, float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        values[i] = readFloat (bytes + 4 * i);
}

juce::String plainFileName (const juce::String& name)
{
    juce::String result;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool control = c < 0x20 || (c >= 0x7f && c < 0xa0);
        result += (c == '/' || c == '\\' || control) ? static_cast<juce::juce_wchar> ('_') : c;
    }

    return result;
}

//==============================================================================
static juce::String numberText (float value, juce::String (*form) (float))
{
    // One spelling for a value that is not a number, whatever its sign bit.
    if (std::isnan (value))
        return "nan";

    return form (value);
}

juce::String positiveSwitch (float x)   { return x > 0.0f ? "true" : "false"; }
juce::String zeroSwitch (float x)       { return x == 0.0f ? "true" : "false"; }
juce::String decimalValue (float x)     { return numberText (x, &NumberText::fixed5); }

juce::String scaledSelector (float x, float factor)
{
    const float product = factor * x;
    return numberText (std::ceil (product), &NumberText::general);
}

void writeParameters (juce::XmlElement* properties, const float* values,
                      const Row* rows, size_t numRows, WriteFn write)
{
    for (size_t i = 0; i < numRows; ++i)
    {
        const auto& row = rows[i];

        switch (row.kind)
        {
            case Kind::positiveSwitch:
                write (properties, "Value", row.property, "boolean", positiveSwitch (values[row.slot]));
                break;
            case Kind::zeroSwitch:
                write (properties, "Value", row.property, "boolean", zeroSwitch (values[row.slot]));
                break;
            case Kind::decimalValue:
                write (properties, "Value", row.property, "number", decimalValue (values[row.slot]));
                break;
            case Kind::scaledSelector:
                write (properties, "Value", row.property, "number", scaledSelector (values[row.slot], row.factor));
                break;
            case Kind::constantFalse:
                write (properties, "Value", row.property, "boolean", "false");
                break;
        }
    }
}

//==============================================================================
bool writeNativeRecord (const juce::File& source, const juce::String& name, const juce::String& folder,
                        const PresetDocument::NativeEnvelope& envelope,
                        const PresetDocument::Fill& fill, juce::String& outPath)
{
    juce::File written;
    const bool ok = PresetDocument::writeNative (envelope, fill, PresetDocument::outputFolder (source, folder),
                                                 plainFileName (name), &written);
    outPath = written.getFullPathName();
    return ok;
}

int readPresetRecord (const juce::File& file, const char* tag, const size_t* recordSizes, int lastVersion,
                      void* record, size_t capacity)
{
    // One read, of no more than the largest record; a FIFO or a device is
    // refused unread.
    std::string bytes;

    if (! InputFile::read (file, bytes, capacity) || bytes.size() < headerSize)
        return 0;

    std::uint8_t header[headerSize];
    std::memcpy (header, bytes.data(), headerSize);

    const int version = headerVersion (header, tag, lastVersion);

    if (version == 0)
        return 0;

    // A file that ends inside its record is refused: no record byte may come
    // from anywhere but the file.
    const auto size = recordSizes[version - 1];

    if (size > capacity || bytes.size() < size)
        return 0;

    std::memcpy (record, bytes.data(), size);
    return version;
}

bool writeRepatch (const juce::XmlElement& nativeRoot, const juce::File& folder, const juce::String& baseName,
                   const PresetDocument::RepatchEnvelope& envelope, PresetDocument::ElementConverter converter)
{
    return PresetDocument::writeRepatch (envelope, [&] (juce::XmlElement* object)
    {
        converter (object, nativeRoot.getFirstChildElement());
    }, folder, baseName);
}

bool convertThroughIntermediate (const juce::File& legacyFile,
                                 const std::function<bool (const juce::String&, const juce::String&, juce::String&)>& writeRecord,
                                 const PresetDocument::RepatchEnvelope& envelope,
                                 PresetDocument::ElementConverter converter)
{
    // The legacy file's folder and the temporary folder in it are each opened
    // once and used through their descriptors only: the intermediate is
    // written, read back and removed there, and the repatch written beside
    // the legacy file, wherever another program renames or links meanwhile.
    OutputFile::FolderAt folder (legacyFile.getParentDirectory());

    if (! folder->isOpen())
        return false;

    const OutputFile::FolderInUse folderInUse (*folder);

    // An existing folder of that name is used again; a link or a file under
    // the name fails the file. Whatever becomes of the conversion, as
    // `temporary` goes, its intermediate goes, and the folder too when this
    // conversion made it and it is empty (another conversion may share it).
    OutputFile::WorkFolder temporary;

    if (OutputFile::WorkFolder::makeOrUse (*folder, temporaryFolderName, temporary)
          == OutputFile::WorkFolder::Result::failed)
        return false;

    juce::String outPath;

    if (! writeRecord (legacyFile.getFileNameWithoutExtension(), temporaryFolderName, outPath))
        return false;

    const auto& outputs = temporary.folder().outputs();

    if (outputs.size() != 1)
        return false;

    // The intermediate is read back, the very file written, so the repatch
    // sees exactly the texts a native preset holds; the repatch lands in the
    // legacy file's own folder under the intermediate's name.
    std::string bytes;

    if (! temporary.folder().readOutput (outputs.front(), bytes, XmlReader::maxFileSize))
        return false;

    const auto root = XmlReader::parse (bytes);

    if (root == nullptr || ! PresetDocument::isNative (*root))
        return false;

    return writeRepatch (*root, folder->file(), juce::File (outPath).getFileNameWithoutExtension(), envelope, converter);
}

} // namespace LegacyRecords
