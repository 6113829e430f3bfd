/*
 * Checks the rules of a folder entry as a plain value, without touching a disk: how its size and
 * name are set up, what resetting a match clears, and when two entries count as equal. The helpers
 * build entries that agree in everything, and each case then alters just the fields it is about.
 * The comparison has three results, because entries that agree in all known data may still differ
 * in their bytes, which the caller then has to read.
 */
#include "file/folder_entry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// One date and time for the entries of the helper, so that two of them differ only where a test
// makes them differ.
constexpr uint32_t kDay = packDateWord(2024, 3, 9);
constexpr uint32_t kNoon = packTimeWord(12, 0, 0);

// Passes the size both as the 32-bit and as the wide value, as a listing would. The write time is
// 0.
FF fileEntry(const wchar_t* name, uint64_t size) {
    return FF(0x20, kNoon, kDay, static_cast<int32_t>(size), name, size, 0);
}

// The second member marks the hash as known; with 0 there the value does not count.
void setHash(FF& entry, uint64_t value) {
    entry.contentHash = ContentHash{value, 1};
}

// Both parts are needed: the attribute alone marks some reparse point, and only the tag makes it a
// symbolic link.
void makeSymbolicLink(FF& entry) {
    entry.attributes |= FF::kReparsePointAttribute;
    entry.reparseTag = FF::kSymbolicLinkTag;
}

// A wide size of 0 gives way to the 32-bit one, so 700 is used, but a negative 32-bit value gives
// 0 and not the huge number a conversion to unsigned would make of -5. In the last case the low
// half of 0x1'0000'0010 is 16, and the wide size wins.
TEST(FolderEntry, SizeFallsBackToThe32BitSizeOnlyWhenTheWideOneIsZero) {
    EXPECT_EQ(FF(0, 0, kDay, 700, L"a", 0, 0).size, 700u);
    EXPECT_EQ(FF(0, 0, kDay, -5, L"a", 0, 0).size, 0u);
    // A file of 4 GiB and more: the low half says little.
    EXPECT_EQ(FF(0, 0, kDay, 16, L"a", 0x1'0000'0010ULL, 0).size, 0x1'0000'0010ULL);
}

// A null pointer is accepted as a name and stored as an empty string, which is not one of the dot
// entries.
TEST(FolderEntry, NullNameIsEmpty) {
    const FF entry(0, 0, kDay, 0, nullptr, 0, 0);
    EXPECT_TRUE(entry.name.empty());
    EXPECT_FALSE(entry.isDotOrDotDot());
}

// The whole name decides, so a name that only begins with dots is an ordinary entry.
TEST(FolderEntry, DotAndDotDotAreTheOnlyDotEntries) {
    EXPECT_TRUE(fileEntry(L".", 0).isDotOrDotDot());
    EXPECT_TRUE(fileEntry(L"..", 0).isDotOrDotDot());
    EXPECT_FALSE(fileEntry(L"...", 0).isDotOrDotDot());
    EXPECT_FALSE(fileEntry(L".profile", 0).isDotOrDotDot());
}

// The links and the renamed mark belong to one run of matching and must be gone before the next.
// The side tells where the entry comes from and stays valid.
TEST(FolderEntry, ResetMatchDropsTheLinksButKeepsTheSide) {
    auto entry = std::make_shared<FF>(fileEntry(L"a", 1));
    auto other = std::make_shared<FF>(fileEntry(L"b", 1));
    entry->partner = other;
    entry->leftAt = other;
    entry->rightAt = other;
    entry->renamed = 1;
    entry->side = 1;
    entry->resetMatch();
    EXPECT_FALSE(entry->partner || entry->leftAt || entry->rightAt);
    EXPECT_EQ(entry->renamed, 0);
    EXPECT_EQ(entry->side, 1);
}

// An unknown hash ignores its value, so 5 and 7 are equal while both are unknown, and the same 5
// differs once only one is known. Equality of two unknown hashes does not mean equal files: the
// comparison below still asks for the content then.
TEST(ContentHashValue, EqualWhenBothKnownAndSameOrBothUnknown) {
    EXPECT_EQ((ContentHash{5, 1}), (ContentHash{5, 1}));
    EXPECT_NE((ContentHash{5, 1}), (ContentHash{6, 1}));
    EXPECT_NE((ContentHash{5, 1}), (ContentHash{5, 0}));
    EXPECT_EQ((ContentHash{5, 0}), (ContentHash{7, 0}));
}

// A change applied to two entries that start out alike, the four flags that switch parts of the
// comparison off, and the result expected.
struct CompareCase {
    const char* name;
    std::function<void(FF& left, FF& right)> change;
    bool ignoreDate, ignoreTime, ignoreSize, ignoreName;
    EntryCompareResult expected;
};

class EntryCompare : public testing::TestWithParam<CompareCase> {};

