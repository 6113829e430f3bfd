#pragma once
// What the header and status bars show about a loaded file.
#include <cstdint>
#include <string>

#include "file/text_encoding.h"

struct FileInfoRecord {
    TextEncoding encoding = TextEncoding::NotText;
    bool hasByteOrderMark = false;
    uint8_t lineEndFlags = 0;  // InputStream::LineEndFlags
    int32_t lineCount = 0;
    uint64_t fileSize = 0;
    std::string dateText;
    // The shell's name of the file type; empty for text files.
    std::string typeName;
};
