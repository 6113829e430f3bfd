// A pair of files under a converter rule, analysed with the real engine and
// the helper converter: the converted texts are compared, the unconverted
// view and every later analysis read the sources as they are now, a failing
// converter falls back to the files themselves, and Cancel ends the analysis.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compare/item_selection.h"
#include "conv/conv_helper_path.h"
#include "conv/converter_engine.h"
#include "support/temp_folder.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;
using testing_support::write_file;

// Rule commands are UTF-8, so the wide path is converted. The executable is quoted here because
// its path may hold spaces; the arguments are appended as they are, so a caller quotes its own.
std::string helper(const std::string& arguments) {
    return str::to_utf8(proc::quote_arg(conv_testing::helper_exe().native())) + " " + arguments;
}

// Asks to stop at the given poll.
class CancelAtPoll final : public StatusIO {
public:
    explicit CancelAtPoll(int poll) : stopAt_(poll) {}
    // Counts before comparing: with stopAt_ 5 the first four polls return false, the fifth and
    // later ones true.
    bool poll() override { return ++polls_ >= stopAt_; }
    bool isLive() override { return false; }
    // Reads the count without advancing it, so asking does not bring the stop nearer, and the
    // answer stays true once a poll has asked to stop.
    bool aborted() override { return polls_ >= stopAt_; }

private:
    int stopAt_;
    int polls_ = 0;
};

// Publishes one rule list and one engine for the length of a test, so that ItemSelection finds
// them without being handed either.
class ConvertedPair : public testing::Test {
protected:
    void SetUp() override {
        // Different files whose converted texts are equal.
        write_file(left, "one\ntwo\nthree\n");
        write_file(right, "one\nTWO\nthree\n");
        // Publishes addresses, not contents. The tests fill the list afterwards through use(), and
        // the rule applies without publishing again.
        converters::publish(&rules, &engine);
    }
    // Withdraws the pointers before the members they point to are destroyed, and resets the view,
    // which is held outside the fixture and would carry over into the next test.
    void TearDown() override {
        converters::publish(nullptr, nullptr);
        converters::setUnconvertedView(false);
    }

    // Assigns into the published vector, so its address stays valid. The last two values are the
    // timeout in seconds and the enabled flag.
    void use(const std::string& command) { rules = {ConverterRule{"lookup", "*.src", command, 60, true}}; }
    bool analyze(ItemSelection& pair, StatusIO& status) {
        pair.setPaths(str::path_to_utf8(left), str::path_to_utf8(right), str::path_to_utf8(left),
                      str::path_to_utf8(right));
        return pair.analyze(status);
    }

    // The folder comes first because the paths and the engine below are built from it, and it is
    // destroyed last.
    TempFolder folder;
    fs::path left = folder.path() / L"left.src";
    fs::path right = folder.path() / L"right.src";
    std::vector<ConverterRule> rules;
    ConverterEngine engine{folder.path() / L"convcache", 0};
    CompareSettings settings;
};

TEST_F(ConvertedPair, ComparesTheConvertedTexts) {
    use(helper("upper %src%"));
    ItemSelection pair(settings);
    ASSERT_TRUE(analyze(pair, NullStatusIO::instance())) << pair.errorText();
    EXPECT_TRUE(pair.item(0).converted());
    EXPECT_TRUE(pair.item(1).converted());
    EXPECT_EQ(pair.item(0).converterLabel(), "lookup");
    ASSERT_EQ(pair.table().rowCount(), 3);
    // The files differ in their second line, so three rows without the Different flag can only
    // come from the converted texts.
    for (int32_t row = 0; row < 3; ++row)
        EXPECT_EQ(pair.row(row)->flags & RowFlags::Different, 0u) << row;
    // Row 1 of side 0, the left file, which holds "two" on disk; capitals prove that the
    // converter's output is shown.
    EXPECT_EQ(pair.lineText(1, 0), "TWO");
}

