/*
 * Converts rules to and from their one-line stored form, and loads and saves the numbered list of
 * them. Parsing depends on the order of the fields: four bars are consumed from the left and what
 * remains is the command. Saving ends the list with an empty value, at which loading stops.
 */
#include "conv/converter_rule.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>

#include "settings/key_value_store.h"
#include "util/parse_decimal.h"

namespace {

// A bar left in the name would shift the fields: "a|b" would be read back as the name "a" and the
// mask "b".
std::string without_bars(std::string text) {
    std::replace(text.begin(), text.end(), '|', '_');
    return text;
}

// Plain decimal within 32 bits; clamping to the allowed range comes after.
std::optional<int32_t> parse_timeout(std::string_view field) {
    const std::optional<int64_t> value = str::parse_decimal(field);
    if (!value || *value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

std::string rule_key(size_t number) {
    return fmt::format("ConverterRule{}", number);
}

}  // namespace

std::string formatConverterRule(const ConverterRule& rule) {
    return fmt::format("{}|{}|{}|{}|{}", rule.enabled ? "1" : "0", rule.timeout, without_bars(rule.name),
                       without_bars(rule.mask), rule.command);
}

std::optional<ConverterRule> parseConverterRule(std::string_view text) {
    // "1|30|Doc|*.doc|a %src% | b" fills these four and leaves "a %src% | b", so a pipe in the
    // command survives.
    std::array<std::string_view, 4> fields;
    for (std::string_view& field : fields) {
        const size_t bar = text.find('|');
        if (bar == std::string_view::npos)
            return std::nullopt;
        field = text.substr(0, bar);
        text.remove_prefix(bar + 1);
    }
    const std::optional<int32_t> timeout = parse_timeout(fields[1]);
    if (!timeout || fields[3].empty() || text.empty())
        return std::nullopt;

    ConverterRule rule;
    // Anything but "0" counts as enabled, even an empty field.
    rule.enabled = fields[0] != "0";
    rule.timeout = std::clamp(*timeout, kMinConverterTimeout, kMaxConverterTimeout);
    rule.name = fields[2];
    rule.mask = fields[3];
    rule.command = text;
    return rule;
}

void loadConverterRules(std::vector<ConverterRule>& rules, KeyValueStore& store) {
    rules.clear();
    // A value that does not parse still uses up its number, so loading and saving again closes the
    // gap.
    for (size_t n = 1; n <= kMaxConverterRules; ++n) {
        std::string value;
        if (!store.getString(rule_key(n).c_str(), value) || value.empty())
            break;
        if (std::optional<ConverterRule> rule = parseConverterRule(value))
            rules.push_back(std::move(*rule));
    }
}

void saveConverterRules(const std::vector<ConverterRule>& rules, KeyValueStore& store) {
    const size_t count = std::min(rules.size(), kMaxConverterRules);
    for (size_t i = 0; i < count; ++i)
        store.putString(rule_key(i + 1).c_str(), formatConverterRule(rules[i]));
    // Three rules put the empty value under ConverterRule4; a full list of 64 puts it under
    // ConverterRule65, which loading does not read.
    store.putString(rule_key(count + 1).c_str(), std::string());
}
