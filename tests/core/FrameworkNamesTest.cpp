// The framework reads names, paths and environment values of any bytes
// without reading or writing past its memory, keeps every byte, and reads no
// byte as another character: each byte that forms no character is one of
// its own. Run in the sanitizer build too, where a read or write past a
// String's memory stops the test.

#include "converters/FileNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    // Names no UTF-8 reader should take for characters they are not.
    std::vector<std::string> awkwardNames()
    {
        std::vector<std::string> names;

        for (int byte = 0x80; byte <= 0xff; ++byte)
        {
            names.push_back (std::string (1, (char) byte));
            names.push_back (std::string (1, (char) byte) + "x.repatch");
        }

        const char* const others[] = {
            // overlong forms of NUL, '/', '.' and 'A'
            "A\xc0\x80" "B", "End\xc0\x80", "Over \xe0\x80\x80 x", "\xf0\x80\x80\x80",
            "a\xc0\xaf" "b", "a\xe0\x80\xaf" "b", "a\xf0\x80\x80\xaf" "b",
            "\xc0\xae", "\xc0\xae\xc0\xae", "x\xe0\x80\xae" "repatch",
            "\xc1\x81" "B", "\xe0\x81\x81",
            // sequences cut short, at the end and in the middle
            "Cut euro \xe2\x82", "Cut euro \xe2\x82.repatch", "Emoji \xf0\x9f", "Emoji \xf0\x9f\x98 x",
            "Caf\xc3", "Caf\xc3.repatch", "\xe2\x82\xac\xe2", "\xf4\x8f\xbf",
            // surrogates, one of them the UTF-8 form of a byte's own stand-in
            "\xed\xa0\x80", "\xed\xb2\x80", "x\xed\xbf\xbf" "y", "\xed\xa0\xbd\xed\xb8\x80",
            // past U+10FFFF, and the old five- and six-byte forms
            "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "Five \xf8\x88\x80\x80\x80 x", "\xfc\x84\x80\x80\x80\x80",
            // names that are two names to the bytes, and one to a careless reader
            "\xc9t\xe9 Clean.repatch", "\xe9t\xe9 Clean.repatch",
            "Price 5\x80 Lead", "\x80 Ambient Pad Chorus with long tail and shimmer.repatch",
            "FRAN\x80" "AIS Lead.repatch", "Pre\xc0\x80set.repatch",
            // well-formed, for comparison
            "Cr\xc3\xa8me Br\xc3\xbbl\xc3\xa9" "e", "\xe2\x82\xac 5", "\xf0\x9f\x8e\xb8 Lead", "\xf4\x8f\xbf\xbf",
        };

        for (auto* name : others)
            names.emplace_back (name);

        names.emplace_back (std::string ("\x80") + std::string (100, 'a') + ".repatch");
        names.emplace_back (std::string (255, '\x80'));
        names.emplace_back (std::string (120, 'a') + std::string (60, '\xe2') + std::string (75, '\xc3'));

        return names;
    }

    // The pieces a faithful reader sees in `bytes`: one per well-formed
    // character, one per byte of anything else.
    std::vector<std::string> piecesOf (const std::string& bytes)
    {
        std::vector<std::string> pieces;
        FileNames::forEachPiece (bytes, [&] (const FileNames::Piece& p) { pieces.emplace_back (p.data, p.size); });
        return pieces;
    }

    std::string hex (const std::string& bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : bytes)
            if (c >= 0x20 && c < 0x7f)
                out += (char) c;
            else
                out += std::string ("\\x") + digits[c >> 4] + digits[c & 15];
        return out;
    }

    // An environment variable set for as long as this lives.
    class ScopedVariable
    {
    public:
        ScopedVariable (const char* nameToSet, const std::string& value) : name (nameToSet)
        {
            if (auto* old = std::getenv (name))
                previous = old;
            ::setenv (name, value.c_str(), 1);
        }

        ~ScopedVariable()
        {
            if (previous)
                ::setenv (name, previous->c_str(), 1);
            else
                ::unsetenv (name);
        }

        ScopedVariable (const ScopedVariable&) = delete;
        ScopedVariable& operator= (const ScopedVariable&) = delete;

    private:
        const char* name;
        std::optional<std::string> previous;
    };
}

