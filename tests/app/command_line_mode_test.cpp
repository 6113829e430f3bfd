/*
 * Checks which mode choose_command_line_mode picks for a list of arguments, through a table of
 * cases and one test of its own for the program path. Each table row is turned into an argv with a
 * program path in front. Together the rows pin down the precedence between modes, the accepted
 * prefixes and that a switch must match as a whole.
 */
#include "app/command_line_mode.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ModeCase {
    std::vector<const char*> args;  // after the program path
    CommandLineMode mode;
};

class ModeChoice : public testing::TestWithParam<ModeCase> {};

TEST_P(ModeChoice, FirstProbeThatHoldsDecides) {
    std::vector<std::string> strings{"C:\\Program Files\\Corvanta\\corvanta.exe"};
    strings.insert(strings.end(), GetParam().args.begin(), GetParam().args.end());
    std::vector<char*> argv;
    // The pointers are taken once strings has its final size; a later insertion could move the
    // texts and leave argv dangling.
    for (std::string& s : strings)
        argv.push_back(s.data());
    EXPECT_EQ(choose_command_line_mode(static_cast<int>(argv.size()), argv.data()), GetParam().mode);
}

using M = CommandLineMode;
INSTANTIATE_TEST_SUITE_P(Table, ModeChoice, testing::Values(
    ModeCase{{}, M::Window},
    ModeCase{{"a.txt", "b.txt"}, M::Window},
    ModeCase{{"/sync", "a", "b", "/APPLY-UPDATE"}, M::ApplyUpdate},   // anywhere, in capitals, first
    ModeCase{{"/report", "/Apply-Update"}, M::ApplyUpdate},
    ModeCase{{"--report", "-SYNC"}, M::Sync},                        // sync is asked before report
    ModeCase{{"/sync", "/benchmark"}, M::Benchmark},                 // the benchmark first of the three
    ModeCase{{"--hashbench"}, M::Benchmark},
    ModeCase{{"/HashBench", "/report"}, M::Benchmark},
    ModeCase{{"-benchmark"}, M::Benchmark},
    ModeCase{{"--Report", "a", "b"}, M::Report},
    ModeCase{{"-report"}, M::Report},
    ModeCase{{"/reports"}, M::Window},
    ModeCase{{"sync"}, M::Window},
    ModeCase{{"/apply-update-now"}, M::Window}));

// An argv[0] spelled like a switch must still give Window.
TEST(ModeChoice, TheProgramPathIsNotAnArgument) {
    std::string program = "/sync";
    char* argv[] = {program.data()};
    EXPECT_EQ(choose_command_line_mode(1, argv), CommandLineMode::Window);
}

}  // namespace
