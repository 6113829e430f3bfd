/*
 * Parses the text of a ranged number field and keeps the last accepted number in value. Losing the
 * focus or a direct call leads to validate, which either stores the parsed number or beeps and
 * writes the old one back through setValue. The short variant follows the same path with a
 * narrower result.
 */
#include "dlg/value_items.h"

#include <stdexcept>
#include <string>

std::optional<int32_t> parse_leading_int(std::string_view text) {
    try {
        return static_cast<int32_t>(std::stoi(std::string(text)));
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

IntValueItem::IntValueItem(Dialog& dialog, int controlId, int32_t value_, int32_t minimum_, int32_t maximum_)
    : EditText(dialog, controlId), value(value_), minimum(minimum_), maximum(maximum_) {}

int IntValueItem::onCommand(int notifyCode) {
    if (notifyCode == EN_KILLFOCUS)
        validate();
    return 1;
}

int32_t IntValueItem::validate() {
    const std::optional<int32_t> parsed = parse_leading_int(text());
    // Text without a usable number and a number out of range are refused alike; both limits
    // themselves are accepted.
    if (!parsed || *parsed < minimum || *parsed > maximum) {
        MessageBeep(MB_OK);
        setValue(value);
        return value;
    }
    value = *parsed;
    return value;
}

void IntValueItem::setValue(int32_t n) {
    value = n;
    setText(std::to_string(n));
}

ShortValueItem::ShortValueItem(Dialog& dialog, int controlId, int16_t value_, int16_t minimum_, int16_t maximum_)
    : EditText(dialog, controlId), value(value_), minimum(minimum_), maximum(maximum_) {}

int ShortValueItem::onCommand(int notifyCode) {
    if (notifyCode == EN_KILLFOCUS)
        validate();
    return 1;
}

int16_t ShortValueItem::validate() {
    const std::optional<int32_t> parsed = parse_leading_int(text());
    if (!parsed || *parsed < minimum || *parsed > maximum) {
        MessageBeep(MB_OK);
        setValue(value);
        return value;
    }
    // The cast loses nothing, because the range was checked at 32 bits: 70000 is refused above,
    // where casting first would have made it 4464.
    value = static_cast<int16_t>(*parsed);
    return value;
}

void ShortValueItem::setValue(int16_t n) {
    value = n;
    setText(std::to_string(n));
}
