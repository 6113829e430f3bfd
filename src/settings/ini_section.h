#pragma once
// One ini section read at once: keys compare like the ini functions compare
// them, without regard to the case of ASCII letters.
#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "util/str.h"

struct AsciiCaseLess {
    using is_transparent = void;

    static constexpr unsigned char fold(char c) { return static_cast<unsigned char>(str::lower_ascii(c)); }
    bool operator()(std::string_view a, std::string_view b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return fold(x) < fold(y); });
    }
};

using IniSection = std::map<std::string, std::string, AsciiCaseLess>;
