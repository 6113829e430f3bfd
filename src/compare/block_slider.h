#pragma once
// Moves each block of only deleted or only inserted lines, where equal lines
// around it allow, to the position whose edges look most like natural seams
// of source text (file ends, blank lines, closing braces, comments, shallow
// indentation), then marks the context rows again.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

class DiffItem;
class DiffTable;
class StatusIO;

class BlockSlider {
public:
    // How far a block may move either way.
    static constexpr int32_t MaxShift = 100;

    struct Block {
        int32_t start = 0;
        int32_t length = 0;
    };

    BlockSlider(DiffTable& table, DiffItem& leftItem, DiffItem& rightItem, StatusIO& status);

    // False only when the status asked to stop; blocks moved so far stay moved.
    bool run();

private:
    // Returns the row at which the walk over the table goes on.
    int32_t slideBlock(Block block, bool& moved);
    // Whether the block can move over `row` by one: an equal row holding
    // `expected` on this side, whose line equals `other` of this side.
    bool canShift(int32_t row, int32_t expected, int32_t other) const;
    void applyShift(Block block, int32_t shift);
    // How natural a seam the boundary before line `line` of this side is; null
    // when a line text needed cannot be read.
    std::optional<int32_t> boundaryScore(int32_t line);
    const std::optional<std::string>& lineText(int32_t line);

    DiffTable& table;
    DiffItem& leftItem;
    DiffItem& rightItem;
    StatusIO& status;
    // The side of the block being slid.
    DiffItem* sideItem = nullptr;
    bool rightSide = false;
    std::unordered_map<int32_t, std::optional<std::string>> textCache;
};