TEST_F(ConvertedPair, TheUnconvertedViewShowsTheFilesAndTheConvertedTextsAgainAfter) {
    use(helper("upper %src%"));
    ItemSelection pair(settings);
    ASSERT_TRUE(analyze(pair, NullStatusIO::instance())) << pair.errorText();
    // Analyses the same pair again and checks both sides. A lambda without a result lets
    // ASSERT_TRUE be used; on failure it leaves the lambda only.
    const auto shows = [&pair](bool converted, const char* secondLine, bool different) {
        ASSERT_TRUE(pair.analyze(NullStatusIO::instance())) << pair.errorText();
        EXPECT_EQ(pair.item(0).converted(), converted);
        EXPECT_EQ(pair.item(1).converted(), converted);
        bool anyDifferent = false;
        for (int32_t row = 0; row < pair.table().rowCount(); ++row)
            anyDifferent = anyDifferent || (pair.row(row)->flags & RowFlags::Different) != 0;
        EXPECT_EQ(anyDifferent, different);
        EXPECT_EQ(pair.lineText(1, 0), secondLine);
    };
    converters::setUnconvertedView(true);
    shows(false, "two", true);
    converters::setUnconvertedView(false);
    shows(true, "TWO", false);
}

TEST_F(ConvertedPair, AFileOpenedFromAFolderPairIsConvertedFromItsSourceOnEveryAnalysis) {
    use(helper("upper %src%"));
    const fs::path leftFolder = folder.path() / L"a";
    const fs::path rightFolder = folder.path() / L"b";
    fs::create_directories(leftFolder);
    fs::create_directories(rightFolder);
    write_file(leftFolder / L"doc.src", "one\ntwo\nthree\n");
    write_file(rightFolder / L"doc.src", "one\nTWO\nthree\n");
    ItemSelection folders(settings);
    folders.setPaths(str::path_to_utf8(leftFolder), str::path_to_utf8(rightFolder), str::path_to_utf8(leftFolder),
                     str::path_to_utf8(rightFolder));
    ASSERT_TRUE(folders.analyze(NullStatusIO::instance())) << folders.errorText();
    std::unique_ptr<ItemSelection> file =
        folders.createChild(fs::path(L"doc.src"), fs::path(L"doc.src"), NullStatusIO::instance());
    ASSERT_NE(file, nullptr) << folders.errorText();
    ASSERT_TRUE(file->analyze(NullStatusIO::instance())) << file->errorText();
    ASSERT_TRUE(file->item(0).converted());
    EXPECT_EQ(file->lineText(1, 0), "TWO");

    // Both words have four letters, so the source keeps its size from one round to the next, and
    // an unchanged size cannot be taken for unchanged content.
    for (const auto& [word, shown] : {std::pair("four", "FOUR"), std::pair("five", "FIVE")}) {
        write_file(leftFolder / L"doc.src", std::string("one\n") + word + "\nthree\n");
        ASSERT_TRUE(file->analyze(NullStatusIO::instance())) << file->errorText();
        EXPECT_TRUE(file->item(0).converted());
        EXPECT_EQ(file->lineText(1, 0), shown);
    }
}

TEST_F(ConvertedPair, FailingConverterFallsBackToTheFiles) {
    use(helper("fail 4 \"no text in it\" %src%"));
    ItemSelection pair(settings);
    ASSERT_TRUE(analyze(pair, NullStatusIO::instance())) << pair.errorText();
    EXPECT_FALSE(pair.item(0).converted());
    EXPECT_EQ(pair.item(0).converterNote(), "Converter 'lookup' failed (exit code 4).\nno text in it");
    // Each side fails on its own file, yet the notes are equal because the message names the rule
    // and not the file.
    EXPECT_EQ(pair.item(1).converterNote(), pair.item(0).converterNote());
    // The second lines, "two" and "TWO", differ only in the files themselves, so one row marked
    // Different shows that the fallback compared them.
    bool different = false;
    for (int32_t row = 0; row < pair.table().rowCount(); ++row)
        different = different || (pair.row(row)->flags & RowFlags::Different) != 0;
    EXPECT_TRUE(different);
}

TEST_F(ConvertedPair, CancelDuringAConversionEndsTheAnalysis) {
    use(helper("sleep 60000 %src%"));
    ItemSelection pair(settings);
    // The helper would sleep for 60 s. The fifth poll arrives while the conversion waits, and
    // analyze() then reports false instead of falling back to the files.
    CancelAtPoll status(5);
    EXPECT_FALSE(analyze(pair, status));
    EXPECT_FALSE(pair.item(0).converted());
}

}  // namespace
