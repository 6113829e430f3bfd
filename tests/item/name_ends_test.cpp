// Names that end in a dot or a space, at the root, in a folder on the way or
// at the file, with a mask or without, beside twins of the names without
// those ends and alone: a folder comparison lists the folder the root opens,
// each row names the very entry listed, the pair of a row opens those two
// files, and a save writes the file and its backup there, never the twin.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "compare/item_selection.h"
#include "item/norvo_file.h"
#include "item/text_item.h"
#include "support/file_index.h"
#include "support/folder_selection.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::folders_by_name;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

constexpr std::wstring_view kExtended = L"\\\\?\\";

// How a root is typed.
enum class Typed {
    Plain,      // as it is
    Separator,  // with a separator after it, which keeps its last name whole
    Extended,   // behind "\\?\", taken as it stands
};

struct NameEndCase {
    const char* what;
    std::wstring root;  // below the side's folder
    Typed typed;
    std::wstring mask;   // empty: the root is a folder
    std::wstring entry;  // below the root
};

const NameEndCase kCases[] = {
    {"a folder ending in a dot", L"L", Typed::Plain, L"", L"d.\\f.txt"},
    {"a folder ending in a space", L"L", Typed::Plain, L"", L"d \\f.txt"},
    {"a file ending in a dot", L"L", Typed::Plain, L"", L"f.txt."},
    {"a file ending in a space in a folder ending in a dot", L"L", Typed::Plain, L"", L"d.\\e\\f.txt "},
    {"a root ending in a space, typed with a separator, and names below", L"L ", Typed::Separator, L"",
     L"d.\\e \\f.txt"},
    {"a root ending in a dot, typed whole", L"L.", Typed::Extended, L"", L"d.\\f.txt"},
    {"a root in a folder ending in a space", L"M \\L", Typed::Plain, L"", L"d.\\f.txt"},
    {"a mask in a root ending in a space", L"L ", Typed::Plain, L"*.txt", L"f.txt"},
    {"a mask in a root ending in a dot, typed whole", L"L.", Typed::Extended, L"*.txt", L"f.txt"},
};

// Each name of a relative path without the dots and spaces that end it: what
// a plain path names where Wine, or Windows at the end, drops them.
std::wstring twinOf(const std::wstring& relative) {
    std::wstring twin;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find(L'\\', start);
        if (end == std::wstring::npos)
            end = relative.size();
        std::wstring name = relative.substr(start, end - start);
        while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
            name.pop_back();
        twin += (twin.empty() ? L"" : L"\\") + name;
        start = end + 1;
    }
    return twin;
}

// Writes the file `relative` below `folder`, making the folders on the way,
// every name kept as it is.
void writeBelow(const fs::path& folder, const std::wstring& relative, const std::string& bytes) {
    std::wstring path = std::wstring(kExtended) + folder.wstring();
    for (size_t slash = relative.find(L'\\'); slash != std::wstring::npos; slash = relative.find(L'\\', slash + 1))
        CreateDirectoryW((path + L"\\" + relative.substr(0, slash)).c_str(), nullptr);
    write_file(path + L"\\" + relative, bytes);
}

std::string typedRoot(const fs::path& side, const NameEndCase& c) {
    std::wstring root = side.wstring() + L"\\" + c.root;
    if (c.typed == Typed::Extended)
        root = std::wstring(kExtended) + root;
    if (!c.mask.empty())
        root += L"\\" + c.mask;
    else if (c.typed == Typed::Separator)
        root += L"\\";
    return str::to_utf8(root);
}

