#pragma once
// A file made new under a name, or under the first free numbered form of it
// when the name is taken: a file already there (or a link to someone else's)
// is never opened for writing.
#include <filesystem>
#include <string>

#include "util/kernel_handle.h"

// How many names making a file tries before it gives up.
inline constexpr int kNewFileNameAttempts = 100;

// "<stem>_NN<extension>" of a file name, for a number from 1 on.
std::wstring numbered_name(const std::wstring& name, int number);

// Makes `path` new for appending, or, when the name is taken, the first free
// "<stem>_NN<extension>" beside it; `made` is the name made. An empty handle
// with the last error set when none could be made.
FileHandle create_new_numbered(const std::filesystem::path& path, std::filesystem::path& made);
