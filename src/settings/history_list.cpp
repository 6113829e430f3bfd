/*
 * Keeps a most-recently-used list in a deque with the newest text at the front. Adding a text
 * moves or inserts it, and removing one also notes it in a separate list that stays until a caller
 * clears it.
 */
#include "settings/history_list.h"

#include <fmt/format.h>

#include <algorithm>

#include "settings/key_value_store.h"

HistoryList::HistoryList(std::string name_, size_t maximum_) : name(std::move(name_)), maximum(maximum_) {}

void HistoryList::load(KeyValueStore& store) {
    store.getString(fmt::format("{}Value", name).c_str(), current);
    entries.clear();
    for (size_t i = 1; i <= maximum; ++i) {
        std::string value;
        store.getString(fmt::format("{}Value{}", name, i).c_str(), value);
        if (value.empty())
            break;
        entries.push_back(std::move(value));
    }
}

void HistoryList::add(const std::string& text) {
    if (text.empty())
        return;
    std::erase(removed, text);
    // Moving a known text frees its own place, so nothing else is dropped. With 30 of 30 entries
    // used, only a new text costs the last one.
    if (auto found = std::find(entries.begin(), entries.end(), text); found != entries.end())
        entries.erase(found);
    else if (entries.size() >= maximum && !entries.empty())
        entries.pop_back();
    entries.push_front(text);
}

bool HistoryList::remove(const std::string& text) {
    const auto found = std::find(entries.begin(), entries.end(), text);
    if (found == entries.end())
        return false;
    entries.erase(found);
    if (std::find(removed.begin(), removed.end(), text) == removed.end())
        removed.push_back(text);
    return true;
}
