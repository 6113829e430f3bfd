// The converter engine on a real cache folder with the helper converter:
// what lands in the cache, hits, failure texts, cancel, and the cases where
// conversions share a name, a folder or a moment.
#include "conv/converter_engine.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <xxhash.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "conv/conv_helper_path.h"
#include "conv/converter_cache.h"
#include "support/child_process.h"
#include "support/current_folder.h"
#include "support/log_lines.h"
#include "support/scripted_status.h"
#include "support/temp_folder.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using conv_testing::helper_exe;
using conv_testing::pattern_bytes;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;
using namespace std::chrono_literals;

constexpr uint64_t kMiB = 1024 * 1024;

// The helper as a rule's command, in UTF-8.
std::string helper(const std::string& arguments) {
    return str::to_utf8(proc::quote_arg(helper_exe().native())) + " " + arguments;
}

// Quotes a path that is an argument inside a rule's command, so that spaces in the temporary
// folder's path do not split it.
std::string quoted(const fs::path& path) {
    return str::to_utf8(proc::quote_arg(path.native()));
}

// The name "x" is what the expected messages quote. The rule goes straight to the engine, so the
// mask selects nothing here: a source called "x&probe" is converted as well.
ConverterRule rule_for(const std::string& command, int32_t timeout = 60) {
    return ConverterRule{"x", "*.src", command, timeout, true};
}

// With an error code, a folder that cannot be opened gives an empty range instead of an exception.
// Checks for an empty cache therefore also hold when the cache folder was never created.
std::vector<std::wstring> names_in(const fs::path& folder) {
    std::vector<std::wstring> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().native());
    return names;
}

// Asks to stop at the given poll.
class CancelAtPoll final : public StatusIO {
public:
    explicit CancelAtPoll(int poll) : stopAt_(poll) {}
    bool poll() override { return ++polls_ >= stopAt_; }
    bool isLive() override { return false; }
    // Stays false even after the stop, so the engine can learn of the cancel only from what poll()
    // returns.
    bool aborted() override { return false; }

private:
    int stopAt_;
    int polls_ = 0;
};

// Gives each test its own temporary folder, a cache folder inside it and an engine on that cache.
// Derived fixtures pass other limits through the constructor to reach pruning and the output bound
// with small files.
class ConverterEngineTest : public testing::Test {
protected:
    explicit ConverterEngineTest(uint64_t capBytes = 0, size_t recentKept = ConverterEngine::kRecentOutputsKept,
                                 uint64_t outputLimit = ConverterEngine::kMaxOutputBytes)
        : engine(cache, capBytes, recentKept, outputLimit) {}

    fs::path source(const std::string& name, const std::string& bytes) {
        const fs::path path = folder.path() / str::to_utf16(name);
        write_file(path, bytes);
        return path;
    }
    ConversionResult convert(const fs::path& path, const ConverterRule& rule, StatusIO& status) {
        return engine.convert(path, rule, status);
    }
    ConversionResult convert(const fs::path& path, const ConverterRule& rule) {
        return engine.convert(path, rule, NullStatusIO::instance());
    }
    // The helper's --count option leaves its mark in this file, and the size is read as the number
    // of runs, one byte for each. A file that does not exist means that no run took place.
    size_t runs() {
        std::error_code error;
        return fs::exists(counter, error) ? read_file(counter).size() : 0;
    }

    // The order matters: cache and counter are built from folder, and the engine is constructed
    // from cache.
    TempFolder folder;
    fs::path cache = folder.path() / L"convcache";
    fs::path counter = folder.path() / L"runs.count";
    ConverterEngine engine;
};

