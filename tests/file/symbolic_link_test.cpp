// A symbolic link described by its target text: the text read from the
// reparse data Windows gives for a link, and the bytes and entry made of it.
#include "file/symbolic_link.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "util/xxh3.h"

namespace {

constexpr uint32_t kMountPointTag = 0xA0000003;
constexpr uint32_t kRelativeLink = 1;

// Reparse data of a link as FSCTL_GET_REPARSE_POINT gives it: the header,
// then the substitute and the print name in one path buffer.
std::vector<std::byte> reparseData(uint32_t tag, const std::wstring& substitute, const std::wstring& print) {
    const auto u16 = [](size_t value) { return static_cast<uint16_t>(value); };
    const size_t substituteBytes = substitute.size() * sizeof(wchar_t);
    const size_t printBytes = print.size() * sizeof(wchar_t);
    const uint16_t fields[] = {u16(0), u16(substituteBytes), u16(substituteBytes), u16(printBytes)};
    std::vector<std::byte> data(8 + sizeof(fields) + 4 + substituteBytes + printBytes);
    const uint16_t length = u16(data.size() - 8);
    std::memcpy(data.data(), &tag, 4);
    std::memcpy(data.data() + 4, &length, 2);
    std::memcpy(data.data() + 8, fields, sizeof(fields));
    std::memcpy(data.data() + 8 + sizeof(fields), &kRelativeLink, 4);
    std::memcpy(data.data() + 20, substitute.data(), substituteBytes);
    std::memcpy(data.data() + 20 + substituteBytes, print.data(), printBytes);
    return data;
}

TEST(SymbolicLinkTarget, TheShownNameComesFirstTheSubstituteLosesItsSystemPrefix) {
    EXPECT_EQ(symbolicLinkTargetOf(reparseData(FF::kSymbolicLinkTag, L"\\??\\C:\\data\\t.txt", L"C:\\data\\t.txt")),
              L"C:\\data\\t.txt");
    EXPECT_EQ(symbolicLinkTargetOf(reparseData(FF::kSymbolicLinkTag, L"..\\t.txt", L"")), L"..\\t.txt");
    EXPECT_EQ(symbolicLinkTargetOf(reparseData(FF::kSymbolicLinkTag, L"\\??\\D:\\x", L"")), L"D:\\x");
}

TEST(SymbolicLinkTarget, OtherReparsePointsAndCutDataGiveNone) {
    EXPECT_EQ(symbolicLinkTargetOf(reparseData(kMountPointTag, L"\\??\\C:\\d", L"C:\\d")), std::nullopt);
    std::vector<std::byte> cut = reparseData(FF::kSymbolicLinkTag, L"target.txt", L"target.txt");
    cut.resize(cut.size() - 2);
    EXPECT_EQ(symbolicLinkTargetOf(cut), std::nullopt);
    cut.resize(10);
    EXPECT_EQ(symbolicLinkTargetOf(cut), std::nullopt);
}

TEST(SymbolicLinkEntry, IsALinkWhoseSizeAndHashAreThoseOfItsTargetText) {
    // Written on Windows or by a Unix tool, one relative target reads alike.
    EXPECT_EQ(symbolicLinkContent(L"..\\sub\\t\u00e9.txt"), "../sub/t\xc3\xa9.txt");
    EXPECT_EQ(symbolicLinkContent(L"../sub/t\u00e9.txt"), "../sub/t\xc3\xa9.txt");

    FF entry(0, 0, 0, 0, L"link", 0, 0);
    describeSymbolicLink(entry, "../sub/x");
    EXPECT_TRUE(entry.isSymbolicLink());
    EXPECT_FALSE(entry.isFolder());
    EXPECT_EQ(entry.size, 8u);
    EXPECT_EQ(entry.size32, 8);
    EXPECT_TRUE(entry.contentHash.valid);
    EXPECT_EQ(entry.contentHash.value, xxh3::hash64("../sub/x", 8));
}

}  // namespace
