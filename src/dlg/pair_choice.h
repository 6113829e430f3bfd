#pragma once
// What the Select Files/Directories command asks of the selection dialog:
// it edits copies of the path and exclude histories, so a cancelled dialog
// leaves the settings as they were, and the live preset list, so saved and
// deleted presets stay either way.
#include "settings/history_list.h"

class Window;

struct PairChoice {
    // On OK each list's current value is the chosen text, also first in its list.
    HistoryList left;
    HistoryList right;
    HistoryList leftExclude;
    HistoryList rightExclude;
    bool accepted = false;
};

// Opens the dialog modally over the owner's window (none when null).
PairChoice choose_pair(Window* owner, const HistoryList& left, const HistoryList& right, const HistoryList& leftExclude,
                       const HistoryList& rightExclude, HistoryList& presets);
