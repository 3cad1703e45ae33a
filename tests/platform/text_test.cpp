#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

// A number appended to text that is already there, with what fits of its
// digits when the buffer runs out.
TEST(Text, AppendUnsignedKeepsWhatFits) {
    struct Case {
        const char* before;
        uint16_t capacity;
        uint32_t value;
        const char* after;
    } cases[] = {
        {"", 12, 0, "0"},
        {"x", 12, 7, "x7"},
        {"", 12, 4294967295u, "4294967295"},
        {"id ", 12, 1000, "id 1000"},
        {"ab", 5, 12345, "ab12"},  // room for two digits and the zero
        {"abcd", 5, 9, "abcd"},    // full already
    };
    for (const Case& c : cases) {
        char text[16] = {};
        std::string(c.before).copy(text, sizeof text - 1);
        AppendUnsigned(text, c.capacity, c.value);
        EXPECT_STREQ(text, c.after) << c.before << " + " << c.value << " in " << c.capacity;
    }
}
