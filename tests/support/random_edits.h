#pragma once
// A random edit script for the comparison tests: deletions, insertions and
// replacements at random places, each new element made by the caller.
#include <cstddef>
#include <random>
#include <vector>

template <class T, class MakeElement>
std::vector<T> editedRandomly(std::mt19937& random, std::vector<T> s, int edits, MakeElement makeElement) {
    for (int e = 0; e < edits; ++e) {
        const size_t at = s.empty() ? 0 : random() % (s.size() + 1);
        switch (random() % 3) {
        case 0:
            if (at < s.size())
                s.erase(s.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 1:
            s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), makeElement());
            break;
        default:
            if (at < s.size())
                s[at] = makeElement();
        }
    }
    return s;
}
