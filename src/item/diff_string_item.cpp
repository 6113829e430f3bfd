#include "item/diff_string_item.h"

#include <algorithm>
#include <cctype>

#include "item/line_cursor.h"
#include "util/str.h"
#include "util/xxh3_state_holder.h"

namespace {

constexpr char Blank = ' ';
constexpr char Word = 'a';
constexpr char Upper = 'A';
constexpr char Digit = '1';
constexpr char Other = '!';

// How the bytes of a walk are grouped.
struct Grouping {
    int16_t level = 0;
    bool perCharacter = false;  // every UTF-8 character a token of its own
    bool foldCase = false;      // bytes upper-cased before classing and hashing
};

char classOf(unsigned char b, int16_t level) {
    if (b == ' ')
        return Blank;
    if (!std::isalnum(b))
        return Other;
    if (level == 0)
        return Word;
    if (std::isdigit(b))
        return Digit;
    if (level >= 2 && std::isupper(b))
        return Upper;
    return Word;
}

// Walks bytes [from, to) and calls close(start, length, digest) for each
// token. A NUL is a byte like any other: a line may hold one.
template <class Close>
void scanTokens(const std::string& text, int32_t from, int32_t to, const Grouping& grouping, Close close) {
    Xxh3StateHolder state = Xxh3StateHolder::create();
    std::string token;
    int32_t start = from;
    char tokenClass = 0;

    auto flush = [&] {
        if (token.empty())
            return;
        XXH3_64bits_reset(state.get());
        XXH3_64bits_update(state.get(), token.data(), token.size());
        const auto length = static_cast<int32_t>(token.size());
        close(start, length, static_cast<uint64_t>(XXH3_64bits_digest(state.get())));
        start += length;
        token.clear();
    };

    for (int32_t i = from; i < to; ++i) {
        auto b = static_cast<unsigned char>(text[static_cast<size_t>(i)]);
        if (grouping.foldCase)
            b = static_cast<unsigned char>(std::toupper(b));
        const char cls = classOf(b, grouping.level);
        // Per character, only the further bytes of a UTF-8 character join
        // the token, so a character is never cut in two.
        const bool joins = !token.empty() && cls != Blank && tokenClass != Blank &&
                           (grouping.perCharacter ? !str::starts_utf8_char(b) : cls == tokenClass);
        if (!joins) {
            flush();
            tokenClass = cls;
        }
        token += static_cast<char>(b);
    }
    flush();
}

}  // namespace

DiffStringItem::DiffStringItem(bool ignoreCase, int16_t tabSize, std::optional<std::string_view> text, int32_t skip)
    : ignoreCase_(ignoreCase) {
    if (!text || text->empty())
        return;
    text_ = str::expand_tabs(*text, tabSize);
    if (skip <= 0)
        return;
    int32_t seen = 0;
    for (size_t i = 0; i < text_.size(); ++i) {
        if (!str::starts_utf8_char(static_cast<unsigned char>(text_[i])))
            continue;
        if (seen == skip) {
            text_.erase(0, i);
            return;
        }
        ++seen;
    }
    text_.clear();
}

void DiffStringItem::tokenize() {
    clearLines();
    scanTokens(text_, 0, static_cast<int32_t>(text_.size()), Grouping{},
               [this](int32_t start, int32_t length, uint64_t digest) {
                   for (int32_t k = 0; k < length; ++k)
                       appendLine(k == 0 ? start : -1, 0, digest);
               });
    hashedBegin_ = 0;
    hashedEnd_ = lineCount();
    hashedLevel_ = 0;
}

bool DiffStringItem::rehashRange(int32_t from, int32_t to, int16_t level) {
    // Checked before anything is stored, so a refused level never counts as
    // hashed.
    if (level < 0 || level > 3)
        return false;
    if (from >= hashedBegin_ && to <= hashedEnd_ && level == hashedLevel_)
        return true;
    // The table, not the text, bounds the walk: before tokenize() it is empty.
    const int32_t length = std::min(static_cast<int32_t>(text_.size()), lineCount());
    from = std::clamp(from, 0, length);
    to = std::clamp(to, 0, length);
    if (to < from)
        return true;
    hashedBegin_ = from;
    hashedEnd_ = to;
    hashedLevel_ = level;

    Grouping grouping;
    grouping.level = level;
    // The finest level compares character by character, and a character is
    // a whole UTF-8 sequence rather than a byte: an inline highlight never
    // shows half a character.
    grouping.perCharacter = level == 3 || (level == 2 && ignoreCase_);
    grouping.foldCase = ignoreCase_;

    LineCursor cursor(*this);
    cursor.setRange(from, to);
    cursor.seek(from);
    scanTokens(text_, from, to, grouping, [&cursor](int32_t start, int32_t length, uint64_t digest) {
        for (int32_t k = 0; k < length && cursor.entry() != nullptr; ++k) {
            *cursor.entry() = LineEntry{digest, -1, k == 0 ? start : -1};
            cursor.next();
        }
    });
    return true;
}
