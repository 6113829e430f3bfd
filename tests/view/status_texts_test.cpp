/*
 * Checks the segments shown for a folder comparison, a file comparison and hashing in progress.
 * Each test fills a summary struct, hands it to the function that builds the segments and compares
 * their texts, runs and drop priorities. A segment's text and its runs are built differently: the
 * text sets a middle dot between counts, while the runs set two blanks there and give each piece a
 * kind. Information that is missing yields no segment at all, so the position of a later segment
 * depends on what comes before it.
 */
#include "view/status_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/known_locale.h"

namespace {

using testing_support::KnownLocale;
using Runs = std::vector<std::pair<std::string, uint8_t>>;

// Turns the runs into plain pairs that can be compared as a whole; the number in each pair is the
// run's kind.
Runs runsOf(const StatusSegment& segment) {
    Runs runs;
    for (const StatusRun& run : segment.runs)
        runs.emplace_back(run.text, run.kind);
    return runs;
}

std::vector<std::string> texts(const StatusSegments& segments) {
    std::vector<std::string> out;
    for (const StatusSegment& s : segments)
        out.push_back(s.text);
    return out;
}

TEST(FolderSummarySegments, ColourEachCountAndNameUnverifiedOnlyWhenThereAreSome) {
    KnownLocale locale;
    FolderSummary summary;
    summary.valid = true;
    summary.identical = 12;
    summary.different = 3;
    summary.leftOnly = 1;
    summary.rightOnly = 0;

    // A count of 0 is still shown for the four main counts, as with "right only" here, while the
    // unverified count is left out at 0.
    StatusSegments segments = folderSummarySegments(summary);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].text, "12 identical \xC2\xB7 3 different \xC2\xB7 1 left only \xC2\xB7 0 right only");
    // The four counts have the kinds 3 to 6 in order; kind 1 covers the labels and the blanks
    // between them.
    EXPECT_EQ(runsOf(segments[0]), (Runs{{"12", 3}, {" identical", 1}, {"  ", 1}, {"3", 4}, {" different", 1},
                                         {"  ", 1}, {"1", 5}, {" left only", 1}, {"  ", 1}, {"0", 6},
                                         {" right only", 1}}));
    EXPECT_EQ(segments[0].dropPriority, 0);
    EXPECT_FALSE(segments[0].elidable);
    EXPECT_EQ(segments[0].progress, -1);

    summary.identical = 4321;
    summary.unverified = 7;
    summary.contentKind = 3;
    summary.cacheHits = 5;
    summary.cacheLookups = 1234;
    segments = folderSummarySegments(summary);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].text, "4,321 identical \xC2\xB7 3 different \xC2\xB7 1 left only \xC2\xB7 0 right only \xC2\xB7 "
                                "7 unverified");
    const Runs runs = runsOf(segments[0]);
    EXPECT_EQ(Runs(runs.end() - 3, runs.end()), (Runs{{"  ", 1}, {"7", 7}, {" unverified", 1}}));
    EXPECT_EQ(segments[1].text, "Hash");
    EXPECT_EQ(segments[2].text, "5 of 1,234 from hash cache");
    EXPECT_EQ(runsOf(segments[2]), (Runs{{"5 of 1,234 from hash cache", 2}}));
    EXPECT_EQ(segments[2].dropPriority, 1);  // goes first when the bar is short
}

// Folders not entered are counted and named; on a narrow bar the names
// shorten in the middle and are never dropped, the cache text is.
TEST(FolderSummarySegments, CountAndNameTheFoldersNotEntered) {
    KnownLocale locale;
    FolderSummary summary;
    summary.valid = true;
    summary.identical = 2;
    summary.notEntered = 3;
    // The count and the names are separate fields: 3 folders are counted but two are named, and
    // each text follows its own field.
    summary.notEnteredFolders = {".git", "sub\\.svn"};
    summary.cacheHits = 1;
    summary.cacheLookups = 2;
    const StatusSegments segments = folderSummarySegments(summary);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].text, "2 identical \xC2\xB7 0 different \xC2\xB7 0 left only \xC2\xB7 0 right only \xC2\xB7 "
                                "3 not entered");
    const Runs runs = runsOf(segments[0]);
    EXPECT_EQ(Runs(runs.end() - 3, runs.end()), (Runs{{"  ", 1}, {"3", 7}, {" not entered", 1}}));
    EXPECT_EQ(segments[1].text, "hidden or system, not entered: .git, sub\\.svn");
    EXPECT_TRUE(segments[1].elidable);
    EXPECT_EQ(segments[1].dropPriority, 0);
    EXPECT_TRUE(segments[1].runs.empty()) << "an elided text is drawn as it is";

    // One byte per pixel.
    const auto measure = [](std::string_view text) { return static_cast<int32_t>(text.size()); };
    // The 30 bytes beyond the counts are too few for the names text, which is 45 bytes long. So
    // the cache text of priority 1 is dropped and the names are shortened as well.
    const int32_t width = static_cast<int32_t>(joinSegmentTexts({segments[0]}).size()) + 30;
    const StatusSegments fitted = fitSegments(segments, width, measure);
    ASSERT_EQ(fitted.size(), 2u);
    EXPECT_NE(fitted[1].text.find("\xE2\x80\xA6"), std::string::npos) << fitted[1].text;
}

