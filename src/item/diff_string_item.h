#pragma once
// One string as a line table of one entry per byte, grouped into tokens, so
// that the line comparison can find the differing parts of two paired lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "item/diff_item.h"

class DiffStringItem : public DiffItem {
public:
    // The text is tab-expanded and loses its first `skip` characters; the
    // table stays empty until tokenize().
    DiffStringItem(bool ignoreCase, int16_t tabSize, std::optional<std::string_view> text, int32_t skip);

    // Fills the table at level 0: runs of letters and digits, runs of other
    // non-blank bytes, single blanks. No case folding.
    void tokenize();
    // Levels: 0 as tokenize (but folding case when ignoring it), 1 splits
    // letters from digits, 2 also splits at case changes (each character a
    // token when ignoring case), 3 each character a token.
    bool rehashRange(int32_t from, int32_t to, int16_t level) override;

    const std::string& text() const { return text_; }
    bool ignoreCase() const { return ignoreCase_; }

private:
    int32_t hashedBegin_ = 0;
    int32_t hashedEnd_ = 0;
    int16_t hashedLevel_ = 0;
    std::string text_;
    bool ignoreCase_;
};
