#include "NumberText.h"

#include <charconv>
#include <limits>

namespace NumberText
{

double readNumber (const juce::String& text)
{
    return text.getDoubleValue();
}

float readFloat (const juce::String& text)
{
    return static_cast<float> (readNumber (text));
}

int readWholeNumber (const juce::String& text)
{
    auto p = text.trim().getCharPointer();
    const bool negative = (*p == '-');

    if (*p == '-' || *p == '+')
        ++p;

    // Accumulate as a negative number so that INT_MIN is reachable; saturate
    // instead of overflowing on a long digit run.
    constexpr int lowest = std::numeric_limits<int>::lowest();
    int value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const int digit = static_cast<int> (*p - '0');

        if (value < (lowest + digit) / 10)
            value = lowest;
        else
            value = value * 10 - digit;
    }

    if (negative)
        return value;

    return value == lowest ? std::numeric_limits<int>::max() : -value;
}

static juce::String format (float value, std::chars_format form, int precision)
{
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer),
                                       static_cast<double> (value), form, precision);
    return juce::String (buffer, static_cast<size_t> (result.ptr - buffer));
}

juce::String general (float value)  { return format (value, std::chars_format::general, 6); }
juce::String fixed5 (float value)   { return format (value, std::chars_format::fixed, 5); }
juce::String whole (int value)      { return juce::String (value); }

} // namespace NumberText
