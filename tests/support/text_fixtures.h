#pragma once
// Text files for the load and save tests: lines in any encoding and with any
// line end, and the table rows that save them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "compare/diff_table.h"
#include "file/text_encoding.h"
#include "item/norvo_file.h"
#include "util/str.h"

namespace text_fixtures {

// UTF-8 lines as the bytes of a file. ANSI takes Latin-1 characters as their
// code (the code page 1252 for these); UTF-16 gets its mark.
inline std::string encode(const std::string& utf8, TextEncoding encoding, bool mark) {
    const std::wstring wide = str::to_utf16(utf8);
    std::string bytes;
    switch (encoding) {
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        if (mark)
            bytes = encoding == TextEncoding::Utf16LE ? "\xFF\xFE" : "\xFE\xFF";
        for (const wchar_t c : wide) {
            const auto u = static_cast<uint16_t>(c);
            const char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
            bytes += encoding == TextEncoding::Utf16LE ? low : high;
            bytes += encoding == TextEncoding::Utf16LE ? high : low;
        }
        return bytes;
    case TextEncoding::Ansi:
        for (const wchar_t c : wide)
            bytes += static_cast<char>(c & 0xFF);
        return bytes;
    default:
        return (mark ? "\xEF\xBB\xBF" : "") + utf8;
    }
}

// Every line of the side unchanged.
inline std::vector<DiffRow> unchangedRows(int32_t lines) {
    std::vector<DiffRow> rows;
    for (int32_t i = 0; i < lines; ++i)
        rows.push_back({i, i, 0});
    return rows;
}

// A row holding an extra line on the left side.
inline DiffRow addedLeft(int32_t id) {
    return {id, -1, RowFlags::LeftEdited};
}

// The first save step and the second, without backup; true when saved.
inline bool save(NorvoFile& file, const std::vector<DiffRow>& rows, uint32_t side = RowFlags::LeftEdited) {
    std::unique_ptr<TextItem> written = file.buildSavedText(rows, side);
    return written && file.commitSave(*written, false) == SaveCommit::Saved;
}

inline std::vector<std::string> rowTexts(BaseItem& item) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < item.rowCount(); ++i)
        texts.push_back(item.rowText(i).value_or("<none>"));
    return texts;
}

inline size_t filesIn(const std::filesystem::path& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

}  // namespace text_fixtures
