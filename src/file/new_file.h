#pragma once
// A file the program makes itself, new, before it writes a byte to it. A
// name that was there first (a file, a hard link to someone else's file, a
// symbolic link) is never opened for writing: making the file fails on it and
// another name is tried. Its temporary name holds random digits no one can
// foresee, so no one can plant something there in advance. The file is held
// open from its making until it takes its final name, through the handle, in
// the folder held open beside it: no one can swap it for another meanwhile.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/kernel_handle.h"

// What becomes of a file already under the final name.
enum class NameClash : uint8_t {
    Replace,       // the new file takes its place, unless it is read-only
    KeepExisting,  // the new file takes the first free name "<stem>_NN<extension>"
};

class NewFile {
public:
    NewFile() = default;
    NewFile(NewFile&&) noexcept = default;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    // A file not given its final name is deleted.
    ~NewFile() { discard(); }

    // Makes "<target's name>.<random digits>.tmp" beside `target`, open for
    // writing and shared for reading only. 0 or the Windows error code.
    uint32_t create(const std::filesystem::path& target);

    bool isOpen() const { return static_cast<bool>(file_); }
    HANDLE handle() const { return file_.get(); }
    const std::filesystem::path& temporaryPath() const { return temporary_; }
    // The name it took; empty until it took one.
    const std::filesystem::path& finalPath() const { return final_; }

    // Gives the file `name` in its folder and closes it. With KeepExisting
    // and the name taken, the next free numbered name is taken instead; with
    // Replace a read-only file there stays, and the answer is
    // ERROR_ACCESS_DENIED, as Windows gives it. 0 or the Windows error code;
    // on an error the file stays open under its temporary name.
    uint32_t takeName(const std::wstring& name, NameClash clash);
    // Closes the file and deletes it.
    void discard() noexcept;
    // Closes the file and leaves it under its temporary name.
    void keep() noexcept;

private:
    FileHandle folder_;
    FileHandle file_;
    std::filesystem::path temporary_;
    std::filesystem::path final_;
};
