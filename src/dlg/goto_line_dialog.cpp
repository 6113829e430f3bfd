#include "dlg/goto_line_dialog.h"

#include <limits>
#include <utility>

#include "util/leading_number.h"

namespace {

using GotoLineDialogClass = DialogClass<GotoLineDialog>;

}  // namespace

int32_t parse_goto_line(std::string_view text) {
    const int64_t number =
        str::leading_number_clamped(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    return number > 0 ? static_cast<int32_t>(number) : 0;
}

GotoLineDialog::GotoLineDialog(Window* owner) : Dialog(kTemplateId, owner, &GotoLineDialogClass::procedure) {
    previousLive_ = std::exchange(GotoLineDialogClass::live(), this);
}

GotoLineDialog::~GotoLineDialog() {
    if (GotoLineDialogClass::live() == this)
        GotoLineDialogClass::live() = previousLive_;
}

int GotoLineDialog::onInitDialog() {
    SetFocus(GetDlgItem(hwnd(), kLineId));
    // 0: the focus stays where it was put.
    return 0;
}

int GotoLineDialog::onCommand(int id, int) {
    if (id == IDOK) {
        line = parse_goto_line(getItemText(kLineId));
        EndDialog(hwnd(), IDOK);
        return 1;
    }
    if (id == IDCANCEL) {
        line = 0;
        EndDialog(hwnd(), IDCANCEL);
        return 1;
    }
    return 0;
}
