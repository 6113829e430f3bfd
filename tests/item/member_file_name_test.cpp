#include "item/member_file_name.h"

#include <gtest/gtest.h>

#include <string>

#include "util/str.h"

namespace {

struct NameCase {
    const wchar_t* member;
    const wchar_t* safe;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << str::to_utf8(c.member); }

class SafeMemberFileName : public testing::TestWithParam<NameCase> {};

TEST_P(SafeMemberFileName, IsTheLastComponentWithNothingWindowsWouldReadOtherwise) {
    EXPECT_EQ(safeMemberFileName(GetParam().member), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(Table, SafeMemberFileName, testing::Values(
    NameCase{L"docs\\sub/readme.txt", L"readme.txt"},
    // A colon would write an alternate stream of a file named "a".
    NameCase{L"a:b.txt", L"a_b.txt"},
    NameCase{L"x<y>|\"z?*.txt", L"x_y___z__.txt"},
    NameCase{L"CON", L"_CON"},
    NameCase{L"nul.txt", L"_nul.txt"},
    NameCase{L"Com1 .log", L"_Com1 .log"},
    NameCase{L"LPT\u00B9", L"_LPT\u00B9"},
    NameCase{L"conout$.tar.gz", L"_conout$.tar.gz"},
    // Names that only start like a device are files.
    NameCase{L"CONSOLE.txt", L"CONSOLE.txt"},
    NameCase{L"COM10", L"COM10"},
    // Windows drops trailing dots and blanks, so "x." and "x" would be one file.
    NameCase{L"notes. . ", L"notes"},
    NameCase{L"tab\there\x01.txt", L"tab_here_.txt"},
    NameCase{L"del\x7F", L"del_"},
    NameCase{L"dir/..", L"member"},
    NameCase{L"", L"member"}));

TEST(SafeMemberFileName, LongNamesAreCutWithoutSplittingACharacter) {
    std::wstring name(kMaxMemberFileNameLength - 1, L'a');
    name += L"\U0001F600.txt";  // a surrogate pair across the limit
    const std::wstring safe = safeMemberFileName(name);
    EXPECT_EQ(safe, std::wstring(kMaxMemberFileNameLength - 1, L'a'));
}

}  // namespace
