// The line table addresses 33,554,432 lines. These load that many and one
// more, about 0.6 GB each, so they run alone.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "file/text_limits.h"
#include "item/diff_file.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;
using testing_support::write_file;

TEST(LineLimitTest, TheMostLinesLoadAndOneMoreFailsNamingFileAndLimit) {
    TempFolder folder;
    const fs::path path = folder.path() / "feeds.txt";
    write_file(path, std::string(static_cast<size_t>(text_limits::MaxLines), '\n'));
    {
        DiffFile file;
        ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
        EXPECT_EQ(file.lineCount(), text_limits::MaxLines);
        EXPECT_EQ(file.rowText(text_limits::MaxLines - 1), "");
        EXPECT_EQ(file.lineOffset(text_limits::MaxLines), text_limits::MaxLines);
    }
    write_file(path, std::string(static_cast<size_t>(text_limits::MaxLines) + 1, '\n'));
    DiffFile file;
    try {
        file.load(path, CompareSettings{}, nullptr);
        FAIL() << "loaded " << file.lineCount() << " lines";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("feeds.txt"), std::string::npos) << text;
        EXPECT_NE(text.find("33,554,432"), std::string::npos) << text;
    }
}

}  // namespace
