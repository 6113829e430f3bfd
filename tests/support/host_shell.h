#pragma once
// Under Wine, a command of the host's own shell, for what a Windows program
// cannot do there: make a symbolic link, or rename a folder that the program
// under test holds without delete sharing (the host ignores Windows sharing,
// as another program on the machine could).
#include <filesystem>
#include <string>

namespace testing_support {

// The host's path of a Windows path, in single quotes for the shell; empty
// outside Wine.
std::string host_quoted(const std::filesystem::path& path);

// Runs `script` with the host's /bin/sh and waits until it has ended; false
// outside Wine, or when it could not be started or never ended.
bool run_host_shell(const std::string& script);

}  // namespace testing_support
