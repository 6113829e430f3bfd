#pragma once
// A converter rule names an external command that turns files matching its
// masks into text before they are compared. Stored one rule per settings key
// "ConverterRule1".."ConverterRule64" as "enabled|timeout|name|mask|command".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class KeyValueStore;

struct ConverterRule {
    std::string name;      // may be empty
    std::string mask;      // ';'-separated file-name masks
    std::string command;   // with the placeholders "%src%" and "%out%"
    int32_t timeout = 30;  // seconds, 1..3600
    bool enabled = true;

    bool operator==(const ConverterRule&) const = default;
};

inline constexpr size_t kMaxConverterRules = 64;
// A rule's time-out in seconds.
inline constexpr int32_t kMinConverterTimeout = 1;
inline constexpr int32_t kMaxConverterTimeout = 3600;

// '|' in the name and the mask becomes '_'; the command is last and kept as it is.
std::string formatConverterRule(const ConverterRule& rule);
// Nothing for fewer than four '|', a timeout that is not a whole 32-bit
// decimal, or an empty mask or command. The timeout is clamped to 1..3600.
std::optional<ConverterRule> parseConverterRule(std::string_view text);

// Stops at the first missing or empty key; values that do not parse are skipped.
void loadConverterRules(std::vector<ConverterRule>& rules, KeyValueStore& store);
// The first 64 rules, then an empty value under the next number so that a
// longer list saved before ends there.
void saveConverterRules(const std::vector<ConverterRule>& rules, KeyValueStore& store);
