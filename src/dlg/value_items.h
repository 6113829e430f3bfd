#pragma once
// Numeric edit fields with a range. A value is checked when the field loses
// the focus and when the dialog reads it: text that is not a number, or a
// number out of range, beeps and shows the last valid value again.
#include <cstdint>
#include <optional>
#include <string_view>

#include "dlg/dialog.h"

// The number at the start of the text, read as std::stoi reads it (base 10,
// leading white space, an optional sign, anything after the digits ignored);
// none when there are no digits or the number does not fit in 32 bits.
std::optional<int32_t> parse_leading_int(std::string_view text);

class IntValueItem : public EditText {
public:
    IntValueItem(Dialog& dialog, int controlId, int32_t value, int32_t minimum, int32_t maximum);

    // Checks on EN_KILLFOCUS; every notification of the field ends here.
    int onCommand(int notifyCode) override;
    int32_t validate();
    void setValue(int32_t n);

    int32_t value;
    int32_t minimum;
    int32_t maximum;
};

class ShortValueItem : public EditText {
public:
    ShortValueItem(Dialog& dialog, int controlId, int16_t value, int16_t minimum, int16_t maximum);

    int onCommand(int notifyCode) override;
    // The range is checked on the full number, so 65537 never passes as 1.
    int16_t validate();
    void setValue(int16_t n);

    int16_t value;
    int16_t minimum;
    int16_t maximum;
};
