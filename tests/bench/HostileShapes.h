#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// What the benchmark's hostile mode and the reader's memory test share.

// The process's peak resident memory so far (VmHWM), in kB; -1 when /proc
// does not tell it. Unlike the peak getrusage reports for a child, it counts
// nothing of the parent's.
inline long peakResidentKilobytes()
{
    std::FILE* status = std::fopen ("/proc/self/status", "r");
    char line[256];
    long kilobytes = -1;

    while (status != nullptr && std::fgets (line, sizeof (line), status) != nullptr)
        if (std::strncmp (line, "VmHWM:", 6) == 0)
            kilobytes = std::atol (line + 6);

    if (status != nullptr)
        std::fclose (status);

    return kilobytes;
}

// A native Gorthane Bass Amp preset of about `size` bytes (no more, and less
// by no more than one unit) whose Properties hold, after an ordinary
// parameter, `open`, then `unit` repeated, then `close`; or, where `place`
// says so, an ordinary preset followed by the units after its root.
enum class Where { inProperties, afterRoot };

inline std::string nativeFilled (const std::string& open, const std::string& unit, const std::string& close,
                                 size_t size, Where place = Where::inProperties)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<velkorPatch version=\"1.0\">\r\n"
        "  <DeviceName>Gorthane Bass Amp</DeviceName>\r\n"
        "  <Properties deviceProductID=\"com.velkor.GorthaneBassAmp\" deviceVersion=\"1.0.5\"\r\n"
        "              presetVersion=\"2.0\">\r\n"
        "    <Value property=\"ampGain\" type=\"number\">0.75</Value>\r\n";
    std::string tail = "\r\n  </Properties>\r\n</velkorPatch>\r\n";

    if (place == Where::afterRoot)
    {
        text += tail;
        tail.clear();
    }

    text.reserve (size + unit.size());
    text += open;
    while (! unit.empty() && text.size() + unit.size() + close.size() + tail.size() <= size)
        text += unit;

    return text + close + tail;
}

// Such a preset whose Properties hold `element` repeated.
inline std::string nativeHolding (const std::string& element, size_t size)
{
    return nativeFilled ({}, element, {}, size);
}

// One start tag of `size` bytes holding as many attributes as fit, each of
// a name of its own (four letters and digits) and an empty value.
inline std::string tagOfManyAttributes (size_t size)
{
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string tag = "<Value";
    tag.reserve (size);
    char attribute[] = " AAAA=''";

    for (size_t i = 0; tag.size() + sizeof (attribute) - 1 + 2 <= size; ++i)
    {
        attribute[1] = letters[(i / (62 * 62 * 62)) % 52];
        attribute[2] = letters[(i / (62 * 62)) % 62];
        attribute[3] = letters[(i / 62) % 62];
        attribute[4] = letters[i % 62];
        tag += attribute;
    }

    return tag + "/>";
}
