#pragma once
// Reads a text file through an InputStream and appends one hashed line per
// line to a line sink: each line normalised by the compare options (case,
// blanks, tabs), then hashed with XXH3-64. Lines longer than the buffer are
// hashed through the streaming state, so memory stays bounded. In a file
// found to be ANSI each line that holds a byte of 0x80 or more is hashed as
// the text the view shows: decoded from the system code page, a byte it
// cannot decode kept as itself. Such bytes are decoded as they come once a
// byte that is no UTF-8 has shown the file to be ANSI (in a code page of one
// byte a character); the lines that held one before, or in a code page of
// more, are read again at the end.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file/ansi_decoder.h"
#include "file/folder_entry.h"
#include "file/input_stream.h"
#include "file/line_sink.h"
#include "util/xxh3_state_holder.h"

class IFileSystem;
class StatusIO;

class LineLoader {
public:
    enum Result : int32_t { Complete = 0, Aborted = 1 };

    // `flags` is the CompareSettings flags word; a tab size below 1 counts as
    // 1. Null status: nobody watches. Throws when no hash state can be made.
    LineLoader(LineSink& lines, IFileSystem& fileSystem, StatusIO* status, int32_t flags, int16_t tabSize);
    ~LineLoader();

    // Appends the file's lines to the sink (which the caller emptied).
    // `entry` is the file's directory entry when the caller already has it.
    // Reader failures and a text past the limits throw std::runtime_error.
    Result run(const std::filesystem::path& path, FFPtr entry = nullptr);

    // The stream of the last run, questioned afterwards; null before.
    const InputStream* stream() const { return stream_.get(); }

private:
    // Hashes the lines that held a byte of 0x80 or more again as ANSI text.
    Result rehashAnsiLines(const std::filesystem::path& path);
    // Notes that line `index` held a byte of 0x80 or more taken undecoded.
    void markHighLine(int32_t index);
    // The bytes are not UTF-8: the file is ANSI.
    void startAnsi();
    // One byte of a line (not its end), normalised by the options.
    void take(int32_t ch);
    // Adds the byte after any pending blanks.
    void add(char byte);
    void addPendingBlanks();
    void push(char byte);
    void finishLine();
    // The hash of the line taken so far; the line state starts afresh.
    uint64_t lineHash();

    LineSink& lines_;
    IFileSystem& fileSystem_;
    std::unique_ptr<InputStream> stream_;
    StatusIO* status_;
    int32_t flags_;
    int32_t tabSize_;
    bool ignoreBlanks_ = false;
    bool ignoreTrailing_ = false;
    bool expandTabs_ = false;
    bool ignoreCase_ = false;
    Xxh3StateHolder hashState_;
    std::unique_ptr<char[]> line_;  // the normalised line, or its unhashed rest
    size_t lineLength_ = 0;
    bool streaming_ = false;  // part of the line is in the hash state
    int32_t pendingBlanks_ = 0;
    int32_t width_ = 0;
    int32_t column_ = 0;
    bool highByteInLine_ = false;  // the line being read holds a byte taken undecoded
    std::vector<bool> highLines_;  // by line index, up to the last such line
    // Set once the file is known to be ANSI; then a single-byte code page's
    // bytes are decoded as they come.
    std::optional<AnsiDecoder> ansi_;
    bool decodingAnsi_ = false;
    std::string pathText_;  // for messages
};
