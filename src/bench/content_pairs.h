#pragma once
// The pairs a content phase hashes: folder rows with an entry on both sides
// whose contents are still to be compared.
#include <cstddef>
#include <cstdint>

class ItemSelection;

namespace bench {

struct ContentPairs {
    size_t count = 0;
    uint64_t bytes = 0;  // both entries' sizes
};

// None unless both sides are folders and neither is an archive.
ContentPairs count_content_pairs(ItemSelection& selection);

}  // namespace bench
