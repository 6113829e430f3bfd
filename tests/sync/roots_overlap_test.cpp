// Roots and logs judged by what they open, not how they are spelt: a second
// drive letter onto a folder inside a tree, and a link in a tree leading to
// the other root, are found through the comparison's listing.
#include "sync/roots_overlap.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bgd/wine_network_drive.h"
#include "compare/item_selection.h"
#include "item/directory_object.h"
#include "settings/compare_settings.h"
#include "support/folder_selection.h"
#include "support/temp_folder.h"
#include "support/wine.h"
#include "util/status_io.h"
#include "util/str.h"

namespace fs = std::filesystem;
using testing_support::TempFolder;
using testing_support::write_file;

namespace {

// Two folders compared as /sync and the Synchronize dialog compare them.
class Compared {
public:
    Compared(const std::wstring& left, const std::wstring& right) : selection_(settings_) {
        testing_support::set_folders(selection_, left, right);
        analyzed_ = selection_.analyze(NullStatusIO::instance());
    }

    const std::vector<FFPtr>& entries() {
        static const std::vector<FFPtr> none;
        auto* listing = dynamic_cast<DirectoryObject*>(selection_.item(0).baseItem());
        EXPECT_TRUE(analyzed_);
        EXPECT_NE(listing, nullptr);
        return listing != nullptr ? listing->combined().entries : none;
    }

private:
    CompareSettings settings_;
    ItemSelection selection_;
    bool analyzed_ = false;
};

void makeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    write_file(path, bytes);
}

}  // namespace

TEST(RootsOverlap, APathIsWithinTheFolderItOrItsNearestExistingFolderLiesIn) {
    TempFolder folder;
    const fs::path root = folder.path() / L"root";
    makeFile(root / L"sub" / L"a.txt", "a");
    fs::create_directories(folder.path() / L"root-sibling");
    const struct {
        fs::path path;
        bool within;
    } cases[] = {
        {root, true},
        {root / L"sub" / L"a.txt", true},
        {root / L"SUB" / L"not made" / L"x.log", true},
        {root / L"sub" / L".." / L"x.log", true},
        {folder.path() / L"root-sibling" / L"x.log", false},
        {folder.path() / L"rootx.log", false},
        {folder.path() / L"x.log", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sync::path_within(c.path.wstring(), root.wstring()), c.within) << c.path;
    EXPECT_EQ(sync::enclosing_path((root / L"x.log").wstring(),
                                   {(folder.path() / L"missing").wstring(), (root / L"sub").wstring(), root.wstring()}),
              root.wstring());
    EXPECT_EQ(sync::enclosing_path((folder.path() / L"x.log").wstring(), {root.wstring()}), L"");
}

// "R " and "R" are two folders, whatever a final path leaves out of their
// names' ends (Wine's gives "R" for both): /sync names the first
// "\\?\...\R ", as it opens it. Each is judged by what it is, and a folder
// inside either still lies inside it.
TEST(RootsOverlap, AFolderWhoseNameEndsInASpaceIsNotItsTwin) {
    TempFolder folder;
    const std::wstring plain = (folder.path() / L"R").wstring();
    const std::wstring spaced = L"\\\\?\\" + plain + L" ";
    makeFile(fs::path(plain) / L"inner" / L"a.txt", "plain");
    makeFile(fs::path(spaced) / L"inner" / L"b.txt", "spaced");
    const struct {
        std::wstring left;
        std::wstring right;
        bool overlap;
    } cases[] = {
        {spaced, plain, false},
        {plain, spaced, false},
        {spaced, spaced + L"\\inner", true},
        {spaced + L"\\inner", spaced, true},
        {plain, plain + L"\\inner", true},
        {spaced, L"\\\\?\\" + plain + L"\\inner", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(str::to_utf8(c.left + L" | " + c.right));
        EXPECT_EQ(sync::roots_overlap(c.left, c.right), c.overlap);
        Compared compared(c.left, c.right);
        EXPECT_EQ(sync::compared_roots_overlap(compared.entries(), c.left, c.right), c.overlap);
        EXPECT_EQ(sync::path_within(c.right + L"\\x.log", c.left), c.overlap && c.left.size() <= c.right.size());
    }
}

// Under Wine a folder reached through a drive letter that maps it resolves
// to whichever drive maps it at that moment. Resolved to the drive, neither
// the paths nor the folders above a root show that the drive lies inside the
// other tree: only its listing does. Resolved into the tree, the paths show
// it and the listing is not looked at. Either way the callers' checks (the
// paths, then the listing) find the overlap.
TEST(RootsOverlap, ADriveLetterOntoAFolderInsideTheOtherTreeOverlaps) {
    TempFolder folder;
    const fs::path source = folder.path() / L"src";
    makeFile(source / L"inner" / L"precious.txt", "precious");
    makeFile(source / L"top.txt", "top");
    makeFile(folder.path() / L"other" / L"o.txt", "other");
    const testing_support::WineNetworkDrive drive(source / L"inner");
    // Under Wine the drive is always made: a set-up that failed must not pass
    // for a check that found no fault.
    if (!drive.made() && testing_support::running_under_wine())
        FAIL() << "no second drive letter: " << drive.failure();
    if (!drive.made())
        GTEST_SKIP() << "no second drive letter: " << drive.failure();
    const std::wstring src = source.wstring();
    const std::wstring alias = drive.root();

    Compared forward(src, alias);
    EXPECT_TRUE(sync::compared_roots_overlap(forward.entries(), src, alias));
    for (const std::wstring& inside : {alias, alias + L"later\\x.log"}) {
        if (sync::on_one_volume(src, inside)) {
            EXPECT_TRUE(sync::path_within(inside, src)) << "resolved into the tree: " << str::to_utf8(inside);
            EXPECT_FALSE(sync::listing_holds(forward.entries(), 0, src, inside));
        } else {
            EXPECT_TRUE(sync::listing_holds(forward.entries(), 0, src, inside)) << str::to_utf8(inside);
        }
    }
    Compared backward(alias, src);
    EXPECT_TRUE(sync::compared_roots_overlap(backward.entries(), alias, src));

    // Separate trees are not taken for one, though every folder is looked at.
    const std::wstring other = (folder.path() / L"other").wstring();
    Compared apart(other, alias);
    EXPECT_FALSE(sync::compared_roots_overlap(apart.entries(), other, alias));
    EXPECT_FALSE(sync::listing_holds(apart.entries(), 0, other, alias + L"x.log"));
    EXPECT_FALSE(sync::listing_holds(apart.entries(), 1, alias, other));
}

#ifdef CORVANTA_LINK_TARGET_TREE
// "target\sub" is a link, made on the Linux side, to "outside". A
// synchronisation skips links with all below them, so a folder that only a
// link leads to is no overlap.
TEST(RootsOverlap, AFolderThatOnlyALinkLeadsToIsNoOverlap) {
    const fs::path tree = CORVANTA_LINK_TARGET_TREE;
    const std::wstring target = (tree / L"target").wstring();
    const std::wstring outside = (tree / L"outside").wstring();
    ASSERT_TRUE(fs::exists(tree / L"outside" / L"a.txt"));
    Compared compared(outside, target);
    EXPECT_FALSE(sync::compared_roots_overlap(compared.entries(), outside, target));
    EXPECT_TRUE(sync::roots_overlap(target, (tree / L"target" / L"sub" / L"deeper").wstring()));
    EXPECT_TRUE(sync::roots_overlap(outside, (tree / L"target" / L"sub").wstring()));
}
#endif
