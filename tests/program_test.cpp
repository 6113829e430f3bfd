// The built program as a whole process: exit codes and console output.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/child_process.h"
#include "util/exit_codes.h"

namespace {

TEST(Program, ConsoleModesNotYetAvailableSaySoAndExitAsUnavailable) {
    for (const wchar_t* mode : {L"/apply-update"}) {
        testing_support::ChildProcess program(L"\"" + std::wstring(CORVANTA_EXE) + L"\" " + mode, {}, true);
        ASSERT_TRUE(program.started());
        const std::string output = program.readOutput();
        EXPECT_EQ(program.waitForExit(), DWORD{exit_code::ModeUnavailable});
        EXPECT_NE(output.find("is not available in this build\r\n"), std::string::npos) << output;
    }
}

// The /sync mode runs: folders that do not exist are a usage error.
TEST(Program, SyncModeRefusesFoldersThatDoNotExist) {
    testing_support::ChildProcess program(L"\"" + std::wstring(CORVANTA_EXE) + L"\" /sync a b --mirror", {}, true);
    ASSERT_TRUE(program.started());
    const std::string output = program.readOutput();
    EXPECT_EQ(program.waitForExit(), DWORD{3});
    EXPECT_NE(output.find("not a folder: \"a\" (archives are view-only and cannot be a sync root)\r\nexit=3\r\n"),
              std::string::npos)
        << output;
}

}  // namespace
