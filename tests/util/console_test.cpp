#include "util/console.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_folder.h"

namespace {

// Points standard output somewhere else for the life of the object.
class StdoutRedirect {
public:
    explicit StdoutRedirect(HANDLE target) : saved_(GetStdHandle(STD_OUTPUT_HANDLE)) {
        SetStdHandle(STD_OUTPUT_HANDLE, target);
    }
    ~StdoutRedirect() { SetStdHandle(STD_OUTPUT_HANDLE, saved_); }

private:
    HANDLE saved_;
};

TEST(Console, RedirectedOutputIsUtf8WithCrLf) {
    testing_support::TempFolder folder;
    const std::filesystem::path path = folder.path() / L"console.txt";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    {
        StdoutRedirect redirect(file);
        console::write_line("caf\xC3\xA9 \xE2\x82\xAC");
        console::write_line("");
    }
    CloseHandle(file);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    in.close();
    EXPECT_EQ(bytes, "caf\xC3\xA9 \xE2\x82\xAC\r\n\r\n");
}

TEST(Console, MissingStandardOutputWritesNothing) {
    StdoutRedirect none(nullptr);
    console::write_line("nowhere");
    StdoutRedirect invalid(INVALID_HANDLE_VALUE);
    console::write_line("nowhere");
}

}  // namespace
