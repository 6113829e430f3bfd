/*
 * Checks how Windows error codes become text: the message found for a code, the "Error (n): " line
 * built around it, and the removal of line ends. Known codes, unknown codes and the thread's last
 * error all go through the same type. Trimming is tested alone on a table, then through
 * system_message with codes of three categories.
 */
#include "util/win_error.h"
#include "util/windows_error.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <system_error>

namespace {

TEST(WinError, KnownCodeHasTheSystemMessageWithoutLineEnd) {
    const WinError error = WinError::fromCode(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(error.code, 2u);
    // The wording depends on the system's language, so only its form is checked: not empty, no CR
    // LF at the end, and not the fallback text.
    ASSERT_FALSE(error.message.empty());
    EXPECT_FALSE(error.message.ends_with("\r\n"));
    EXPECT_EQ(error.message.find("Failed to retrieve"), std::string::npos);
    EXPECT_EQ(error.text, "Error (2): " + error.message);
}

TEST(WinError, UnknownAndTopBitCodesAreUnsignedWithTheFormatFailure) {
    // 0xDEADBEEF has its top bit set: unsigned it prints as 3735928559, while as a signed int it
    // would start with a minus.
    for (const uint32_t code : {0x2000FFFFu, 0xDEADBEEFu}) {
        const WinError error = WinError::fromCode(code);
        const std::string prefix = "Error (" + std::to_string(code) + "): ";
        EXPECT_TRUE(error.text.starts_with(prefix)) << error.text;
        EXPECT_TRUE(error.message.starts_with("Failed to retrieve error message. FormatMessage error code: "))
            << error.message;
        // The code of FormatMessageW's own failure, in decimal (ERROR_MR_MID_NOT_FOUND on Windows).
        const std::string failure = error.message.substr(error.message.rfind(' ') + 1);
        // stoul throws when no number follows the last blank, so this also checks that the
        // fallback text ends in a code.
        EXPECT_GT(std::stoul(failure), 0u);
        EXPECT_EQ(error.text.find('-'), std::string::npos);
    }
}

TEST(WinError, FromLastErrorReadsTheThreadsError) {
    // Nothing may come between this call and fromLastError, since other API calls can overwrite
    // the thread's error.
    SetLastError(ERROR_ACCESS_DENIED);
    const WinError error = WinError::fromLastError();
    EXPECT_EQ(error.code, 5u);
    EXPECT_EQ(error.text, WinError::fromCode(5).text);
}

struct TrimCase {
    const char* in;
    const char* out;
};

class TrimLineEnds : public testing::TestWithParam<TrimCase> {};

// Windows closes its messages with CR LF, Wine with LF; a message quoted in a
// line must not end in an escaped line end.
TEST_P(TrimLineEnds, RemovesEveryLineEndAtTheVeryEnd) {
    EXPECT_EQ(trim_trailing_line_ends(GetParam().in), GetParam().out);
}

// CR and LF go in any order and number, as in "Mixed\n\r\n\r", but a blank before them stays and
// so do line ends inside the text.
INSTANTIATE_TEST_SUITE_P(Table, TrimLineEnds, testing::Values(
    TrimCase{"Access denied.\r\n", "Access denied."},
    TrimCase{"Access denied.\n", "Access denied."},
    TrimCase{"Two\r\n\r\n", "Two"},
    TrimCase{"Mixed\n\r\n\r", "Mixed"},
    TrimCase{"no line end", "no line end"},
    TrimCase{"middle\r\nonly", "middle\r\nonly"},
    TrimCase{"blank kept \n", "blank kept "},
    TrimCase{"\r\n", ""},
    TrimCase{"\n", ""},
    TrimCase{"", ""}));

// Every category's message is quoted without the line end its text closes with.
TEST(SystemMessage, EndsWithoutALineEndInEveryCategory) {
    for (const std::error_code code : {std::error_code(ERROR_ACCESS_DENIED, std::system_category()),
                                       std::error_code(static_cast<int>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)),
                                                       hresult_category()),
                                       std::make_error_code(std::errc::no_such_file_or_directory)}) {
        const std::string message = system_message(code);
        ASSERT_FALSE(message.empty()) << code.category().name();
        EXPECT_TRUE(message.back() != '\n' && message.back() != '\r')
            << code.category().name() << ": " << message;
    }
}

}  // namespace