TEST_F(ConverterEngineTest, StandardOutputLandsExactlyInTheCacheAndIsConvertedOnce) {
    // The length is given because the text holds a NUL, at which a plain C string would end after
    // 10 characters: 4 + 2 + 4, then NUL, "nul", 0x1A and CR LF make 17. A text-mode write or read
    // on the way would change the line ends or stop at 0x1A.
    const std::string bytes("line\r\nwith\0nul\x1a\r\n", 17);
    const fs::path path = source("a.src", bytes);
    const ConverterRule rule = rule_for(helper("--count " + quoted(counter) + " cat %src%"));
    ScriptedStatus status;

    const ConversionResult first = convert(path, rule, status);
    ASSERT_EQ(first.status, ConversionStatus::Converted) << first.errorText;
    EXPECT_TRUE(first.inCache);
    EXPECT_FALSE(first.fromCache);
    // The cache name comes from two hashes, one of the source's bytes and one of the command as
    // written in the rule, with %src% still in it. The path is in neither, which is why the
    // renamed copy below is a hit, while another command would get a file of its own.
    const uint64_t contentHash = XXH3_64bits(bytes.data(), bytes.size());
    const uint64_t commandHash = XXH3_64bits(rule.command.data(), rule.command.size());
    EXPECT_EQ(first.output, cache / conv::cache_file_name(contentHash, commandHash));
    EXPECT_EQ(read_file(first.output), bytes);
    // One text for the whole conversion, with the file name but not its folder; the trailing space
    // belongs to it.
    EXPECT_EQ(status.texts, std::vector<std::string>{"converting a.src "});
    EXPECT_EQ(names_in(cache).size(), 1u) << "no .part left";

    // Again, and a copy under another name: from the cache, not run again.
    const fs::path copy = source("renamed copy.src", bytes);
    for (const fs::path& again : {path, copy}) {
        const ConversionResult hit = convert(again, rule);
        EXPECT_EQ(hit.status, ConversionStatus::Converted);
        EXPECT_TRUE(hit.fromCache);
        EXPECT_TRUE(hit.inCache);
        EXPECT_EQ(hit.output, first.output);
    }
    // Three conversions but one run: the two hits did not start the helper.
    EXPECT_EQ(runs(), 1u);
}

TEST_F(ConverterEngineTest, OutConverterWritesItsOwnFile) {
    const fs::path path = source("a.src", "to be copied");
    // With %out% in the command the converter is given a path to write to, and the result is taken
    // from that file instead of standard output.
    const ConversionResult result = convert(path, rule_for(helper("copy %src% %out%")));
    ASSERT_EQ(result.status, ConversionStatus::Converted) << result.errorText;
    EXPECT_TRUE(result.inCache);
    EXPECT_EQ(read_file(result.output), "to be copied");
}

TEST_F(ConverterEngineTest, FailuresSayWhyAndLeaveNoFile) {
    const std::string longError(1000, 'e');
    // prefixOnly is for the message that goes on with the system's own error text, which differs
    // between systems and languages.
    struct Case {
        const char* name;
        ConverterRule rule;
        std::string expected;
        bool prefixOnly;
    };
    // The rows cover a success without a file, an exit code with a message whose line end is
    // dropped, 1000 characters of standard error cut to 400, a time-out, a program that cannot be
    // started and a command without %src%. The rule with an empty name is labelled by its mask.
    // Row 4 is used again after the loop, so its position matters.
    const Case cases[] = {
        {"exit 0 without %out%", rule_for(helper("exit 0 %src% %out%")),
         "Converter 'x' exited successfully but did not create the %out% file.", false},
        {"exit 2 with a CR LF line", rule_for(helper("fail 2 \"bad input\" %src%")),
         "Converter 'x' failed (exit code 2).\nbad input", false},
        {"standard error cut", rule_for(helper("fail 3 " + longError + " %src%")),
         "Converter 'x' failed (exit code 3).\n" + std::string(400, 'e'), false},
        {"time-out", rule_for(helper("sleep 60000 %src%"), 1), "Converter 'x' timed out after 1 s.", false},
        {"not started, the mask as label", ConverterRule{"", "*.src", "Z:\\no\\such.exe %src% %out%", 30, true},
         "Converter '*.src' could not be started: Error (", true},
        {"no %src%", rule_for(helper("cat fixed.txt")),
         "Converter 'x' has no %src% in its command, so it cannot tell one file from another.", false},
    };
    const fs::path path = source("a.src", "content");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::LogLines log;
        const ConversionResult result = convert(path, c.rule);
        EXPECT_EQ(result.status, ConversionStatus::Failed);
        EXPECT_TRUE(result.output.empty());
        if (c.prefixOnly)
            EXPECT_TRUE(result.errorText.starts_with(c.expected)) << result.errorText;
        else
            EXPECT_EQ(result.errorText, c.expected);
        // Only the first line of the message is logged: for exit code 2 that is the text before
        // "\nbad input". Without a line break find() gives npos and substr() takes the whole
        // message. The count of 1 also rules out logging a failure twice.
        EXPECT_EQ(log.count("ConverterEngine: " + result.errorText.substr(0, result.errorText.find('\n'))), 1);
        EXPECT_TRUE(names_in(cache).empty());
    }
    // The full text ends with the command as the rule has it, placeholders not replaced, after the
    // system's error text that the loop could not compare.
    const ConversionResult notStarted = convert(path, cases[4].rule);
    EXPECT_TRUE(notStarted.errorText.ends_with("\nCommand: Z:\\no\\such.exe %src% %out%")) << notStarted.errorText;

    // The source is read before a converter comes into it, so this message names the path and no
    // rule.
    const ConversionResult unreadable = convert(folder.path() / L"missing.src", rule_for(helper("cat %src%")));
    EXPECT_EQ(unreadable.errorText,
              "Converter source could not be read: " + str::path_to_utf8(folder.path() / L"missing.src"));
}

