/*
 * Separates the options of the report mode from the other arguments. Each argument is cut into
 * name and value, then matched by name: known ones fill the result, the rest move to a second list
 * that replaces the caller's. The first error ends the matching, and the check for the output path
 * and the choice of a format by extension run only without one.
 */
#include "report/report_options.h"

#include <fmt/format.h>

#include "report/report_file.h"
#include "util/str.h"

namespace {

// A single hyphen needs a name of two letters or more: "-c" is a compare flag.
constexpr size_t kMinSingleHyphenArg = 3;
constexpr size_t kMinPrefixedArg = 2;

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = str::lower_ascii(c);
    return out;
}

}  // namespace

namespace report {

SplitOption split_option(std::string_view arg) {
    size_t prefix = 0;
    // Tested before the single hyphen, which would also match and leave "-out" as the name of
    // "--out".
    if (arg.size() >= kMinPrefixedArg && arg.starts_with("--"))
        prefix = 2;
    else if ((arg.size() >= kMinPrefixedArg && arg.starts_with('/')) ||
             (arg.size() >= kMinSingleHyphenArg && arg.starts_with('-')))
        prefix = 1;
    else
        return {};
    const std::string_view rest = arg.substr(prefix);
    SplitOption option;
    // Only the first "=" splits, and only the name is lowered: "--OUT=A=b.txt" gives "out" and
    // "A=b.txt".
    const size_t equals = rest.find('=');
    if (equals == std::string_view::npos) {
        option.name = lower(rest);
    } else {
        option.name = lower(rest.substr(0, equals));
        option.value = std::string(rest.substr(equals + 1));
        option.hasValue = true;
    }
    return option;
}

ReportCliOptions parse_options(std::vector<std::string>& args) {
    ReportCliOptions options;
    std::vector<std::string> rest;
    bool formatGiven = false;
    size_t i = 0;
    // The option's value after "=", else the next argument; false when neither.
    const auto takeValue = [&](const SplitOption& option, std::string& target) {
        // Tests for the "=" rather than for text after it, so "--out=" takes an empty value and
        // leaves the next argument alone.
        if (option.hasValue) {
            target = option.value;
            return true;
        }
        if (i + 1 < args.size()) {
            // Moves the index of the outer loop too, so the value is not read again as an argument
            // of its own.
            target = args[++i];
            return true;
        }
        options.error = fmt::format("--{} needs an argument", option.name);
        return false;
    };
    for (; i < args.size() && options.error.empty(); ++i) {
        const SplitOption option = split_option(args[i]);
        if (option.name == "report") {
            continue;
        } else if (option.name == "out") {
            takeValue(option, options.outPath);
        } else if (option.name == "log") {
            takeValue(option, options.logPath);
        } else if (option.name == "format") {
            std::string value;
            if (takeValue(option, value)) {
                value = lower(value);
                if (value == "html")
                    options.format = ReportFormat::Html;
                else if (value == "text" || value == "txt")
                    options.format = ReportFormat::Text;
                else if (value == "json")
                    options.format = ReportFormat::Json;
                else
                    options.error = "--format must be html, text or json";
                formatGiven = true;
            }
        } else if (option.name == "include-equal") {
            options.includeEqual = true;
        } else if (option.name == "content") {
            options.content = true;
        } else if (option.name == "reverify") {
            // Verifying again implies comparing contents, so --reverify alone turns on both.
            options.content = true;
            options.reverify = true;
        } else {
            rest.push_back(std::move(args[i]));
        }
    }
    // After an error the arguments not yet read stay too.
    for (; i < args.size(); ++i)
        rest.push_back(std::move(args[i]));
    // Done before the error check, so the caller's list is valid on every return; its strings were
    // moved from above.
    args = std::move(rest);
    if (!options.error.empty())
        return options;
    // An explicit --format wins over the extension of the output path.
    if (options.outPath.empty())
        options.error = "--out <file> is required";
    else if (!formatGiven)
        options.format = format_from_extension(options.outPath, ReportFormat::Html);
    return options;
}

}  // namespace report
