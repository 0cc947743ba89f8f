#include "FileNames.h"

#include <cstring>

namespace FileNames
{

std::string bytesOf (const juce::String& text)
{
    return std::string (text.toRawUTF8());
}

juce::String fromBytes (const std::string& bytes)
{
    // From a start and an end the framework copies the bytes as they are.
    if (bytes.empty())
        return {};

    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

bool sameBytes (const juce::String& a, const juce::String& b) noexcept
{
    return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) == 0;
}

namespace
{
    // The File of exactly `path`, or none. The framework tidies a path as it
    // takes it ("/./", "//", a slash at the end): what it made of the path
    // is looked at, not assumed.
    juce::File exactly (const std::string& path)
    {
        // A path the framework keeps as it is (absolute, no "./" or "//", no
        // slash at the end) is taken without its parse, which looks the path
        // over several times.
        const bool keptAsItIs = ! path.empty() && path[0] == '/'
                                  && path.find ("./") == std::string::npos
                                  && path.find ("//") == std::string::npos
                                  && (path.size() == 1 || path.back() != '/');

        if (keptAsItIs)
            return juce::File::createFileWithoutCheckingPath (fromBytes (path));

        juce::File file (fromBytes (path));
        return bytesOf (file.getFullPathName()) == path ? file : juce::File();
    }
}

size_t Detail::characterAt (const std::string& bytes, size_t at, std::uint32_t& codePoint) noexcept
{
    const auto byte = [&bytes] (size_t i) { return i < bytes.size() ? static_cast<std::uint8_t> (bytes[i]) : 0u; };
    const auto b0 = byte (at);

    if (b0 < 0x80)
    {
        codePoint = b0;
        return 1;
    }

    size_t size = 0;
    std::uint8_t low = 0x80, high = 0xbf;   // the range of the second byte

    if (b0 >= 0xc2 && b0 <= 0xdf)       size = 2;
    else if (b0 == 0xe0)                { size = 3; low = 0xa0; }
    else if (b0 == 0xed)                { size = 3; high = 0x9f; }   // no surrogates
    else if (b0 >= 0xe1 && b0 <= 0xef)  size = 3;
    else if (b0 == 0xf0)                { size = 4; low = 0x90; }
    else if (b0 >= 0xf1 && b0 <= 0xf3)  size = 4;
    else if (b0 == 0xf4)                { size = 4; high = 0x8f; }   // up to U+10FFFF
    else                                return 0;

    const auto b1 = byte (at + 1);

    if (b1 < low || b1 > high)
        return 0;

    std::uint32_t c = b0 & (0xff >> (size + 1));
    c = (c << 6) | (b1 & 0x3fu);

    for (size_t i = 2; i < size; ++i)
    {
        const auto b = byte (at + i);

        if ((b & 0xc0) != 0x80)
            return 0;

        c = (c << 6) | (b & 0x3fu);
    }

    codePoint = c;
    return size;
}

bool isUtf8 (const std::string& bytes) noexcept
{
    std::uint32_t c = 0;

    for (size_t at = 0; at < bytes.size();)
    {
        const auto size = Detail::characterAt (bytes, at, c);

        if (size == 0)
            return false;

        at += size;
    }

    return true;
}

juce::String nameOf (const juce::File& file)
{
    const auto path = bytesOf (file.getFullPathName());
    return fromBytes (path.substr (path.rfind ('/') + 1));
}

juce::String withoutExtension (const juce::String& name)
{
    const auto bytes = bytesOf (name);
    const auto dot = bytes.rfind ('.');

    return dot == std::string::npos || dot == 0 ? name : fromBytes (bytes.substr (0, dot));
}

juce::String baseNameOf (const juce::File& file)
{
    return withoutExtension (nameOf (file));
}

juce::File parentOf (const juce::File& file)
{
    const auto path = bytesOf (file.getFullPathName());
    const auto slash = path.rfind ('/');

    if (slash == std::string::npos)
        return file;

    return exactly (slash == 0 ? std::string ("/") : path.substr (0, slash));
}

juce::File childOf (const juce::File& folder, const juce::String& name)
{
    auto path = bytesOf (folder.getFullPathName());

    if (path.empty())
        return {};

    if (path.back() != '/')
        path += '/';

    path += bytesOf (name);
    return exactly (path);
}

juce::String slashesReplaced (const juce::String& name)
{
    auto bytes = bytesOf (name);

    if (bytes.find ('/') == std::string::npos)
        return name;

    for (auto& b : bytes)
        if (b == '/')
            b = '_';

    return fromBytes (bytes);
}

} // namespace FileNames
