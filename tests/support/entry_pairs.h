#pragma once
// What a built combined list paired, as text the matching tests compare:
// "a.txt = A.TXT" for a pair by name, "Old\\a.txt ~ New\\a.txt" for one found
// by move or rename detection, "a.txt <" for a left entry alone and "> b.txt"
// for a right one; sorted and joined by " | ".
#include <algorithm>
#include <string>
#include <vector>

#include "file/folder_entry.h"
#include "support/entry_tree.h"
#include "util/str.h"

inline std::string describePairs(const std::vector<FFPtr>& entries) {
    std::vector<std::string> items;
    for (const FFPtr& entry : entries) {
        const std::string path = str::to_utf8(pathOf(*entry));
        if (entry->partner)
            items.push_back(path + (entry->renamed ? " ~ " : " = ") + str::to_utf8(pathOf(*entry->partner)));
        else if (entry->side == 1)
            items.push_back("> " + path);
        else
            items.push_back(path + " <");
    }
    std::sort(items.begin(), items.end());
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : " | ") + item;
    return text;
}