TEST(NameEnds, AreKeptInListingOpeningAndSavingAPair) {
    for (const NameEndCase& c : kCases) {
        for (const bool twin : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (twin ? ", beside its twin" : ", alone"));
            TempFolder disk;
            const fs::path sides[2] = {disk.path() / L"left", disk.path() / L"right"};
            const std::string bytes[2] = {"left\nsame\n", "right\nsame\n"};
            const std::wstring listed = c.root + L"\\" + c.entry;
            for (int side = 0; side < 2; ++side) {
                fs::create_directories(sides[side]);
                writeBelow(sides[side], listed, bytes[side]);
                if (twin) {
                    writeBelow(sides[side], twinOf(listed), "twin\nsame\n");
                    if (twinOf(c.root) != c.root)
                        writeBelow(sides[side], twinOf(c.root) + L"\\twin only.txt", "twin only\n");
                }
            }
            const CompareSettings settings = folders_by_name(dir_flags::Recursive);
            ItemSelection pair(settings);
            const std::string left = typedRoot(sides[0], c);
            const std::string right = typedRoot(sides[1], c);
            pair.setPaths(left, right, left, right);
            ASSERT_TRUE(pair.analyze(NullStatusIO::instance())) << pair.errorText();

            // Every row names the entry listed, in the folder the root opens.
            int32_t row = -1;
            std::set<std::wstring> entries;
            for (int32_t i = 0; i < pair.table().rowCount(); ++i) {
                for (int32_t side = 1; side <= 2; ++side) {
                    const DiffRow& shown = pair.table().rows[static_cast<size_t>(i)];
                    const int32_t line = side == 1 ? shown.left : shown.right;
                    const std::optional<fs::path> entry = line < 0 ? std::nullopt : pair.item(side - 1).entryPath(line);
                    if (!entry)
                        continue;
                    entries.insert(entry->wstring());
                    const std::wstring own =
                        std::wstring(kExtended) + sides[side - 1].wstring() + L"\\" + c.root + L"\\" + entry->wstring();
                    const std::optional<fs::path> path = pair.rowPath(side, i);
                    ASSERT_TRUE(path) << str::path_to_utf8(*entry);
                    EXPECT_EQ(testing_support::index_opened(path->wstring()), testing_support::index_opened(own)) << str::path_to_utf8(*path);
                    if (side == 1 && entry->wstring() == c.entry)
                        row = i;
                }
            }
            EXPECT_EQ(entries.count(L"twin only.txt"), 0u) << "the twin of the root is not listed";
            ASSERT_GE(row, 0) << "the entry is listed";

            // The pair of the row opens the two files listed.
            pair.setMark(row, row, marked_side::Left | marked_side::Right);
            std::unique_ptr<StatusIO> status;
            std::unique_ptr<ItemSelection> child = pair.openRow(status, row);
            ASSERT_NE(child, nullptr) << pair.errorText();
            ASSERT_TRUE(child->analyze(NullStatusIO::instance())) << child->errorText();
            auto* file = dynamic_cast<NorvoFile*>(child->item(0).baseItem());
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(file->rowText(0), std::optional<std::string>("left"));
            EXPECT_EQ(child->item(1).baseItem()->rowText(0), std::optional<std::string>("right"));

            // Saved, it is the file listed that takes the new text, and its
            // backup lies beside it.
            child->setMark(0, 0, marked_side::Left);
            ASSERT_TRUE(child->clearMarked());
            std::unique_ptr<TextItem> text = file->buildSavedText(child->table().rows, RowFlags::LeftEdited);
            ASSERT_TRUE(text) << file->lastSaveFailure();
            ASSERT_EQ(file->commitSave(*text, true), SaveCommit::Saved) << file->lastSaveFailure();
            text.reset();
            const std::wstring own = std::wstring(kExtended) + sides[0].wstring() + L"\\" + listed;
            EXPECT_EQ(read_file(own), "same\n");
            EXPECT_EQ(read_file(own + L".BAK"), "left\nsame\n");
            if (twin) {
                const std::wstring twinPath = std::wstring(kExtended) + sides[0].wstring() + L"\\" + twinOf(listed);
                EXPECT_EQ(read_file(twinPath), "twin\nsame\n");
                EXPECT_FALSE(fs::exists(twinPath + L".BAK"));
            }
        }
    }
}

}  // namespace