// A String made from the bytes alone keeps them, and reads one character per
// piece: forwards, backwards and by index, each the same.
TEST (FrameworkNames, AStringOfAnyBytesKeepsThemAndReadsEachByteThatFormsNoCharacterAlone)
{
    for (auto& name : awkwardNames())
    {
        SCOPED_TRACE (hex (name));
        const juce::String text (juce::CharPointer_UTF8 (name.c_str()));
        const auto pieces = piecesOf (name);

        EXPECT_EQ (FileNames::bytesOf (text), name);
        EXPECT_EQ (text.getNumBytesAsUTF8(), name.size());
        ASSERT_EQ ((size_t) text.length(), pieces.size());

        // Each character written back alone gives its piece's bytes; a byte
        // that forms no character is never the end, a slash or a dot.
        size_t at = 0;
        for (int i = 0; i < text.length(); ++i)
        {
            const auto c = text[i];
            EXPECT_EQ (FileNames::bytesOf (juce::String::charToString (c)), pieces[(size_t) i]) << "character " << i;
            EXPECT_NE (c, 0);
            if (pieces[(size_t) i].size() > 1 || (unsigned char) pieces[(size_t) i][0] >= 0x80)
            {
                EXPECT_NE (c, '/');
                EXPECT_NE (c, '.');
            }
            at += pieces[(size_t) i].size();
        }
        EXPECT_EQ (at, name.size());

        // Backwards from the end, the same characters.
        auto p = text.getCharPointer().findTerminatingNull();
        for (size_t i = pieces.size(); i-- > 0;)
        {
            --p;
            EXPECT_EQ (std::string (p.getAddress(), pieces[i].size()), pieces[i]) << "back to " << i;
        }
        EXPECT_EQ (p.getAddress(), text.toRawUTF8());

        // Cut and joined by characters, the bytes stay.
        if (text.length() > 1)
        {
            EXPECT_EQ (FileNames::bytesOf (text.substring (1)), name.substr (pieces[0].size()));
            EXPECT_EQ (FileNames::bytesOf (text.substring (0, 1) + text.substring (1)), name);
        }
        EXPECT_EQ (FileNames::bytesOf (juce::String ("x/") + text + "/y"), "x/" + name + "/y");
        EXPECT_EQ (FileNames::bytesOf (juce::String (juce::CharPointer_UTF8 (name.c_str()), (size_t) text.length())), name);
        EXPECT_EQ (FileNames::bytesOf (juce::String (name)), name);
        EXPECT_EQ (FileNames::bytesOf (juce::String (text.toUTF32())), name);
        EXPECT_EQ (FileNames::bytesOf (juce::String (text.toWideCharPointer())), name);
    }
}

// Two names of different bytes are two names, to every comparison.
TEST (FrameworkNames, NamesOfDifferentBytesNeverCompareEqual)
{
    const auto names = awkwardNames();
    std::map<juce::String, std::string> seen;

    for (auto& name : names)
    {
        const juce::String text (juce::CharPointer_UTF8 (name.c_str()));
        const auto [at, inserted] = seen.emplace (text, name);
        EXPECT_TRUE (inserted) << hex (name) << " read as " << hex (at->second);
    }

    const juce::String a (juce::CharPointer_UTF8 ("\xc9t\xe9 Clean.repatch"));
    const juce::String b (juce::CharPointer_UTF8 ("\xe9t\xe9 Clean.repatch"));
    EXPECT_NE (a, b);
    EXPECT_NE (a.compareNatural (b), 0);
    EXPECT_NE (a.compareIgnoreCase (b), 0);
}

