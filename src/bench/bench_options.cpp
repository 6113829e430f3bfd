/*
 * Turns the command line into options for the tree or the hash benchmark. Both parsers walk the
 * arguments by index, and an option with a value moves that index onto the value. Helpers return
 * an empty text for success, and the first error ends the walk and is left in the options for the
 * caller to test before using anything else.
 */
#include "bench/bench_options.h"

#include <fmt/format.h>

#include <limits>
#include <optional>
#include <string_view>

#include "util/str.h"

namespace bench {
namespace {

bool is(const std::string& argument, std::string_view name) {
    return str::equals_ignoring_ascii_case(argument, name);
}

bool is_benchmark_switch(const std::string& argument) {
    return is(argument, "/benchmark") || is(argument, "--benchmark") || is(argument, "-benchmark");
}

bool is_hashbench_switch(const std::string& argument) {
    return is(argument, "--hashbench") || is(argument, "/hashbench");
}

// Only a leading '-' counts. An unknown word starting with '/' is therefore taken as a path by the
// tree benchmark, and refused as a path by the hash benchmark.
bool looks_like_option(const std::string& argument) {
    return !argument.empty() && argument[0] == '-';
}

enum class DigitsRead { Number, NotDigits, TooLarge };

struct Digits {
    // The default makes an empty `return {}` in read_digits mean a refusal.
    DigitsRead read = DigitsRead::NotDigits;
    uint64_t value = 0;
};

// Digits only, at least one: no sign, no blanks, nothing after them.
Digits read_digits(const std::string& text) {
    if (text.empty())
        return {};
    uint64_t value = 0;
    // Only noted, while the loop goes on: a letter after too many digits must still make the text
    // NotDigits, not TooLarge.
    bool overflow = false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return {};
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests value * 10 + digit against the maximum without computing it, since that could
        // wrap. The maximum is 18446744073709551615: after 1844674407370955161 a 5 still fits, but
        // for a 6 the bound falls to 1844674407370955160 and the number is too large.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
    }
    if (overflow)
        return {DigitsRead::TooLarge, 0};
    return {DigitsRead::Number, value};
}

// A count from 0 to `most`; an error text naming the option when refused.
std::string checked_count(std::string_view option, const std::string& text, int32_t most, int32_t& count) {
    const Digits digits = read_digits(text);
    if (digits.read == DigitsRead::NotDigits)
        return fmt::format("{} must be a whole number from 0 to {}, not \"{}\"", option, most, text);
    if (digits.read == DigitsRead::TooLarge || digits.value > static_cast<uint64_t>(most))
        return fmt::format("{} {} is too large: at most {}", option, text, most);
    // The value is at most `most` here, so the narrowing loses nothing. A refused text leaves the
    // caller's count as it was.
    count = static_cast<int32_t>(digits.value);
    return {};
}

// --repeat: 0 runs once, as 1 does.
std::string checked_repeat(const std::string& text, int32_t& repeat) {
    std::string error = checked_count("--repeat", text, kMostRepeats, repeat);
    if (error.empty() && repeat < 1)
        repeat = 1;
    return error;
}

// The count of units, 0 taken as 1; an error text when refused.
std::string checked_units(const std::string& option, const std::string& text, uint64_t unitBytes, uint64_t mostBytes,
                          const char* limitName, uint64_t& units) {
    const Digits digits = read_digits(text);
    if (digits.read == DigitsRead::NotDigits)
        return fmt::format("{} must be digits only: \"{}\"", option, text);
    // A number that is too large also carries the value 0 and becomes 1 here, which is why the
    // next test must look at `read` as well.
    const uint64_t wanted = digits.value == 0 ? 1 : digits.value;
    // The limit is divided instead of the count multiplied, so nothing can overflow. With units of
    // 10 bytes and a limit of 95, 9 units pass and 10 are refused. A limit below one unit refuses
    // everything, even 0, which has become 1.
    if (digits.read == DigitsRead::TooLarge || wanted > mostBytes / unitBytes)
        return fmt::format("{} {} is too large: at most {} {}", option, text, mostBytes / unitBytes, limitName);
    units = wanted;
    return {};
}

// The value after the option at `at`, which then moves onto it; nothing, with
// the error set, when the option ends the command line.
std::optional<std::string> take_value(const std::vector<std::string>& arguments, size_t& at, std::string_view option,
                                      std::string& error) {
    if (at + 1 >= arguments.size()) {
        error = fmt::format("{} needs a value", option);
        return std::nullopt;
    }
    // The next argument is taken whatever it looks like: "--out --content" names a file
    // "--content" and does not switch content on.
    return arguments[++at];
}

// The options both kinds of run take: --repeat, --out and --label. True when
// the argument at `at` was one of them (its value taken, or the error set).
template <class Options>
bool take_run_option(const std::vector<std::string>& arguments, size_t& at, Options& options, std::string& error) {
    const std::string& argument = arguments[at];
    if (is(argument, "--repeat")) {
        if (const auto value = take_value(arguments, at, "--repeat", error))
            error = checked_repeat(*value, options.repeat);
    } else if (is(argument, "--out")) {
        if (const auto value = take_value(arguments, at, "--out", error))
            options.outFile = *value;
    } else if (is(argument, "--label")) {
        if (const auto value = take_value(arguments, at, "--label", error))
            options.label = *value;
    } else {
        return false;
    }
    // Also true when the value was missing or refused, so the caller must look at the error; both
    // parsers do so in their loop condition.
    return true;
}

std::string path_count_error(const std::vector<std::string>& paths) {
    if (paths.empty())
        return "the left and right paths are missing";
    if (paths.size() == 1)
        return "the right path is missing";
    // Only the first surplus path is named: for a, b, c and d the text quotes c.
    if (paths.size() > 2)
        return fmt::format("one path too many: \"{}\" (a benchmark compares two)", paths[2]);
    return {};
}

}  // namespace

