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

TEST(BenchStats, MinMedianDropsTheWarmupFromThreeRunsOn) {
    struct Case {
        std::vector<double> series;
        double min;
        double median;
    };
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

TEST(BenchStats, MedianKeepsEveryValue) {
    EXPECT_DOUBLE_EQ(bench::median({}), 0);
    EXPECT_DOUBLE_EQ(bench::median({100, 1, 2}), 2);
    EXPECT_DOUBLE_EQ(bench::median({100, 4, 1, 3}), 3.5);
    EXPECT_DOUBLE_EQ(bench::median({9}), 9);
}

std::vector<std::string> command(std::initializer_list<std::string> rest) {
    std::vector<std::string> arguments{"corvanta.exe"};
    arguments.insert(arguments.end(), rest);
    return arguments;
}

TEST(BenchOptions, PathsValuesAndDefaults) {
    const bench::BenchOptions options =
        bench::parse_options(command({"/BENCHMARK", "--Content", "left", "--unknown", "--replica", "--cache",
                                      "c.db", "right", "--levels", "2", "--out", "-x.csv", "--label", "-l", "third"}));
    EXPECT_EQ(options.left, "left");
    EXPECT_EQ(options.right, "right");
    EXPECT_TRUE(options.content);
    EXPECT_TRUE(options.replica);
    EXPECT_EQ(options.cacheFile, "c.db");
    EXPECT_EQ(options.outFile, "-x.csv") << "a value is taken unchanged, even with a leading hyphen";
    EXPECT_EQ(options.label, "-l");
    EXPECT_EQ(options.levels, 2);
    EXPECT_EQ(options.repeat, 3);

    EXPECT_EQ(bench::parse_options(command({"a", "b", "--repeat"})).repeat, 3) << "a trailing --repeat is ignored";
    EXPECT_EQ(bench::parse_options(command({"a", "b", "--repeat", "0"})).repeat, 1);
    EXPECT_EQ(bench::parse_options(command({"a", "b", "--repeat", "-4"})).repeat, 1);
    EXPECT_EQ(bench::parse_options(command({"a", "b", "--repeat", "7x"})).repeat, 7) << "read as atol reads";
    EXPECT_EQ(bench::parse_options(command({"a", "b", "--repeat", "99999999999"})).repeat,
              std::numeric_limits<int32_t>::max())
        << "clamped, never wrapped";
    EXPECT_EQ(bench::parse_options(command({"only-left"})).right, "");
}

constexpr uint64_t kPlenty = uint64_t{64} << 30;

TEST(HashBenchOptions, SizesAreDigitsOnlyAndZeroMeansOne) {
    const bench::HashBenchOptions defaults = bench::parse_hashbench_options(command({"--hashbench"}), kPlenty);
    EXPECT_EQ(defaults.error, "");
    EXPECT_EQ(defaults.sizeMb, 256u);
    EXPECT_EQ(defaults.blockKb, 32u);
    EXPECT_EQ(defaults.repeat, 5);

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
    };
    for (const Case& c : refused) {
        const bench::HashBenchOptions options =
            bench::parse_hashbench_options(command({"--hashbench", c.option, c.value}), kPlenty);
        EXPECT_NE(options.error.find(c.option), std::string::npos) << c.option << " " << c.value << ": " << options.error;
    }
    EXPECT_EQ(bench::parse_hashbench_options(command({"--hashbench", "--size", "65536"}), kPlenty).error, "");
    EXPECT_EQ(bench::parse_hashbench_options(command({"--hashbench", "--block", "18014398509481983"}), kPlenty).error,
              "")
        << "the largest block whose bytes fit 64 bits";
    EXPECT_NE(bench::parse_hashbench_options(command({"--hashbench"}), uint64_t{100} << 20).error, "")
        << "the default buffer does not fit 100 MB of free memory";
}

TEST(CsvField, QuotingFollowsRfc4180) {
    struct Case {
        const char* field;
        const char* whenNeeded;
        const char* always;
    };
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
    const Events parallel{{10, "analyzing left side "}, {30, "analyzing both sides "}, {70, "comparing "}};
    bench::AnalysisPhases phases = bench::analysis_phases(parallel, 5, 100, kPerSecond);
    EXPECT_DOUBLE_EQ(phases.scanLeft, 20);
    EXPECT_DOUBLE_EQ(phases.scanRight, 40);
    EXPECT_DOUBLE_EQ(phases.match, 30);

    const Events serial{{10, "analyzing left side "}, {15, "byte-comparing binary content "},
                        {40, "analyzing right side "}, {41, "comparing "}, {42, "comparing "}};
    phases = bench::analysis_phases(serial, 0, 50, kPerSecond);
    EXPECT_DOUBLE_EQ(phases.scanLeft, 30);
    EXPECT_DOUBLE_EQ(phases.scanRight, 1);
    EXPECT_DOUBLE_EQ(phases.match, 9) << "from the first \"comparing\"";

    phases = bench::analysis_phases({{10, "analyzing left side "}}, 0, 50, kPerSecond);
    EXPECT_DOUBLE_EQ(phases.scanLeft, 0);
    EXPECT_DOUBLE_EQ(phases.scanRight, 0);
    EXPECT_DOUBLE_EQ(phases.match, 50) << "the whole analysis without a comparing step";
}

}  // namespace
