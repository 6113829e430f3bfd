#pragma once
// CSV rows as RFC 4180 has them, appended to a results file whose rows any
// CSV reader takes: fields quoted with inner quotes doubled, rows ending in
// CR LF, written in binary so the bytes stay as given.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace csv {

// The field in double quotes, each inner double quote doubled.
std::string quoted(std::string_view field);
// The field as it is, or quoted when it holds a comma, a double quote, CR or LF.
std::string quoted_when_needed(std::string_view field);

inline constexpr char kRowEnd[] = "\r\n";

enum class Existence { Missing, Present, Unknown };

// Whether the file exists; Unknown when the system cannot tell.
Existence existence(const std::filesystem::path& path);

// A results file opened to append; check isOpen.
class AppendFile {
public:
    explicit AppendFile(const std::filesystem::path& path);
    bool isOpen() const { return out_.is_open(); }
    // True when nothing is in the file yet.
    bool empty();
    // Writes the fields (already joined) and the row end.
    void row(std::string_view fields);
    // Flushes and closes; false when a write failed.
    bool close();

private:
    std::ofstream out_;
};

}  // namespace csv