TEST_F(ConverterEngineTest, CancelStopsTheConverterAndLeavesNoFile) {
    const fs::path path = source("a.src", "content");
    CancelAtPoll status(5);
    const auto start = std::chrono::steady_clock::now();
    const ConversionResult result = convert(path, rule_for(helper("sleep 60000 %src% %out%")), status);
    // Half of the helper's sleep and of the rule's 60 s timeout, so ending within it can only be
    // due to the cancel.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_EQ(result.status, ConversionStatus::Cancelled);
    // A cancel is not a failure: it has its own status and no text to show.
    EXPECT_EQ(result.errorText, "");
    EXPECT_TRUE(names_in(cache).empty());
}

// Names that hold the placeholders reach the converter exactly.
TEST_F(ConverterEngineTest, PlaceholdersInFileNamesStayAsTheyAre) {
    // If the replaced text were searched again, "a%out%b.src" put in for %src% would have its own
    // %out% replaced, and the converter would get a path that does not exist.
    for (const std::string name : {"a%out%b.src", "%src% and %out%.src", "x %src%"}) {
        SCOPED_TRACE(name);
        const fs::path path = source(name, "content of " + name);
        // The helper writes its arguments into the first one, each ended by a NUL, so the output
        // shows exactly what reached it.
        const ConversionResult result = convert(path, rule_for(helper("args-to %out% %src%")));
        ASSERT_EQ(result.status, ConversionStatus::Converted) << result.errorText;
        const std::string written = read_file(result.output);
        const size_t firstEnd = written.find('\0');
        ASSERT_NE(firstEnd, std::string::npos);
        // The converter is given a temporary name, the final cache name with ".part" and a further
        // suffix, and the file has its final name by the time the result is returned. The suffix
        // is not fixed, hence starts_with().
        const std::string stem = str::path_to_utf8(cache) + "\\" + str::path_to_utf8(result.output.filename()) + ".part";
        EXPECT_TRUE(written.substr(0, firstEnd).starts_with(stem)) << written;
        EXPECT_EQ(written.substr(firstEnd + 1), str::path_to_utf8(path) + '\0');
    }
}

// A batch converter runs through cmd: '&' in a name must not start a second
// command, and a '%' in a name is refused rather than expanded.
TEST_F(ConverterEngineTest, BatchConverterGetsAwkwardNamesSafely) {
    // The space in the batch file's name makes its quotes necessary, so the command line holds
    // quotes around the program as well as around the arguments.
    const fs::path batch = folder.path() / L"to text.bat";
    write_file(batch, "@copy /b %1 %2 >NUL\r\n");
    // If cmd split "x&probe" at the ampersand, it would run this copy of the helper. The source
    // has no extension, so that what follows the '&' is exactly the program's name.
    fs::copy_file(helper_exe(), folder.path() / L"probe.exe");
    const fs::path marker = folder.path() / L"probe-ran";
    const fs::path path = source("x&probe", "ampersand content");
    const ConverterRule rule = rule_for(quoted(batch) + " %src% %out%");

    // cmd looks for a bare "probe" in the current folder first.
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    const ConversionResult result = convert(path, rule);
    const ConversionResult percent = convert(source("100%done", "percent content"), rule);
    // The current folder belongs to the whole process. It is restored before the checks because a
    // failing ASSERT leaves the test at once, and later tests would then run in a folder that is
    // not theirs.
    fs::current_path(previous);

    ASSERT_EQ(result.status, ConversionStatus::Converted) << result.errorText;
    EXPECT_EQ(read_file(result.output), "ampersand content");
    EXPECT_FALSE(fs::exists(marker));

    // The '%' sits in the file name and not in the command, so the same rule converts one source
    // and refuses the other.
    EXPECT_EQ(percent.status, ConversionStatus::Failed);
    EXPECT_NE(percent.errorText.find("runs through cmd"), std::string::npos) << percent.errorText;
}

