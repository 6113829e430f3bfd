#include "util/console.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "support/stdout_redirect.h"
#include "support/temp_folder.h"

namespace {

using testing_support::StdoutRedirect;

// The bytes the lines put on a standard output redirected to a file.
std::string bytes_written(std::initializer_list<const char*> lines) {
    testing_support::TempFolder folder;
    const std::filesystem::path path = folder.path() / L"console.txt";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    {
        StdoutRedirect redirect(file);
        for (const char* line : lines)
            console::write_line(line);
    }
    CloseHandle(file);
    std::ifstream in(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), {}};
}

TEST(Console, RedirectedOutputIsUtf8WithCrLf) {
    EXPECT_EQ(bytes_written({"caf\xC3\xA9 \xE2\x82\xAC", ""}), "caf\xC3\xA9 \xE2\x82\xAC\r\n\r\n");
}

// A name's escape sequence would colour or clear the terminal, its line
// feed start a line that is not the program's.
TEST(Console, ALineShowsItsControlCharactersAndStaysOneLine) {
    EXPECT_EQ(bytes_written({"Copy \"a\x1B[31m\nb\tc\x01\xE9.txt\""}),
              "Copy \"a<1B>[31m<0A>b<09>c<01>\xEF\xBF\xBD.txt\"\r\n");
}

TEST(Console, MissingStandardOutputWritesNothing) {
    // Output that was there before goes away: nothing written must reach it.
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    StdoutRedirect before(writeEnd);
    for (HANDLE missing : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
        StdoutRedirect none(missing);
        // A call made on the missing handle would leave its own error here.
        constexpr DWORD kUntouched = 0x2F00D;
        SetLastError(kUntouched);
        console::write_line("nowhere");
        EXPECT_EQ(GetLastError(), kUntouched) << missing;
    }
    DWORD waiting = 0;
    ASSERT_TRUE(PeekNamedPipe(readEnd, nullptr, 0, nullptr, &waiting, nullptr));
    EXPECT_EQ(waiting, 0u);
    CloseHandle(writeEnd);
    CloseHandle(readEnd);
}

}  // namespace
