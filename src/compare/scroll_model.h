#pragma once
// What the view asks of the pair it scrolls: the top row, the table, the
// marks, and the steps over shown rows and blocks of differences.
#include <cstdint>

class DiffTable;

class IScrollModel {
public:
    virtual ~IScrollModel() = default;
    virtual int32_t topRow() const = 0;
    // `count` shown rows down from start (only marked rows when visibleOnly).
    virtual int32_t nextDifference(int32_t start, int32_t count, bool visibleOnly) = 0;
    virtual int32_t previousDifference(int32_t start, int32_t count, bool visibleOnly) = 0;
    virtual const DiffTable& table() const = 0;
    // The caret row while some side is marked, else -1.
    virtual int32_t caretRow() const = 0;
    virtual int32_t markedSides() const = 0;
    // The first row of the next marked block below row.
    virtual int32_t nextBlockBoundary(int32_t row) = 0;
    // The top of the nearest marked block above row; 0 from row 0 or above it.
    virtual int32_t previousBlockBoundary(int32_t row) = 0;
    // 0 both sides, 1 left only, 2 right only.
    virtual int32_t viewSide() const = 0;
};