// With delayed expansion cmd would read "!OS!" in a name as the variable's
// value and convert another file ("xWindows_NT.txt"): such a name is refused
// where delayed expansion may be on, however cmd's switch is written and
// whichever word names the batch file that turns it on, and converted where
// it is off.
TEST_F(ConverterEngineTest, ADelayedExpansionRuleIsNeverGivenANameWithAnExclamationMark) {
    const fs::path marked = source("x!OS!.src", "the listed file");
    // This is the file cmd would open if it expanded the name: OS is Windows_NT, so "x!OS!.src"
    // becomes "xWindows_NT.src". It has to exist with other content, or a wrong expansion would
    // look like a plain failure.
    source("xWindows_NT.src", "another file");
    const fs::path batch = folder.path() / L"delayed.bat";
    write_file(batch, "@setlocal EnableDelayedExpansion\r\n@type %1\r\n");
    // cmd drops the carets, so this turns delayed expansion on although the word does not appear
    // in one piece in the file.
    write_file(folder.path() / L"careted.cmd", "@setlocal enable^delayed^expansion\r\n@type %1\r\n");
    write_file(folder.path() / L"plain.bat", "@type %1\r\n");
    // cmd looks for a batch file named bare in the current folder first.
    const testing_support::CurrentFolder current(folder.path());
    struct Case {
        const char* name;
        std::string command;
        bool refused;
    };
    // The refused rows differ in how the switch is written or how the batch file is named; the
    // last five rows must convert, so refusing every name with '!' would fail too. In the row with
    // "rem /v:on" the switch comes after /c and is part of the command that cmd runs.
    const Case cases[] = {
        {"cmd /v:on", "cmd /v:on /c type %src%", true},
        {"cmd /V", "cmd /V /C type %src%", true},
        {"cmd /v:on glued to /c", "cmd /v:on/c type %src%", true},
        {"cmd /v:yes", "cmd /v:yes /c type %src%", true},
        {"cmd /D/V:ON/C", "cmd /D/V:ON/C type %src%", true},
        {"the last /v holds", "cmd /v:off /v:on /c type %src%", true},
        {"a batch that turns it on", quoted(batch) + " %src%", true},
        {"cmd /c and that batch", "cmd /c delayed.bat %src%", true},
        {"cmd /c and that batch by its path", "cmd /c " + quoted(batch) + " %src%", true},
        {"cmd /c call and that batch without its extension", "cmd /c call delayed %src%", true},
        {"cmd /c and a batch turning it on with carets", "cmd /c careted %src%", true},
        {"cmd /c and that batch glued to /c", "cmd /cdelayed.bat %src%", true},
        {"cmd without it", "cmd /c type %src%", false},
        {"cmd /v:off", "cmd /v:off /c type %src%", false},
        {"cmd /V:OFF glued to /C", "cmd /V:OFF/C type %src%", false},
        {"a /v inside the command is no switch of cmd's", "cmd /c type %src% & rem /v:on", false},
        {"cmd /c and a batch that leaves it off", "cmd /c plain.bat %src%", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConversionResult result = convert(marked, rule_for(c.command));
        if (c.refused) {
            EXPECT_EQ(result.status, ConversionStatus::Failed);
            // The message must give this reason, since a command that failed for another cause
            // would also have the status Failed.
            EXPECT_NE(result.errorText.find("with delayed expansion, which would change the '!'"), std::string::npos)
                << result.errorText;
        } else {
            ASSERT_EQ(result.status, ConversionStatus::Converted) << result.errorText;
            // Comparing the content matters more than the status here, because reading the other
            // file would count as converted as well.
            EXPECT_EQ(read_file(result.output), "the listed file");
        }
    }
}

// A converter that writes without end is ended once it passes the bound,
// whether it writes to standard output or a file of its own, and says so as
// a time-out does; nothing of its output stays.
class BoundedOutputTest : public ConverterEngineTest {
protected:
    // Only the output limit is lowered, to 1 MiB. The cache cap and the number of recent outputs
    // kept are those of the base fixture.
    BoundedOutputTest() : ConverterEngineTest(0, ConverterEngine::kRecentOutputsKept, kMiB) {}
};

TEST_F(BoundedOutputTest, AConverterPastTheBoundIsEndedAndItsOutputRemoved) {
    const fs::path path = source("a.src", "anything");
    struct Case {
        const char* name;
        std::string command;
    };
    // Each command writes 8 MiB, eight times the bound. The second one then waits for 60 s, so it
    // has to be ended while it runs; the third may be gone before its file's size is looked at,
    // and must fail all the same.
    const Case cases[] = {
        {"standard output", helper("spew 8388608 0 %src%")},
        {"its own file, then waiting", helper("fill %out% 8388608 60000 %src%")},
        {"its own file, then ending", helper("fill %out% 8388608 0 %src%")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The timeout of 600 s keeps a time-out from ending the converter first and giving another
        // message.
        const ConversionResult result = convert(path, rule_for(c.command, 600));
        EXPECT_EQ(result.status, ConversionStatus::Failed);
        EXPECT_EQ(result.errorText, "Converter 'x' was ended: it wrote more than 1 MiB.");
        EXPECT_TRUE(names_in(cache).empty()) << "no .part left";
    }
    // 1048576 bytes are exactly the bound and still allowed: the converter is ended for more than
    // 1 MiB, not for reaching it.
    const ConversionResult within = convert(path, rule_for(helper("spew 1048576 0 %src%")));
    ASSERT_EQ(within.status, ConversionStatus::Converted) << within.errorText;
    EXPECT_EQ(read_file(within.output), pattern_bytes(kMiB));
}

// Without a usable cache each conversion has a file of its own, even for
// equal content.
TEST_F(ConverterEngineTest, OutputsOutsideTheCacheAreNeverShared) {
    // A plain file at this path keeps the engine from creating or using the cache folder.
    write_file(cache, "a file where the cache folder should be");
    // The helper fails once this file exists, so the same rule can succeed first and fail later
    // without a change to its command.
    const fs::path failFlag = folder.path() / L"fail.flag";
    const ConverterRule rule = rule_for(helper("--fail-if " + quoted(failFlag) + " cat %src%"));
    const fs::path left = source("left.src", "same content");
    const fs::path right = source("right.src", "same content");

    const ConversionResult one = convert(left, rule);
    const ConversionResult two = convert(right, rule);
    ASSERT_EQ(one.status, ConversionStatus::Converted) << one.errorText;
    ASSERT_EQ(two.status, ConversionStatus::Converted) << two.errorText;
    EXPECT_FALSE(one.inCache);
    EXPECT_FALSE(two.inCache);
    EXPECT_NE(one.output, two.output);
    // Equal content and an equal command would share one file inside the cache. Here each side may
    // delete its own output, and the other must still be readable.
    ASSERT_TRUE(fs::remove(two.output));
    EXPECT_EQ(read_file(one.output), "same content");

    // A failed conversion clears up after itself; what it removes must not be the output handed
    // out earlier for equal content.
    write_file(failFlag, "");
    const ConversionResult failed = convert(right, rule);
    EXPECT_EQ(failed.status, ConversionStatus::Failed);
    EXPECT_EQ(read_file(one.output), "same content");
    fs::remove(one.output);
}

// Moves a file's last write time into the past, so that tests can set the order of use without
// waiting.
void set_written(const fs::path& path, std::chrono::seconds ago) {
    // The right to write attributes is enough for SetFileTime; the content is not opened for
    // writing.
    FileHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // FILETIME holds its 64 bits in two halves, low first. They are joined so that the subtraction
    // borrows across the halves, and split again below.
    ULARGE_INTEGER ticks{{now.dwLowDateTime, now.dwHighDateTime}};
    // File times count steps of 100 ns, 10,000,000 to the second: 60 s take off 600,000,000.
    ticks.QuadPart -= static_cast<uint64_t>(ago.count()) * 10'000'000;
    const FILETIME then{ticks.LowPart, ticks.HighPart};
    // The null pointers leave the creation and access times as they are.
    ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &then));
}

