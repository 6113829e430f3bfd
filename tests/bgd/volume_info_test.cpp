// The volume root of a path and what is known of its volume.
#include <gtest/gtest.h>

#include <string>

#include "bgd/volume_info.h"
#include "util/str.h"

namespace {

TEST(VolumeRootOf, LooksThroughThePrefixesToTheDriveOrServer) {
    struct Case {
        const wchar_t* path;
        const wchar_t* root;
    };
    const Case cases[] = {
        {L"C:\\Users\\me\\file.txt", L"C:"},
        {L"\\\\?\\C:\\", L"C:"},
        {L"\\\\?\\C:\\deep\\file.txt", L"C:"},
        {L"\\??\\D:\\folder", L"D:"},
        // The device form names a drive, not a server called ".".
        {L"\\\\.\\C:\\deep\\file.txt", L"C:"},
        {L"//./C:/deep/file.txt", L"C:"},
        {L"\\\\.\\UNC\\srv\\share", L"\\\\srv"},
        {L"\\\\server\\share\\file.txt", L"\\\\server"},
        {L"//server/share/file.txt", L"//server"},
        {L"d:\\lower\\case", L"d:"},
        {L"\\\\?\\UNC\\srv\\share", L"\\\\srv"},
        {L"\\\\?\\unc\\srv\\share\\file.txt", L"\\\\srv"},
        {L"\\\\?\\UnC\\srv\\share", L"\\\\srv"},
        {L"\\\\?\\UNCX\\srv", L""},  // not the UNC form: a relative rest
        {L"relative\\file.txt", L""},
        {L"file.txt", L""},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(volumeRootOf(c.path), c.root) << str::to_utf8(c.path);
}

TEST(QueryVolumeInfo, AServerIsRemoteAndAskedOncePerRoot) {
    const VolumeInfo& unc = queryVolumeInfo(L"\\\\server\\share\\a.txt");
    EXPECT_TRUE(unc.remote);
    EXPECT_FALSE(unc.ssd);
    EXPECT_EQ(unc.deviceNumber, -1);
    // Both spellings of one server share one entry.
    EXPECT_EQ(&queryVolumeInfo(L"\\\\?\\UNC\\server\\other\\b.txt"), &unc);
    EXPECT_NE(&queryVolumeInfo(L"\\\\another\\share\\a.txt"), &unc);

    const VolumeInfo& relative = queryVolumeInfo(L"folder\\file.txt");
    EXPECT_FALSE(relative.remote);
    EXPECT_EQ(relative.deviceNumber, -1);
    EXPECT_FALSE(queryVolumeInfo(L"C:\\windows").remote);
    EXPECT_FALSE(queryVolumeInfo(L"\\\\.\\C:\\windows").remote);
}

}  // namespace