// A folder holding every such name lists each file once, under its own bytes,
// and each listed file is the file on disk; a path in the environment (the
// home folder) names its folder.
TEST (FrameworkNames, AFolderListsEveryFileUnderItsOwnBytes)
{
    auto pattern = (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName() + "/velkor_names_XXXXXX").toStdString();
    ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
    const std::string folder = pattern + "/\x80 F\xc3older \xc0\xaf";
    ASSERT_EQ (::mkdir (folder.c_str(), 0700), 0);

    const auto names = awkwardNames();
    std::set<std::string> made;
    for (auto& name : names)
    {
        const int fd = ::open ((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE (fd, 0) << hex (name);
        ASSERT_EQ (::write (fd, name.data(), name.size()), (ssize_t) name.size());
        ::close (fd);
        made.insert (name);
    }
    ASSERT_EQ (made.size(), names.size());

    {
        const ScopedVariable home ("HOME", folder);
        const auto found = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        EXPECT_EQ (FileNames::bytesOf (found.getFullPathName()), folder);
        EXPECT_TRUE (found.isDirectory());

        const ScopedVariable tmp ("TMPDIR", folder);
        EXPECT_EQ (FileNames::bytesOf (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName()), folder);
        EXPECT_EQ (FileNames::bytesOf (juce::SystemStats::getEnvironmentVariable ("HOME", {})), folder);
    }

    const juce::File dir (juce::String (juce::CharPointer_UTF8 (folder.c_str())));
    EXPECT_EQ (FileNames::bytesOf (dir.getFileName()), "\x80 F\xc3older \xc0\xaf");

    std::multiset<std::string> listed;
    for (const auto& entry : juce::RangedDirectoryIterator (dir, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto name = FileNames::bytesOf (file.getFileName());
        listed.insert (name);

        SCOPED_TRACE (hex (name));
        EXPECT_EQ (FileNames::bytesOf (file.getFullPathName()), folder + "/" + name);
        EXPECT_EQ (file.getParentDirectory(), dir);
        EXPECT_EQ (file.getSize(), (juce::int64) name.size());
        juce::MemoryBlock content;
        EXPECT_TRUE (file.loadFileAsData (content));
        EXPECT_EQ (content.toString().toStdString(), name);
        EXPECT_EQ (dir.getChildFile (file.getFileName()), file);
    }
    EXPECT_EQ (listed, std::multiset<std::string> (made.begin(), made.end()));

    // The wildcard a product's filter uses finds exactly the names that end so.
    std::set<std::string> repatches;
    for (auto& file : dir.findChildFiles (juce::File::findFiles, false, "*.repatch"))
        repatches.insert (FileNames::bytesOf (file.getFileName()));
    std::set<std::string> expected;
    for (auto& name : made)
        if (name.size() >= 8 && name.compare (name.size() - 8, 8, ".repatch") == 0)
            expected.insert (name);
    EXPECT_EQ (repatches, expected);

    EXPECT_TRUE (juce::File (juce::String (pattern)).deleteRecursively());
}

namespace
{
    // The framework's check of bytes for UTF-8 as it was before a byte that
    // forms no character was read alone, with the decoder it used then.
    juce::juce_wchar decodedAsBefore (const char* data)
    {
        auto byte = (signed char) *data;
        if (byte >= 0)
            return (juce::juce_wchar) (juce::uint8) byte;
        juce::uint32 n = (juce::uint32) (juce::uint8) byte, mask = 0x7f, bit = 0x40;
        int numExtraValues = 0;
        while ((n & bit) != 0 && bit > 0x8)
        {
            mask >>= 1;
            ++numExtraValues;
            bit >>= 1;
        }
        n &= mask;
        for (int i = 1; i <= numExtraValues; ++i)
        {
            auto nextByte = (juce::uint32) (juce::uint8) data[i];
            if ((nextByte & 0xc0) != 0x80)
                break;
            n <<= 6;
            n |= (nextByte & 0x3f);
        }
        return (juce::juce_wchar) n;
    }

    bool validAsBefore (const char* dataToTest, int maxBytesToRead)
    {
        while (--maxBytesToRead >= 0 && *dataToTest != 0)
        {
            auto byte = (signed char) *dataToTest++;
            if (byte < 0)
            {
                int bit = 0x40;
                int numExtraValues = 0;
                while ((byte & bit) != 0)
                {
                    if (bit < 8)
                        return false;
                    ++numExtraValues;
                    bit >>= 1;
                    if (bit == 8 && (numExtraValues > maxBytesToRead || decodedAsBefore (dataToTest - 1) > 0x10ffff))
                        return false;
                }
                if (numExtraValues == 0)
                    return false;
                maxBytesToRead -= numExtraValues;
                if (maxBytesToRead < 0)
                    return false;
                while (--numExtraValues >= 0)
                    if ((*dataToTest++ & 0xc0) != 0x80)
                        return false;
            }
        }
        return true;
    }
}

// The check of bytes for UTF-8 answers as it always did: a value past
// U+10FFFF, a five- or six-byte form, a sequence cut short and a
// continuation byte standing alone are refused, whatever the decoder reads.
TEST (FrameworkNames, TheCheckForUtf8RefusesWhatItAlwaysRefused)
{
    for (const char* refused : { "\xf4\x90\x80\x80", "a\xf5\x80\x80\x80", "\xf7\xbf\xbf\xbf", "\xf8\x88\x80\x80\x80",
                                 "\xfc\x84\x80\x80\x80\x80", "\xff", "\x80", "Caf\xc3", "\xe2\x82" })
    {
        EXPECT_FALSE (juce::CharPointer_UTF8::isValidString (refused, 100)) << hex (refused);
        EXPECT_FALSE (validAsBefore (refused, 100)) << hex (refused);
    }
    for (const char* accepted : { "\xf4\x8f\xbf\xbf", "\xf0\x9f\x8e\xb8 Lead", "Caf\xc3\xa9", "plain" })
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (accepted, 100)) << hex (accepted);

    // Every lead byte, followed by every mix of bytes of each kind (the end
    // of the text, ASCII, continuations at the edges of the ranges, lead
    // bytes), checked with every limit on the bytes read.
    const unsigned char after[] = { 0x00, 0x41, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc3, 0xf4 };
    for (int lead = 0x80; lead <= 0xff; ++lead)
        for (auto b1 : after)
            for (auto b2 : after)
                for (auto b3 : after)
                    for (auto b4 : after)
                    {
                        const char bytes[] = { (char) lead, (char) b1, (char) b2, (char) b3, (char) b4, (char) 0x80, 0 };
                        for (int limit = 0; limit <= 7; ++limit)
                        {
                            ASSERT_EQ (juce::CharPointer_UTF8::isValidString (bytes, limit), validAsBefore (bytes, limit))
                                << hex (bytes) << " limit " << limit;
                        }
                    }
}
