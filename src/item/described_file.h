#pragma once
// A file shown as a few description lines instead of its content (binary and
// executable files). The lines are compared like text lines; equal lines of
// the two sides pair.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "item/diff_file.h"

class DescribedFile : public DiffFile {
public:
    // The row's description line; none outside the rows.
    bool rowTextInto(int32_t row, std::string& text) override;
    // What the snapshot finds; the file itself is never held open.
    ChangeCheck checkChanged() override;

    const std::vector<std::string>& rows() const { return rows_; }

protected:
    // Forgets the last load and takes a new snapshot of the path; false when
    // the path names no file any more.
    bool beginLoad(const std::filesystem::path& path);
    // Every non-empty line becomes a row, hashed like any text line.
    void setRows(const std::vector<std::string>& lines);

private:
    std::vector<std::string> rows_;
};
