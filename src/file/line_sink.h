#pragma once
// Where a loader puts the lines it reads: a line table that knows how many
// lines it holds and takes one more. The loader knows nothing else of it.
#include <cstdint>

class LineSink {
public:
    virtual ~LineSink() = default;

    virtual int32_t lineCount() const = 0;
    // `offset`: where the line starts in the source; `width`: its columns;
    // `hash`: of its normalised text.
    virtual void appendLine(int32_t offset, int32_t width, uint64_t hash) = 0;
};
