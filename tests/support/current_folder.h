#pragma once
// The process's current folder set for a scope and given back at its end.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testing_support {

class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder) {
        const DWORD length = GetCurrentDirectoryW(0, nullptr);
        previous_.resize(length);
        previous_.resize(GetCurrentDirectoryW(length, previous_.data()));
        EXPECT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    }
    ~CurrentFolder() { SetCurrentDirectoryW(previous_.c_str()); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::wstring previous_;
};

}  // namespace testing_support
