// The worker limit: the variable as the C library reads a decimal, and the
// order in which the variable, the setting and the volumes decide.
#include <gtest/gtest.h>

#include <optional>

#include "bgd/bgd_thread_limit.h"

namespace {

TEST(BgdThreadLimit, VariableText) {
    struct Case {
        const char* text;
        std::optional<uint64_t> limit;
    };
    // A number from 1 to 64 counts, with leading blanks, a plus sign or trailing text allowed.
    // Anything else gives no limit at all: 65 is refused, not lowered to 64.
    const Case cases[] = {
        {"8", 8},       {"  8", 8},     {"+8", 8},        {"8 workers", 8},  {"1", 1},
        {"64", 64},     {"0", {}},      {"65", {}},       {"-3", {}},        {"", {}},
        {"abc", {}},    {"x8", {}},     {"99999999999999999999", {}},        {nullptr, {}},
    };
    for (const Case& test : cases) {
        // The last case has a null text, which the trace replaces with a printable word.
        SCOPED_TRACE(test.text ? test.text : "(none)");
        EXPECT_EQ(bgd_threads::parseVariable(test.text), test.limit);
    }
}

TEST(BgdThreadLimit, DefaultIsHalfTheHardwareThreadsWithinTwoToEight) {
    // Halves round down, then the bounds apply: 5 gives 2, 17 gives 8, while 0 is raised to 2 and
    // 128 (half is 64) is cut to 8.
    const std::pair<uint64_t, uint64_t> cases[] = {{0, 2}, {1, 2}, {4, 2}, {5, 2}, {6, 3},
                                                    {12, 6}, {17, 8}, {18, 8}, {128, 8}};
    for (const auto& [hardware, expected] : cases)
        EXPECT_EQ(bgd_threads::defaultFor(hardware), expected) << hardware;
}

TEST(BgdThreadLimit, VariableThenSettingThenNetworkThenDefault) {
    struct Case {
        std::optional<uint64_t> variable;
        int32_t configured;
        bool remote;
        uint64_t expected;
    };
    // A variable of 8 beats a setting of 32. Unlike the variable, a setting above the range is
    // cut, 100 to 64. Zero or a negative setting counts as unset, leaving 16 for a remote volume
    // and the default otherwise.
    const Case cases[] = {
        {8, 0, true, 8},  {8, 32, false, 8}, {{}, 100, false, 64}, {{}, 3, true, 3},
        {{}, 0, true, 16}, {{}, 0, false, 5}, {{}, -1, false, 5},
    };
    // The default passed in is 5, a value no other source yields here, so a 5 proves the
    // fall-through.
    for (const Case& test : cases)
        EXPECT_EQ(bgd_threads::limit(test.variable, test.configured, test.remote, 5), test.expected);
}

}  // namespace
