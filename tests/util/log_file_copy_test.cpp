// The copy of the log lines in a file, for a mode whose account must outlive
// it: every line reaches the file whole, however little a write takes, and a
// volume that fills up ends the file there, which the lines in memory say.
#include "util/log_file_copy.h"

#include <gtest/gtest.h>

#include <string>

#include "support/log_lines.h"
#include "support/planted_names.h"
#include "support/short_volume.h"
#include "support/temp_folder.h"
#include "util/logging.h"

namespace {

namespace fs = std::filesystem;

// The lines of the file, each without the time and thread its line begins with.
std::vector<std::string> messagesIn(const std::string& text) {
    std::vector<std::string> found;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t message = line.rfind("] ");
        found.push_back(message == std::string::npos ? line : line.substr(message + 2));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return found;
}

TEST(LogFileCopy, EveryLineIsWrittenWholeAndAFullVolumeIsSaidOnce) {
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "a volume that fills up" : "a volume taking five bytes a write");
        testing_support::TempFolder temp;
        const fs::path file = temp.path() / L"apply.log";
        const testing_support::LogLines caught;
        testing_support::ShortVolume volume(full ? 70 : 100000, 5);
        {
            logging::LogFileCopy copy(file, volume.call());
            ASSERT_TRUE(copy.copying());
            logging::info("first line of the account");
            logging::info("second line of the account");
            logging::info("third line of the account");
            if (full) {
                const std::vector<std::string> memory = std::static_pointer_cast<logging::ringbuffer_sink_mt>(
                                                            spdlog::default_logger()->sinks().front())
                                                            ->lines();
                size_t said = 0;
                for (const std::string& line : memory)
                    said += line.find("the log copy '" + file.string() + "' could not be written whole (") !=
                            std::string::npos;
                EXPECT_EQ(said, 1u);
            }
        }
        const std::string written = testing_support::read_file(file);
        EXPECT_EQ(written.size(), volume.taken());
        if (full) {
            EXPECT_EQ(written.size(), 70u);
            continue;
        }
        const std::vector<std::string> lines = messagesIn(written);
        ASSERT_GE(lines.size(), 3u) << written;
        EXPECT_EQ(lines[0], "first line of the account\r");
        EXPECT_EQ(lines[2], "third line of the account\r");
    }
}

// A name taken by a file or by a second name of someone else's file is never
// appended to: the copy is made new under the next numbered name.
TEST(LogFileCopy, ANameThatWasThereIsNeverAppendedTo) {
    testing_support::TempFolder temp;
    const fs::path file = temp.path() / L"apply.log";
    testing_support::PlantedNames names;
    names.hardLink(file, temp.path() / L"elsewhere.txt");
    names.file(temp.path() / L"apply_01.log");
    {
        logging::LogFileCopy copy(file);
        ASSERT_TRUE(copy.copying());
        logging::info("a line of the account");
    }
    names.expectUnchanged();
    const std::vector<std::string> lines = messagesIn(testing_support::read_file(temp.path() / L"apply_02.log"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "a line of the account\r");
}

}  // namespace
