#pragma once
// A real pair of text files for the selection tests: the left side UTF-8 with
// CR LF line ends, the right side UTF-16LE with its mark and LF line ends,
// analysed through a selection whose settings the test may change.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "compare/item_selection.h"
#include "item/norvo_file.h"
#include "item/text_item.h"
#include "support/temp_folder.h"
#include "support/text_fixtures.h"
#include "util/status_io.h"

namespace testing_support {

inline std::string joinedLines(const std::vector<std::string>& lines, const std::string& lineEnd) {
    std::string text;
    for (const std::string& line : lines)
        text += line + lineEnd;
    return text;
}

class TextPair {
public:
    static constexpr const char* LeftEnd = "\r\n";
    static constexpr const char* RightEnd = "\n";

    TextPair(const std::vector<std::string>& leftLines, const std::vector<std::string>& rightLines,
             SelectionServices services = {})
        : leftPath(folder.file("left.txt")), rightPath(folder.file("right.txt")), selection(settings, services) {
        write_file(str::to_utf16(leftPath), joinedLines(leftLines, LeftEnd));
        write_file(str::to_utf16(rightPath),
                   text_fixtures::encode(joinedLines(rightLines, RightEnd), TextEncoding::Utf16LE, true));
    }

    // False with the reason in the selection's error text.
    bool analyze() {
        selection.setPaths(leftPath, rightPath, leftPath, rightPath);
        return selection.analyze(NullStatusIO::instance());
    }

    NorvoFile& file(bool right) { return static_cast<NorvoFile&>(*selection.item(right ? 1 : 0).baseItem()); }

    // The line texts of one side's rows in order, rows without a line left out.
    std::vector<std::string> sideTexts(bool right) {
        std::vector<std::string> texts;
        for (const DiffRow& row : selection.table().rows) {
            const int32_t line = right ? row.right : row.left;
            if (line != -1)
                texts.push_back(selection.item(right ? 1 : 0).rowText(line).value_or("<gone>"));
        }
        return texts;
    }

    // The ids of added lines one side's rows and both undo stacks name.
    std::set<int32_t> usedExtraIds(bool right) const {
        std::set<int32_t> ids;
        const auto collect = [&](const std::vector<DiffRow>& rows) {
            for (const DiffRow& row : rows)
                if ((right ? row.right : row.left) < -1)
                    ids.insert(right ? row.right : row.left);
        };
        collect(selection.table().rows);
        for (const auto* stack : {&selection.history().undoRecords, &selection.history().redoRecords})
            for (const EditRecord& record : *stack)
                collect(record.rows->rows);
        return ids;
    }

    TempFolder folder;
    std::string leftPath;
    std::string rightPath;
    CompareSettings settings;
    ItemSelection selection;
};

}  // namespace testing_support