// The names say why the folders were not entered.
TEST(FolderSummarySegments, NameTheFoldersAtTheLevelLimitAsSuch) {
    // Each case names two folders, and those the two numbers do not cover count as hidden or
    // system. With 1 and 0 one folder is left over, so both reasons are given; with 2 and 0, or 1
    // and 1, none is left and "hidden" goes unsaid.
    const struct {
        int32_t atLevelLimit;
        int32_t links;
        const char* text;
    } cases[] = {
        {0, 0, "hidden or system, not entered: .git, a\\b"},
        {1, 0, "hidden, system or at the folder level limit, not entered: .git, a\\b"},
        {2, 0, "at the folder level limit, not entered: .git, a\\b"},
        {0, 2, "links not followed, not entered: .git, a\\b"},
        {0, 1, "hidden, system or links not followed, not entered: .git, a\\b"},
        {1, 1, "at the folder level limit or links not followed, not entered: .git, a\\b"},
    };
    for (const auto& c : cases) {
        FolderSummary summary;
        summary.valid = true;
        summary.notEntered = 2;
        summary.notEnteredFolders = {".git", "a\\b"};
        summary.namedAtLevelLimit = c.atLevelLimit;
        summary.namedLinksNotFollowed = c.links;
        const StatusSegments segments = folderSummarySegments(summary);
        ASSERT_EQ(segments.size(), 2u);
        EXPECT_EQ(segments[1].text, c.text);
    }
}

TEST(FolderSummarySegments, WithoutCountsShowOnlyTheBadgeAndTheCache) {
    // The valid flag stays at its default here, which holds back the counts but not the badge.
    FolderSummary summary;
    summary.identical = 5;  // not valid: not shown
    summary.contentKind = 1;
    EXPECT_EQ(texts(folderSummarySegments(summary)), (std::vector<std::string>{"Quick"}));
    // Kind 0 has no badge and there were no cache lookups, so the list is empty and holds no blank
    // segment.
    summary.contentKind = 0;
    EXPECT_TRUE(folderSummarySegments(summary).empty());
}

