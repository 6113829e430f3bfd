#include "dlg/pair_choice.h"

#include "dlg/file_open_dialog.h"

PairChoice choose_pair(Window* owner, const HistoryList& left, const HistoryList& right, const HistoryList& leftExclude,
                       const HistoryList& rightExclude, HistoryList& presets) {
    PairChoice choice{left, right, leftExclude, rightExclude};
    FileOpenDialog dialog(owner, choice.left, choice.right, choice.leftExclude, choice.rightExclude, presets);
    choice.accepted = dialog.openModal() == IDOK;
    return choice;
}
