/*
 * Runs a table of command lines through sync::parse_options and checks both of its results: the
 * options it returns, and the argument list it changes in place. Recognised options are taken out
 * of the list, and the program name, the folders and all unknown options stay behind in their
 * order. A wrong command line is reported in the error text of the returned options, not by an
 * exception.
 */
#include "sync/sync_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct OptionsCase {
    const char* name;
    std::vector<std::string> args;
    sync::SyncCliOptions expected;
    std::vector<std::string> rest;
};

// The values go in by position, in the field order of SyncCliOptions. Six flags in a row look
// alike to the compiler, so a new or moved field there has to be matched here and in every case.
sync::SyncCliOptions opts(bool mirror, bool update, bool execute, bool content, bool reverify, bool permanent,
                          std::string log, std::string error) {
    return sync::SyncCliOptions{mirror, update, execute, content, reverify, permanent, std::move(log),
                                std::move(error)};
}

// The flag and the value of a log both leave the list: "p -sync --mirror --LOG Sub\My.Log x" gives
// the log "Sub\My.Log" and leaves "p x". The value keeps its case although the flag is matched
// without regard to it.
const std::vector<OptionsCase>& optionCases() {
    static const std::vector<OptionsCase> cases = {
        {"EveryFlagInEveryPrefixForm",
         {"C:\\p.exe", "/SYNC", "a", "--Mirror", "-execute", "/content", "--PERMANENT", "b"},
         opts(true, false, true, true, false, true, "", ""),
         {"C:\\p.exe", "a", "b"}},
        {"ReverifyImpliesContent", {"p", "--sync", "--update", "--reverify"},
         opts(false, true, false, true, true, false, "", ""), {"p"}},
        {"LogTakesTheNextArgumentAsTyped", {"p", "-sync", "--mirror", "--LOG", "Sub\\My.Log", "x"},
         opts(true, false, false, false, false, false, "Sub\\My.Log", ""), {"p", "x"}},
        {"JoinedLogAfterEachPrefix", {"p", "--mirror", "/LOG=A.log"},
         opts(true, false, false, false, false, false, "A.log", ""), {"p"}},
        {"JoinedLogAfterSingleHyphen", {"p", "--mirror", "-log=b.LOG"},
         opts(true, false, false, false, false, false, "b.LOG", ""), {"p"}},
        {"LogLastIsAnErrorBeforeTheModeCheck", {"p", "--log"},
         opts(false, false, false, false, false, false, "", "--log needs a file argument"), {"p"}},
        {"BothModes", {"p", "--mirror", "--update"},
         opts(true, true, false, false, false, false, "", "--mirror and --update are mutually exclusive"), {"p"}},
        {"NoMode", {"p", "a", "b"},
         opts(false, false, false, false, false, false, "", "one of --mirror or --update is required"),
         {"p", "a", "b"}},
        // Short and unknown options are the compare-flag parser's; "sync"
        // without a prefix is a folder name.
        {"OthersStayUnchangedInOrder", {"p", "sync", "-x", "--mirror", "-Ab", "/Z", "-", "/"},
         opts(true, false, false, false, false, false, "", ""), {"p", "sync", "-x", "-Ab", "/Z", "-", "/"}},
    };
    return cases;
}

class OptionsTable : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(OptionsTable, ParsesAndLeavesTheRest) {
    const OptionsCase& c = GetParam();
    // A copy, because parsing removes arguments and the test parameter is const.
    std::vector<std::string> args = c.args;
    const sync::SyncCliOptions got = sync::parse_options(args);
    EXPECT_EQ(got.mirror, c.expected.mirror);
    EXPECT_EQ(got.update, c.expected.update);
    EXPECT_EQ(got.execute, c.expected.execute);
    EXPECT_EQ(got.content, c.expected.content);
    EXPECT_EQ(got.reverify, c.expected.reverify);
    EXPECT_EQ(got.permanent, c.expected.permanent);
    EXPECT_EQ(got.logFile, c.expected.logFile);
    EXPECT_EQ(got.error, c.expected.error);
    // Compared as a whole, so a lost, added or reordered argument fails, the program name
    // included.
    EXPECT_EQ(args, c.rest);
}

// The case names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(SyncOptions, OptionsTable, ::testing::ValuesIn(optionCases()),
                         [](const ::testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

}  // namespace
