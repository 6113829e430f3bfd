#include "bench/bench_options.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <string_view>

#include "util/str.h"

namespace bench {
namespace {

bool is(const std::string& argument, std::string_view name) {
    return str::equals_ignoring_ascii_case(argument, name);
}

// Digits only, at least one; nothing on a sign, another character or a value
// beyond 64 bits.
std::optional<uint64_t> parse_digits(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The count of units, 0 taken as 1; an error text when refused.
std::string checked_units(const std::string& option, const std::string& text, uint64_t unitBytes,
                          uint64_t mostBytes, const char* limitName, uint64_t& units) {
    const std::optional<uint64_t> parsed = parse_digits(text);
    if (!parsed)
        return fmt::format("{} must be digits only: \"{}\"", option, text);
    const uint64_t wanted = *parsed == 0 ? 1 : *parsed;
    if (wanted > mostBytes / unitBytes)
        return fmt::format("{} {} is too large: at most {} {}", option, text, mostBytes / unitBytes, limitName);
    units = wanted;
    return {};
}

}  // namespace

int32_t parse_count(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    int64_t value = 0;
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), kLimit);
    if (negative)
        return static_cast<int32_t>(std::max<int64_t>(-value, std::numeric_limits<int32_t>::min()));
    return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

BenchOptions parse_options(const std::vector<std::string>& arguments) {
    BenchOptions options;
    std::vector<std::string> paths;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (is(argument, "/benchmark") || is(argument, "--benchmark") || is(argument, "-benchmark"))
            continue;
        if (is(argument, "--content")) {
            options.content = true;
        } else if (is(argument, "--replica")) {
            options.replica = true;
        } else if (is(argument, "--repeat") && hasValue) {
            options.repeat = parse_count(arguments[++i]);
        } else if (is(argument, "--levels") && hasValue) {
            options.levels = parse_count(arguments[++i]);
        } else if (is(argument, "--cache") && hasValue) {
            options.cacheFile = arguments[++i];
        } else if (is(argument, "--out") && hasValue) {
            options.outFile = arguments[++i];
        } else if (is(argument, "--label") && hasValue) {
            options.label = arguments[++i];
        } else if (!argument.empty() && argument[0] != '-') {
            paths.push_back(argument);
        }
    }
    if (paths.size() > 0)
        options.left = paths[0];
    if (paths.size() > 1)
        options.right = paths[1];
    if (options.repeat < 1)
        options.repeat = 1;
    return options;
}

HashBenchOptions parse_hashbench_options(const std::vector<std::string>& arguments, uint64_t availableBytes) {
    HashBenchOptions options;
    std::optional<std::string> sizeText;
    std::optional<std::string> blockText;
    for (size_t i = 1; i + 1 < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (is(argument, "--size"))
            sizeText = arguments[++i];
        else if (is(argument, "--block"))
            blockText = arguments[++i];
        else if (is(argument, "--repeat"))
            options.repeat = parse_count(arguments[++i]);
        else if (is(argument, "--out"))
            options.outFile = arguments[++i];
        else if (is(argument, "--label"))
            options.label = arguments[++i];
    }
    if (sizeText)
        options.error = checked_units("--size", *sizeText, kBytesPerMb, availableBytes, "MB of available memory",
                                      options.sizeMb);
    else if (options.sizeMb > availableBytes / kBytesPerMb)
        options.error = fmt::format("the default buffer of {} MB is above the {} MB of available memory",
                                    options.sizeMb, availableBytes / kBytesPerMb);
    if (options.error.empty() && blockText)
        options.error = checked_units("--block", *blockText, kBytesPerKb, std::numeric_limits<uint64_t>::max(),
                                      "KB", options.blockKb);
    if (options.repeat < 1)
        options.repeat = 1;
    return options;
}

}  // namespace bench
