#pragma once
// What the view geometry reads of a view's row cache: which table row each
// drawn entry shows, top first.
#include <cstdint>

class ICachedTableRows {
public:
    virtual ~ICachedTableRows() = default;
    virtual int32_t entryCount() const = 0;
    // -1 for an empty entry; the caller keeps index within entryCount().
    virtual int32_t tableRow(int32_t index) const = 0;
};
