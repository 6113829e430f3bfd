#pragma once
// The path of a file the program writes beside what it compares: a report or
// a log. Some spellings make Windows write another file than their text
// shows to a check that reads the path as a string: a stream part is the file
// before it, and an extended-length path ("\\?\", "\??\") is taken as it
// stands where the full path of it is resolved. Such spellings are refused;
// every other path is taken in one full form, which every check of it and
// the write itself use.
#include <string>

struct OutputPath {
    std::wstring path;    // the full path, "\??\" read as "\\?\"; empty when refused
    std::string refusal;  // why no file is written there, to follow the path; empty when one is
};

// Refused: a name with a stream part ("name:stream", "name::$DATA"); an
// extended-length path not in its full normal form (a '/', an empty, "." or
// ".." element, a name ending in a dot or a space); a path that names no
// file on a drive, share or volume (a device, a pipe, "\\?\GLOBALROOT\...");
// and one whose full path cannot be formed.
OutputPath output_path(const std::wstring& given);
