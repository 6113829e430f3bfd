#pragma once
// Names planted where a program might write: a hard link to a file elsewhere
// (someone else's) and a plain file, at the names a writer could foresee.
// Each must be left as it was.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace testing_support {

// "<target>.<process id>.tmp": the temporary name anyone could foresee.
inline std::filesystem::path foreseeable_temporary(const std::filesystem::path& target) {
    return target.native() + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
}

class PlantedNames {
public:
    // A file `victim` that belongs to someone else, and a second name of it at `at`.
    void hardLink(const std::filesystem::path& at, const std::filesystem::path& victim) {
        write_file(victim, "someone else's file\n");
        ASSERT_TRUE(CreateHardLinkW(at.c_str(), victim.c_str(), nullptr)) << GetLastError();
        planted_.push_back({at, "someone else's file\n"});
        planted_.push_back({victim, "someone else's file\n"});
    }
    // A plain file at `at`.
    void file(const std::filesystem::path& at) {
        write_file(at, "planted\n");
        planted_.push_back({at, "planted\n"});
    }
    void expectUnchanged() const {
        for (const Planted& p : planted_) {
            EXPECT_TRUE(std::filesystem::exists(p.path)) << p.path.string();
            EXPECT_EQ(read_file(p.path), p.bytes) << p.path.string();
        }
    }

private:
    struct Planted {
        std::filesystem::path path;
        std::string bytes;
    };
    std::vector<Planted> planted_;
};

}  // namespace testing_support
