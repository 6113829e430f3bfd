/*
 * Checks that a TempFile deletes the file it holds when it ends, unless keep() released it or a
 * move handed it on. remove() deletes at once and tells whether the file is gone; either way the
 * owner then holds nothing, which the tests see through its conversion to bool. Each test works in
 * a temporary folder of its own.
 */
#include "util/temp_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <type_traits>
#include <utility>

#include "support/temp_folder.h"
#include "util/kernel_handle.h"

namespace {

using testing_support::TempFolder;
using testing_support::write_file;

// Two owners of one path would both delete it, so the type can be moved but not copied.
static_assert(!std::is_copy_constructible_v<TempFile> && !std::is_copy_assignable_v<TempFile>);
static_assert(std::is_nothrow_move_constructible_v<TempFile> && std::is_nothrow_move_assignable_v<TempFile>);

TEST(TempFile, DeletesItsFileWhenItEndsUnlessKept) {
    TempFolder folder;
    const std::filesystem::path dropped = folder.path() / "dropped.0001";
    const std::filesystem::path kept = folder.path() / "kept.0002";
    write_file(dropped, "a");
    write_file(kept, "b");
    {
        TempFile droppedOwner(dropped);
        TempFile keptOwner(kept);
        EXPECT_EQ(keptOwner.keep(), kept);
        EXPECT_FALSE(keptOwner);
    }
    EXPECT_FALSE(std::filesystem::exists(dropped));
    EXPECT_TRUE(std::filesystem::exists(kept));
}

TEST(TempFile, MovingHandsTheFileOnAndAssigningDeletesTheOldOne) {
    TempFolder folder;
    const std::filesystem::path first = folder.path() / "first.0001";
    const std::filesystem::path second = folder.path() / "second.0002";
    write_file(first, "a");
    write_file(second, "b");
    TempFile owner(first);
    TempFile moved(std::move(owner));
    EXPECT_FALSE(owner);
    EXPECT_EQ(moved.path(), first);
    // The temporary hands over second; first, which moved held until now, must be deleted and not
    // forgotten.
    moved = TempFile(second);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(second));
    EXPECT_TRUE(moved.remove());
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_TRUE(moved.remove());  // nothing held: nothing to do
}

TEST(TempFile, AFileAlreadyGoneCountsAsDeletedAndAnOpenOneIsReported) {
    TempFolder folder;
    TempFile gone(folder.path() / "never.0001");
    EXPECT_TRUE(gone.remove());

    const std::filesystem::path open = folder.path() / "open.0002";
    write_file(open, "a");
    // Opened without FILE_SHARE_DELETE, as a file being read is: it cannot go.
    FileHandle reader(CreateFileW(open.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(reader);
    TempFile owner(open);
    EXPECT_FALSE(owner.remove());
    EXPECT_FALSE(owner);  // told once; the file is the user's to find now
    // With the reader closed the file could be deleted, but the owner let go of it when remove()
    // failed, so it stays.
    reader.reset();
    EXPECT_TRUE(std::filesystem::exists(open));
}

}  // namespace
