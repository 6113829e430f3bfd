#pragma once
// The options of the /report mode. What it does not know (the program path,
// the two paths, the compare flags) stays for the window-mode parser.
#include <string>
#include <string_view>
#include <vector>

#include "report/report_model.h"

struct ReportCliOptions {
    std::string outPath;
    std::string logPath;
    ReportFormat format = ReportFormat::Html;
    bool includeEqual = false;
    bool content = false;
    bool reverify = false;
    std::string error;  // the first option error; empty when valid
};

namespace report {

inline constexpr char kUsage[] =
    "usage: Corvanta /report <left> <right> --out <file> [--format html|text|json] [--include-equal] "
    "[--content] [--reverify] [--log <file>] [compare flags]";

struct SplitOption {
    std::string name;  // lower case, without prefix; empty: not an option
    std::string value;
    bool hasValue = false;

    bool operator==(const SplitOption&) const = default;
};

// "--name", "/name" and "-name" (a hyphen and one letter is not an option
// here), each with an optional "=value".
SplitOption split_option(std::string_view arg);

// Takes the options it knows out of `args` (program path first); what is
// left keeps its order and bytes.
ReportCliOptions parse_options(std::vector<std::string>& args);

}  // namespace report
