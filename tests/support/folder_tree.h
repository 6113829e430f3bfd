#pragma once
// Builds folder trees on disk for folder comparison tests: files with given
// bytes and a given local write time, hidden folders.
#include <windows.h>

#include <filesystem>
#include <string>

namespace testing_support {

// A local wall-clock time, whole seconds.
struct LocalTime {
    int year = 2024;
    int month = 5;
    int day = 1;
    int hour = 12;
    int minute = 0;
    int second = 0;
};

// Writes the file (its folders made on the way) and sets its write time to
// the local time in the zone the process runs in, so expected date cells do
// not depend on that zone.
void write_file_at(const std::filesystem::path& path, const std::string& bytes, const LocalTime& when);
// Sets a folder's write time, which adding entries to it has moved.
void set_folder_time(const std::filesystem::path& path, const LocalTime& when);
// Makes the folder (and its parents); hidden when asked, by attribute.
void make_folder(const std::filesystem::path& path, bool hidden = false);

}  // namespace testing_support
