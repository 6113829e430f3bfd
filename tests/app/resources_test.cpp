// The resources of the built program: the menu and accelerator table "NORVO",
// the cursors and the icon, read back from corvanta.exe itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/command_ids.h"

namespace {

// Opens the built executable as a data file and compares the resources in it with tables written
// out in the tests. The fixture holds the module handle for the length of one test, and the menu,
// accelerator and lookup tests read through it. Menus are first flattened by a helper into plain
// comparable records, so whole popups can be checked with one equality. Accelerators are likewise
// reduced to tuples in a set. No window is created and the program itself does not run.
class ProgramResources : public testing::Test {
protected:
    void SetUp() override {
        // Loaded as data, the module runs no entry point and its imports are not resolved, yet the
        // handle still serves the resource functions.
        program_ = LoadLibraryExW(CORVANTA_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(program_, nullptr) << "cannot open " << CORVANTA_EXE_NARROW;
    }
    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, when the handle is still null.
        if (program_ != nullptr)
            FreeLibrary(program_);
    }
    HMODULE program_ = nullptr;
};

struct Item {
    UINT id;  // 0: separator
    std::wstring text;
    bool checked;
    // Compares id, text and check mark together, which lets EXPECT_EQ work on whole vectors of
    // items.
    bool operator==(const Item&) const = default;
};

// Reads the items by position, in menu order. For a null popup GetMenuItemCount gives -1, so the
// loop does not run and the result is empty.
std::vector<Item> items_of(HMENU popup) {
    std::vector<Item> items;
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
        wchar_t text[128] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE | MIIM_STATE;
        info.dwTypeData = text;
        // The size of the buffer in characters, terminator included: a text over 127 characters
        // would be cut.
        info.cch = 128;
        GetMenuItemInfoW(popup, i, TRUE, &info);
        // Separators are reduced to one fixed record, so the expected tables can write them as {0,
        // L"", false}.
        if (info.fType & MFT_SEPARATOR)
            items.push_back({0, L"", false});
        else
            items.push_back({info.wID, text, (info.fState & MFS_CHECKED) != 0});
    }
    return items;
}

TEST_F(ProgramResources, MenuHasEveryCommandInItsPlace) {
    HMENU menu = LoadMenuA(program_, "NORVO");
    ASSERT_NE(menu, nullptr);
    const std::vector<std::wstring> titles{L"&File", L"&Edit", L"&View", L"&Split", L"&Options", L"&Help"};
    // Fatal on a mismatch, because the loop below indexes titles by menu position, and popups[0]
    // and popups[3] rely on the same order.
    ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(titles.size()));
    std::vector<std::vector<Item>> popups;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t title[64] = {};
        GetMenuStringW(menu, i, title, 64, MF_BYPOSITION);
        EXPECT_EQ(title, titles[i]);
        popups.push_back(items_of(GetSubMenu(menu, i)));
    }
    const std::vector<Item> file{
        {IDM_SELECT_FILES, L"&Select Files/Directories...\tCtrl+O", false},
        {IDM_SAVE_MODIFICATIONS, L"Save &Modifications...\tCtrl+S", false}, {0, L"", false},
        {IDM_REFRESH, L"&Refresh\tF5", false}, {IDM_REVERIFY, L"Re-&verify Contents\tCtrl+F5", false},
        {IDM_SWAP_SIDES, L"S&wap Sides", false}, {IDM_SYNCHRONIZE, L"S&ynchronize...", false}, {0, L"", false},
        {IDM_BACK_TO_OVERVIEW, L"Back to &Directory Overview\tEsc", false},
        {IDM_BINARY_COMPARISON, L"&Binary Comparison\tCtrl+B", false},
        {IDM_NEXT_FILES, L"&Next Files\tCtrl+PgDn", false}, {IDM_PREVIOUS_FILES, L"&Previous Files\tCtrl+PgUp", false},
        {IDM_CLOSE, L"&Close\tCtrl+W", false}, {0, L"", false},
        {IDM_EXPORT_REPORT, L"Export &Report...", false}, {IDM_PRINT, L"Pr&int...\tCtrl+P", false}, {0, L"", false},
        {IDM_EXIT, L"E&xit\tAlt+F4", false}};
    EXPECT_EQ(popups[0], file);
    const std::vector<Item> split{
        {IDM_SPLIT_SCREEN, L"&Split screen\tF4", false}, {IDM_SPLIT_LEFT, L"&Left file\tCtrl+1", false},
        {IDM_SPLIT_RIGHT, L"&Right file\tCtrl+2", false}, {IDM_CENTER_SEPARATOR, L"&Center separator", false}};
    EXPECT_EQ(popups[3], split);

    // Every command but 117 (no menu item) is reachable, checked where the settings' defaults say so.
    std::set<UINT> ids;
    std::set<UINT> checked;
    for (const auto& popup : popups)
        for (const Item& item : popup) {
            // Separators share id 0 and would otherwise be reported as duplicates.
            if (item.id != 0) {
                EXPECT_TRUE(ids.insert(item.id).second) << "twice: " << item.id;
            }
            if (item.checked)
                checked.insert(item.id);
        }
    EXPECT_EQ(ids.size(), 53u);
    EXPECT_EQ(ids.count(IDM_COMPARE_AGAIN), 0u);
    // The set is sorted, so its first and last elements are the lowest and highest command ids in
    // the menu.
    EXPECT_EQ(*ids.begin(), static_cast<UINT>(IDM_EXIT));
    EXPECT_EQ(*ids.rbegin(), static_cast<UINT>(IDM_EXPORT_REPORT));
    EXPECT_EQ(checked, (std::set<UINT>{IDM_HIDE_MATCHING, IDM_LINE_NUMBERS, IDM_INLINE_DIFFERENCES,
                                       IDM_AUTO_ADJUST_COLUMNS}));
    DestroyMenu(menu);
}

