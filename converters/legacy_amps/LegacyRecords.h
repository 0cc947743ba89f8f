#pragma once

#include "../FileNames.h"
#include "../PresetDocument.h"

#include <cstdint>
#include <functional>

// What the two legacy-capable amplifiers share of their early byte formats:
// the 8-byte header, the text and float fields of a program record, the four
// conversion kinds of a legacy parameter array, safe file names made from
// program names, and the path from a legacy preset file to a repatch document
// through an intermediate native preset.
namespace LegacyRecords
{
    constexpr size_t headerSize = 8;
    constexpr int programsPerBank = 24;

    // The folder beside a legacy preset that its intermediate native preset
    // is named in. Never made: one that exists (an older run may have left it)
    // is only looked into, so that a name taken there is not chosen.
    constexpr const char* temporaryFolderName = "VelkorTemporary_fdjsi5aop4re2wqh3uip";

    // The header test: bytes 0-4 the five letters of `tag`, byte 5 zero, and a
    // little-endian version word of v or v * 256 with v from 1 to `lastVersion`.
    // Returns v, or 0 when the header is refused.
    int headerVersion (const std::uint8_t (&header)[headerSize], const char* tag, int lastVersion);

    // An 8-bit text field: the bytes up to the first zero byte (or the whole
    // field), each read as the Unicode character of the same number.
    juce::String readText (const std::uint8_t* field, size_t fieldSize);

    // The little-endian IEEE 754 single-precision float at `bytes`.
    float readFloat (const std::uint8_t* bytes);

    // `count` consecutive little-endian floats into `values`.
    void readFloats (const std::uint8_t* bytes, float* values, size_t count);

    // A program name (or a file's base name) made one plain file-name component:
    // both slashes and every control character become '_'. Bytes that are no
    // UTF-8 character (a file name in another character set) stand for no
    // character and stay as they are. Names such as "." or ".." are left to
    // the numbered output name, which never reads a base name as a path.
    juce::String plainFileName (const juce::String& name);

    //==========================================================================
    // Conversion kinds of the legacy parameter arrays.
    enum class Kind
    {
        positiveSwitch,   // "true" when the slot is above zero
        zeroSwitch,       // "true" when the slot equals zero (either sign)
        decimalValue,     // five decimals
        scaledSelector,   // ceiling of factor * slot, general form
        constantFalse     // "false", no slot read
    };

    struct Row
    {
        const char* property;
        Kind kind;
        int slot;          // -1 for the constant
        float factor = 0;  // scaled selectors only
    };

    // True when the rows read every slot of a `numSlots` array exactly once
    // and nothing outside it; checked at compile time for each table.
    template <size_t N>
    constexpr bool readsEverySlotOnce (const Row (&rows)[N], int numSlots)
    {
        for (int slot = 0; slot < numSlots; ++slot)
        {
            int reads = 0;

            for (size_t i = 0; i < N; ++i)
                if (rows[i].kind != Kind::constantFalse && rows[i].slot == slot)
                    ++reads;

            if (reads != 1)
                return false;
        }

        for (size_t i = 0; i < N; ++i)
            if (rows[i].kind != Kind::constantFalse && (rows[i].slot < 0 || rows[i].slot >= numSlots))
                return false;

        return true;
    }

    juce::String positiveSwitch (float x);
    juce::String zeroSwitch (float x);
    juce::String decimalValue (float x);
    juce::String scaledSelector (float x, float factor);

    using WriteFn = void (*) (juce::XmlElement*, juce::String, juce::String, juce::String, juce::String);

    // Appends one Value element per row to `properties` through `write`.
    void writeParameters (juce::XmlElement* properties, const float* values,
                          const Row* rows, size_t numRows, WriteFn write);

    //==========================================================================
    // The frame of every record writer: a native document with `envelope`
    // around what `fill` appends to Properties, written under the numbered
    // name of `name` (made a plain file name) in `folder` beside `source`.
    // `outPath` receives the chosen file, also when it could not be written.
    // False when the file could not be created or written. While
    // convertThroughIntermediate runs the record writer on this thread, the
    // document is kept in memory for it instead and no file is written;
    // `outPath` is then the path the file would have had.
    bool writeNativeRecord (const juce::File& source, const juce::String& name, const juce::String& folder,
                            const PresetDocument::NativeEnvelope& envelope,
                            const PresetDocument::Fill& fill, juce::String& outPath);

    // Reads a legacy preset file once, no further than `capacity` bytes, and,
    // when its header is accepted, copies the record of its version into `record`
    // (`recordSizes[v - 1]` bytes from byte 0, at most `capacity`). Returns the
    // version, or 0 when the file cannot be read (a FIFO or a device is
    // refused without waiting on it), the header is refused or the file ends
    // before the record does. Creates nothing.
    int readPresetRecord (const juce::File& file, const char* tag, const size_t* recordSizes, int lastVersion,
                          void* record, size_t capacity);

    // A native preset file converted into a repatch document named after
    // `baseName` in `folder`; false when it is no native document or the
    // output could not be written.
    bool writeRepatch (const juce::XmlElement& nativeRoot, const juce::File& folder, const juce::String& baseName,
                       const PresetDocument::RepatchEnvelope& envelope, PresetDocument::ElementConverter converter);

    // The legacy preset path once the record is read: `writeRecord` makes the
    // intermediate native preset (arguments: base name, folder name, path
    // received), which is kept in memory, parsed from there and converted
    // into a repatch document beside `legacyFile`, named after the
    // intermediate. The intermediate is named as a file in the temporary
    // folder would be: the first free numbered name in that folder when it
    // exists, else the first one. Nothing but the repatch is made: no folder,
    // no intermediate file, so a failed or killed conversion leaves nothing
    // behind, and conversions running at once in one folder never get in
    // each other's way. The legacy file's folder is held open throughout; a
    // link or a file under the temporary folder's name fails the file.
    bool convertThroughIntermediate (const juce::File& legacyFile,
                                     const std::function<bool (const juce::String&, const juce::String&, juce::String&)>& writeRecord,
                                     const PresetDocument::RepatchEnvelope& envelope,
                                     PresetDocument::ElementConverter converter);

    // A native preset, or else a legacy preset file, to a repatch document:
    // the member convertVpToRepatch of both legacy-capable amplifiers.
    template <class Converter>
    bool convertNativeOrLegacy (Converter& converter, const juce::File& input, const juce::String& subFolder)
    {
        const auto root = PresetDocument::parse (input);

        if (root == nullptr || ! PresetDocument::isNative (*root))
            return converter.writeOldVp_ToRepatch (input);

        return writeRepatch (*root, PresetDocument::outputFolder (input, subFolder), FileNames::baseNameOf (input),
                             Converter::repatchEnvelope(), &Converter::writeVp_ToRepatch);
    }
}
