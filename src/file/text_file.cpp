#include "file/text_file.h"

TextFile::TextFile() = default;

TextFile::TextFile(std::shared_ptr<IBaseFileReader> reader) : BaseFile(std::move(reader)) {}

bool TextFile::seekTo(int64_t offset, int32_t line) {
    return BaseFile::seekTo(offset, line);
}

bool TextFile::rewind() {
    return BaseFile::rewind();
}

bool TextFile::resetBuffer(FileMode) {
    return true;
}

std::optional<std::string> TextFile::readLine() {
    return std::nullopt;
}

bool TextFile::writeText(std::string_view) {
    return false;
}
