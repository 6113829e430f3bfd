#pragma once
// The owner of a file made to be thrown away: deleted when the owner ends,
// unless it was kept (renamed into place, or handed to the user).
#include <filesystem>
#include <utility>

class TempFile {
public:
    TempFile() noexcept = default;
    explicit TempFile(std::filesystem::path path) noexcept : path_(std::move(path)) {}
    TempFile(TempFile&& other) noexcept : path_(other.keep()) {}
    TempFile& operator=(TempFile&& other) noexcept {
        if (this != &other) {
            remove();
            path_ = other.keep();
        }
        return *this;
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() { remove(); }

    const std::filesystem::path& path() const noexcept { return path_; }
    explicit operator bool() const noexcept { return !path_.empty(); }

    // Gives the file up: it stays where it is.
    std::filesystem::path keep() noexcept;
    // Deletes the file now (a file already gone counts as deleted); false,
    // with the failure logged, when it is still there.
    bool remove() noexcept;

private:
    std::filesystem::path path_;
};
