#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <string>

// Names and paths taken apart and put together as the bytes the file system
// holds. A name in a folder may hold any bytes but '/' and the zero byte
// (Latin-1 names from old archives, a stick mounted with another character
// set). The framework as we build it (patches/juce) keeps such bytes in its
// String, each byte that forms no character read as one character of its
// own; still, every name made from an input's name is cut and joined here on
// bytes only, so that an output's name never depends on how its characters
// are read. A well-formed UTF-8 name gives what the framework gives.
namespace FileNames
{
    // The bytes `text` holds.
    std::string bytesOf (const juce::String& text);

    // A String holding exactly `bytes`, whatever they are.
    juce::String fromBytes (const std::string& bytes);

    // True when both hold the same bytes.
    bool sameBytes (const juce::String& a, const juce::String& b) noexcept;

    // True when `bytes` is well-formed UTF-8 (no overlong form, surrogate or
    // code point past U+10FFFF).
    bool isUtf8 (const std::string& bytes) noexcept;

    // One piece of a text: a well-formed UTF-8 character, or one byte of
    // anything else, which stands for no character.
    struct Piece
    {
        const char* data;
        size_t size;
        bool isCharacter;
        std::uint32_t codePoint;   // when isCharacter
    };

    // Calls `use` with each piece of `bytes` in order.
    template <class Use>
    void forEachPiece (const std::string& bytes, Use&& use);

    // The last part of the file's path: its name.
    juce::String nameOf (const juce::File& file);

    // A name up to its last dot; a name without a dot, or whose only dot is
    // its first byte, whole.
    juce::String withoutExtension (const juce::String& name);

    // The file's name without its extension.
    juce::String baseNameOf (const juce::File& file);

    // The folder the file is in: its path up to the last slash ("/" for an
    // entry of the root). The default File (no path) when the framework would
    // not keep that path as it is (see childOf).
    juce::File parentOf (const juce::File& file);

    // The entry `name` (one plain name, never read as a path) of `folder`.
    // The default File (no path) when `folder` has none, or when the
    // framework would not keep that path as it is (it tidies "/./", "//" and
    // a slash at the end): such a name cannot be reached by path.
    juce::File childOf (const juce::File& folder, const juce::String& name);

    // `name` with each slash made '_'.
    juce::String slashesReplaced (const juce::String& name);

    //==========================================================================
    namespace Detail
    {
        // The length of the well-formed UTF-8 character at `at` (1 to 4) and
        // its code point, or 0 when the bytes there are no such character.
        size_t characterAt (const std::string& bytes, size_t at, std::uint32_t& codePoint) noexcept;
    }

    template <class Use>
    void forEachPiece (const std::string& bytes, Use&& use)
    {
        for (size_t at = 0; at < bytes.size();)
        {
            std::uint32_t c = 0;
            const auto size = Detail::characterAt (bytes, at, c);

            if (size == 0)
                use (Piece { bytes.data() + at, 1, false, 0 });
            else
                use (Piece { bytes.data() + at, size, true, c });

            at += size == 0 ? 1 : size;
        }
    }
}
