/*
 * These tests run command lines through the parser and check the settings that come out. Parsing
 * starts from settings already loaded and changes only what an option names; other arguments are
 * collected as files in their order. The tables cover flag letters, the sort order and the folder
 * options, and the remaining tests cover help, errors and slash forms. Most go through the helper
 * parse, and one drives the CLI11 app directly.
 */
#include "settings/command_line.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// A command line of the program named "corvanta.exe" followed by `args`.
class Args {
public:
    // This constructor is not explicit, so a test can pass a braced list straight to parse.
    Args(std::initializer_list<const char*> args) : Args(std::vector<const char*>(args)) {}
    explicit Args(const std::vector<const char*>& args) : strings_{"corvanta.exe"} {
        strings_.insert(strings_.end(), args.begin(), args.end());
        // The pointers are taken only once all strings are stored, as a growing vector would move
        // them. For the same reason strings_ must not change afterwards.
        for (std::string& s : strings_)
            pointers_.push_back(s.data());
    }
    int argc() const { return static_cast<int>(pointers_.size()); }
    char** argv() { return pointers_.data(); }
    const std::vector<std::string>& strings() const { return strings_; }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

// Through the one parse every mode of the program uses.
CommandLineOptions parse(Args args, const CompareSettings& start = CompareSettings{}) {
    return cli::parse_arguments(args.strings(), start);
}

CompareSettings with_flags(int32_t flags) {
    CompareSettings s;
    s.flags = flags;
    return s;
}

struct FlagCase {
    std::vector<const char*> args;
    // The flags as loaded before parsing; bits that no option names must survive.
    int32_t startFlags;
    int32_t flags;
    std::vector<std::string> files;
};

class CommandLineFlags : public testing::TestWithParam<FlagCase> {};

TEST_P(CommandLineFlags, SetsBitsAndKeepsFiles) {
    const FlagCase& c = GetParam();
    const CommandLineOptions options = parse(Args(c.args), with_flags(c.startFlags));
    EXPECT_EQ(options.compare.flags, c.flags);
    EXPECT_EQ(options.files, c.files);
}

// Each letter adds its own bit: c is 0x8, x 0x40 and b 0x20, so the group cxb gives 0x68. Clearing
// forms are applied before setting ones whatever their order, so c and c- together leave the bit
// set. The option -w swallows a number that follows it but leaves a name among the files, and an
// empty argument is kept as a file.
INSTANTIATE_TEST_SUITE_P(Table, CommandLineFlags, testing::Values(
    FlagCase{{"-c"}, 0, 0x8, {}},
    FlagCase{{"-C", "-X"}, 0, 0x48, {}},
    FlagCase{{"-cxb"}, 0, 0x68, {}},                // grouped letters
    FlagCase{{"/cxb"}, 0, 0x68, {}},                // slash form of a group
    FlagCase{{"-c-", "-c"}, 0x8, 0x8, {}},          // -c- while normalising, -c afterwards
    FlagCase{{"-c", "-c-"}, 0x8, 0x8, {}},
    FlagCase{{"-c-"}, 0x8 | 0x2, 0x2, {}},
    FlagCase{{"/N+", "/s+"}, 0, 0x12, {}},
    FlagCase{{"-cfx"}, 0, 0x48, {}},                // f dropped from a group
    FlagCase{{"-fi", "-f", "-i", "-I+", "-f-", "a"}, 0, 0, {"a"}},
    FlagCase{{"-w", "4", "left", "right"}, 0, 0, {"left", "right"}},
    FlagCase{{"-w", "left"}, 0, 0, {"left"}},
    FlagCase{{"-w4", "x"}, 0, 0, {"x"}},
    FlagCase{{"-a", "-n", "one", "", "two"}, 0, 0x6, {"one", "", "two"}},
    FlagCase{{"left.txt", "-s", "right.txt"}, 0x100, 0x110, {"left.txt", "right.txt"}}));

TEST(CommandLine, StartsFromTheLoadedSettingsNotTheParserDefaults) {
    CompareSettings loaded;
    loaded.tabSize = 8;
    loaded.marginLines = 7;
    loaded.subDirLevel = 3;
    loaded.flags = 0x1F0;
    loaded.sortMode = 1;
    loaded.dirFlags = 0x123;
    const CommandLineOptions options = parse({"a", "b"}, loaded);
    // The whole structure is compared, so any field reset to a default by the parser shows up.
    EXPECT_EQ(options.compare, loaded);
    EXPECT_EQ(options.files, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(options.readOnlyLeft);
    EXPECT_EQ(options.backup, BackupRequest::NotGiven);
}

TEST(CommandLine, ValueOptionsInDashAndSlashForms) {
    EXPECT_EQ(parse({"-t", "8"}).compare.tabSize, 8);
    EXPECT_EQ(parse({"-t4"}).compare.tabSize, 4);
    EXPECT_EQ(parse({"/t4"}).compare.tabSize, 4);
    EXPECT_EQ(parse({"/t", "6"}).compare.tabSize, 6);   // Windows-style option with its value
    // 19 is the largest tab size accepted; the error table below refuses 20 and 0.
    EXPECT_EQ(parse({"-T", "19"}).compare.tabSize, 19);
    EXPECT_EQ(parse({"-m", "0"}).compare.marginLines, 0);
    EXPECT_EQ(parse({"-M12"}).compare.marginLines, 12);
}

TEST(CommandLine, ReadOnlyAndBackup) {
    CommandLineOptions o = parse({"/read-only", "x"});
    EXPECT_TRUE(o.readOnlyLeft && o.readOnlyRight);
    o = parse({"--read-only-right"});
    EXPECT_FALSE(o.readOnlyLeft);
    EXPECT_TRUE(o.readOnlyRight);
    EXPECT_EQ(parse({"--backup"}).backup, BackupRequest::On);
    EXPECT_EQ(parse({"/no-backup"}).backup, BackupRequest::Off);
    // Applied in the order of declaration: --no-backup wins.
    EXPECT_EQ(parse({"--no-backup", "--backup"}).backup, BackupRequest::Off);
    EXPECT_EQ(parse({"--backup", "--no-backup"}).backup, BackupRequest::Off);
}

struct SortCase {
    const char* value;
    int32_t startMode;
    int16_t startDirFlags;
    int32_t mode;
    int16_t dirFlags;
};

class SortOption : public testing::TestWithParam<SortCase> {};

TEST_P(SortOption, ChangesModeAndDefaultDirection) {
    const SortCase c = GetParam();
    CompareSettings start;
    start.sortMode = c.startMode;
    start.dirFlags = c.startDirFlags;
    const CommandLineOptions o = parse({"-o", c.value}, start);
    EXPECT_EQ(o.compare.sortMode, c.mode);
    EXPECT_EQ(o.compare.dirFlags, c.dirFlags);
}

// A change of mode also sets the direction bit 0x20 to the new mode's default: on for d, t and s,
// off for n and e. Other bits stay, so e turns 0x21 into 0x1.
INSTANTIATE_TEST_SUITE_P(Table, SortOption, testing::Values(
    SortCase{"d", 1, 0x0, 3, 0x20},
    SortCase{"d", 3, 0x0, 3, 0x0},     // same mode: direction left alone
    SortCase{"t", 1, 0x100, 3, 0x120},
    SortCase{"s", 3, 0x0, 4, 0x20},
    SortCase{"n", 3, 0x20, 1, 0x0},
    SortCase{"e", 4, 0x21, 2, 0x1}));

TEST(CommandLine, SortAndFolderOptionsTakeTheFirstValue) {
    CompareSettings start;
    start.sortMode = 3;
    start.dirFlags = 0;
    EXPECT_EQ(parse({"-o", "n", "-o", "s"}, start).compare.sortMode, 1);
    // Had the last value won, the result would be 0x10, or 0x12 with both applied.
    EXPECT_EQ(parse({"-g", "i", "-g", "s"}, start).compare.dirFlags, 0x2);
}

struct FolderCase {
    const char* value;
    int16_t start;
    int16_t result;
};

class FolderOption : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderOption, SetsOrClearsFolderFlags) {
    CompareSettings start;
    start.dirFlags = GetParam().start;
    EXPECT_EQ(parse({"-g", GetParam().value}, start).compare.dirFlags, GetParam().result);
}

// The letter t stands for two bits, 0xC, so t- turns 0x0DAD into 0x0DA1 and leaves the rest. Upper
// case is accepted here, unlike in the values of -o.
INSTANTIATE_TEST_SUITE_P(Table, FolderOption, testing::Values(
    FolderCase{"t-", 0x0DAD, 0x0DA1},
    FolderCase{"t", 0, 0xC},
    FolderCase{"T+", 0, 0xC},
    FolderCase{"u", 0, 0x1},
    FolderCase{"u-", 0x1, 0x0},
    FolderCase{"s", 0, 0x10},
    FolderCase{"Ix", 0, 0x2},        // only the first two characters count
    FolderCase{"z", 0x5, 0x5},       // unknown letter: nothing
    FolderCase{"", 0x5, 0x5}));

TEST(CommandLine, HelpAndVersionRequests) {
    // CLI11 signals help and version by throwing, so no options come back to the caller.
    EXPECT_THROW(parse({"-h"}), CLI::CallForHelp);
    EXPECT_THROW(parse({"--help"}), CLI::CallForHelp);
    EXPECT_THROW(parse({"/help"}), CLI::CallForHelp);
    EXPECT_THROW(parse({"-V"}), CLI::CallForVersion);
    EXPECT_THROW(parse({"--version"}), CLI::CallForVersion);
    EXPECT_THROW(parse({"/version"}), CLI::CallForVersion);
}

class ParseErrors : public testing::TestWithParam<std::vector<const char*>> {};

TEST_P(ParseErrors, AreThrown) {
    // ParseError is the base class, so the test asks for a refusal without fixing its kind.
    EXPECT_THROW(parse(Args(GetParam())), CLI::ParseError);
}

// One unknown letter is enough to refuse a group, as in -cq, even though c alone is valid.
INSTANTIATE_TEST_SUITE_P(Table, ParseErrors, testing::Values(
    std::vector<const char*>{"-t", "0"},
    std::vector<const char*>{"-t", "20"},
    std::vector<const char*>{"-t", "x"},
    std::vector<const char*>{"-o", "x"},
    std::vector<const char*>{"-o", "N"},
    std::vector<const char*>{"-m", "-1"},
    std::vector<const char*>{"-t"},
    std::vector<const char*>{"-z", "a", "b"},
    std::vector<const char*>{"/q"},
    std::vector<const char*>{"-cq"}));

TEST(CommandLine, UnknownOptionIsNamedAndLeavesNoFiles) {
    Args args{"-z", "left", "right"};
    CLI::App app;
    cli::init_app(app);
    CommandLineOptions options;
    try {
        // The app must have been set up by init_app before this call. Since the call throws, the
        // assignment does not happen and options keeps its empty file list.
        options = cli::parse_gui_options(app, args.argc(), args.argv(), {});
        FAIL() << "no error";
    } catch (const CLI::ParseError& e) {
        EXPECT_EQ(e.get_name(), "Unknown option");
        EXPECT_STREQ(e.what(), "The following argument was not expected: -z");
    }
    EXPECT_TRUE(options.files.empty());
}

TEST(CommandLine, SlashConversion) {
    EXPECT_EQ(cli::convert_slash_option("/read-only-left"), "--read-only-left");
    EXPECT_EQ(cli::convert_slash_option("/Backup"), "-Backup");  // long names are exact: this is a group of letters
    EXPECT_EQ(cli::convert_slash_option("/cxb"), "-cxb");
    EXPECT_EQ(cli::convert_slash_option("/G-"), "-G-");
    // A single letter is left in its slash form, and so is a group with an unknown letter such as
    // z12. The parser still accepts slash forms itself, as /t followed by 6 shows above.
    EXPECT_EQ(cli::convert_slash_option("/c"), "/c");
    EXPECT_EQ(cli::convert_slash_option("-c"), "-c");
    EXPECT_EQ(cli::convert_slash_option("/z12"), "/z12");
    // Only a slash in first place marks an option, so a path with a drive letter is untouched.
    EXPECT_EQ(cli::convert_slash_option("C:/x"), "C:/x");
}

}  // namespace
