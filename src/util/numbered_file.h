#pragma once
// Making something under the first free numbered form of a name: each form
// is made at once, never found free first and made later, so that a name
// another program or running copy takes meanwhile is never written through,
// removed or replaced, and only gives way to the next form.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "util/kernel_handle.h"

// How many forms of a "<stem>_NN<extension>" name are tried: the name itself
// and "_01" to "_99".
inline constexpr int kNewFileNameAttempts = 100;
// How many forms of a ".nnn" name are tried: ".000" to ".999".
inline constexpr int kExtensionNumbers = 1000;

// How the numbered forms of a name are spelt.
enum class Numbering : uint8_t {
    // "notes.000" to "notes.999" for "notes.txt": the extension replaced, or
    // ".nnn" appended to a name without one (".profile" has none).
    Extension,
    // The name itself, then "notes_01.txt" to "notes_99.txt".
    Suffix,
};

// "<stem>_NN<extension>" of a file name, for a number from 1 on.
std::wstring numbered_name(const std::wstring& name, int number);

// The form `number` of `path`, spelt as `numbering` says (0 is the first).
std::filesystem::path numbered_form(const std::filesystem::path& path, Numbering numbering, int number);

// Makes something under `name` (a path, or a name alone): 0 when it made
// it; ERROR_FILE_EXISTS or ERROR_ALREADY_EXISTS when the name is taken (a
// file or a folder), and the next form is tried; any other Windows error
// ends the search.
using NameMaker = std::function<uint32_t(const std::filesystem::path& name)>;

// True for the errors that say a name is taken.
bool name_taken(uint32_t error);

// Makes something by `make` under the first form of `path` that it can be
// made under, trying each in turn; the form made, or empty with `error` set
// (ERROR_FILE_EXISTS when every form was taken).
std::filesystem::path make_first_free(const std::filesystem::path& path, Numbering numbering, const NameMaker& make,
                                      uint32_t& error);

// Makes `path` new for appending, or, when the name is taken, the first free
// "<stem>_NN<extension>" beside it; `made` is the name made. An empty handle
// with the last error set when none could be made.
FileHandle create_new_numbered(const std::filesystem::path& path, std::filesystem::path& made);
