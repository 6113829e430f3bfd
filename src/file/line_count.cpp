#include "file/line_count.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "file/input_stream.h"
#include "file/text_limits.h"

namespace {

// The bound reads the text in blocks of this size and asks whether to stop
// after each; the exact count asks as often.
constexpr int32_t kBlockBytes = int32_t{1} << 20;

// Every line but an unterminated last one ends with one of these bytes, in
// any encoding; the bytes may also be half of a UTF-16 unit or one of a run
// of CRs, so their count only bounds the lines from above.
line_count::Verdict boundLines(IFileReader& reader, int64_t size, int64_t limit,
                               const line_count::StopAsked& stopAsked) {
    std::vector<char> block(static_cast<size_t>(kBlockBytes));
    int64_t lineEnds = 0;
    int64_t done = 0;
    for (;;) {
        const int32_t got = reader.read(block.data(), kBlockBytes);
        if (got <= 0)
            break;
        lineEnds += std::count_if(block.begin(), block.begin() + got, [](char byte) {
            constexpr char lineFeed = 10;
            constexpr char carriageReturn = 13;
            constexpr char endOfFileMark = 26;
            return byte == lineFeed || byte == carriageReturn || byte == endOfFileMark;
        });
        done += got;
        // A file that grew past the size limit while it was read is refused
        // as the stream refuses it.
        if (done > text_limits::MaxBytes)
            throw std::runtime_error(text_limits::tooLargeText(reader.path()));
        if (stopAsked && stopAsked(done, size))
            return line_count::Verdict::Stopped;
    }
    return lineEnds + 1 <= limit ? line_count::Verdict::Within : line_count::Verdict::Over;
}

line_count::Verdict countLines(std::unique_ptr<IFileReader> reader, int64_t size, int64_t limit,
                               const line_count::StopAsked& stopAsked) {
    InputStream stream(std::move(reader));
    for (;;) {
        if (stream.plainRun(kBlockBytes).empty() && stream.next() == InputStream::End)
            return line_count::Verdict::Within;
        if (stream.lineCount() > limit)
            return line_count::Verdict::Over;
        if (stopAsked && stream.bytesConsumed() % kBlockBytes == 0 && stopAsked(stream.bytesConsumed(), size))
            return line_count::Verdict::Stopped;
    }
}

}  // namespace

namespace line_count {

Verdict check(const ReaderFactory& open, int64_t size, int64_t limit, const StopAsked& stopAsked) {
    // A line takes at least one byte.
    if (size <= limit)
        return Verdict::Within;
    const Verdict bound = boundLines(*open(), size, limit, stopAsked);
    if (bound != Verdict::Over)
        return bound;
    return countLines(open(), size, limit, stopAsked);
}

}  // namespace line_count