// A cap of 1 MiB; only the output just stored is spared.
class PrunedCacheTest : public ConverterEngineTest {
protected:
    PrunedCacheTest() : ConverterEngineTest(kMiB, 1) {}
    ConverterRule cat = rule_for(helper("cat %src%"));
};

// The two sides of a pair converted one after the other: storing the right
// one must not delete the left one, which its side has yet to load.
TEST_F(ConverterEngineTest, OutputsJustHandedOutSurviveAPrune) {
    // An engine of its own, with the cap of 1 MiB but the default number of recent outputs kept.
    // The two results of 600 KiB make 1200 KiB against 1024, so only that rule keeps the left one.
    ConverterEngine capped(cache, kMiB);
    const ConverterRule cat = rule_for(helper("cat %src%"));
    const ConversionResult left = capped.convert(source("left.src", std::string(600 * 1024, 'l')), cat,
                                                 NullStatusIO::instance());
    const ConversionResult right = capped.convert(source("right.src", std::string(600 * 1024, 'r')), cat,
                                                  NullStatusIO::instance());
    ASSERT_EQ(left.status, ConversionStatus::Converted) << left.errorText;
    ASSERT_EQ(right.status, ConversionStatus::Converted) << right.errorText;
    EXPECT_TRUE(fs::exists(left.output));
    EXPECT_TRUE(fs::exists(right.output));
}

