/*
 * Builds CSV fields and appends rows to a results file. A failed write is not reported by the row
 * itself: it stays in the stream's state until close returns it, so callers have to check that
 * result.
 */
#include "bench/csv_file.h"

#include <system_error>

namespace csv {

std::string quoted(std::string_view field) {
    std::string text = "\"";
    for (char c : field) {
        if (c == '"')
            text += '"';
        text += c;
    }
    text += '"';
    return text;
}

std::string quoted_when_needed(std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(field);
    return quoted(field);
}

Existence existence(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Tested before the error code, which a missing file may set as well.
    if (status.type() == std::filesystem::file_type::not_found)
        return Existence::Missing;
    if (error)
        return Existence::Unknown;
    return Existence::Present;
}

AppendFile::AppendFile(const std::filesystem::path& path) : out_(path, std::ios::binary | std::ios::app) {}

bool AppendFile::empty() {
    // Right after opening, the position need not be the file's end yet, so it is moved there
    // before being read.
    out_.seekp(0, std::ios::end);
    return out_.tellp() == std::streampos(0);
}

void AppendFile::row(std::string_view fields) {
    out_.write(fields.data(), static_cast<std::streamsize>(fields.size()));
    out_ << kRowEnd;
}

bool AppendFile::close() {
    out_.flush();
    // Taken after the flush so that buffered rows count; the later fail test adds an error of the
    // closing itself.
    const bool written = out_.good();
    out_.close();
    return written && !out_.fail();
}

}  // namespace csv
