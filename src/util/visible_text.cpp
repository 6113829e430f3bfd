/*
 * Makes characters visible that a reader would miss or a terminal would act on. visible_text goes
 * through the text by whole UTF-8 characters, as measured by valid_utf8_length, and
 * visible_name_ends looks at runs of blanks in a path.
 */
#include "util/visible_text.h"

#include "util/utf8_repair.h"

namespace str {

namespace {

constexpr unsigned char kFirstNonControlByte = 0x20;
constexpr unsigned char kDeleteByte = 0x7F;
// U+0080-U+009F in UTF-8: this lead byte and a second byte of 0x80-0x9F.
constexpr unsigned char kC1Lead = 0xC2;
// C2 A0 and above are not controls and are copied unchanged. For U+0080 to U+009F the second byte
// equals the code point, so C2 85 is written as "<85>".
constexpr unsigned char kLastC1Second = 0x9F;
constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

void append_code(std::string& out, unsigned char code) {
    out += '<';
    out += kUpperHexDigits[code >> 4];
    out += kUpperHexDigits[code & 0xF];
    out += '>';
}

}  // namespace

std::string visible_text(std::string_view text, TabsInText tabs) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = valid_utf8_length(text, at);
        const auto lead = static_cast<unsigned char>(text[at]);
        if (length == 0) {
            out += kUtf8Replacement;
            at += 1;
            continue;
        }
        if (length == 1 && (lead < kFirstNonControlByte || lead == kDeleteByte) &&
            !(lead == '\t' && tabs == TabsInText::Kept))
            append_code(out, lead);
        else if (length == 2 && lead == kC1Lead && static_cast<unsigned char>(text[at + 1]) <= kLastC1Second)
            append_code(out, static_cast<unsigned char>(text[at + 1]));
        else
            out.append(text, at, length);
        at += length;
    }
    return out;
}

std::string visible_name_ends(std::string_view path) {
    std::string shown;
    shown.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != ' ') {
            shown.push_back(path[i]);
            continue;
        }
        // A run of blanks ends a name when a separator or the end follows it.
        const size_t end = path.find_first_not_of(' ', i);
        // In "a b \c" the first blank is followed by "b" and stays, while the second is followed
        // by a separator and becomes "<20>".
        const bool endsName = end == std::string_view::npos || path[end] == '\\' || path[end] == '/';
        if (endsName) {
            for (; i < (end == std::string_view::npos ? path.size() : end); ++i)
                shown += "<20>";
            // The inner loop stops at `end`; stepping back lets the outer loop's increment land on
            // the separator instead of skipping it.
            --i;
        } else {
            shown.push_back(' ');
        }
    }
    return shown;
}

}  // namespace str
