// The window mode's cache file beside the settings file.
#include <gtest/gtest.h>

#include <filesystem>

#include "bgd/hash_cache_file.h"
#include "support/temp_folder.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

// Checks how a settings file's path leads to a cache: its file lies beside the ini, it is opened
// only when the switch is on, and a failed open gives a null pointer. The cap test covers turning
// a signed number into an unsigned limit.
TEST(HashCacheBesideSettings, OpensInTheSettingsFolderOnlyWhenSwitchedOn) {
    TempFolder folder;
    const std::string ini = folder.file("settings\\corvanta.ini");
    const fs::path db = folder.path() / L"settings" / L"hashcache.db";
    EXPECT_EQ(fs::path(hash_cache_path_beside(ini)), db);

    // The switched-off case goes first, while no file exists yet; after the open below, the check
    // for its absence could not pass.
    EXPECT_EQ(open_hash_cache_beside(ini, false), nullptr);
    EXPECT_FALSE(fs::exists(db)) << "a switched-off cache creates no file";

    std::unique_ptr<HashCache> cache = open_hash_cache_beside(ini, true);
    ASSERT_NE(cache, nullptr);
    EXPECT_TRUE(cache->isOpen());
    EXPECT_TRUE(fs::exists(db)) << "the missing folder is created";
}

TEST(HashCacheBesideSettings, ACacheThatCannotOpenIsNone) {
    TempFolder folder;
    // A folder where the file should be: no database can be made there.
    fs::create_directories(folder.path() / L"hashcache.db");
    EXPECT_EQ(open_hash_cache_beside(folder.file("corvanta.ini"), true), nullptr);
}

// A cap of 0 makes HashCache::evict do nothing, so -5 becomes 0.
TEST(HashCacheBesideSettings, ANegativeCapNeverEvicts) {
    EXPECT_EQ(hash_cache_cap(-5), 0u);
    EXPECT_EQ(hash_cache_cap(0), 0u);
    EXPECT_EQ(hash_cache_cap(500000), 500000u);
}

}  // namespace
