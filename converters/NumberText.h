#pragma once

#include <juce_core/juce_core.h>

// How the converters read parameter texts as numbers and write computed numbers.
// Arithmetic on computed values is done in single precision by the callers.
namespace NumberText
{
    // Leading number of the text (leading white space skipped, the rest ignored),
    // read in the C locale; "inf" / "nan" in any case after an optional sign give
    // infinity / not-a-number, "-inf" negative infinity; text that starts with no
    // number reads 0.
    double readNumber (const juce::String& text);

    // readNumber narrowed to single precision, rounded to nearest (beyond the
    // float range: FLT_MAX or infinity, as IEEE rounding gives).
    float readFloat (const juce::String& text);

    // Optional '+' or '-' and the decimal digits after it at the start of the
    // trimmed text; anything else reads 0. Saturates at the 32-bit range.
    int readWholeNumber (const juce::String& text);

    // Up to six significant digits, trailing zeros dropped, exponent form below
    // 1e-4 and from 1e6 on ("0.75", "1", "5.00679e-06", "-0").
    juce::String general (float value);

    // Exactly five decimals, nearest to the float's exact value, ties to even ("0.50000").
    juce::String fixed5 (float value);

    // Plain decimal digits with '-' before a negative value.
    juce::String whole (int value);
}
