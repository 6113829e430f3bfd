// Statistics, options, CSV fields and phases of the /benchmark mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bench/bench_options.h"
#include "bench/bench_stats.h"
#include "bench/csv_file.h"
#include "bench/timing_status_io.h"

namespace {

// Checks the functions behind the benchmark mode against tables of inputs and worked results:
// timing series reduced to a minimum and a median, command lines turned into options or a refusal,
// text quoted for CSV, and timed step texts turned into phase lengths. The tests keep no state
// between them. The parser tests mostly go through command(), which puts a program name in front,
// and the hash benchmark's parser is also told how much memory is free. A parser reports a refusal
// through its error text and does not throw, so that text is what the refusal tests compare.
TEST(BenchStats, MinMedianDropsTheWarmupFromThreeRunsOn) {
    struct Case {
        std::vector<double> series;
        double min;
        double median;
    };
    // From three values on, the first one is left out of both results: {100, 4, 1, 3} leaves 4, 1
    // and 3, so the minimum is 1 and the median 3. An even count averages the middle two, as {100,
    // 1, 2, 3, 4} leaves 1 to 4 and gives 2.5. Two values are both kept, and no values give 0 for
    // both.
    const Case cases[] = {
        {{}, 0, 0},
        {{5}, 5, 5},
        {{5, 7}, 5, 6},
        {{100, 1, 2}, 1, 1.5},
        {{100, 4, 1, 3}, 1, 3},
        {{100, 1, 2, 3, 4}, 1, 2.5},
    };
    for (const Case& c : cases) {
        const bench::MinMedian result = bench::min_median(c.series);
        EXPECT_DOUBLE_EQ(result.min, c.min) << ::testing::PrintToString(c.series);
        EXPECT_DOUBLE_EQ(result.median, c.median) << ::testing::PrintToString(c.series);
    }
}

// Unlike min_median, the first value counts here: {100, 1, 2} sorts to 1, 2, 100 and gives 2,
// where min_median gives 1.5. With four values the middle two are averaged, (3 + 4) / 2 = 3.5.
TEST(BenchStats, MedianKeepsEveryValue) {
    EXPECT_DOUBLE_EQ(bench::median({}), 0);
    EXPECT_DOUBLE_EQ(bench::median({100, 1, 2}), 2);
    EXPECT_DOUBLE_EQ(bench::median({100, 4, 1, 3}), 3.5);
    EXPECT_DOUBLE_EQ(bench::median({9}), 9);
}

// The parsers expect the program name as the first element. Without it the first real argument
// would stand in that place.
std::vector<std::string> command(std::initializer_list<std::string> rest) {
    std::vector<std::string> arguments{"corvanta.exe"};
    arguments.insert(arguments.end(), rest);
    return arguments;
}

TEST(BenchOptions, PathsValuesAndDefaults) {
    // Switches match in any letter case, and the two paths may stand anywhere between them, the
    // first being the left one. "right" is a path because --cache has already consumed "c.db" as
    // its value, while --replica consumes nothing.
    const bench::BenchOptions options =
        bench::parse_options(command({"/BENCHMARK", "--Content", "left", "--replica", "--cache", "c.db", "right",
                                      "--levels", "2", "--out", "-x.csv", "--label", "-l"}));
    EXPECT_EQ(options.error, "");
    EXPECT_EQ(options.left, "left");
    EXPECT_EQ(options.right, "right");
    EXPECT_TRUE(options.content);
    EXPECT_TRUE(options.replica);
    EXPECT_EQ(options.cacheFile, "c.db");
    EXPECT_EQ(options.outFile, "-x.csv") << "a value is taken unchanged, even with a leading hyphen";
    EXPECT_EQ(options.label, "-l");
    EXPECT_EQ(options.levels, 2);
    // --repeat was not given, so this is the default.
    EXPECT_EQ(options.repeat, 3);

    // Zero is raised to 1 for --repeat, but --levels keeps 0 as a value of its own, as the check
    // below shows. These command lines also show that the paths are parsed without the /benchmark
    // switch.
    EXPECT_EQ(bench::parse_options(command({"a", "b", "--repeat", "0"})).repeat, 1) << "0 runs once";
    EXPECT_EQ(bench::parse_options(command({"a", "b", "--repeat", "10000"})).repeat, bench::kMostRepeats);
    EXPECT_EQ(bench::parse_options(command({"a", "b", "--levels", "0"})).levels, 0);
    EXPECT_EQ(bench::parse_options(command({"a", "b", "--levels", "2147483647"})).levels,
              std::numeric_limits<int32_t>::max());
}

// Each refusal names the option or argument at fault; nothing is clamped,
// guessed or skipped.
TEST(BenchOptions, RefusesUnknownOptionsBadNumbersMissingValuesAndOtherThanTwoPaths) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    // Digits above the limit are "too large", even when they exceed 64 bits; other text is quoted
    // back as not a whole number. The limits are inclusive, so 10001 and 2147483648 are the first
    // values refused. A lone hyphen counts as an option, not as a path.
    const Case cases[] = {
        {{"a", "b", "--repeat", "99999999999999999999"}, "--repeat 99999999999999999999 is too large: at most 10000"},
        {{"a", "b", "--repeat", "10001"}, "--repeat 10001 is too large: at most 10000"},
        {{"a", "b", "--repeat", "-4"}, "--repeat must be a whole number from 0 to 10000, not \"-4\""},
        {{"a", "b", "--repeat", "7x"}, "--repeat must be a whole number from 0 to 10000, not \"7x\""},
        {{"a", "b", "--repeat", ""}, "--repeat must be a whole number from 0 to 10000, not \"\""},
        {{"a", "b", "--levels", "abc"}, "--levels must be a whole number from 0 to 2147483647, not \"abc\""},
        {{"a", "b", "--levels", "2147483648"}, "--levels 2147483648 is too large: at most 2147483647"},
        {{"a", "b", "--repeat"}, "--repeat needs a value"},
        {{"a", "b", "--cache"}, "--cache needs a value"},
        {{"a", "b", "--unknown"}, "unknown option --unknown"},
        {{"a", "b", "--contents"}, "unknown option --contents"},
        {{"a", "b", "-"}, "unknown option -"},
        {{}, "the left and right paths are missing"},
        {{"--content", "only-left"}, "the right path is missing"},
        {{"a", "b", "third"}, "one path too many: \"third\" (a benchmark compares two)"},
    };
    for (const Case& c : cases) {
        // The vector is built by hand because command() takes an initializer list and the cases
        // hold vectors. The /benchmark switch must not be counted as a path, or the case with a
        // single path would find two.
        std::vector<std::string> arguments{"corvanta.exe", "/benchmark"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(bench::parse_options(arguments).error, c.error) << ::testing::PrintToString(c.arguments);
    }
}

// 2^36 bytes, which is 65536 MB of 2^20 bytes: the largest --size the tests below may ask for.
constexpr uint64_t kPlenty = uint64_t{64} << 30;

TEST(HashBenchOptions, SizesAreDigitsOnlyAndZeroMeansOne) {
    const bench::HashBenchOptions defaults = bench::parse_hashbench_options(command({"--hashbench"}), kPlenty);
    EXPECT_EQ(defaults.error, "");
    EXPECT_EQ(defaults.sizeMb, 256u);
    EXPECT_EQ(defaults.blockKb, 32u);
    EXPECT_EQ(defaults.repeat, 5);

    // Each zero count is raised to 1, so there is at least one block to hash and one run to time.
    const bench::HashBenchOptions zeros = bench::parse_hashbench_options(
        command({"--hashbench", "--size", "0", "--block", "0", "--repeat", "0", "--label", "x"}), kPlenty);
    EXPECT_EQ(zeros.error, "");
    EXPECT_EQ(zeros.sizeMb, 1u);
    EXPECT_EQ(zeros.blockKb, 1u);
    EXPECT_EQ(zeros.repeat, 1);
    EXPECT_EQ(zeros.label, "x");
}

TEST(HashBenchOptions, RefusesSignsOtherCharactersOverflowAndSizesAboveFreeMemory) {
    struct Case {
        const char* option;
        const char* value;
    };
    // 18446744073709551615 still fits 64 bits as a count, but turned into bytes it would wrap
    // around, so the limit has to be checked before multiplying. 65537 is one MB above kPlenty.
    const Case refused[] = {
        {"--size", "-1"},
        {"--size", "+1"},
        {"--size", "4G"},
        {"--size", " 4"},
        {"--size", ""},
        {"--size", "18446744073709551615"},
        {"--size", "18446744073709551616"},
        {"--size", "99999999"},
        {"--size", "65537"},
        {"--block", "-5"},
        {"--block", "1.5"},
        {"--block", "18446744073709551615"},
        {"--repeat", "99999999999999999999"},
        {"--repeat", "abc"},
    };
    for (const Case& c : refused) {
        const bench::HashBenchOptions options =
            bench::parse_hashbench_options(command({"--hashbench", c.option, c.value}), kPlenty);
        // Only the option's name is looked for, since the wording depends on the kind of refusal.
        EXPECT_NE(options.error.find(c.option), std::string::npos) << c.option << " " << c.value << ": " << options.error;
    }
    EXPECT_EQ(bench::parse_hashbench_options(command({"--hashbench", "--size", "99999999999999999999"}), kPlenty).error,
              "--size 99999999999999999999 is too large: at most 65536 MB of available memory")
        << "a count beyond 64 bits is too large, not \"not digits\"";
    struct Refused {
        std::vector<std::string> arguments;
        const char* error;
    };
    const Refused others[] = {
        {{"--hashbench", "--content"}, "unknown option for --hashbench: --content"},
        {{"--hashbench", "--sise", "1"}, "unknown option for --hashbench: --sise"},
        {{"--hashbench", "left"}, "--hashbench takes no paths: \"left\""},
        {{"--hashbench", "--size"}, "--size needs a value"},
    };
    for (const Refused& c : others) {
        std::vector<std::string> arguments{"corvanta.exe"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(bench::parse_hashbench_options(arguments, kPlenty).error, c.error)
            << ::testing::PrintToString(c.arguments);
    }
    // Exactly the free memory is still accepted.
    EXPECT_EQ(bench::parse_hashbench_options(command({"--hashbench", "--size", "65536"}), kPlenty).error, "");
    // This is 2^54 - 1. Times 1024 it gives 2^64 - 1024, which still fits; one more would wrap to
    // 0. The block size is not held against the free memory.
    EXPECT_EQ(bench::parse_hashbench_options(command({"--hashbench", "--block", "18014398509481983"}), kPlenty).error,
              "")
        << "the largest block whose bytes fit 64 bits";
    // The default of 256 MB goes through the same memory check as a size that was given.
    EXPECT_NE(bench::parse_hashbench_options(command({"--hashbench"}), uint64_t{100} << 20).error, "")
        << "the default buffer does not fit 100 MB of free memory";
}

TEST(CsvField, QuotingFollowsRfc4180) {
    struct Case {
        const char* field;
        const char* whenNeeded;
        const char* always;
    };
    // A comma, a quote, a line feed or a carriage return makes quotes necessary, and a quote
    // inside the field is doubled. Characters outside ASCII are no reason to quote.
    const Case cases[] = {
        {"run1", "run1", "\"run1\""},
        {"", "", "\"\""},
        {"a,b", "\"a,b\"", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\"", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\"", "\"cr\rhere\""},
        {"Ω 日本", "Ω 日本", "\"Ω 日本\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(csv::quoted_when_needed(c.field), c.whenNeeded);
        EXPECT_EQ(csv::quoted(c.field), c.always);
    }
}

TEST(AnalysisPhases, TimesEachPhaseFromItsStepText) {
    using Events = std::vector<TimingStatusIO::Event>;
    constexpr int64_t kPerSecond = 1000;  // one tick a millisecond
    // The analysis runs from tick 5 to tick 100. Left lasts 30 - 10 = 20 ms, the "both sides" step
    // counts as the right scan with 70 - 30 = 40, and matching takes the rest, 100 - 70 = 30. The
    // ticks before the first step belong to no phase.
    const Events parallel{{10, "analyzing left side "}, {30, "analyzing both sides "}, {70, "comparing "}};
    bench::AnalysisPhases phases = bench::analysis_phases(parallel, 5, 100, kPerSecond);
    EXPECT_DOUBLE_EQ(phases.scanLeft, 20);
    EXPECT_DOUBLE_EQ(phases.scanRight, 40);
    EXPECT_DOUBLE_EQ(phases.match, 30);

    // "byte-comparing" contains the word but must not start the matching phase, so left runs on
    // from 10 to 40. The second "comparing" does not restart the phase: 50 - 41 = 9.
    const Events serial{{10, "analyzing left side "}, {15, "byte-comparing binary content "},
                        {40, "analyzing right side "}, {41, "comparing "}, {42, "comparing "}};
    phases = bench::analysis_phases(serial, 0, 50, kPerSecond);
    EXPECT_DOUBLE_EQ(phases.scanLeft, 30);
    EXPECT_DOUBLE_EQ(phases.scanRight, 1);
    EXPECT_DOUBLE_EQ(phases.match, 9) << "from the first \"comparing\"";

    // Without a comparing step the left scan stays 0 although its text was seen, and matching gets
    // 50 - 0.
    phases = bench::analysis_phases({{10, "analyzing left side "}}, 0, 50, kPerSecond);
    EXPECT_DOUBLE_EQ(phases.scanLeft, 0);
    EXPECT_DOUBLE_EQ(phases.scanRight, 0);
    EXPECT_DOUBLE_EQ(phases.match, 50) << "the whole analysis without a comparing step";
}

}  // namespace
