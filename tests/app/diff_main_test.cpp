#include "app/diff_main.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui/message_box.h"
#include "support/temp_folder.h"
#include "util/str.h"

namespace {

struct Box {
    std::string text;
    std::string caption;
    UINT type;
};

// The settings record reports a failed save through what it is handed; the
// program's own record hands it a message box, shown once per run.
TEST(ProgramSettings, FailedSaveIsShownInOneErrorBox) {
    testing_support::TempFolder folder;
    DiffMain program;
    program.iniPath = str::path_to_utf8(folder.path() / L"gone" / L"corvanta.ini");
    program.storage.setPath(program.iniPath);

    std::vector<Box> boxes;
    const auto previous = win::set_message_box_answerer(
        [&boxes](HWND, std::string_view text, std::string_view caption, UINT type) {
            boxes.push_back({std::string(text), std::string(caption), type});
            return IDOK;
        });
    EXPECT_FALSE(program.writeProfileInfo());
    EXPECT_FALSE(program.writeProfileInfo());
    win::set_message_box_answerer(previous);

    ASSERT_EQ(boxes.size(), 1u) << "shown once per run";
    EXPECT_EQ(boxes[0].caption, "Corvanta");
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_NE(boxes[0].text.find(program.iniPath), std::string::npos) << boxes[0].text;
}

}  // namespace
