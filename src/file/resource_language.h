#pragma once
// Which language of a resource the system loads when a program asks for
// none, as the version API does: a neutral one first, then the user's
// interface language, then the system's, then US English, else the first.
#include <cstdint>
#include <vector>

struct ResourceLanguages {
    uint16_t userInterface = 0;  // a LANGID
    uint16_t system = 0;
};

// The user's and the system's interface languages.
ResourceLanguages systemResourceLanguages();

// The index in `listed` (the names of a resource directory's language
// entries in their order; a named entry, whose high bit is set, equals no
// language) of the language chosen. A language counts with its own
// sublanguage, then as its primary language with the neutral and the default
// sublanguage. 0 for an empty list.
size_t chooseResourceLanguage(const std::vector<uint32_t>& listed, const ResourceLanguages& languages);
