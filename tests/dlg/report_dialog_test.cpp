// The Export Report dialog on its own: the extension following the format,
// the save-as browser answered by a stand-in, and what OK accepts.
#include "dlg/report_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dlg/modal_script.h"
#include "gui/message_box.h"
#include "util/str.h"

namespace {

using dialog_testing::click;
using dialog_testing::ModalScript;
using dialog_testing::ScriptStep;
using dialog_testing::text_of;
using dialog_testing::type_into;
using R = ReportDialog;

// run() pairs this one value with each act, so all steps in these tests wait on the same
// condition, and the act then receives the dialog's window.
const auto shown = dialog_testing::shown_dialog<DialogClass<ReportDialog>>();

// Runs the steps in the dialog; its result.
INT_PTR run(ReportDialog& dialog, std::vector<std::function<void(HWND)>> acts) {
    std::vector<ScriptStep> steps;
    for (auto& act : acts)
        steps.push_back({shown, std::move(act)});
    // The script has to exist before openModal(), which returns only once the dialog has closed.
    // For the same reason the last act of each test must click OK or Cancel.
    ModalScript script(std::move(steps));
    const INT_PTR result = dialog.openModal();
    // Acts that never ran would leave the caller's captured variables at their initial values, so
    // this failure tells a stalled script from a wrong dialog.
    EXPECT_TRUE(script.finished());
    return result;
}

TEST(ReportDialog, TheExtensionFollowsTheFormatOnlyForReportExtensions) {
    // The three formats are clicked in turn on the same field, so each click starts from the
    // previous result: report.html becomes report.txt, then report.json, then report.html again.
    // The .HTM row shows that case is ignored and that returning to HTML writes .html. A foreign
    // extension such as .csv stays, and the dot in the folder name out.old does not count as an
    // extension.
    const struct {
        const char* typed;
        const char* asText;
        const char* asJson;
        const char* asHtml;
    } cases[] = {
        {"report.html", "report.txt", "report.json", "report.html"},
        {R"(C:\out\Report.HTM)", R"(C:\out\Report.txt)", R"(C:\out\Report.json)", R"(C:\out\Report.html)"},
        {"report.csv", "report.csv", "report.csv", "report.csv"},
        {R"(C:\out.old\report)", R"(C:\out.old\report)", R"(C:\out.old\report)", R"(C:\out.old\report)"},
        {"C:/out.old/report", "C:/out.old/report", "C:/out.old/report", "C:/out.old/report"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        R dialog(nullptr, false, "a", "b", L"");
        std::string asText, asJson, asHtml;
        // The texts are copied out while the dialog is open, because its controls are gone once
        // run() returns.
        run(dialog, {[&](HWND d) {
            type_into(d, R::kFileId, c.typed);
            click(d, R::kTextId);
            asText = text_of(d, R::kFileId);
            click(d, R::kJsonId);
            asJson = text_of(d, R::kFileId);
            click(d, R::kHtmlId);
            asHtml = text_of(d, R::kFileId);
            click(d, IDCANCEL);
        }});
        EXPECT_EQ(asText, c.asText);
        EXPECT_EQ(asJson, c.asJson);
        EXPECT_EQ(asHtml, c.asHtml);
    }
}

TEST(ReportDialog, StartsAsTheKindSaysAndDescribesTheChoice) {
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "folder" : "file");
        R dialog(nullptr, folder, "left side", "right side", LR"(C:\docs\x.html)");
        bool identical = false, open = false, html = false;
        std::string label, left, right, file, description, afterClick;
        run(dialog, {[&](HWND d) {
            identical = IsDlgButtonChecked(d, R::kIncludeIdenticalId) == BST_CHECKED;
            open = IsDlgButtonChecked(d, R::kOpenWhenWrittenId) == BST_CHECKED;
            html = IsDlgButtonChecked(d, R::kHtmlId) == BST_CHECKED;
            label = text_of(d, R::kIncludeIdenticalId);
            left = text_of(d, R::kLeftLabelId);
            right = text_of(d, R::kRightLabelId);
            file = text_of(d, R::kFileId);
            description = text_of(d, R::kDescriptionId);
            // One click flips the box from its starting state, so the second description must
            // reflect both this change and the JSON choice. For folders the box goes from off to
            // on, giving "All compared items are listed."
            click(d, R::kIncludeIdenticalId);
            click(d, R::kJsonId);
            afterClick = text_of(d, R::kDescriptionId);
            click(d, IDCANCEL);
        }});
        EXPECT_EQ(identical, !folder);
        EXPECT_TRUE(open);
        EXPECT_TRUE(html);
        EXPECT_EQ(left, "left side");
        EXPECT_EQ(right, "right side");
        EXPECT_EQ(file, R"(C:\docs\x.html)");
        const std::string rows = folder ? "items" : "lines";
        EXPECT_EQ(label, "&Include identical " + rows);
        // The std::string in one branch makes the whole conditional a std::string; with two
        // literals the + would try to add two pointers and not compile.
        EXPECT_EQ(description, "A self-contained HTML page - open it in any browser, attach it, archive it.\n" +
                                   (folder ? "Identical items are summarized, not listed."
                                           : std::string("All compared lines are listed.")));
        EXPECT_EQ(afterClick,
                  "One JSON document for scripts: status per entry, sizes as numbers, timestamps in UTC.\n" +
                      (folder ? "All compared items are listed." : std::string("Identical lines are summarized, not listed.")));
    }
}

