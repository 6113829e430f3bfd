#include "file/line_count.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/memory_file_reader.h"

namespace {

struct CountCase {
    const char* name;
    std::string bytes;
    int64_t limit;
    line_count::Verdict verdict;
    int opens;  // readers made: none for a text too short to pass, two when the bound passes
};

// The verdict follows the lines as the input stream splits them (a CR run
// and one LF end one line, UTF-16 units are whole), and the text is read no
// more than that needs.
TEST(LineCount, CountsLinesAsTheStreamSplitsThemAndReadsNoMoreThanNeeded) {
    using line_count::Verdict;
    const CountCase cases[] = {
        {"no more bytes than the limit", "\n\n\n", 3, Verdict::Within, 0},
        {"line ends within the limit", "ab\ncd\nef", 3, Verdict::Within, 1},
        {"one line past the limit", "\n\n\n\n", 3, Verdict::Over, 2},
        {"an unterminated last line past it", "\n\n\nx", 3, Verdict::Over, 2},
        {"CR LF ends one line", "\r\n\r\n\r\n", 3, Verdict::Within, 2},
        {"a CR run and an LF end one line", "a\r\r\r\nb\r\r\r\n", 2, Verdict::Within, 2},
        {"^Z ends a line", "\x1A\x1A\x1A", 2, Verdict::Over, 2},
        {"UTF-16 line feeds", std::string("\xFF\xFE" "a\0\n\0b\0", 8), 2, Verdict::Within, 1},
        {"a UTF-16 unit holding line-end bytes", std::string("\xFF\xFE\x0D\x0A\x0A\x0D", 6), 1, Verdict::Within, 2},
        {"UTF-16 lines past the limit", std::string("\xFF\xFE\n\0\n\0\n\0", 8), 2, Verdict::Over, 2},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        int opens = 0;
        const line_count::ReaderFactory open = [&] {
            ++opens;
            return std::make_unique<testing_support::MemoryFileReader>(c.bytes);
        };
        EXPECT_EQ(line_count::check(open, static_cast<int64_t>(c.bytes.size()), c.limit, {}), c.verdict);
        EXPECT_EQ(opens, c.opens);
    }
}

TEST(LineCount, AStopEndsEitherPass) {
    const std::string lines(3u << 20, '\n');
    const line_count::ReaderFactory open = [&] { return std::make_unique<testing_support::MemoryFileReader>(lines); };
    const auto size = static_cast<int64_t>(lines.size());
    int asked = 0;
    // More lines than a block of the exact count holds, fewer than the text.
    constexpr int64_t kLimit = 2'000'000;
    EXPECT_EQ(line_count::check(open, size, kLimit,
                                [&](int64_t done, int64_t total) {
                                    EXPECT_EQ(total, size);
                                    EXPECT_GT(done, 0);
                                    return ++asked == 2;
                                }),
              line_count::Verdict::Stopped);
    EXPECT_EQ(asked, 2) << "the bound asks after each block it reads";
    // The bound (three blocks) passes; the exact count is stopped.
    asked = 0;
    EXPECT_EQ(line_count::check(open, size, kLimit, [&](int64_t, int64_t) { return ++asked == 4; }),
              line_count::Verdict::Stopped);
    EXPECT_EQ(asked, 4);
}

}  // namespace
