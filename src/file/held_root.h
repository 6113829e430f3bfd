#pragma once
// A root of a run opened once, as the system opens the path that names it (a
// link as the root is followed: the user chose it), and held until the run
// ends, without delete sharing: on Windows no other program can rename, move
// or replace it, or a folder above it, between its listing and the steps
// that act in it, so the path that named it leads to it throughout.
#include <cstdint>
#include <string>

#include "file/handle_facts.h"
#include "util/kernel_handle.h"

class HeldRoot {
public:
    // Opens `path` (as openedPath names it; "\\?\" taken as it stands).
    explicit HeldRoot(const std::wstring& path);

    bool isOpen() const { return static_cast<bool>(handle_); }
    // The Windows error when it could not be opened or asked.
    uint32_t error() const { return error_; }
    bool isFolder() const { return isOpen() && facts_.folder(); }
    const HandleFacts& facts() const { return facts_; }

private:
    FileHandle handle_;
    HandleFacts facts_;
    uint32_t error_ = 0;
};
