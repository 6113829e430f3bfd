/*
 * Checks that win::shell_launch hands its request to the launcher that is set and returns that
 * launcher's result, and that with none replaced the shell's own error comes back. A launcher
 * stays set until another is, so the test that replaces it must put the old one back.
 */
#include "util/shell_launch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct LauncherScope {
    explicit LauncherScope(win::ShellLauncher launcher) : previous(win::set_shell_launcher(std::move(launcher))) {}
    ~LauncherScope() { win::set_shell_launcher(std::move(previous)); }
    win::ShellLauncher previous;
};

TEST(ShellLaunch, AReplacedLauncherSeesTheWholeRequestAndItsResultIsReturned) {
    // Declared before the scope, so it outlives the launcher that holds a reference to it.
    std::vector<win::ShellLaunch> seen;
    LauncherScope scope([&](const win::ShellLaunch& request) {
        seen.push_back(request);
        return INT_PTR{42};
    });
    const INT_PTR result = win::shell_launch({nullptr, L"openas", L"C:\\r\u00e9port.html", L"-x", L"C:\\", SW_SHOW});
    EXPECT_EQ(result, 42);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].verb, L"openas");
    EXPECT_EQ(seen[0].file, L"C:\\r\u00e9port.html");
    EXPECT_EQ(seen[0].parameters, L"-x");
    EXPECT_EQ(seen[0].directory, L"C:\\");
    EXPECT_EQ(seen[0].show, SW_SHOW);
    EXPECT_TRUE(win::shell_launch_succeeded(result));
}

TEST(ShellLaunch, TheShellsOwnErrorComesBackForAMissingFile) {
    win::ShellLaunch request;
    request.file = L"C:\\no such folder\\no such file.txt";
    const INT_PTR result = win::shell_launch(request);
    EXPECT_FALSE(win::shell_launch_succeeded(result));
    EXPECT_EQ(result, SE_ERR_FNF);
}

}  // namespace