BenchOptions parse_options(const std::vector<std::string>& arguments) {
    BenchOptions options;
    std::vector<std::string> paths;
    std::string& error = options.error;
    for (size_t i = 1; i < arguments.size() && error.empty(); ++i) {
        const std::string& argument = arguments[i];
        // take_run_option may move `i` onto a value, so it must run only once per argument; the
        // loop's own step then goes past that value.
        if (is_benchmark_switch(argument) || take_run_option(arguments, i, options, error))
            continue;
        if (is(argument, "--content")) {
            options.content = true;
        } else if (is(argument, "--replica")) {
            options.replica = true;
        } else if (is(argument, "--levels")) {
            if (const auto value = take_value(arguments, i, "--levels", error))
                error = checked_count("--levels", *value, std::numeric_limits<int32_t>::max(), options.levels);
        } else if (is(argument, "--cache")) {
            if (const auto value = take_value(arguments, i, "--cache", error))
                options.cacheFile = *value;
        } else if (looks_like_option(argument)) {
            error = fmt::format("unknown option {}", argument);
        } else {
            paths.push_back(argument);
        }
    }
    // Paths are counted only when no option was refused, so an earlier error is not replaced by
    // one about missing paths.
    if (error.empty())
        error = path_count_error(paths);
    if (paths.size() > 0)
        options.left = paths[0];
    if (paths.size() > 1)
        options.right = paths[1];
    return options;
}

// The sizes are kept as text and checked after the walk. An unknown option or a path is thus
// reported before a bad size, and of a repeated --size or --block only the last is checked.
HashBenchOptions parse_hashbench_options(const std::vector<std::string>& arguments, uint64_t availableBytes) {
    HashBenchOptions options;
    std::optional<std::string> sizeText;
    std::optional<std::string> blockText;
    std::string& error = options.error;
    for (size_t i = 1; i < arguments.size() && error.empty(); ++i) {
        const std::string& argument = arguments[i];
        if (is_benchmark_switch(argument) || is_hashbench_switch(argument) ||
            take_run_option(arguments, i, options, error))
            continue;
        if (is(argument, "--size")) {
            sizeText = take_value(arguments, i, "--size", error);
        } else if (is(argument, "--block")) {
            blockText = take_value(arguments, i, "--block", error);
        } else if (looks_like_option(argument)) {
            error = fmt::format("unknown option for --hashbench: {}", argument);
        } else {
            error = fmt::format("--hashbench takes no paths: \"{}\"", argument);
        }
    }
    if (!error.empty())
        return options;
    // The default size is held to the available memory too, so a run without --size can also be
    // refused.
    if (sizeText)
        error =
            checked_units("--size", *sizeText, kBytesPerMb, availableBytes, "MB of available memory", options.sizeMb);
    else if (options.sizeMb > availableBytes / kBytesPerMb)
        error = fmt::format("the default buffer of {} MB is above the {} MB of available memory", options.sizeMb,
                            availableBytes / kBytesPerMb);
    // Checked only once the size has passed. The limit keeps the block's size in bytes within 64
    // bits; it is not compared with the buffer here.
    if (error.empty() && blockText)
        error = checked_units("--block", *blockText, kBytesPerKb, std::numeric_limits<uint64_t>::max(), "KB",
                              options.blockKb);
    return options;
}

}  // namespace bench
