#include "NumberText.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace NumberText
{

namespace
{
    bool isDigit (juce::juce_wchar c)   { return c >= '0' && c <= '9'; }

    // The leading number of the text in plain C syntax, and whether the
    // framework's reader would get it wrong. Its reader keeps 18 significant
    // digits and builds an exponent text of at most three digits, so a
    // mantissa with more digits, or an exponent of three or more significant
    // digits, comes out truncated, overflowed or garbled ("1e4294967297"
    // reads 10, "0e400" infinity). Such numbers go to the C library
    // directly, which the framework's reader ends in anyway.
    struct LeadingNumber
    {
        std::string text;
        bool hasDigits = false;
        bool tooLongForFramework = false;
    };

    LeadingNumber scanLeadingNumber (const juce::String& input)
    {
        LeadingNumber number;
        auto p = input.getCharPointer().findEndOfWhitespace();

        if (*p == '-' || *p == '+')
            number.text += static_cast<char> (p.getAndAdvance());

        int mantissaDigits = 0;

        for (; isDigit (*p); ++mantissaDigits)
            number.text += static_cast<char> (p.getAndAdvance());

        if (*p == '.')
        {
            number.text += static_cast<char> (p.getAndAdvance());

            for (; isDigit (*p); ++mantissaDigits)
                number.text += static_cast<char> (p.getAndAdvance());
        }

        number.hasDigits = mantissaDigits > 0;

        if (! number.hasDigits)
            return number;

        if (*p == 'e' || *p == 'E')
        {
            auto q = p + 1;
            std::string exponent = "e";

            if (*q == '-' || *q == '+')
                exponent += static_cast<char> (q.getAndAdvance());

            int significant = 0;
            bool anyDigit = false;

            for (; isDigit (*q); anyDigit = true)
            {
                const auto c = q.getAndAdvance();

                if (significant > 0 || c != '0')
                    ++significant;

                exponent += static_cast<char> (c);
            }

            if (anyDigit)
            {
                number.text += exponent;
                number.tooLongForFramework = significant >= 3;
            }
        }

        if (mantissaDigits > 18)
            number.tooLongForFramework = true;

        return number;
    }

    double readInCLocale (const std::string& text)
    {
        static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", nullptr);
        return strtod_l (text.c_str(), nullptr, cLocale);
    }
}

double readNumber (const juce::String& text)
{
    const auto number = scanLeadingNumber (text);

    if (number.hasDigits && number.tooLongForFramework)
        return readInCLocale (number.text);

    // Without digits the framework's reader gives 0, or infinity / not-a-number
    // for a leading "inf" / "nan" ("-inf" is negative infinity).
    return text.getDoubleValue();
}

float readFloat (const juce::String& text)
{
    const double value = readNumber (text);

    // Narrowed to nearest as IEEE does it, spelt out because a double beyond
    // the float range has no defined conversion in the language: values from
    // halfway between FLT_MAX and 2^128 on round to infinity, those below to FLT_MAX.
    if (std::isfinite (value) && std::abs (value) > static_cast<double> (FLT_MAX))
    {
        const double halfway = std::ldexp (1.0, 128) - std::ldexp (1.0, 103);
        const float magnitude = std::abs (value) >= halfway ? std::numeric_limits<float>::infinity() : FLT_MAX;
        return value < 0 ? -magnitude : magnitude;
    }

    return static_cast<float> (value);
}

int readWholeNumber (const juce::String& text)
{
    // The trimmed copy must outlive the pointer into it.
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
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
    // One spelling for not-a-number, whatever its sign bit.
    if (std::isnan (value))
        return "nan";

    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer),
                                       static_cast<double> (value), form, precision);
    return juce::String (buffer, static_cast<size_t> (result.ptr - buffer));
}

juce::String general (float value)  { return format (value, std::chars_format::general, 6); }
juce::String fixed5 (float value)   { return format (value, std::chars_format::fixed, 5); }
juce::String whole (int value)      { return juce::String (value); }

} // namespace NumberText
