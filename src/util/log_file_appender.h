#pragma once
// The file of a console mode's log, appended to line by line. A write the
// volume takes only in part is written on; one it refuses (a full disk) ends
// the file's lines there, which is said once where the run is watched, on
// the console and in the program log: later lines would leave a gap in it.
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "util/write_all.h"

class LogFileAppender {
public:
    LogFileAppender() = default;
    // Writes through `write` (tests stand in for the volume).
    explicit LogFileAppender(FileWriteCall write) : write_(std::move(write)) {}

    // Appends `bytes` to `file`, the log named `name`; `tag` begins the
    // program log's line ("[sync]").
    void append(HANDLE file, const std::string& bytes, const std::filesystem::path& name, std::string_view tag);

private:
    FileWriteCall write_ = system_write;
    bool cutShort_ = false;
};