TEST(ReportDialog, BrowsingToATextFileSelectsPlainText) {
    std::vector<std::wstring> titles, filters, folders, extensions;
    DWORD flags = 0;
    auto previous = R::setSaveFileChooser([&](OPENFILENAMEW& request) {
        titles.emplace_back(request.lpstrTitle);
        // The filter contains embedded nulls, so its length is given explicitly: 18 characters of
        // label, a null, 6 of pattern and a null make 26. Without it the copy would end after the
        // label.
        filters.emplace_back(request.lpstrFilter, 26);
        folders.emplace_back(request.lpstrInitialDir != nullptr ? request.lpstrInitialDir : L"<none>");
        extensions.emplace_back(request.lpstrDefExt);
        flags = request.Flags;
        EXPECT_EQ(request.nMaxFile, R::kBrowseBufferChars);
        // Stands for the user's pick: the path goes into the request's own buffer and TRUE reports
        // that a file was chosen.
        wcscpy(request.lpstrFile, LR"(C:\chosen\data.txt)");
        return TRUE;
    });
    // The doubled backslash before the file name checks that the browser's starting folder comes
    // out as C:\docs, with no separator left at its end.
    R dialog(nullptr, true, "a", "b", LR"(C:\docs\\report.html)");
    bool text = false;
    std::string file;
    EXPECT_EQ(run(dialog, {[&](HWND d) {
                  click(d, R::kBrowseId);
                  // Read before OK is clicked, so it shows that the .txt pick itself moved the
                  // selection away from HTML.
                  text = IsDlgButtonChecked(d, R::kTextId) == BST_CHECKED;
                  file = text_of(d, R::kFileId);
                  click(d, IDOK);
              }}),
              IDOK);
    // The chooser captures this test's locals by reference, so it is put back before the ASSERT
    // below, which would leave the test early on failure.
    R::setSaveFileChooser(previous);
    EXPECT_TRUE(text);
    EXPECT_EQ(file, R"(C:\chosen\data.txt)");
    EXPECT_EQ(dialog.format, ReportFormat::Text);
    EXPECT_EQ(dialog.file, std::filesystem::path(LR"(C:\chosen\data.txt)"));
    // Guards the [0] accesses below, and shows that one click on Browse asks exactly once.
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], L"Save Report As");
    EXPECT_EQ(filters[0], std::wstring(L"HTML page (*.html)\0*.html\0", 26));
    EXPECT_EQ(folders[0], LR"(C:\docs)");
    EXPECT_EQ(extensions[0], L"html");
    EXPECT_EQ(flags, static_cast<DWORD>(OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_EXPLORER));
}

TEST(ReportDialog, AnEmptyFieldAsksForAFileAndKeepsTheDialogOpen) {
    std::vector<std::string> boxes;
    auto previous = win::set_message_box_answerer([&](HWND, std::string_view text, std::string_view caption, UINT type) {
        // The type is compared as a whole, so " (i)" is added only for an information box with no
        // further flags set.
        boxes.push_back(std::string(caption) + ": " + std::string(text) + (type == MB_ICONINFORMATION ? " (i)" : ""));
        return IDOK;
    });
    R dialog(nullptr, false, "a", "b", L"x.html");
    bool stillOpen = false;
    EXPECT_EQ(run(dialog, {[&](HWND d) {
                               type_into(d, R::kFileId, "");
                               click(d, IDOK);
                               // Visibility is checked too, because a dialog that has been ended
                               // is hidden first and its window can still exist for a moment.
                               stillOpen = IsWindow(d) && IsWindowVisible(d);
                               // Blanks are not treated as empty: this second OK closes the
                               // dialog, the three spaces come back unchanged as the file, and no
                               // second message appears.
                               type_into(d, R::kFileId, "   ");
                               click(d, R::kOpenWhenWrittenId);
                               click(d, IDOK);
                           }}),
              IDOK);
    win::set_message_box_answerer(previous);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Export Report: Please choose a file for the report. (i)");
    EXPECT_EQ(dialog.file, std::filesystem::path(L"   "));
    // The single click turned this option off from its checked start, while includeIdentical was
    // not touched and keeps the file comparison's default of on.
    EXPECT_FALSE(dialog.openWhenWritten);
    EXPECT_TRUE(dialog.includeIdentical);
}

}  // namespace