// Both entries start with the same name, date, time and 100 bytes, and without a hash, so the
// result comes from the change and the flags alone.
TEST_P(EntryCompare, DecidesByDateTimeNameSizeThenHash) {
    FF left = fileEntry(L"report.txt", 100);
    FF right = fileEntry(L"report.txt", 100);
    GetParam().change(left, right);
    const CompareCase& c = GetParam();
    EXPECT_EQ(left.compare(right, c.ignoreDate, c.ignoreTime, c.ignoreSize, c.ignoreName), c.expected);
}

using R = EntryCompareResult;
// Leaves the two entries alike, which shows what agreement without any hash is worth.
const auto kSame = [](FF&, FF&) {};

// Any tested field that differs settles the matter: 100 against 101 bytes is Different without a
// look at the content. If all agree, two known hashes decide, and with one or none the answer is
// ContentNeeded, except for two empty files, which have no bytes to differ in. Ignoring the size
// ignores the content too, so sizes 100 and 5 with hashes 1 and 2 are Equal, but date, name and
// being a link still count. A link and a file differ even when both hashes are 9.
INSTANTIATE_TEST_SUITE_P(Table, EntryCompare, testing::Values(
    CompareCase{"empty_files_equal_without_hash",
                [](FF& l, FF& r) { l.size = r.size = 0; }, false, false, false, false, R::Equal},
    CompareCase{"same_size_no_hash_needs_content", kSame, false, false, false, false, R::ContentNeeded},
    CompareCase{"only_one_hash_needs_content",
                [](FF& l, FF&) { setHash(l, 1); }, false, false, false, false, R::ContentNeeded},
    CompareCase{"equal_hashes", [](FF& l, FF& r) { setHash(l, 9); setHash(r, 9); },
                false, false, false, false, R::Equal},
    CompareCase{"different_hashes", [](FF& l, FF& r) { setHash(l, 9); setHash(r, 8); },
                false, false, false, false, R::Different},
    CompareCase{"different_size", [](FF&, FF& r) { r.size = 101; }, false, false, false, false, R::Different},
    CompareCase{"different_date", [](FF&, FF& r) { r.date = packDateWord(2024, 3, 10); },
                false, false, false, false, R::Different},
    CompareCase{"different_date_ignored", [](FF&, FF& r) { r.date = packDateWord(2024, 3, 10); },
                true, false, false, false, R::ContentNeeded},
    CompareCase{"different_time", [](FF&, FF& r) { r.time = packTimeWord(12, 0, 1); },
                false, false, false, false, R::Different},
    CompareCase{"different_time_ignored", [](FF&, FF& r) { r.time = packTimeWord(12, 0, 1); },
                false, true, false, false, R::ContentNeeded},
    CompareCase{"name_case_differs", [](FF&, FF& r) { r.name = L"Report.txt"; },
                false, false, false, false, R::Different},
    CompareCase{"name_ignored", [](FF&, FF& r) { r.name = L"other.txt"; }, false, false, false, true,
                R::ContentNeeded},
    CompareCase{"size_and_content_ignored",
                [](FF& l, FF& r) { r.size = 5; setHash(l, 1); setHash(r, 2); }, false, false, true, false,
                R::Equal},
    CompareCase{"size_ignored_date_still_tested",
                [](FF&, FF& r) { r.size = 5; r.date = packDateWord(2023, 1, 1); }, false, false, true, false,
                R::Different},
    CompareCase{"size_ignored_name_still_tested",
                [](FF&, FF& r) { r.size = 5; r.name = L"x"; }, false, false, true, false, R::Different},
    // A link's size and hash are those of its target text: a file holding
    // that text is still no link.
    CompareCase{"symbolic_link_never_equals_a_file_of_its_bytes",
                [](FF& l, FF& r) { makeSymbolicLink(l); setHash(l, 9); setHash(r, 9); }, false, false, false, false,
                R::Different},
    CompareCase{"symbolic_link_never_equals_an_empty_file",
                [](FF& l, FF& r) { makeSymbolicLink(r); l.size = r.size = 0; }, false, false, false, false,
                R::Different},
    CompareCase{"symbolic_link_and_file_differ_with_size_ignored",
                [](FF& l, FF&) { makeSymbolicLink(l); }, false, false, true, false, R::Different},
    CompareCase{"other_reparse_points_compare_as_files",
                [](FF& l, FF& r) { l.attributes |= FF::kReparsePointAttribute; setHash(l, 9); setHash(r, 9); },
                false, false, false, false, R::Equal},
    CompareCase{"two_links_to_one_target_equal",
                [](FF& l, FF& r) { makeSymbolicLink(l); makeSymbolicLink(r); setHash(l, 4); setHash(r, 4); },
                false, false, false, false, R::Equal},
    CompareCase{"two_links_to_other_targets_differ",
                [](FF& l, FF& r) { makeSymbolicLink(l); makeSymbolicLink(r); setHash(l, 4); setHash(r, 5); },
                false, false, false, false, R::Different}),
    [](const testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.name); });

}  // namespace
