#pragma once
// Where a loader puts the lines it reads: a line table that knows how many
// lines it holds, takes one more and lets a line be hashed again. The loader
// knows nothing else of it.
#include <cstdint>

class LineSink {
public:
    virtual ~LineSink() = default;

    virtual int32_t lineCount() const = 0;
    // `offset`: where the line starts in the source; `width`: its columns;
    // `hash`: of its normalised text.
    virtual void appendLine(int32_t offset, int32_t width, uint64_t hash) = 0;
    // The offset line `index` was appended with.
    virtual int32_t lineOffset(int32_t index) = 0;
    // Gives line `index` the width and hash of its text read another way:
    // the loader learns how to read a line only once the file is read.
    virtual void replaceLine(int32_t index, int32_t width, uint64_t hash) = 0;
};
