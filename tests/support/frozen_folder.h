#pragma once
// A folder in which nothing can be made, renamed or removed while the guard
// lives, as on a read-only share: made so on the host (chattr +i), since the
// tests run as root, whom neither Unix permissions nor Windows' read-only
// attribute stop. The files already in it can still be read and written.
#include <filesystem>
#include <string>

namespace testing_support {

class FrozenFolder {
public:
    explicit FrozenFolder(std::filesystem::path folder);
    // Thawed again.
    ~FrozenFolder();
    FrozenFolder(const FrozenFolder&) = delete;
    FrozenFolder& operator=(const FrozenFolder&) = delete;

    // Whether a new file in it was refused; false where the host cannot
    // freeze it (not under Wine, or a file system without the flag).
    bool frozen() const { return !refusal_.empty(); }
    // What the system said to the program that tried to make that file.
    const std::string& refusal() const { return refusal_; }

private:
    std::filesystem::path folder_;
    std::string refusal_;
};

}  // namespace testing_support