// Two outputs of 400 KiB fit under the cap of 1024 KiB. The third brings them to 1200 KiB, and
// removing one gives 800, so exactly one has to go.
TEST_F(PrunedCacheTest, LeastRecentlyUsedGoFirstAndLeftoverPartsGo) {
    const ConversionResult a = convert(source("a.src", std::string(400 * 1024, 'a')), cat);
    const ConversionResult b = convert(source("b.src", std::string(400 * 1024, 'b')), cat);
    ASSERT_EQ(a.status, ConversionStatus::Converted) << a.errorText;
    ASSERT_EQ(b.status, ConversionStatus::Converted) << b.errorText;
    // By these times a is the older one and would be deleted first; only the hit further down
    // reverses the order. Without set times the files would be moments apart.
    set_written(a.output, 120s);
    set_written(b.output, 60s);
    // A crash's leftover, older than any conversion may run.
    const fs::path leftover = cache / L"0000000000000000_0000000000000000.txt.part77_0";
    write_file(leftover, "x");
    // One minute past the grace period for .part files, so the next prune may remove it.
    set_written(leftover, conv::kPartFileGrace + 60s);

    // The hit makes a the most recently used, so b goes.
    EXPECT_TRUE(convert(source("a again.src", std::string(400 * 1024, 'a')), cat).fromCache);
    const ConversionResult c = convert(source("c.src", std::string(400 * 1024, 'c')), cat);
    ASSERT_EQ(c.status, ConversionStatus::Converted) << c.errorText;
    EXPECT_TRUE(fs::exists(a.output));
    EXPECT_FALSE(fs::exists(b.output));
    EXPECT_TRUE(fs::exists(c.output));
    EXPECT_FALSE(fs::exists(leftover));
}

TEST_F(PrunedCacheTest, ResultLargerThanTheCapStays) {
    // The output is twice the cap, so no pruning could bring the cache under it. The caller still
    // has to read the file just stored, and so it stays.
    const ConversionResult big = convert(source("big.src", std::string(2 * kMiB, 'z')), cat);
    ASSERT_EQ(big.status, ConversionStatus::Converted) << big.errorText;
    EXPECT_TRUE(big.inCache);
    EXPECT_EQ(fs::file_size(big.output), 2 * kMiB);
}

