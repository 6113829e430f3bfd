#pragma once
// What the progress dialog's tests share: a real main window over settings
// in a folder of the test's own, and readers of the dialog's controls.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>
#include <xxhash.h>

#include <memory>
#include <string>
#include <vector>

#include "dlg/status_dialog.h"
#include "app/main_window/main_window.h"
#include "app/main_window/main_window_fixture.h"
#include "settings/norvo_options.h"
#include "support/temp_folder.h"

namespace status_dialog_testing {

class StatusDialogTest : public MainWindowFixture {
protected:

    std::string iniValue(const char* key) const {
        char value[32] = {};
        GetPrivateProfileStringA("NORVO", key, "", value, sizeof value, options_->iniPath.c_str());
        return value;
    }
};

inline int bar_position(const StatusDialog& dialog) {
    return static_cast<int>(SendDlgItemMessageW(dialog.hwnd(), StatusDialog::kBarId, PBM_GETPOS, 0, 0));
}

inline std::wstring step_text(const StatusDialog& dialog) {
    wchar_t text[128] = {};
    GetDlgItemTextW(dialog.hwnd(), StatusDialog::kTextId, text, 128);
    return text;
}

// Real work for one step: hashes blocks, reporting each one.
inline uint64_t hash_blocks(StatusDialog& status, int blocks) {
    std::vector<unsigned char> block(4096);
    uint64_t sum = 0;
    for (int i = 0; i < blocks; ++i) {
        block[static_cast<size_t>(i) % block.size()] = static_cast<unsigned char>(i);
        sum += XXH3_64bits(block.data(), block.size());
        if (status.progress(blocks, i + 1))
            break;
    }
    return sum;
}

}  // namespace status_dialog_testing
