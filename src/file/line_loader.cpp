#include "file/line_loader.h"

#include <stdexcept>

#include "file/file_reader.h"
#include "file/line_count.h"
#include "file/text_file.h"
#include "file/text_limits.h"
#include "settings/compare_settings.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {
// Longer lines go through the streaming hash state in pieces of this size.
constexpr size_t kLineBufferLimit = 262144;
// Progress is reported when the bytes consumed are a multiple of this.
constexpr int32_t kProgressInterval = 100;
}  // namespace

LineLoader::LineLoader(LineSink& lines, IFileSystem& fileSystem, StatusIO* status, int32_t flags, int16_t tabSize)
    : lines_(lines),
      fileSystem_(fileSystem),
      status_(status),
      flags_(flags),
      tabSize_(tabSize < 1 ? 1 : tabSize),
      hashState_(Xxh3StateHolder::create()),
      line_(std::make_unique<char[]>(kLineBufferLimit)) {
    ignoreBlanks_ = (flags_ & compare_flags::IgnoreBlanks) != 0;
    ignoreTrailing_ = (flags_ & compare_flags::IgnoreTrailingBlanks) != 0;
    expandTabs_ = (flags_ & compare_flags::ExpandTabs) != 0;
    ignoreCase_ = (flags_ & compare_flags::IgnoreCase) != 0;
}

LineLoader::~LineLoader() = default;

LineLoader::Result LineLoader::run(const std::filesystem::path& path, FFPtr entry) {
    pathText_ = str::path_to_utf8(path);
    stream_.reset();
    const bool live = status_ != nullptr && status_->isLive();
    std::unique_ptr<IFileReader> opened = std::make_unique<FileReader>(fileSystem_, path, entry);
    const int64_t size = opened->size();
    // The reader opened above serves the first pass that reads the file.
    const auto open = [&]() -> std::unique_ptr<IFileReader> {
        if (opened)
            return std::move(opened);
        return std::make_unique<FileReader>(fileSystem_, path, entry);
    };
    // A file of too many lines is refused before a line of it is stored.
    const line_count::Verdict lines =
        line_count::check(open, size, text_limits::MaxLines, [&](int64_t done, int64_t total) {
            return live && status_->progress(static_cast<int>(total), static_cast<int>(done));
        });
    if (lines == line_count::Verdict::Stopped)
        return Aborted;
    if (lines == line_count::Verdict::Over)
        throw std::runtime_error(text_limits::tooManyLinesText(pathText_));
    stream_ = std::make_unique<InputStream>(open());
    lineLength_ = 0;
    streaming_ = false;
    pendingBlanks_ = width_ = column_ = 0;
    highByteInLine_ = false;
    highLines_.clear();
    ansi_.reset();
    decodingAnsi_ = false;
    XXH3_64bits_reset(hashState_.get());

    InputStream& in = *stream_;
    // Only undecoded bytes may turn out to be ANSI text.
    const bool mayBeAnsi = in.decodeMode() == InputStream::Raw;
    const auto stopAsked = [&] {
        return live && in.bytesConsumed() % kProgressInterval == 0 &&
               status_->progress(in.fileSize(), in.bytesConsumed());
    };
    for (;;) {
        // Most bytes come in runs that need no decoding; the rest one by one.
        const std::string_view run = in.plainRun(kProgressInterval);
        if (!run.empty()) {
            for (const char byte : run)
                take(static_cast<unsigned char>(byte));
            if (stopAsked())
                return Aborted;
            continue;
        }
        const int32_t ch = in.next();
        if (ch == InputStream::End)
            break;
        if (stopAsked())
            return Aborted;
        if (ch == '\n') {
            finishLine();
        } else if (ch < 0x80 || !mayBeAnsi) {
            take(ch);
        } else if (decodingAnsi_) {
            for (const char byte : ansi_->characterOf(static_cast<uint8_t>(ch)))
                take(static_cast<unsigned char>(byte));
        } else {
            highByteInLine_ = true;
            take(ch);
        }
        // Lines read before are hashed again at the end, the current one too
        // when it held such a byte.
        if (mayBeAnsi && !ansi_ && in.invalidUtf8())
            startAnsi();
    }
    if (column_ != 0 || pendingBlanks_ != 0)
        finishLine();
    if (!highLines_.empty() && in.encoding() == TextEncoding::Ansi)
        return rehashAnsiLines(path);
    return Complete;
}

void LineLoader::startAnsi() {
    ansi_.emplace();
    decodingAnsi_ = ansi_->byteWise();
}

