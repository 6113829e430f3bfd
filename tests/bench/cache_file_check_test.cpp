// Which --cache paths the benchmark hands to the hash cache, which deletes
// and remakes any file that is not a database.
#include <gtest/gtest.h>

#include "bench/cache_file_check.h"
#include "bgd/hash_cache.h"
#include "support/temp_folder.h"

namespace {

using bench::CacheFileKind;
using testing_support::TempFolder;
using testing_support::write_file;

TEST(CacheFileCheck, OnlyAbsentEmptyOrSqliteFilesAreCaches) {
    TempFolder folder;
    write_file(folder.path() / "results.csv", "label,mode\r\nrun1,tree\r\n");
    write_file(folder.path() / "empty.db", "");
    write_file(folder.path() / "short.db", "SQLite format");
    write_file(folder.path() / "no-zero.db", std::string("SQLite format 3!rest of a text file"));
    { HashCache made(folder.path() / "real.db"); ASSERT_TRUE(made.isOpen()); }

    EXPECT_EQ(bench::classify_cache_file(folder.path() / "missing.db"), CacheFileKind::New);
    EXPECT_EQ(bench::classify_cache_file(folder.path() / "missing-folder" / "c.db"), CacheFileKind::New);
    EXPECT_EQ(bench::classify_cache_file(folder.path() / "empty.db"), CacheFileKind::New);
    EXPECT_EQ(bench::classify_cache_file(folder.path() / "real.db"), CacheFileKind::Database);
    EXPECT_EQ(bench::classify_cache_file(folder.path() / "results.csv"), CacheFileKind::Foreign);
    EXPECT_EQ(bench::classify_cache_file(folder.path() / "short.db"), CacheFileKind::Foreign);
    EXPECT_EQ(bench::classify_cache_file(folder.path() / "no-zero.db"), CacheFileKind::Foreign);
    EXPECT_EQ(bench::classify_cache_file(folder.path()), CacheFileKind::Foreign) << "a folder";
}

}  // namespace
