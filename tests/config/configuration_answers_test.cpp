/*
 * Checks how one typed answer changes one setting, without running the dialogue around it. Each
 * case gives a setting a start value, hands it over with the answer text and compares what is left
 * in it. Refused text leaves the start value in place, so a case expecting that value shows a
 * refusal.
 */
#include "config/configuration.h"

#include <gtest/gtest.h>

namespace {

TEST(ConfigurationAnswers, NumbersConvertWholeAndUntrimmed) {
    const struct {
        const char* answer;
        int16_t expected;
    } cases[] = {{"", 4}, {"3", 3}, {" 3", 3}, {"3 ", 4}, {"7", 7}, {"$c", 12}, {"x", 4}, {"-1", -1}};
    for (const auto& c : cases) {
        // No answer here converts to 4, so 4 afterwards means refusal, as for "3 " with its
        // trailing blank.
        int16_t value = 4;
        ApplyNumberAnswer(c.answer, value);
        EXPECT_EQ(value, c.expected) << '"' << c.answer << '"';
    }
}

TEST(ConfigurationAnswers, AddressIsTypedAsHexDigitsOnly) {
    const struct {
        const char* answer;
        uint16_t expected;
    } cases[] = {{"2f8", 0x2F8}, {"2F8", 0x2F8}, {"$2f8", 0x3F8}, {"0x2f8", 0x3F8}, {"", 0x3F8},
                 {" 2f8", 0x3F8}, {"ffff", 0xFFFF}, {"12345", 0x2345}, {"-2", 0x3F8}};
    for (const auto& c : cases) {
        // "12345" is taken as 0x12345 and keeps its low 16 bits, 0x2345.
        uint16_t value = 0x3F8;
        char scratch[kTextLineMax + 2];
        ApplyAddressAnswer(c.answer, value, scratch);
        EXPECT_EQ(value, c.expected) << '"' << c.answer << '"';
    }
}

TEST(ConfigurationAnswers, AddressAnswerOfFullLengthFitsTheScratch) {
    char answer[kTextLineMax + 1];
    for (uint16_t i = 0; i < kTextLineMax; ++i) answer[i] = '0';
    // Only the last digit is not zero, so a result of 1 shows that the whole line was converted.
    answer[kTextLineMax - 1] = '1';
    answer[kTextLineMax] = 0;
    char scratch[kTextLineMax + 3];
    // Guard byte just past the kTextLineMax + 2 bytes the call may use.
    scratch[kTextLineMax + 2] = 'G';
    uint16_t value = 0;
    ApplyAddressAnswer(answer, value, scratch);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(scratch[kTextLineMax + 2], 'G');
}

TEST(ConfigurationAnswers, SwitchIsTrueForNonZero) {
    const struct {
        const char* answer;
        bool start;
        bool expected;
    } cases[] = {{"5", false, true}, {" 0", true, false}, {"0 ", true, true}, {"", false, false}, {"1", false, true}};
    for (const auto& c : cases) {
        bool value = c.start;
        ApplySwitchAnswer(c.answer, value);
        EXPECT_EQ(value, c.expected) << '"' << c.answer << '"';
    }
}

TEST(ConfigurationAnswers, PinAndTimingNames) {
    uint8_t pin = kPinCts;
    EXPECT_TRUE(ParseInputSignal("DSRX", pin));
    EXPECT_EQ(pin, kPinDsr);
    // A refused name must leave the pin found by the earlier call.
    EXPECT_FALSE(ParseInputSignal("ds", pin));
    EXPECT_FALSE(ParseInputSignal(" dsr", pin));
    EXPECT_EQ(pin, kPinDsr);
    uint8_t timing = kTimingAuto;
    EXPECT_TRUE(ParseTimingSource("pen", timing));
    EXPECT_EQ(timing, kTimingPentium);
    EXPECT_TRUE(ParseTimingSource("Timer", timing));
    EXPECT_EQ(timing, kTimingTime);
}

}  // namespace
