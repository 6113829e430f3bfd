#pragma once
// A most-recently-used list of UTF-8 texts kept in the settings: the last
// paths, exclude patterns, search texts and saved presets.
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

class KeyValueStore;

class HistoryList {
public:
    HistoryList(std::string name, size_t maximum);

    // Reads "{name}Value" into the current value and "{name}Value1".. into the
    // entries, stopping at the first missing or empty key.
    void load(KeyValueStore& store);
    // Puts the text at the front, once; the oldest entry goes when the list is full.
    void add(const std::string& text);
    // Deletes the text and remembers it as removed, so the save can drop it
    // from the file too. False when the text was not in the list.
    bool remove(const std::string& text);

    std::string name;
    std::string current;
    std::deque<std::string> entries;
    size_t maximum;
    std::vector<std::string> removed;
};