TEST_F(ProgramResources, AcceleratorsMapKeysToCommands) {
    HACCEL table = LoadAcceleratorsA(program_, "NORVO");
    ASSERT_NE(table, nullptr);
    // With a null buffer the call only returns the number of entries, which sizes the vector for
    // the second call.
    std::vector<ACCEL> accels(CopyAcceleratorTableW(table, nullptr, 0));
    CopyAcceleratorTableW(table, accels.data(), static_cast<int>(accels.size()));
    using Key = std::tuple<int, int, int>;  // modifiers, key, command
    std::set<Key> got;
    for (const ACCEL& a : accels)
        got.insert({a.fVirt & (FCONTROL | FSHIFT | FALT), a.key, a.cmd});
    // The mask drops FVIRTKEY, which is checked separately below. Ctrl+Shift+Z, stored as 1 | 4 |
    // 8 = 13, becomes 12, equal to C | S.
    const int C = FCONTROL, S = FSHIFT;
    const std::set<Key> expected{
        {C, 'O', 103}, {C, 'S', 104}, {C, 'W', 109}, {C, 'P', 118}, {0, VK_F5, 110}, {C, VK_F5, 260},
        {C, 'B', 129}, {0, VK_DELETE, 115}, {0, VK_END, 155}, {C, VK_END, 147}, {0, VK_F1, 211},
        {0, VK_F4, 143}, {C, '1', 141}, {C, '2', 142}, {0, VK_F7, 145}, {0, VK_F8, 168}, {0, VK_HOME, 154},
        {C, VK_HOME, 146}, {C, VK_INSERT, 113}, {C, 'C', 113}, {S, VK_INSERT, 114}, {C, 'V', 114},
        {C, 'F', 126}, {0, VK_F3, 127}, {S, VK_F3, 130}, {C, 'G', 128}, {C, 'Z', 116}, {C | S, 'Z', 262},
        {C, 'Y', 262}};
    EXPECT_EQ(got, expected);
    // Without FVIRTKEY the key would be a character code instead of a virtual key, and the
    // modifier flags would not apply.
    for (const ACCEL& a : accels)
        EXPECT_TRUE(a.fVirt & FVIRTKEY) << a.cmd;
    DestroyAcceleratorTable(table);
}

TEST_F(ProgramResources, CursorsIconAndManifest) {
    // The type is given by number through the narrow macro, since the RT_ constants follow the
    // build's character setting and may be wide.
    EXPECT_NE(FindResourceA(program_, "CURSOR_DRAG", MAKEINTRESOURCEA(12) /* RT_GROUP_CURSOR */), nullptr);
    EXPECT_NE(FindResourceA(program_, "CURSOR_NO", MAKEINTRESOURCEA(12)), nullptr);
    EXPECT_NE(FindResourceA(program_, "NORVO", MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */), nullptr);
    EXPECT_NE(FindResourceA(program_, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24) /* RT_MANIFEST */), nullptr);
}

}  // namespace