void LineLoader::markHighLine(int32_t index) {
    const auto at = static_cast<size_t>(index);
    if (highLines_.size() <= at)
        highLines_.resize(at + 1);
    highLines_[at] = true;
}

// The lines were hashed as their bytes while it was open whether the file is
// UTF-8 (and all of them in a code page of several bytes a character); now
// that it is known to be ANSI, the lines that held a byte of 0x80 or more
// then are read again, each from its offset, and hashed as the decoded text.
// A long line is decoded and hashed piece by piece, as it was read.
LineLoader::Result LineLoader::rehashAnsiLines(const std::filesystem::path& path) {
    TextFile file;
    if (!file.openImpl(path, FileMode::Read))
        throw std::runtime_error("Failed to open file: " + pathText_);
    file.setEncoding(TextEncoding::Ansi);
    const bool live = status_ != nullptr && status_->isLive();
    const int32_t lineCount = lines_.lineCount();
    AnsiDecoder& decoder = ansi_ ? *ansi_ : ansi_.emplace();
    std::string text;
    const auto takeText = [&] {
        for (const char byte : text)
            take(static_cast<unsigned char>(byte));
        text.clear();
    };
    for (size_t at = 0; at < highLines_.size(); ++at) {
        if (!highLines_[at])
            continue;
        const auto index = static_cast<int32_t>(at);
        const int32_t offset = lines_.lineOffset(index);
        // A line that follows the one just read needs no seek.
        if (index != file.lineIndex() && !file.seekTo(offset, index))
            throw std::runtime_error("Read error: " + pathText_);
        const bool read = file.readLineBytes([&](std::string_view piece) {
            decoder.decode(piece, text);
            takeText();
        });
        decoder.finish(text);
        takeText();
        // A read that failed, or a file changed since the first pass, ends
        // the line elsewhere than where the next one starts.
        const int32_t end = index + 1 < lineCount ? lines_.lineOffset(index + 1) : stream_->bytesConsumed();
        if (!read || file.position() != end)
            throw std::runtime_error("Read error: " + pathText_);
        const int32_t width = width_;
        lines_.replaceLine(index, width, lineHash());
        if (live && status_->progress(stream_->fileSize(), offset))
            return Aborted;
    }
    highLines_ = {};
    return Complete;
}

inline void LineLoader::take(int32_t ch) {
    if (ch == ' ' || ch == '\t') {
        const int32_t stop = ch == ' ' ? column_ + 1 : (column_ / tabSize_ + 1) * tabSize_;
        if (ignoreBlanks_) {
            column_ = stop;
        } else if (ch == '\t' && !expandTabs_) {
            column_ = stop;
            width_ = column_;
            add('\t');
        } else {
            pendingBlanks_ += stop - column_;
            column_ = stop;
            if (!ignoreTrailing_) {
                addPendingBlanks();
                width_ = column_;
            }
        }
        return;
    }
    char byte = static_cast<char>(ch);
    if (ignoreCase_ && byte >= 'a' && byte <= 'z')
        byte = static_cast<char>(byte - 'a' + 'A');
    if (str::starts_utf8_char(static_cast<unsigned char>(byte)))
        width_ = ++column_;
    add(byte);
}

inline void LineLoader::push(char byte) {
    line_[lineLength_++] = byte;
    if (lineLength_ == kLineBufferLimit) {
        XXH3_64bits_update(hashState_.get(), line_.get(), lineLength_);
        lineLength_ = 0;
        streaming_ = true;
    }
}

void LineLoader::addPendingBlanks() {
    for (; pendingBlanks_ > 0; --pendingBlanks_)
        push(' ');
}

inline void LineLoader::add(char byte) {
    if (pendingBlanks_ != 0)
        addPendingBlanks();
    push(byte);
}

void LineLoader::finishLine() {
    if (lines_.lineCount() >= text_limits::MaxLines)
        throw std::runtime_error(text_limits::tooManyLinesText(pathText_));
    if (highByteInLine_) {
        markHighLine(lines_.lineCount());
        highByteInLine_ = false;
    }
    const int32_t width = width_;
    lines_.appendLine(stream_->lineStart(), width, lineHash());
}

uint64_t LineLoader::lineHash() {
    uint64_t hash = 0;
    if (streaming_) {
        XXH3_64bits_update(hashState_.get(), line_.get(), lineLength_);
        hash = XXH3_64bits_digest(hashState_.get());
        XXH3_64bits_reset(hashState_.get());
        streaming_ = false;
    } else {
        hash = XXH3_64bits(line_.get(), lineLength_);
    }
    lineLength_ = 0;
    pendingBlanks_ = width_ = column_ = 0;
    return hash;
}
