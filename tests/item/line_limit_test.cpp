// The line table addresses 33,554,432 lines and 32-bit offsets. These load
// that many lines and one more (about 0.6 GB each) and stream 2 GiB, so they
// run alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "file/input_stream.h"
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
    // Refused before a line was stored: the table of all but the last line
    // would take 512 MiB only to be dropped.
    EXPECT_EQ(file.lineCount(), 0);
}

// A file that keeps growing while it is read: its entry said 100 bytes.
class EndlessReader final : public IFileReader {
public:
    int32_t read(void* buffer, int32_t count) override {
        static const std::string line = std::string(99, 'x') + "\n";
        auto* out = static_cast<char*>(buffer);
        for (int32_t done = 0; done < count;) {
            const auto n = std::min<int32_t>(count - done, static_cast<int32_t>(line.size() - at_));
            std::memcpy(out + done, line.data() + at_, static_cast<size_t>(n));
            done += n;
            at_ = (at_ + static_cast<size_t>(n)) % line.size();
        }
        return count;
    }
    std::string path() const override { return "growing.log"; }
    std::string dateTimeText() const override { return ""; }
    int32_t size() const override { return 100; }

private:
    size_t at_ = 0;
};

TEST(LineLimitTest, AStreamStopsBeforeItsOffsetsPassTwoGigabytes) {
    InputStream stream(std::make_unique<EndlessReader>());
    try {
        for (;;) {
            if (stream.plainRun(1 << 30).empty() && stream.next() == InputStream::End)
                FAIL() << "the text ended";
        }
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("growing.log"), std::string::npos) << text;
        EXPECT_NE(text.find("2 GB"), std::string::npos) << text;
    }
    EXPECT_GT(stream.bytesConsumed(), text_limits::MaxBytes - 8192);
    EXPECT_GE(stream.lineCount(), 21'000'000);
}

}  // namespace
