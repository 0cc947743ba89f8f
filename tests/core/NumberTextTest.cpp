/*
 * Tests NumberText's readers and writers against tables of text and expected values: readNumber,
 * readFloat and readWholeNumber take the leading number of a string and ignore what follows it,
 * while general, fixed5 and whole turn numbers back into text. Each table is walked in a loop, and
 * the row's text is attached to any failing expectation so the failing row shows. Doubles are
 * compared through expectSameDouble, which also compares sign bits, so 0.0 and -0.0 count as
 * different, and which lets any NaN match an expected NaN.
 */
#include "TestSupport.h"
#include "converters/NumberText.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

namespace
{
    // Expected values for the table rows; the tables here need no other special values.
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

    // One row of a reading table: the UTF-8 text given to the reader and the double it must
    // return.
    struct ReadCase
    {
        const char* text;
        double expected;
    };

    // Builds head, then `zeros` zero digits, then tail; for example, longDigits ("0.", 30, "1")
    // puts the 1 in the 31st decimal place, which is 1e-31.
    std::string longDigits (const char* head, int zeros, const char* tail)
    {
        return std::string (head) + std::string (static_cast<size_t> (zeros), '0') + tail;
    }

    void expectSameDouble (double actual, double expected, const std::string& what)
    {
        // EXPECT_EQ never finds two NaNs equal, so an expected NaN is checked by isnan alone, and
        // its sign is not compared.
        if (std::isnan (expected))
        {
            EXPECT_TRUE (std::isnan (actual)) << what;
            return;
        }

        EXPECT_EQ (actual, expected) << what;
        // 0.0 and -0.0 compare equal under EXPECT_EQ, so only the sign bit tells a row like
        // "-2e-99999999999" (expected -0.0) from a plain zero.
        EXPECT_EQ (std::signbit (actual), std::signbit (expected)) << what;
    }
}

TEST (NumberTextRead, LeadingNumberRestIgnored)
{
    const ReadCase cases[] =
    {
        { "0.5", 0.5 },
        { "1.5abc", 1.5 },
        { "0.3abc", 0.3 },
        { "-2", -2.0 },
        { "+3", 3.0 },
        { ".5", 0.5 },
        { "5.", 5.0 },
        { "1e3", 1000.0 },
        { "1E-2", 0.01 },
        { "2.5e+1x", 25.0 },
        { "1e", 1.0 },
        { "1e+", 1.0 },
        { "0x1A", 0.0 },
        { "1,5", 1.0 },
        { "0.50", 0.5 },
        { "-0.99999", -0.99999 },
        // Blanks and the control characters 9 to 13 are skipped before the number.
        { " \t\n\v\f\r0.25x", 0.25 },
        // Nothing is skipped between the sign and the digits.
        { "- 1", 0.0 },
        // A no-break space is no white space.
        { "\xc2\xa0" "5", 0.0 },
        { "abc", 0.0 },
        { "", 0.0 },
        { ".", 0.0 },
        { "-", 0.0 },
        { "e5", 0.0 },
    };

    // fromUTF8 is used so the two bytes of the no-break space row are read as one UTF-8 character
    // and not as two separate bytes.
    for (auto& c : cases)
        expectSameDouble (NumberText::readNumber (juce::String::fromUTF8 (c.text)), c.expected, c.text);
}

TEST (NumberTextRead, InfinityAndNotANumberInAnyCase)
{
    const ReadCase cases[] =
    {
        { "inf", inf },
        { "INF", inf },
        { "+Inf", inf },
        { " infinity", inf },
        { "infx", inf },
        // The sign is kept: negative infinity, not positive.
        { "-inf", -inf },
        { "-INF", -inf },
        { "-Infinity", -inf },
        { "nan", notANumber },
        { "NaN", notANumber },
        { "-nan", notANumber },
        { "+NAN1", notANumber },
        { "in", 0.0 },
        { "na", 0.0 },
        { "-i", 0.0 },
    };

    for (auto& c : cases)
        expectSameDouble (NumberText::readNumber (c.text), c.expected, c.text);
}

TEST (NumberTextRead, LongNumbersAndExponentsReadTheirValue)
{
    // The text is a std::string because the longDigits rows are built at run time.
    const std::pair<std::string, double> cases[] =
    {
        { "1e400", inf },
        { "-1e400", -inf },
        { "1e-400", 0.0 },
        { "1e308", 1e308 },
        // A zero stays zero whatever its exponent.
        { "0e400", 0.0 },
        { "0.0e99999", 0.0 },
        // Exponents too long for a 32-bit whole number.
        { "1e4294967297", inf },
        { "1e2147483648", inf },
        { "1e99999999999999999999", inf },
        { "1e-4294967297", 0.0 },
        { "-2e-99999999999", -0.0 },
        // Mantissas with more digits than a double holds.
        { longDigits ("1", 1100, ""), inf },
        { longDigits ("-1", 400, ".5"), -inf },
        { longDigits ("0.", 30, "1"), 1e-31 },
        { "123456789012345678901234567890", 123456789012345678901234567890.0 },
        { "0.12345678901234567890123", 0.12345678901234567890123 },
        { longDigits ("1", 300, "e-300"), 1.0 },
    };

    // The message is cut to 40 characters so that rows over a thousand digits long stay readable.
    for (auto& c : cases)
        expectSameDouble (NumberText::readNumber (c.first), c.second, c.first.substr (0, 40));
}

