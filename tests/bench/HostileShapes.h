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

// A native Gorthane Bass Amp preset whose Properties hold `element` repeated
// after an ordinary parameter, `size` bytes in all.
inline std::string nativeHolding (const std::string& element, size_t size)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<velkorPatch version=\"1.0\">\r\n"
        "  <DeviceName>Gorthane Bass Amp</DeviceName>\r\n"
        "  <Properties deviceProductID=\"com.velkor.GorthaneBassAmp\" deviceVersion=\"1.0.5\"\r\n"
        "              presetVersion=\"2.0\">\r\n"
        "    <Value property=\"ampGain\" type=\"number\">0.75</Value>\r\n";
    const std::string tail = "\r\n  </Properties>\r\n</velkorPatch>\r\n";

    text.reserve (size + element.size());
    while (text.size() + element.size() + tail.size() <= size)
        text += element;

    return text + tail;
}