TEST(FileSummarySegments, FollowTheBlocksAndTheCaretLines) {
    KnownLocale locale;
    struct Case {
        const char* name;
        FileSummary summary;
        std::vector<std::string> texts;
    };
    auto summary = [](int32_t changed, int32_t added, int32_t removed, int32_t current, int32_t count) {
        FileSummary s;
        s.valid = true;
        s.changed = changed;
        s.added = added;
        s.removed = removed;
        s.currentBlock = current;
        s.blockCount = count;
        return s;
    };
    auto withCaret = [](FileSummary s, int32_t left, int32_t leftCount, int32_t right, int32_t rightCount) {
        s.hasCaret = true;
        s.leftLine = left;
        s.leftLineCount = leftCount;
        s.rightLine = right;
        s.rightLineCount = rightCount;
        return s;
    };
    const std::string dot = " \xC2\xB7 ";
    const std::string arrow = " \xE2\x86\x94 ";
    // A current block of 0 means none and reads as a minus, while a block count of 0 gives "no
    // differences" instead. The caret lines read like the texts of countPair: -1 becomes a minus,
    // and a line count of 0 leaves out the slash, as in the lone 1 on the right. When the summary
    // is not valid, counts and blocks are missing but the caret still shows.
    const Case cases[] = {
        {"caret outside every block", summary(3, 1, 1, 0, 5),
         {"3 changed" + dot + "1 added" + dot + "1 removed", "block -/5"}},
        {"zero kinds left out", summary(0, 2, 0, 2, 2), {"2 added", "block 2/2"}},
        {"grouped", summary(1200, 0, 34, 1001, 1234), {"1,200 changed" + dot + "34 removed", "block 1,001/1,234"}},
        {"blocks of no kind", summary(0, 0, 0, 1, 1), {"block 1/1"}},
        {"no differences", summary(0, 0, 0, 0, 0), {"no differences"}},
        {"caret on both sides", withCaret(summary(0, 0, 0, 0, 0), 12, 340, 15, 351),
         {"no differences", "Ln 12/340" + arrow + "15/351"}},
        {"row missing on the right", withCaret(summary(1, 0, 0, 1, 1), 12, 340, -1, 351),
         {"1 changed", "block 1/1", "Ln 12/340" + arrow + "-/351"}},
        {"not valid: only the caret", withCaret(FileSummary{}, 1234, 5678, 1, 0),
         {"Ln 1,234/5,678" + arrow + "1"}},
        {"nothing known", FileSummary{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StatusSegments segments = fileSummarySegments(c.summary);
        EXPECT_EQ(texts(segments), c.texts);
        for (const StatusSegment& s : segments) {
            EXPECT_EQ(s.dropPriority, 0);
            EXPECT_EQ(s.progress, -1);
        }
    }
}

TEST(FileSummarySegments, ColourTheBlockCountsByKind) {
    FileSummary s;
    s.valid = true;
    s.changed = 2;
    s.added = 0;
    s.removed = 4;
    s.blockCount = 6;
    const StatusSegments segments = fileSummarySegments(s);
    // Ends the test on an empty list, since the next check reads the first element.
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(runsOf(segments[0]), (Runs{{"2", 9}, {" changed", 1}, {"  ", 1}, {"4", 10}, {" removed", 1}}));
    // With the other kinds at 0 the added count comes first, so no blanks stand before it.
    s.changed = 0;
    s.added = 1;
    s.removed = 0;
    EXPECT_EQ(runsOf(fileSummarySegments(s)[0]), (Runs{{"1", 8}, {" added", 1}}));
}

TEST(HashingProgressSegments, ShowTheCountsThePercentAndKeepTheCacheText) {
    KnownLocale locale;
    HashingProgress progress;
    progress.pairsDone = 1234;
    progress.pairsTotal = 50000;
    progress.percent = 2;
    progress.contentKind = 2;
    progress.cacheHits = 3;
    progress.cacheLookups = 9;

    StatusSegments segments = hashingProgressSegments(progress);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].text, "hashing 1,234 of 50,000 pairs \xC2\xB7 2%");
    // The number of pairs done has a run to itself, while the total shares one with its label.
    EXPECT_EQ(runsOf(segments[0]),
              (Runs{{"hashing ", 1}, {"1,234", 0}, {" of 50,000 pairs", 2}, {"  ", 1}, {"2%", 11}}));
    EXPECT_EQ(segments[0].progress, 2);
    EXPECT_EQ(segments[0].dropPriority, 0);
    EXPECT_FALSE(segments[0].elidable);
    EXPECT_EQ(segments[1].text, "Quick \xE2\x80\xA6");
    EXPECT_EQ(segments[2].text, "3 of 9 from hash cache");
    // The folder summary gives its cache text a priority of 1; here it is 0, so a narrow bar does
    // not drop it.
    EXPECT_EQ(segments[2].dropPriority, 0);

    // A negative number of pairs done is shown as 0. A percent of -1 leaves out the percent text
    // and its run, and is passed on as the progress. With kind 0 and no lookups, the badge and the
    // cache text go too.
    progress.pairsDone = -4;
    progress.percent = -1;
    progress.contentKind = 0;
    progress.cacheLookups = 0;
    segments = hashingProgressSegments(progress);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].text, "hashing 0 of 50,000 pairs");
    EXPECT_EQ(runsOf(segments[0]), (Runs{{"hashing ", 1}, {"0", 0}, {" of 50,000 pairs", 2}}));
    EXPECT_EQ(segments[0].progress, -1);
}

TEST(HashingProgressSegments, WithoutHashingInformationShowTheNote) {
    HashingProgress progress;
    // A total of -1 means that nothing is known about hashing: the note takes the place of the
    // counts, and the 40 percent does not appear in the text.
    progress.pairsTotal = -1;
    progress.percent = 40;
    progress.note = "waiting for the comparison";
    progress.contentKind = 4;
    EXPECT_EQ(texts(hashingProgressSegments(progress)),
              (std::vector<std::string>{"waiting for the comparison", "Byte"}));
    // An empty note gives no segment, so the badge moves up to first place.
    progress.note.clear();
    EXPECT_EQ(texts(hashingProgressSegments(progress)), (std::vector<std::string>{"Byte"}));
}

}  // namespace