TEST (NumberTextRead, FloatIsTheNearestSinglePrecisionValue)
{
    const std::pair<const char*, float> cases[] =
    {
        { "0.1", 0.1f },
        { "-0.99999", -0.99999f },
        { "0.000015", 0.000015f },
        { "1e-50", 0.0f },
        { "abc", 0.0f },
        // Beyond the float range: the largest float up to halfway to 2^128, infinity from there.
        { "3.4028235e38", FLT_MAX },
        { "3.40282356e38", FLT_MAX },
        { "3.40282357e38", std::numeric_limits<float>::infinity() },
        { "1e39", std::numeric_limits<float>::infinity() },
        { "-1e39", -std::numeric_limits<float>::infinity() },
        { "-inf", -std::numeric_limits<float>::infinity() },
    };

    for (auto& c : cases)
        EXPECT_EQ (NumberText::readFloat (c.first), c.second) << c.first;

    // NaN is checked apart from the table because EXPECT_EQ cannot match it.
    EXPECT_TRUE (std::isnan (NumberText::readFloat ("nan")));
}

TEST (NumberTextRead, WholeNumberFromSignAndDigits)
{
    // Only a sign and digits are read, so "1.5" gives 1 and "1e3" gives 1. Values out of range
    // clamp: "2147483648", one past INT_MAX, gives INT_MAX, and "-99999999999" gives INT_MIN.
    const std::pair<const char*, int> cases[] =
    {
        { "2", 2 }, { "1.5", 1 }, { "0.9", 0 }, { "2abc", 2 }, { "1e3", 1 }, { "-3", -3 },
        { "+4", 4 }, { " 7 ", 7 }, { "abc", 0 }, { "", 0 }, { "- 3", 0 }, { "inf", 0 },
        { "2147483647", INT_MAX }, { "2147483648", INT_MAX }, { "99999999999999999999", INT_MAX },
        { "-2147483648", INT_MIN }, { "-99999999999", INT_MIN },
    };

    for (auto& c : cases)
        EXPECT_EQ (NumberText::readWholeNumber (c.first), c.second) << c.first;
}

TEST (NumberTextWrite, GeneralFormSixSignificantDigits)
{
    // Six significant digits: 1234567 rounds to 1.23457e+06. 999999.5 rounds up to 1000000, which
    // has seven digits, so it switches to the exponent form "1e+06".
    const std::pair<float, const char*> cases[] =
    {
        { 0.75f, "0.75" }, { 1.0f, "1" }, { 0.5f, "0.5" }, { 1.5f, "1.5" }, { -0.5f, "-0.5" },
        { 0.0f, "0" }, { -0.0f, "-0" }, { 0.65f, "0.65" }, { 2.0f / 3.0f, "0.666667" },
        { 123456.0f, "123456" }, { 1234567.0f, "1.23457e+06" }, { 999999.5f, "1e+06" },
        { 0.0001f, "0.0001" }, { 0.00001f, "1e-05" },
        // 0.5 + (-0.99999f) / 2 in single precision: 84 * 2^-24.
        { 84.0f / 16777216.0f, "5.00679e-06" },
        { std::numeric_limits<float>::infinity(), "inf" },
        { -std::numeric_limits<float>::infinity(), "-inf" },
    };

    for (auto& c : cases)
        EXPECT_EQ (NumberText::general (c.first), c.second) << c.second;
}

TEST (NumberTextWrite, FixedFormFiveDecimalsTiesToEven)
{
    // 123456.5 keeps all five decimals; the fixed form never switches to an exponent.
    const std::pair<float, const char*> cases[] =
    {
        { 0.5f, "0.50000" }, { 1.0f, "1.00000" }, { 0.0f, "0.00000" }, { -0.0f, "-0.00000" },
        { -0.5f, "-0.50000" }, { 3.0f, "3.00000" }, { 123456.5f, "123456.50000" },
        // Exact ties: 0.015625 and 0.046875 go to the even last digit.
        { 0.015625f, "0.01562" }, { 0.046875f, "0.04688" },
        // The float's exact value decides: 0.000015f lies below 0.000015.
        { 0.000015f, "0.00001" }, { 1.0f - 0.000015f, "0.99998" },
        { 0.333335f, "0.33334" },
    };

    for (auto& c : cases)
        EXPECT_EQ (NumberText::fixed5 (c.first), c.second) << c.second;
}

TEST (NumberTextWrite, WholeNumberDigits)
{
    EXPECT_EQ (NumberText::whole (0), "0");
    EXPECT_EQ (NumberText::whole (17), "17");
    EXPECT_EQ (NumberText::whole (-2), "-2");
    EXPECT_EQ (NumberText::whole (INT_MAX), "2147483647");
    // INT_MIN has no positive int counterpart, so this row checks the digits of the most negative
    // value.
    EXPECT_EQ (NumberText::whole (INT_MIN), "-2147483648");
}

TEST (NumberText, NotANumberHasOneSpellingWhateverItsSign)
{
    // Negating a quiet NaN sets its sign bit. The ASSERT stops the test where it does not, since
    // the check below would then prove nothing about a negative NaN.
    const float negativeNaN = -std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE (std::signbit (negativeNaN));
    EXPECT_EQ (NumberText::general (negativeNaN), "nan");
    EXPECT_EQ (NumberText::fixed5 (negativeNaN), "nan");
    EXPECT_EQ (NumberText::general (std::numeric_limits<float>::quiet_NaN()), "nan");
}
