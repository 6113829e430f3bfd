#pragma once
// A saved selection of two paths with their exclude patterns, stored as one
// entry of the Preset history list: five fields joined by "|".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HistoryList;

struct PathPreset {
    std::string name;
    std::string leftPath;
    std::string rightPath;
    std::string leftExclude;
    std::string rightExclude;

    // "|" inside a field becomes "_", so the text always has exactly four "|".
    std::string serialize() const;
    static std::optional<PathPreset> parse(std::string_view text);
    static std::vector<PathPreset> loadAll(const HistoryList& presets);
    // Same paths and patterns, compared the way Windows compares them; names do not count.
    bool equals(const PathPreset& other) const;

    // The last folder or file name of a path, to name a preset after it.
    static std::string shortName(std::string_view path);
    static std::wstring foldText(std::string_view text);
    static std::wstring comparablePath(std::string_view path);
};
