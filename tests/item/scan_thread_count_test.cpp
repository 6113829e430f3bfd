#include "item/scan_thread_count.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

struct ThreadCase {
    std::optional<std::string_view> setting;
    unsigned hardware;
    int32_t threads;
};

TEST(ScanThreadCount, TakesAUsableSettingElseHalfTheHardwareWithinTwoToEight) {
    const ThreadCase cases[] = {
        {"1", 16, 1},          {"64", 4, 64},        {"8", 1, 8},
        {"0", 16, 8},          {"65", 16, 8},        {"word", 6, 3},
        {"4x", 6, 3},          {"-3", 6, 3},         {"", 6, 3},
        {" 4", 6, 3},          {std::nullopt, 1, 2}, {std::nullopt, 4, 2},
        {std::nullopt, 10, 5}, {std::nullopt, 64, 8}, {std::nullopt, 0, 2},
    };
    for (const ThreadCase& c : cases)
        EXPECT_EQ(scanThreadCount(c.setting, c.hardware), c.threads)
            << (c.setting ? *c.setting : "(unset)") << " on " << c.hardware << " hardware threads";
}

}  // namespace
