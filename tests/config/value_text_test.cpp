/*
 * Checks the conversions between text and numbers, mostly with one table of cases per function.
 * The strict conversions return 0 for a valid text or the position where they stopped, and leave
 * the caller's value alone on failure. ParseLeadingInt is the lenient one: it takes a number with
 * text after it, and sets the value to 0 when it finds none. Values are therefore preset to a
 * number no failing case expects wherever the two behaviours must be told apart.
 */
#include "config/value_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The stop position counts from 1. A text that ends too early stops one past its last character,
// so "" gives 1 and three blanks give 4. A number too large stops at the digit that leaves the
// 32-bit range: the tenth in 99999999999, and position 9 in $80000000, counting the dollar sign.
struct ConversionCase {
    const char* text;
    uint16_t stop;  // 0: valid
    int32_t value;
};

const ConversionCase kConversions[] = {
    {"0", 0, 0},
    {"123", 0, 123},
    {"+7", 0, 7},
    {"-7", 0, -7},
    {"   42", 0, 42},
    {"$2f8", 0, 0x2F8},
    {"$2F8", 0, 0x2F8},
    {"-$10", 0, -16},
    {"$7FFFFFFF", 0, 0x7FFFFFFF},
    {"2147483647", 0, 2147483647},
    {"-2147483648", 0, INT32_MIN},
    {"2147483648", 10, 0},   // one past the range: stops at the last digit
    {"-2147483649", 11, 0},
    {"$80000000", 9, 0},
    {"99999999999", 10, 0},
    {"", 1, 0},
    {"   ", 4, 0},
    {"-", 2, 0},
    {"$", 2, 0},
    {"+$", 3, 0},
    {"2F8", 2, 0},       // hex digits need the dollar sign
    {"3x", 2, 0},
    {"12 ", 3, 0},       // trailing blank makes it invalid
    {"\t5", 1, 0},       // only blanks are passed over
    {"0x2f8", 2, 0},
    {"$2g", 3, 0},
    {"1-", 2, 0},
    {"--1", 2, 0},
    {"$ 1", 2, 0},
    {"97\t30x", 3, 0},
};

TEST(IntegerConversion, TableOfCases) {
    for (const ConversionCase& c : kConversions) {
        // A refused text must leave this number untouched.
        int32_t value = 12345;
        EXPECT_EQ(ConvertInteger(c.text, value), c.stop) << '"' << c.text << '"';
        EXPECT_EQ(value, c.stop == 0 ? c.value : 12345) << '"' << c.text << '"';
    }
}

// The text is converted in 32 bits and the low 16 are kept as a signed number: 65535 becomes -1,
// 32768 becomes -32768 and $12345 becomes 0x2345. Too large for 16 bits is thus no error.
TEST(IntegerConversion, SixteenBitsKeepTheLowHalf) {
    const struct {
        const char* text;
        int16_t value;
    } cases[] = {{"65535", -1}, {"65536", 0}, {"$12345", 0x2345}, {"-1", -1}, {"32768", -32768}, {"$FFFF", -1}};
    for (const auto& c : cases) {
        int16_t value = 99;
        EXPECT_EQ(ConvertInteger16(c.text, value), 0) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    int16_t value = 99;
    EXPECT_NE(ConvertInteger16("x", value), 0);
    EXPECT_EQ(value, 99);
}

// The text ends at the given length or at a zero, whichever comes first. A length of 0 is treated
// like an empty text and stops at position 1.
TEST(IntegerConversion, LengthLimitsTheText) {
    int32_t value = 0;
    EXPECT_EQ(ConvertIntegerN("12345", 3, value), 0);
    EXPECT_EQ(value, 123);
    EXPECT_EQ(ConvertIntegerN("12345", 0, value), 1);
    EXPECT_EQ(ConvertIntegerN("1", 5, value), 0);  // a zero ends it first
    EXPECT_EQ(value, 1);
}

// Blanks and tabs count as blanks here, but CR does not: in the last case it shields the blanks
// inside it.
TEST(TrimBlanks, BothEndsOnly) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"", ""},           {" \t \t", ""},        {"  a b ", "a b"}, {"\ta\tb\t", "a\tb"},
                 {"x", "x"},         {" x", "x"},          {"x ", "x"},       {"\r x \r", "\r x \r"}};
    for (const auto& c : cases) {
        // TrimBlanks changes the text in place, so each case is copied out of its literal first.
        char text[32];
        std::snprintf(text, sizeof text, "%s", c.in);
        TrimBlanks(text);
        EXPECT_STREQ(text, c.out) << '"' << c.in << '"';
    }
}

// Tabs are passed over in front of the number, which ConvertInteger refuses. A number too large
// for 16 bits wraps as there: 70000 gives 4464.
TEST(ParseLeadingInt, NumberFollowedByText) {
    const struct {
        const char* text;
        bool found;
        int16_t value;
    } cases[] = {
        {" 12ms", true, 12}, {"$1F", true, 31},  {"ms12", false, 0}, {"", false, 0},   {"3MS", true, 3},
        {"-5x", true, -5},   {"\t7\t", true, 7}, {"-", false, 0},    {"$", false, 0},  {"70000", true, 4464},
        {"12 34", true, 12},
    };
    for (const auto& c : cases) {
        int16_t value = 99;
        EXPECT_EQ(ParseLeadingInt(c.text, value), c.found) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

// Leading blanks use up the fifty: after 49 of them the 7 is character 50 and counts, after 50 it
// is out of reach.
TEST(ParseLeadingInt, OnlyTheFirstFiftyCharactersCount) {
    std::string text(49, ' ');
    text += "7";
    int16_t value = 0;
    EXPECT_TRUE(ParseLeadingInt(text.c_str(), value));
    EXPECT_EQ(value, 7);
    text = std::string(50, ' ') + "7";
    EXPECT_FALSE(ParseLeadingInt(text.c_str(), value));
    EXPECT_EQ(value, 0);
}

// Numbers outside 0 to 15 give a dot. HexText8 fills up with leading zeros, so its buffer needs
// eight digits and the ending zero.
TEST(HexText, DigitsAndEightDigitTexts) {
    EXPECT_EQ(HexDigit(0), '0');
    EXPECT_EQ(HexDigit(9), '9');
    EXPECT_EQ(HexDigit(10), 'A');
    EXPECT_EQ(HexDigit(15), 'F');
    EXPECT_EQ(HexDigit(16), '.');
    EXPECT_EQ(HexDigit(-1), '.');
    char text[9];
    HexText8(0x3F8, text);
    EXPECT_STREQ(text, "000003F8");
    HexText8(0xFFFFFFFFu, text);
    EXPECT_STREQ(text, "FFFFFFFF");
    HexText8(0x1234ABCD, text);
    EXPECT_STREQ(text, "1234ABCD");
}

}  // namespace
