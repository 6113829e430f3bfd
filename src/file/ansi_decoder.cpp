#include "file/ansi_decoder.h"

#include <windows.h>

#include <algorithm>

namespace {

// The conversion calls count in int: longer input is decoded in slices of
// this size, each ending where a character does.
constexpr size_t kSliceBytes = size_t{1} << 20;

}  // namespace

AnsiDecoder::AnsiDecoder(uint32_t codePage) : codePage_(codePage) {
    const UINT page = codePage == CP_ACP ? GetACP() : codePage;
    CPINFO info{};
    if (page == CP_UTF8) {
        shape_ = Shape::Utf8;
    } else if (GetCPInfo(page, &info) && info.MaxCharSize > 1) {
        shape_ = Shape::LeadBytes;
        // Pairs of first and last lead byte, up to a pair of zeros.
        for (size_t i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2)
            for (unsigned byte = info.LeadByte[i]; byte <= info.LeadByte[i + 1]; ++byte)
                leadByte_[byte] = true;
    } else {
        std::string character;
        for (unsigned byte = 0; byte < byteCharacters_.size(); ++byte) {
            character.clear();
            const char one = static_cast<char>(byte);
            if (!decodeWhole(std::string_view(&one, 1), character) || character.size() > 3)
                character.assign(1, one);
            ByteCharacter& entry = byteCharacters_[byte];
            std::copy(character.begin(), character.end(), entry.bytes.begin());
            entry.count = static_cast<uint8_t>(character.size());
        }
    }
}

size_t AnsiDecoder::lengthFrom(uint8_t byte) const {
    switch (shape_) {
    case Shape::SingleByte: return 1;
    case Shape::LeadBytes: return leadByte_[byte] ? 2 : 1;
    case Shape::Utf8: break;
    }
    if (byte >= 0xC2 && byte <= 0xDF)
        return 2;
    if (byte >= 0xE0 && byte <= 0xEF)
        return 3;
    if (byte >= 0xF0 && byte <= 0xF4)
        return 4;
    return 1;  // ASCII, or a byte that starts no character
}

void AnsiDecoder::decode(std::string_view bytes, std::string& out) {
    if (shape_ == Shape::SingleByte) {
        for (const char byte : bytes)
            out += characterOf(static_cast<uint8_t>(byte));
        return;
    }
    for (size_t at = 0; at < bytes.size(); at += kSliceBytes) {
        std::string_view piece = bytes.substr(at, kSliceBytes);
        if (!kept_.empty()) {
            joined_.assign(kept_);
            joined_.append(piece);
            kept_.clear();
            piece = joined_;
        }
        // Up to the end of the last character that the piece holds whole.
        size_t whole = 0;
        for (size_t length = 0; whole < piece.size(); whole += length) {
            length = lengthFrom(static_cast<uint8_t>(piece[whole]));
            if (length > piece.size() - whole)
                break;
        }
        const std::string_view complete = piece.substr(0, whole);
        if (!decodeWhole(complete, out))
            decodeEach(complete, out);
        kept_.assign(piece.substr(whole));
    }
}

void AnsiDecoder::finish(std::string& out) {
    decodeEach(kept_, out);
    kept_.clear();
}

bool AnsiDecoder::decodeWhole(std::string_view bytes, std::string& out) {
    if (bytes.empty())
        return true;
    // A byte gives at most one UTF-16 unit, a unit at most three UTF-8 bytes
    // (a surrogate pair, two units, four).
    const auto inLength = static_cast<int>(bytes.size());
    wide_.resize(bytes.size());
    const int units =
        MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, bytes.data(), inLength, wide_.data(), inLength);
    if (units <= 0)
        return false;
    const size_t before = out.size();
    out.resize(before + 3 * static_cast<size_t>(units));
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide_.data(), units, out.data() + before, 3 * units, nullptr, nullptr);
    out.resize(before + static_cast<size_t>(std::max(length, 0)));
    return true;
}

void AnsiDecoder::decodeEach(std::string_view bytes, std::string& out) {
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = std::min(lengthFrom(static_cast<uint8_t>(bytes[at])), bytes.size() - at);
        if (decodeWhole(bytes.substr(at, length), out)) {
            at += length;
        } else {
            // The next byte may start a character of its own.
            out += bytes[at];
            ++at;
        }
    }
}