TEST_F(PrunedCacheTest, ConversionStillWritingSurvivesAPrune) {
    // Half of this, 300 KiB, is on disk when the other conversion stores 900 KiB. Together that is
    // more than the cap of 1024 KiB, so the prune runs while the .part file is in use.
    constexpr uint64_t kPausedBytes = 600 * 1024;
    const fs::path go = folder.path() / L"go.flag";
    const ConverterRule paused =
        rule_for(helper("paused-write %out% " + quoted(go) + " " + std::to_string(kPausedBytes) + " %src%"));
    // Written by the thread and read only after join(), so it needs no lock.
    ConversionResult pausedResult;
    std::thread writer([&] { pausedResult = convert(source("paused.src", "paused"), paused); });

    // Wait until the helper has written half of its file.
    bool halfWritten = false;
    // Waits for at most 600 times 50 ms, about 30 s, then goes on and lets the check below report
    // it.
    for (int i = 0; i < 600 && !halfWritten; ++i) {
        for (const std::wstring& name : names_in(cache)) {
            std::error_code error;
            if (name.find(L".part") != std::wstring::npos && fs::file_size(cache / name, error) > 0)
                halfWritten = true;
        }
        if (!halfWritten)
            std::this_thread::sleep_for(50ms);
    }
    // EXPECT and not ASSERT until the thread is joined: leaving the test early would destroy a
    // joinable std::thread, which ends the whole process.
    EXPECT_TRUE(halfWritten);
    const ConversionResult other = convert(source("other.src", std::string(900 * 1024, 'o')), cat);
    EXPECT_EQ(other.status, ConversionStatus::Converted) << other.errorText;
    // The helper waits for this file before it writes the second half, so it has to be created
    // before join().
    write_file(go, "");
    writer.join();

    ASSERT_EQ(pausedResult.status, ConversionStatus::Converted) << pausedResult.errorText;
    // Compared inside EXPECT_TRUE so that a failure does not print 600 KiB of bytes; the last test
    // does the same.
    EXPECT_TRUE(read_file(pausedResult.output) == pattern_bytes(kPausedBytes));
}

// Two threads and two processes convert equal content at once: one complete
// cache file, nothing half-written left.
TEST_F(ConverterEngineTest, ConversionsAtOnceEndWithOneCompleteCacheFile) {
    const std::string content(300 * 1024, 'q');
    // The delay of 1.5 s keeps each converter running long enough for the four conversions to
    // overlap.
    const std::string command = helper("--delay 1500 cat %src%");
    const ConverterRule rule = rule_for(command);
    const fs::path path = source("same.src", content);
    // Two names with equal content, so both threads aim at the same cache file.
    std::vector<fs::path> sources{path, source("same copy.src", content)};

    // The drivers are given the same cache folder, source and command, the command quoted as a
    // single argument. Their hashes then give the same cache name as in this process, whose locks
    // they cannot share.
    std::vector<std::unique_ptr<testing_support::ChildProcess>> drivers;
    for (int i = 0; i < 2; ++i)
        drivers.push_back(std::make_unique<testing_support::ChildProcess>(
            proc::quote_arg(conv_testing::driver_exe().native()) + L" " + proc::quote_arg(cache.native()) + L" " +
            proc::quote_arg(path.native()) + L" " + proc::quote_arg(str::to_utf16(command))));
    // Sized before the threads start: each writes its own element, and the vector never grows
    // under them.
    std::vector<ConversionResult> results(2);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    for (size_t i = 0; i < 2; ++i)
        threads.emplace_back([&, i] { results[i] = convert(sources[i], rule); });
    for (std::thread& thread : threads)
        thread.join();
    for (auto& driver : drivers)
        EXPECT_EQ(driver->waitForExit(60000), 0u);

    for (const ConversionResult& result : results) {
        ASSERT_EQ(result.status, ConversionStatus::Converted) << result.errorText;
        EXPECT_TRUE(result.inCache);
    }
    const std::vector<std::wstring> names = names_in(cache);
    // A single name means both that the four conversions share one file and that no .part file is
    // left.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(results[0].output.filename(), names[0]);
    EXPECT_TRUE(read_file(cache / names[0]) == content);
}

}  // namespace
