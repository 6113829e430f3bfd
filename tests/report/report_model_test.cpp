// The report model built from a folder comparison's entry list and from the
// rows of a file comparison.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "file/not_entered_reason.h"
#include "report/report_model.h"
#include "report_fixtures.h"

namespace {

// Builds the 64-bit FILETIME count, 100 ns steps since 1601-01-01 UTC, from calendar fields taken
// as UTC. Milliseconds stay zero, so results fall on whole seconds. 1601-01-01 00:00:00 therefore
// gives exactly 0, a value one of the date cases below relies on.
uint64_t filetime_of(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
    SYSTEMTIME utc{};
    utc.wYear = year;
    utc.wMonth = month;
    utc.wDay = day;
    utc.wHour = hour;
    utc.wMinute = minute;
    utc.wSecond = second;
    FILETIME time{};
    EXPECT_TRUE(SystemTimeToFileTime(&utc, &time));
    // The cast has to come before the shift: dwHighDateTime is a 32-bit DWORD, and shifting that
    // by 32 would be undefined. The shift binds tighter than the |, so the low half is merged in
    // last.
    return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// The packed date and time stand for local time, 08:15, while file() gives a write time of
// 07:15:30 UTC. The two differ on purpose in hour and seconds, so an expected text shows which of
// the two fields it was made from.
const uint32_t kDate = packDateWord(2026, 12, 1);
const uint32_t kTime = packTimeWord(8, 15, 0);

// Makes an unpaired file entry without a content hash, parent or relPath. Side 0 is left and 1 is
// right. Mind the order: the FF constructor takes time before date, whereas this helper takes date
// before time, and both are uint32_t, so a swap would compile.
FFPtr file(const wchar_t* name, uint64_t size, uint8_t side, uint32_t date = kDate, uint32_t time = kTime) {
    auto entry = std::make_shared<FF>(0, time, date, 0, name, size, filetime_of(2026, 12, 1, 7, 15, 30));
    entry->side = side;
    return entry;
}

// relPath is the folder's whole path below the compared root, its own name included, as in
// L"sub\\deeper" for the folder L"deeper". The expected paths of files inside are this relPath, a
// backslash and the file's name.
FFPtr folder(const wchar_t* name, uint8_t side, const wchar_t* relPath) {
    auto entry = std::make_shared<FF>(FF::kFolderAttribute, kTime, kDate, 0, name, 0, 0);
    entry->side = side;
    entry->relPath = relPath;
    return entry;
}

// Links both directions, because a report may be built from either entry of the pair. The tests
// put one entry of each pair in the list, and the other side is reached through partner.
void pair(const FFPtr& left, const FFPtr& right) {
    left->partner = right;
    right->partner = left;
}

// Sets the value together with its valid mark. A verdict of same or other contents needs this on
// both entries; a hash on one side alone leaves the pair not compared in the table below.
void set_hash(const FFPtr& entry, uint64_t value) {
    entry->contentHash.value = value;
    entry->contentHash.valid = 1;
}

// Every case starts from the same equal pair, two 10-byte files named a.txt with equal dates and
// no hashes. The adjust function then changes what the case is about, so the expected status
// follows from that change and the options alone.
TEST(FolderReportModel, EachPairIsJudgedByTheEntryComparisonUnderTheReportOptions) {
    struct Case {
        const char* what;
        ReportCompareOptions options;
        std::function<void(const FFPtr&, const FFPtr&)> adjust;
        ReportEntryStatus status;
    };
    // The initialisers are positional: ignore date, ignore time, ignore size, ignore name case,
    // contents not read. The two sets here differ in the last one, which decides whether an
    // equal-looking pair without hashes ends as NotCompared or as Unverified.
    const ReportCompareOptions quick{false, false, false, false, true};
    const ReportCompareOptions read{false, false, false, false, false};
    // A differing size, date, time or name gives Different even with no hashes present, so those
    // rows need no set_hash. Two empty files are Identical without hashes, as there is nothing to
    // read. With the size ignored, 10 against 11 bytes is expected as Identical, also without
    // hashes. In the renamed row the names differ, but the renamed mark on one entry keeps the
    // name from counting, and the equal hashes decide.
    const Case cases[] = {
        {"same hashes", read, [](auto& l, auto& r) { set_hash(l, 7); set_hash(r, 7); }, ReportEntryStatus::Identical},
        {"other hashes", read, [](auto& l, auto& r) { set_hash(l, 7); set_hash(r, 8); }, ReportEntryStatus::Different},
        {"no hashes, contents read", read, [](auto&, auto&) {}, ReportEntryStatus::Unverified},
        {"no hashes, contents not read", quick, [](auto&, auto&) {}, ReportEntryStatus::NotCompared},
        {"one hash only", quick, [](auto& l, auto&) { set_hash(l, 7); }, ReportEntryStatus::NotCompared},
        {"other size", read, [](auto&, auto& r) { r->size = 11; }, ReportEntryStatus::Different},
        {"other size ignored", {false, false, true, false, false}, [](auto&, auto& r) { r->size = 11; },
         ReportEntryStatus::Identical},
        {"both empty", quick, [](auto& l, auto& r) { l->size = 0; r->size = 0; }, ReportEntryStatus::Identical},
        {"other date", read, [](auto&, auto& r) { r->date = packDateWord(2026, 12, 2); },
         ReportEntryStatus::Different},
        {"other date ignored", {true, false, false, false, true}, [](auto&, auto& r) { r->date = 0; },
         ReportEntryStatus::NotCompared},
        {"other time", quick, [](auto&, auto& r) { r->time = packTimeWord(9, 0, 0); }, ReportEntryStatus::Different},
        {"other time ignored", {false, true, false, false, true}, [](auto&, auto& r) { r->time = 0; },
         ReportEntryStatus::NotCompared},
        {"name case differs", quick, [](auto&, auto& r) { r->name = L"A.TXT"; }, ReportEntryStatus::Different},
        {"name case ignored", {false, false, false, true, false},
         [](auto& l, auto& r) { r->name = L"A.TXT"; set_hash(l, 1); set_hash(r, 1); }, ReportEntryStatus::Identical},
        {"renamed pair", read,
         [](auto& l, auto& r) { r->name = L"b.txt"; l->renamed = 1; set_hash(l, 1); set_hash(r, 1); },
         ReportEntryStatus::Identical},
    };
    // Fresh entries are made for each case, so one adjustment cannot leak into the next.
    for (const Case& c : cases) {
        const FFPtr left = file(L"a.txt", 10, 0);
        const FFPtr right = file(L"a.txt", 10, 1);
        pair(left, right);
        c.adjust(left, right);
        // Equal pairs are included here; otherwise an Identical or NotCompared case would leave
        // the entry list empty and there would be no status to look at.
        const FolderReport report = report::build_folder_report({left}, c.options, true, ReportModel());
        // ASSERT rather than EXPECT, since the next line indexes entries[0]. A failure ends the
        // whole test, not just this case.
        ASSERT_EQ(report.entries.size(), 1u) << c.what;
        EXPECT_EQ(report.entries[0].status, c.status) << c.what;
    }
}

// One list is turned into two reports that differ in the include-equal argument alone. The
// counters cover all elements in both; the argument changes which of them get a row.
TEST(FolderReportModel, CountsEveryElementAndListsOnlyWhatDiffersUnlessEqualOnesAreIncluded) {
    const FFPtr same = file(L"same.txt", 10, 0);
    const FFPtr sameRight = file(L"same.txt", 10, 1);
    pair(same, sameRight);
    set_hash(same, 1);
    set_hash(sameRight, 1);
    // This pair gets no hashes. Under the contents-not-read option used below it becomes
    // NotCompared, which is counted apart from the identical ones.
    const FFPtr pending = file(L"pending.txt", 10, 0);
    const FFPtr pendingRight = file(L"pending.txt", 10, 1);
    pair(pending, pendingRight);
    const FFPtr renamed = file(L"old.txt", 5, 0);
    const FFPtr renamedRight = file(L"new.txt", 5, 1);
    pair(renamed, renamedRight);
    // The mark is set on the right entry here and on the left one in the verdict table, so a pair
    // counts as renamed whichever of its entries carries it.
    renamedRight->renamed = 1;
    set_hash(renamed, 3);
    set_hash(renamedRight, 3);
    const FFPtr gone = folder(L"gone", 0, L"gone");
    const FFPtr goneFile = file(L"inside.txt", 4, 0);
    // The file has no relPath of its own; its parent is what makes its path gone\inside.txt.
    goneFile->parent = gone;
    const FFPtr added = file(L"added.txt", 6, 1);
    // The null element must be skipped without being counted: seven elements give a total of 6.
    // The order of the list is also the order of the rows, which the index checks below depend on.
    const std::vector<FFPtr> entries = {same, pending, nullptr, renamed, gone, goneFile, added};

    const FolderReport quiet = report::build_folder_report(entries, {false, false, false, false, true}, false,
                                                           ReportModel());
    // Each element falls into one status count: same and renamed are identical, pending is not
    // compared, gone and inside.txt are only left, added.txt is only right, so 2 + 1 + 2 + 1 = 6.
    // Folders and files split the same six a second way, 1 + 5.
    EXPECT_EQ(quiet.total, 6u);
    EXPECT_EQ(quiet.identical, 2u);
    EXPECT_EQ(quiet.notCompared, 1u);
    EXPECT_EQ(quiet.onlyLeft, 2u);
    EXPECT_EQ(quiet.onlyRight, 1u);
    EXPECT_EQ(quiet.different + quiet.unverified, 0u);
    EXPECT_EQ(quiet.renamed, 1u) << "a renamed pair counts whether listed or not";
    EXPECT_EQ(quiet.folders, 1u);
    EXPECT_EQ(quiet.files, 5u);
    // The three rows are the one-sided elements. The pair that was not compared is left out along
    // with the identical ones, so it shows up in the counts alone.
    ASSERT_EQ(quiet.listed, 3u);
    ASSERT_EQ(quiet.entries.size(), 3u);
    EXPECT_EQ(quiet.entries[0].left.path, L"gone");
    EXPECT_TRUE(quiet.entries[0].directory);
    EXPECT_EQ(report::size_text(quiet.entries[0].left), "<DIR>");
    EXPECT_FALSE(quiet.entries[0].right.present);
    EXPECT_EQ(quiet.entries[1].left.path, L"gone\\inside.txt");
    EXPECT_EQ(quiet.entries[2].status, ReportEntryStatus::OnlyRight);
    EXPECT_EQ(quiet.entries[2].right.path, L"added.txt");
    EXPECT_FALSE(quiet.entries[2].left.present);
    // An absent side gives empty texts. A size of 0 would read as an empty file that exists.
    EXPECT_EQ(report::path_text(quiet.entries[2].left), "");
    EXPECT_EQ(report::size_text(quiet.entries[2].left), "");

    // With equal ones included all six have a row, and index 2 is the renamed pair because the
    // null element before it takes no place.
    const FolderReport all = report::build_folder_report(entries, {false, false, false, false, true}, true,
                                                         ReportModel());
    EXPECT_EQ(all.listed, 6u);
    ASSERT_EQ(all.entries.size(), 6u);
    EXPECT_TRUE(all.entries[2].renamed);
    EXPECT_EQ(all.entries[2].status, ReportEntryStatus::Identical);
    EXPECT_EQ(all.entries[2].left.path, L"old.txt");
    EXPECT_EQ(all.entries[2].right.path, L"new.txt");
}

// A folder not entered has no verdict, and neither has anything whose
// counterpart would lie inside one: the side that was entered is not
// compared with a side that was not looked at.
TEST(FolderReportModel, NothingWhereAFolderWasNotEnteredIsJudged) {
    // Changes the entry it is given and returns the same pointer, so that it can wrap folder()
    // within an expression.
    const auto notEntered = [](const FFPtr& entry) {
        entry->attributes |= FILE_ATTRIBUTE_HIDDEN;
        entry->notEntered = 1;
        return entry;
    };
    // Both sides hidden; hidden on the left only, with a file inside the
    // right one; a one-sided hidden folder; a plain pair beside them.
    const FFPtr git = notEntered(folder(L".git", 0, L".git"));
    pair(git, notEntered(folder(L".git", 1, L".git")));
    // Just the left .cfg carries the mark. The right one was entered and has children, and those
    // are the elements that must not be reported as only on the right.
    const FFPtr cfg = notEntered(folder(L".cfg", 0, L".cfg"));
    const FFPtr cfgRight = folder(L".cfg", 1, L".cfg");
    pair(cfg, cfgRight);
    const FFPtr inside = file(L"inside.txt", 3, 1);
    inside->parent = cfgRight;
    const FFPtr deeper = folder(L"deeper", 1, L".cfg\\deeper");
    deeper->parent = cfgRight;
    const FFPtr deepest = file(L"deepest.txt", 3, 1);
    // Two levels below the folder in question: deeper has no partner itself, so the answer has to
    // come from further up, from cfgRight, whose partner was not entered. Looking at the direct
    // parent alone would make this file OnlyRight.
    deepest->parent = deeper;
    // No partner at all. Being not entered outranks being on one side, so this counts as
    // NotEntered and leaves onlyLeft at 0.
    const FFPtr alone = notEntered(folder(L"sys", 0, L"sys"));
    const FFPtr plain = file(L"a.txt", 10, 0);
    const FFPtr plainRight = file(L"a.txt", 10, 1);
    pair(plain, plainRight);
    set_hash(plain, 1);
    set_hash(plainRight, 1);

    // Equal elements are not included, so the plain pair is counted but has no row: 7 in total, 6
    // not entered and listed, 1 identical.
    const FolderReport report = report::build_folder_report({git, cfg, inside, deeper, deepest, alone, plain},
                                                            {true, true, false, false, false}, false, ReportModel());
    EXPECT_EQ(report.total, 7u);
    EXPECT_EQ(report.notEntered, 6u);
    EXPECT_EQ(report.identical, 1u);
    EXPECT_EQ(report.different + report.onlyLeft + report.onlyRight + report.unverified + report.notCompared, 0u);
    ASSERT_EQ(report.entries.size(), 6u) << "rows not entered are always listed";
    std::vector<std::wstring> paths;
    for (const ReportEntry& entry : report.entries) {
        EXPECT_EQ(entry.status, ReportEntryStatus::NotEntered);
        // The children of the right .cfg exist on the right side alone, so their path is taken
        // from there; the other rows have a left side.
        paths.push_back(entry.left.present ? entry.left.path : entry.right.path);
    }
    EXPECT_EQ(paths, (std::vector<std::wstring>{L".git", L".cfg", L".cfg\\inside.txt", L".cfg\\deeper",
                                                L".cfg\\deeper\\deepest.txt", L"sys"}));
}

// The words beside the count say why the folders were not entered: hidden
// or system folders, folders at the level limit, links not followed.
TEST(FolderReportModel, TheNotEnteredCountSaysWhyTheFoldersWereNotEntered) {
    const auto notEntered = [](const FFPtr& entry, uint8_t reason) {
        entry->notEntered = reason;
        return entry;
    };
    // The wording has a fixed order: hidden or system, level limit, links. The reasons in the last
    // two multi-reason cases are given in another order to prove that the list order has no say.
    // Two phrases are joined by "and", three by a comma and then "and".
    const struct {
        const char* name;
        std::vector<uint8_t> reasons;
        std::string_view text;
    } cases[] = {
        {"hidden", {not_entered_reason::kHiddenOrSystem}, "hidden or system folders, contents not compared"},
        {"level limit", {not_entered_reason::kLevelLimit}, "folders at the level limit, contents not compared"},
        {"both",
         {not_entered_reason::kLevelLimit, not_entered_reason::kHiddenOrSystem},
         "hidden or system folders and folders at the level limit, contents not compared"},
        {"link loop", {not_entered_reason::kLinkNotFollowed}, "links not followed, contents not compared"},
        {"all three",
         {not_entered_reason::kLinkNotFollowed, not_entered_reason::kHiddenOrSystem, not_entered_reason::kLevelLimit},
         "hidden or system folders, folders at the level limit and links not followed, contents not compared"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FFPtr> entries;
        for (size_t i = 0; i < c.reasons.size(); ++i) {
            const std::wstring name = L"f" + std::to_wstring(i);
            const FFPtr left = folder(name.c_str(), 0, name.c_str());
            // The reason is put on the right folder while the left one goes into the list, so it
            // has to be picked up through the partner. Each pair adds one to the count, whatever
            // its reason.
            pair(left, notEntered(folder(name.c_str(), 1, name.c_str()), c.reasons[i]));
            entries.push_back(left);
        }
        const FolderReport report =
            report::build_folder_report(entries, {true, true, false, false, false}, false, ReportModel());
        EXPECT_EQ(report.notEntered, c.reasons.size());
        EXPECT_EQ(report::not_entered_text(report), c.text);
    }
}

// The list holds just the right entry. Its left partner must still fill the left side of the row;
// read alone, the entry would look like a file that exists only on the right.
TEST(FolderReportModel, AnElementOnTheRightSideIsReadWithItsPartner) {
    // Rename detection may leave the right entry in the list with its left partner.
    const FFPtr left = file(L"old.txt", 5, 0);
    const FFPtr right = file(L"new.txt", 5, 1);
    pair(left, right);
    left->renamed = 1;
    const FolderReport report =
        report::build_folder_report({right}, {false, false, false, false, true}, true, ReportModel());
    ASSERT_EQ(report.entries.size(), 1u);
    EXPECT_EQ(report.entries[0].left.path, L"old.txt");
    EXPECT_EQ(report.entries[0].right.path, L"new.txt");
    EXPECT_TRUE(report.entries[0].renamed);
    EXPECT_EQ(report.entries[0].status, ReportEntryStatus::NotCompared);
}

// The two sides are given unlike values, so a field copied from the wrong side shows up. The left
// one has a parent, a size beyond 32 bits and both times; the right one has no parent and no
// times.
TEST(FolderReportModel, SidesCarryTheirTimesPathsAndArchiveFlag) {
    const FFPtr sub = folder(L"deeper", 0, L"sub\\deeper");
    // \xD800 is a lone surrogate, which Windows file names may contain but which has no UTF-8
    // form.
    const FFPtr left = file(L"x\xD800y.txt", 12345678901ull, 0);
    left->parent = sub;
    const FFPtr right = file(L"x\xD800y.txt", 3, 1, 0, 0);
    right->writeTime = 0;
    pair(left, right);
    ReportModel header;
    // The archive mark is given for a whole side in the header model and reaches each row's side
    // from there. The header's other fields, such as its default title, come along into the
    // finished report.
    header.rightArchive = true;
    const FolderReport report =
        report::build_folder_report({left}, {false, false, false, false, false}, true, std::move(header));
    ASSERT_EQ(report.entries.size(), 1u);
    const ReportSide& l = report.entries[0].left;
    // path keeps the name's exact UTF-16 units, while path_text is UTF-8 for output and shows the
    // lone surrogate as U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(l.path, L"sub\\deeper\\x\xD800y.txt");
    EXPECT_EQ(report::path_text(l), "sub\\deeper\\x\xEF\xBF\xBDy.txt");
    EXPECT_EQ(report::size_text(l), "12345678901");
    // modifiedLocal comes from the packed date and time, to the minute and without a zone.
    // modified comes from writeTime, in UTC with seconds and a Z. Neither is derived from the
    // other.
    EXPECT_EQ(l.modifiedLocal, "2026-12-01 08:15");
    EXPECT_EQ(l.modified, "2026-12-01T07:15:30Z");
    EXPECT_FALSE(l.inArchive);
    const ReportSide& r = report.entries[0].right;
    EXPECT_EQ(r.path, L"x\xD800y.txt") << "a top-level entry's path is its name";
    EXPECT_EQ(r.modifiedLocal, "") << "day 0: no date";
    EXPECT_EQ(r.modified, "") << "no write time";
    EXPECT_TRUE(r.inArchive);
    EXPECT_EQ(report.title, "Comparison Report");
}

// The dates are written digit by digit; packed fields past two digits and
// years past four keep the wider form.
TEST(FolderReportModel, DatesKeepTheirFormatAtTheEdgesOfTheirFields) {
    struct Case {
        uint32_t date;
        uint32_t time;
        uint64_t writeTime;
        const char* local;
        const char* utc;
    };
    // The first write time is 0 and so reads as no write time, giving an empty text. The packed
    // fields are printed without a calendar check: month 255 and day 100 come out whole, and month
    // 0 is padded to 00. Seconds are dropped, not rounded, so 23:59:59 stays 23:59 locally.
    const Case cases[] = {
        {packDateWord(1920, 1, 1), packTimeWord(0, 0, 0), filetime_of(1601, 1, 1, 0, 0, 0), "1920-01-01 00:00", ""},
        {packDateWord(2175, 12, 31), packTimeWord(23, 59, 59), filetime_of(9999, 12, 31, 23, 59, 59),
         "2175-12-31 23:59", "9999-12-31T23:59:59Z"},
        {packDateWord(2026, 255, 100), packTimeWord(255, 99, 0), filetime_of(30000, 1, 2, 3, 4, 5),
         "2026-255-100 255:99", "30000-01-02T03:04:05Z"},
        {packDateWord(2026, 0, 9), packTimeWord(7, 5, 0), filetime_of(2026, 2, 3, 4, 5, 6), "2026-00-09 07:05",
         "2026-02-03T04:05:06Z"},
    };
    for (const Case& c : cases) {
        const FFPtr entry = file(L"a", 1, 0, c.date, c.time);
        entry->writeTime = c.writeTime;
        const FolderReport report =
            report::build_folder_report({entry}, {false, false, false, false, false}, true, ReportModel());
        ASSERT_EQ(report.entries.size(), 1u);
        EXPECT_EQ(report.entries[0].left.modifiedLocal, c.local) << c.local;
        EXPECT_EQ(report.entries[0].left.modified, c.utc) << c.utc;
    }
}

// The empty braces for the options leave every flag false. Even with equal elements included there
// is nothing to list, and the counters must stay at zero.
TEST(FolderReportModel, AnEmptyListGivesNothingAtAll) {
    const FolderReport report = report::build_folder_report({}, {}, true, ReportModel());
    EXPECT_TRUE(report.entries.empty());
    EXPECT_EQ(report.total + report.listed + report.files + report.folders + report.renamed, 0u);
}

// The second argument becomes contentsNotRead; the other four come from dirFlags. Setting two
// flags per call and checking that the other two stay off catches a flag mapped to the wrong
// option.
TEST(ReportCompareOptions, ComeFromTheFolderFlags) {
    CompareSettings settings;
    settings.dirFlags = dir_flags::IgnoreDate | dir_flags::IgnoreSize;
    const ReportCompareOptions a = report::compare_options(settings, true);
    EXPECT_TRUE(a.ignoreDate && a.ignoreSize && a.contentsNotRead);
    EXPECT_FALSE(a.ignoreTime || a.ignoreNameCase);
    settings.dirFlags = dir_flags::IgnoreTime | dir_flags::IgnoreNameCase;
    const ReportCompareOptions b = report::compare_options(settings, false);
    EXPECT_TRUE(b.ignoreTime && b.ignoreNameCase);
    EXPECT_FALSE(b.ignoreDate || b.ignoreSize || b.contentsNotRead);
}

// A row holds a left line, a right line and flags. Line indexes are zero-based and come out one
// higher; -1 means that the side has no line. The values -5 and -3 with an edited flag are
// different: that side has no line number but does have a text, so the row is Different, not
// one-sided.
TEST(LineReportModel, RowsBecomeNumberedLinesWithTheirTexts) {
    std::vector<DiffRow> rows = {
        {0, 0, 0},
        {1, 1, RowFlags::Different},
        {2, -1, RowFlags::Different},
        {-1, 2, RowFlags::Different},
        {3, -5, RowFlags::Different | RowFlags::RightEdited},
        {-3, 4, RowFlags::Different | RowFlags::LeftEdited},
        {4, 5, 0},
    };
    // Records each request for a text, so the test can check both when the texts are asked for and
    // which ones. The lambda holds it by reference, and it fills up when the lines are listed.
    std::vector<std::pair<int32_t, int32_t>> asked;
    const report::LineTextSource text = [&asked](int32_t row, int32_t side) -> std::optional<std::string> {
        asked.emplace_back(row, side);
        // The right side of row 6 has a line but its text cannot be had, unlike a side without a
        // line, where no request is made.
        if (row == 6 && side == 1)
            return std::nullopt;
        return (side == 0 ? "L" : "R") + std::to_string(row);
    };
    const LineReport report = report::build_line_report(rows, text, false, ReportModel());
    // Rows 0 and 6 are identical, rows 1, 4 and 5 different, row 2 only left and row 3 only right:
    // 2 + 3 + 1 + 1 = 7, of which the five unequal ones are listed.
    EXPECT_EQ(report.total, 7u);
    EXPECT_EQ(report.identical, 2u);
    EXPECT_EQ(report.different, 3u);
    EXPECT_EQ(report.onlyLeft, 1u);
    EXPECT_EQ(report.onlyRight, 1u);
    ASSERT_EQ(report.listed, 5u);
    EXPECT_TRUE(asked.empty()) << "the texts are read while the report is written, not held before";
    const std::vector<ReportLine> lines = report_fixtures::listed_lines(report);
    ASSERT_EQ(lines.size(), 5u);
    const auto expect = [&](size_t i, ReportLineStatus status, int32_t left, const char* leftText, int32_t right,
                            const char* rightText) {
        const ReportLine& line = lines[i];
        EXPECT_EQ(line.status, status) << i;
        EXPECT_EQ(line.leftLine, left) << i;
        EXPECT_EQ(line.leftText, leftText) << i;
        EXPECT_EQ(line.rightLine, right) << i;
        EXPECT_EQ(line.rightText, rightText) << i;
    };
    expect(0, ReportLineStatus::Different, 2, "L1", 2, "R1");
    expect(1, ReportLineStatus::OnlyLeft, 3, "L2", -1, "");
    expect(2, ReportLineStatus::OnlyRight, -1, "", 3, "R3");
    expect(3, ReportLineStatus::Different, 4, "L4", -1, "R4");
    expect(4, ReportLineStatus::Different, -1, "L5", 5, "R5");
    // These checks must come before the report with equal rows below, which uses the same source
    // and does ask for the texts of row 0.
    for (const auto& [row, side] : asked) {
        EXPECT_FALSE(row == 2 && side == 1) << "no text is asked of a side without a line";
        EXPECT_FALSE(row == 3 && side == 0) << "no text is asked of a side without a line";
        EXPECT_NE(row, 0) << "no text is asked of a row that is not listed";
    }

    const LineReport all = report::build_line_report(rows, text, true, ReportModel());
    const std::vector<ReportLine> allLines = report_fixtures::listed_lines(all);
    ASSERT_EQ(allLines.size(), 7u);
    EXPECT_EQ(allLines[6].status, ReportLineStatus::Identical);
    EXPECT_EQ(allLines[6].rightText, "") << "a side whose text is not available";
    // The line number survives although the text is missing: line index 5 gives 6.
    EXPECT_EQ(allLines[6].rightLine, 6);
}

// The text source is empty here. That works because with no rows there is no text to ask for.
TEST(LineReportModel, NoRowsGiveNothing) {
    const std::vector<DiffRow> rows;
    const LineReport report = report::build_line_report(rows, {}, true, ReportModel());
    EXPECT_TRUE(report_fixtures::listed_lines(report).empty());
    EXPECT_EQ(report.total + report.listed, 0u);
}

}  // namespace
