// The built program as a whole process: exit codes and console output.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/child_process.h"
#include "util/exit_codes.h"

namespace {

// The installing mode without a package, hash and process id: exit 3, and
// nothing written or shown.
TEST(Program, ApplyUpdateWithoutItsArgumentsEndsAtOnce) {
    testing_support::ChildProcess program(L"\"" + std::wstring(CORVANTA_EXE) + L"\" /apply-update", {}, true);
    ASSERT_TRUE(program.started());
    const std::string output = program.readOutput();
    EXPECT_EQ(program.waitForExit(), DWORD{exit_code::CommandLineError});
    EXPECT_EQ(output, "");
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
