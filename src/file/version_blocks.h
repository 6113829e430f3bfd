#pragma once
// The blocks of a VS_VERSIONINFO resource (the resource itself, its
// StringFileInfo and VarFileInfo, their string tables, strings and
// translations), walked within the resource's bytes: a block never reaches
// past the block holding it, nor a value past its own block, whatever their
// lengths claim. A 16-bit file's resource has the same blocks in 8-bit text:
// no type word, keys and texts in bytes, every value's length in bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file/version_resource.h"

struct VersionBlock {
    // Offsets into the resource; every one lies within [begin, end].
    size_t begin = 0;
    size_t end = 0;
    std::wstring key;
    size_t valueBegin = 0;
    size_t valueEnd = 0;
    size_t childrenBegin = 0;
};

class VersionBlocks {
public:
    explicit VersionBlocks(std::span<const uint8_t> resource,
                           VersionResource::Form form = VersionResource::Form::Unicode)
        : resource_(resource), form_(form) {}

    // The resource's own block; none when its length or key does not fit
    // the resource.
    std::optional<VersionBlock> root() const;
    // The blocks inside `parent`, in order, up to the first that does not
    // fit in it.
    std::vector<VersionBlock> children(const VersionBlock& parent) const;
    // The first child whose key is `key`, ignoring ASCII case as the
    // system's version API does.
    std::optional<VersionBlock> child(const VersionBlock& parent, std::wstring_view key) const;
    std::span<const uint8_t> value(const VersionBlock& block) const;
    // A text value up to its NUL or its block's end; 8-bit text read in the
    // system code page, as the system's version API reads it.
    std::wstring text(const VersionBlock& block) const;

private:
    std::optional<VersionBlock> blockAt(size_t begin, size_t limit) const;
    uint16_t word(size_t at) const;

    std::span<const uint8_t> resource_;
    VersionResource::Form form_;
};
