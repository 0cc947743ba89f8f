#include "LegacyRecords.h"
#include "../InputFile.h"
#include "../NumberText.h"
#include "../OutputFile.h"
#include "../XmlReader.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    std::string result;

    FileNames::forEachPiece (FileNames::bytesOf (name), [&result] (const FileNames::Piece& piece)
    {
        const auto c = piece.codePoint;
        const bool refused = piece.isCharacter && (c == '/' || c == '\\' || c < 0x20 || (c >= 0x7f && c < 0xa0));

        if (refused)
            result += '_';
        else
            result.append (piece.data, piece.size);
    });

    return FileNames::fromBytes (result);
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
namespace
{
    // The intermediate native preset of the legacy preset being converted on
    // this thread: while its record writer runs, the document is kept here
    // instead of being written, so a conversion never makes a folder or a
    // file of its own beside the user's preset, and a killed one leaves
    // nothing behind.
    struct Intermediate
    {
        int temporaryFolder = -1;   // the temporary folder found beside the preset; -1 when there is none
        std::string bytes;
        juce::String name;          // the name it would have had as a file
        int documents = 0;
    };

    thread_local Intermediate* intermediate = nullptr;

    class Keeping
    {
    public:
        explicit Keeping (Intermediate& kept) : previous (std::exchange (intermediate, &kept)) {}
        ~Keeping() { intermediate = previous; }

    private:
        Intermediate* const previous;

        JUCE_DECLARE_NON_COPYABLE (Keeping)
    };

    // The name the intermediate would have taken as a file: the first plain
    // numbered name that nothing in the temporary folder holds (any entry
    // counts, a dangling link too), or the first one when there is no such
    // folder. The folder is only looked into. `chosen` receives that name,
    // or the first candidate when the folder cannot be looked into (false).
    bool intermediateName (int temporaryFolder, const juce::String& baseName, const juce::String& extension,
                           juce::String& chosen)
    {
        auto candidates = OutputFile::Candidates::numberedNames (baseName, extension);
        chosen = candidates.next();

        if (temporaryFolder < 0)
            return true;

        for (auto name = chosen; name.isNotEmpty(); name = candidates.next())
        {
            struct stat status {};

            if (::fstatat (temporaryFolder, name.toRawUTF8(), &status, AT_SYMLINK_NOFOLLOW) == 0)
                continue;

            if (errno != ENOENT)
                return false;

            chosen = name;
            return true;
        }

        return false;
    }
}

bool writeNativeRecord (const juce::File& source, const juce::String& name, const juce::String& folder,
                        const PresetDocument::NativeEnvelope& envelope,
                        const PresetDocument::Fill& fill, juce::String& outPath)
{
    if (auto* kept = intermediate)
    {
        juce::String chosen;
        const bool named = intermediateName (kept->temporaryFolder, plainFileName (name), envelope.extension, chosen);
        outPath = OutputFile::childOf (PresetDocument::outputFolder (source, folder), chosen).getFullPathName();

        if (! named)
            return false;

        kept->bytes = PresetDocument::renderNative (envelope, fill);
        kept->name = chosen;
        ++kept->documents;
        return true;
    }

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
    // The legacy file's folder, the batch's when it holds it open: the
    // repatch is written through its descriptor, wherever another program
    // renames or links meanwhile.
    OutputFile::FolderAt folder (FileNames::parentOf (legacyFile));

    if (! folder->isOpen())
        return false;

    const OutputFile::FolderInUse folderInUse (*folder);

    // A temporary folder found beside the preset (one an older run left) is
    // only looked into, for the names it holds; it is never made, written or
    // removed. A link or a file under its name fails the file.
    const auto temporary = OutputFile::Folder::openIn (*folder, temporaryFolderName);

    if (! temporary.isOpen() && errno != ENOENT)
        return false;

    Intermediate kept;
    kept.temporaryFolder = temporary.descriptor();
    juce::String outPath;

    {
        const Keeping keeping (kept);

        if (! writeRecord (FileNames::baseNameOf (legacyFile), temporaryFolderName, outPath))
            return false;
    }

    if (kept.documents != 1)
        return false;

    // The intermediate is parsed from its very bytes, so the repatch sees
    // exactly the texts a native preset file holds; the repatch lands in the
    // legacy file's own folder under the intermediate's name, taken as it
    // was chosen, not read back from a path.
    const auto root = XmlReader::parse (kept.bytes);

    if (root == nullptr || ! PresetDocument::isNative (*root))
        return false;

    return writeRepatch (*root, folder->file(), FileNames::withoutExtension (kept.name), envelope, converter);
}

} // namespace LegacyRecords
