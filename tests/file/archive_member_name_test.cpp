/*
 * Checks how listedMemberPath turns a name stored in an archive into the relative Windows path
 * shown for it. Each table pairs a stored name with its expected path, one table for files and one
 * for folders, chosen by the second argument. Every result is fed back in and must come out
 * unchanged.
 */
#include "file/archive_member_name.h"

#include <gtest/gtest.h>

#include <string>

#include "util/str.h"

namespace {

struct NameCase {
    const wchar_t* stored;
    const wchar_t* listed;  // empty: the member is skipped
};

TEST(ArchiveMemberName, NoStoredNameReachesOutsideItsFolderOrAStreamOrADevice) {
    // Parent steps are dropped, not resolved: "a/../../b.txt" keeps its "a". A leading drive goes
    // away, while a later colon becomes "_". Device names get a "_" in front even with an
    // extension, but "COM10" and "LPT0" are ordinary names.
    const NameCase cases[] = {
        {L"../../evil.txt", L"evil.txt"},
        {L"/etc/passwd", L"etc\\passwd"},
        {L"C:/Windows/win.ini", L"Windows\\win.ini"},
        {L"C:evil.exe", L"evil.exe"},
        {L"//server/share/y.txt", L"server\\share\\y.txt"},
        {L"\\\\?\\C:\\x.txt", L"x.txt"},
        {L"\\\\.\\C:\\\\?\\y.txt", L"y.txt"},
        {L"a/../../b.txt", L"a\\b.txt"},
        {L"dir/./x.txt", L"dir\\x.txt"},
        {L"notes.txt:x.exe", L"notes.txt_x.exe"},
        {L"q<u>o\"t|e?s*.txt", L"q_u_o_t_e_s_.txt"},
        {L"tab\there.txt", L"tab_here.txt"},
        {L"NUL.txt", L"_NUL.txt"},
        {L"con", L"_con"},
        {L"dir/Com1.tar.gz", L"dir\\_Com1.tar.gz"},
        {L"lpt9", L"_lpt9"},
        {L"CONOUT$", L"_CONOUT$"},
        {L"trail. ", L"trail__"},
        {L"../", L""},
        {L"/", L""},
        {L"C:", L""},
        {L"ok/\u00fcn\u00ef.txt", L"ok\\\u00fcn\u00ef.txt"},
        {L"CONFIG.SYS", L"CONFIG.SYS"},
        {L"nul2.txt", L"nul2.txt"},
        {L"COM10", L"COM10"},
        {L"LPT0", L"LPT0"},
        {L"a\\b/c.txt", L"a\\b\\c.txt"},
    };
    for (const NameCase& c : cases) {
        const std::wstring listed = listedMemberPath(c.stored, false);
        EXPECT_EQ(listed, c.listed) << str::to_utf8(c.stored);
        // The listing and the extraction's matching both apply it: once more
        // must change nothing.
        EXPECT_EQ(listedMemberPath(listed, false), listed) << str::to_utf8(c.stored);
    }
}

TEST(ArchiveMemberName, AFolderKeepsOneTrailingBackslash) {
    // The backslash is added when the stored name has none, yet a name with nothing left stays
    // empty instead of becoming a lone backslash.
    const NameCase cases[] = {
        {L"dir/", L"dir\\"},
        {L"dir", L"dir\\"},
        {L"/a//b/./", L"a\\b\\"},
        {L"../", L""},
        {L"aux/", L"_aux\\"},
    };
    for (const NameCase& c : cases) {
        const std::wstring listed = listedMemberPath(c.stored, true);
        EXPECT_EQ(listed, c.listed) << str::to_utf8(c.stored);
        // Guards against a second backslash: "dir\" must stay "dir\".
        EXPECT_EQ(listedMemberPath(listed, true), listed) << str::to_utf8(c.stored);
    }
}

}  // namespace
