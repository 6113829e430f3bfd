// Export Report: the shown comparison written as an HTML, text or JSON report
// through the report dialog, and opened when asked and when its name is one
// a viewer opens.
#include <fmt/format.h>

#include <string>
#include <tuple>
#include <utility>

#include "app/main_window/main_window.h"
#include "compare/item_selection.h"
#include "dlg/report_dialog.h"
#include "gui/disp_window.h"
#include "item/directory_object.h"
#include "report/report_default_path.h"
#include "report/report_file.h"
#include "report/report_model.h"
#include "report/report_notes.h"
#include "report/report_open_check.h"
#include "settings/norvo_options.h"
#include "util/program_version.h"
#include "util/shell_launch.h"
#include "util/str.h"

namespace {

// Exports the current comparison in two phases around a modal dialog. The names of both sides are
// copied first, and after the dialog the selection is fetched again and must still give the same
// names. A shared header is then filled and moved into either a folder report or a line report,
// which is written through a callback taking the output stream. Only after a successful write does
// the status text change and, if wanted, the file get launched.
constexpr char kExportCaption[] = "Export Report";
constexpr char kCreatedPattern[] = "%Y-%m-%d %H:%M";

// The texts that name the compared sides in the dialog and the report.
std::pair<std::string, std::string> side_texts(const ItemSelection& selection, bool folder) {
    // Sides are numbered 1 and 2 here, while item() counts from 0. The same folder value must be
    // used before and after the dialog, or the two results could not be compared.
    return {str::path_to_utf8(folder ? selection.sideFolder(1) : selection.leftPath().path()),
            str::path_to_utf8(folder ? selection.sideFolder(2) : selection.rightPath().path())};
}

}  // namespace

void MainWindow::exportReport() {
    bool folder = false;
    std::string leftText;
    std::string rightText;
    {
        // The block ends this reference before the dialog opens, because messages handled
        // meanwhile can replace the selection. Only the copied texts and the flag live on.
        const ItemSelection& asked = currentSelection();
        if (asked.item(0).baseItem() == nullptr || asked.item(1).baseItem() == nullptr)
            return;
        // Both sides must be folders for a folder report; a folder on one side only takes the line
        // report branch.
        folder = asked.item(0).isFolder() && asked.item(1).isFolder();
        std::tie(leftText, rightText) = side_texts(asked, folder);
    }

    ReportDialog dialog(this, folder, leftText, rightText, report::default_path(leftText, rightText, reportClock_));
    if (dialog.openModal() != IDOK)
        return;
    // The dialog let messages through while it was open: the pair is fetched
    // again, and only the one the dialog named is written.
    ItemSelection& current = currentSelection();
    // The pair is recognised by its texts, not its address, so a new selection with the same paths
    // still passes.
    if (current.item(0).baseItem() == nullptr || current.item(1).baseItem() == nullptr ||
        side_texts(current, folder) != std::make_pair(leftText, rightText)) {
        host_->messageBox("The comparison shown changed while the dialog was open. Export Report again.",
                          kExportCaption, MB_ICONWARNING);
        return;
    }

    ReportModel header;
    header.createdLocal = reportClock_.localText(kCreatedPattern);
    header.createdUtc = reportClock_.utcText();
    header.version = program_version::kShort;
    header.leftRoot = leftText;
    header.rightRoot = rightText;
    header.notes = report::describe_options(options_.compare, folder, dialog.includeIdentical);

    std::string error;
    if (folder) {
        // The listing may have gone while the dialog was open (a refresh
        // that failed): say so rather than end without a word.
        const auto* listing = dynamic_cast<const DirectoryObject*>(current.item(0).baseItem());
        // The cast also gives null for a base item of another type, which the null checks above
        // let through.
        if (listing == nullptr) {
            host_->messageBox("The folder comparison is no longer available. Refresh it (F5) and export again.",
                              kExportCaption, MB_ICONWARNING);
            return;
        }
        header.title = "Folder Comparison";
        header.kind = "folder";
        header.leftArchive = current.item(0).isArchive();
        header.rightArchive = current.item(1).isArchive();
        header.leftArchiveFormat = listing->archiveFormat();
        // Unlike on the left, another type here does not stop the export: the right archive format
        // keeps the header's initial value.
        if (const auto* right = dynamic_cast<const DirectoryObject*>(current.item(1).baseItem()))
            header.rightArchiveFormat = right->archiveFormat();
        // The header is moved away here, so its fields have to be filled before this call. The
        // entries of both sides come from the left item's combined listing.
        const FolderReport body =
            report::build_folder_report(listing->combined().entries, report::compare_options(options_.compare, false),
                                        dialog.includeIdentical, std::move(header));
        const ReportFormat format = dialog.format;
        error = report::write_file_atomically(
            dialog.file, [&](std::ostream& out) { report::write_folder_report(out, body, format); });
    } else {
        header.title = "File Comparison";
        header.kind = "file";
        // The builder gets line texts by row and side through a reference to current, so the
        // selection has to outlive this call.
        const LineReport body = report::build_line_report(
            current.table().rows, [&current](int32_t row, int32_t side) { return current.lineText(row, side); },
            dialog.includeIdentical, std::move(header));
        const ReportFormat format = dialog.format;
        error = report::write_file_atomically(dialog.file,
                                              [&](std::ostream& out) { report::write_line_report(out, body, format); });
    }
    // An empty text means the write succeeded; otherwise the status text stays as it was and
    // nothing is launched.
    if (!error.empty()) {
        host_->messageBox(error, kExportCaption, MB_ICONWARNING);
        return;
    }

    const std::string written = str::path_to_utf8(dialog.file);
    const bool opens = report::opens_when_written(dialog.file);
    // The note appears only when opening was asked for but the name does not qualify; the launch
    // is then skipped below.
    if (dialog.openWhenWritten && !opens)
        view_->setStatusText(fmt::format("Report written: {} ({})", written, report::kNotOpenedNote));
    else
        view_->setStatusText("Report written: " + written);
    repaint();
    if (!dialog.openWhenWritten || !opens)
        return;
    win::ShellLaunch launch;
    launch.owner = hwnd_;
    launch.file = dialog.file.wstring();
    if (win::shell_launch_succeeded(win::shell_launch(launch)))
        return;
    // The second try uses the Windows "Open with" verb on the same file, and the message follows
    // only when both launches fail.
    launch.verb = L"openas";
    if (win::shell_launch_succeeded(win::shell_launch(launch)))
        return;
    host_->messageBox(
        "The report was written to \"" + written + "\", but Windows has no application registered for this file type.",
        kExportCaption, MB_ICONINFORMATION);
}
