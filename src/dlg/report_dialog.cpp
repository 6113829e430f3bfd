#include "dlg/report_dialog.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/message_box.h"
#include "report/report_file.h"
#include "util/str.h"

namespace {

using ReportDialogClass = DialogClass<ReportDialog>;

ReportDialog::SaveFileChooser& save_file_chooser() {
    static ReportDialog::SaveFileChooser chooser;
    return chooser;
}

const char* extension_of(ReportFormat format) {
    switch (format) {
    case ReportFormat::Text: return "txt";
    case ReportFormat::Json: return "json";
    default: return "html";
    }
}

// One file type of the browser's list: its name and pattern, each NUL-ended.
std::wstring filter_entry(std::wstring_view name, std::wstring_view pattern) {
    std::wstring entry(name);
    entry += L'\0';
    entry += pattern;
    entry += L'\0';
    return entry;
}

// The browser's file types, the format's own first; the list ends with one
// more NUL.
std::wstring filter_of(ReportFormat format) {
    const std::wstring html = filter_entry(L"HTML page (*.html)", L"*.html");
    const std::wstring text = filter_entry(L"Text file (*.txt)", L"*.txt");
    const std::wstring json = filter_entry(L"JSON (*.json)", L"*.json");
    const std::wstring all = filter_entry(L"All files (*.*)", L"*.*");
    switch (format) {
    case ReportFormat::Text: return text + html + json + all + L'\0';
    case ReportFormat::Json: return json + html + text + all + L'\0';
    default: return html + text + json + all + L'\0';
    }
}

// The folder part of a path typed in the field: up to its last separator,
// trailing separators removed but a root kept.
std::wstring folder_of(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return {};
    std::wstring folder = path.substr(0, slash + 1);
    while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/')) {
        const std::wstring shorter = folder.substr(0, folder.size() - 1);
        // "C:\" and "\" are roots and keep their separator.
        if (shorter.empty() || (shorter.size() == 2 && shorter[1] == L':'))
            break;
        folder = shorter;
    }
    return folder;
}

}  // namespace

ReportDialog::SaveFileChooser ReportDialog::setSaveFileChooser(SaveFileChooser chooser) {
    return std::exchange(save_file_chooser(), std::move(chooser));
}

ReportDialog::ReportDialog(Window* owner, bool folderComparison, std::string leftLabel, std::string rightLabel,
                           std::filesystem::path defaultFile)
    : Dialog(kTemplateId, owner, &ReportDialogClass::procedure),
      folderComparison(folderComparison),
      leftLabel(std::move(leftLabel)),
      rightLabel(std::move(rightLabel)),
      file(std::move(defaultFile)),
      includeIdentical(!folderComparison) {
    previousLive_ = std::exchange(ReportDialogClass::live(), this);
}

ReportDialog::~ReportDialog() {
    if (ReportDialogClass::live() == this)
        ReportDialogClass::live() = previousLive_;
}

bool ReportDialog::checked(int id) {
    return IsDlgButtonChecked(hwnd(), id) == BST_CHECKED;
}

void ReportDialog::checkFormat(ReportFormat shown) {
    CheckDlgButton(hwnd(), kHtmlId, shown == ReportFormat::Html ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd(), kTextId, shown == ReportFormat::Text ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd(), kJsonId, shown == ReportFormat::Json ? BST_CHECKED : BST_UNCHECKED);
}

int ReportDialog::onInitDialog() {
    SetDlgItemTextW(hwnd(), kLeftLabelId, str::to_utf16(leftLabel).c_str());
    SetDlgItemTextW(hwnd(), kRightLabelId, str::to_utf16(rightLabel).c_str());
    SetDlgItemTextW(hwnd(), kIncludeIdenticalId,
                    folderComparison ? L"&Include identical items" : L"&Include identical lines");
    checkFormat(format);
    CheckDlgButton(hwnd(), kIncludeIdenticalId, includeIdentical ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd(), kOpenWhenWrittenId, openWhenWritten ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextW(hwnd(), kFileId, file.wstring().c_str());
    describeFormat();
    return 1;
}

int ReportDialog::onCommand(int id, int notifyCode) {
    if (id == IDCANCEL) {
        EndDialog(hwnd(), 0);
        return 1;
    }
    if (notifyCode != BN_CLICKED)
        return 0;
    switch (id) {
    case kHtmlId:
    case kTextId:
    case kJsonId:
        fixExtension();
        describeFormat();
        return 1;
    case kIncludeIdenticalId: describeFormat(); return 1;
    case kBrowseId: browse(); return 1;
    case IDOK:
        if (accept())
            EndDialog(hwnd(), IDOK);
        return 1;
    default: return 0;
    }
}

ReportFormat ReportDialog::readFormat() {
    if (checked(kTextId))
        return ReportFormat::Text;
    if (checked(kJsonId))
        return ReportFormat::Json;
    return ReportFormat::Html;
}

void ReportDialog::describeFormat() {
    std::string text;
    switch (readFormat()) {
    case ReportFormat::Text: text = "Plain UTF-8 text - readable everywhere and easy to diff or grep."; break;
    case ReportFormat::Json:
        text = "One JSON document for scripts: status per entry, sizes as numbers, timestamps in UTC.";
        break;
    default: text = "A self-contained HTML page - open it in any browser, attach it, archive it."; break;
    }
    const bool all = checked(kIncludeIdenticalId);
    const char* rows = folderComparison ? "items" : "lines";
    text += all ? std::string("\nAll compared ") + rows + " are listed."
                : std::string("\nIdentical ") + rows + " are summarized, not listed.";
    SetDlgItemTextW(hwnd(), kDescriptionId, str::to_utf16(text).c_str());
}

void ReportDialog::fixExtension() {
    std::string text = getItemText(kFileId);
    const size_t dot = text.rfind('.');
    if (text.empty() || dot == std::string::npos || text.find_first_of("\\/", dot) != std::string::npos)
        return;
    std::string extension = text.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c < 0x80 ? std::tolower(c) : c); });
    if (extension != "html" && extension != "htm" && extension != "txt" && extension != "json")
        return;
    const ReportFormat chosen = readFormat();
    if (report::format_from_extension(text, ReportFormat::Html) == chosen)
        return;
    text = text.substr(0, dot + 1) + extension_of(chosen);
    SetDlgItemTextW(hwnd(), kFileId, str::to_utf16(text).c_str());
}

void ReportDialog::browse() {
    const ReportFormat current = readFormat();
    const std::wstring typed = str::to_utf16(getItemText(kFileId));
    std::vector<wchar_t> buffer(kBrowseBufferChars, L'\0');
    std::copy_n(typed.begin(), std::min(typed.size(), kBrowseBufferChars - 1), buffer.begin());
    const std::wstring folder = folder_of(typed);
    const std::wstring filter = filter_of(current);
    const std::wstring extension = str::to_utf16(extension_of(current));

    OPENFILENAMEW request{};
    request.lStructSize = sizeof(request);
    request.hwndOwner = hwnd();
    request.lpstrFilter = filter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = buffer.data();
    request.nMaxFile = static_cast<DWORD>(buffer.size());
    request.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    request.lpstrTitle = L"Save Report As";
    request.Flags = OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_EXPLORER;
    request.lpstrDefExt = extension.c_str();
    const SaveFileChooser& chooser = save_file_chooser();
    const BOOL chosen = chooser ? chooser(request) : GetSaveFileNameW(&request);
    if (!chosen)
        return;
    const std::string path = str::to_utf8(std::wstring_view(buffer.data()));
    SetDlgItemTextW(hwnd(), kFileId, buffer.data());
    checkFormat(report::format_from_extension(path, current));
    describeFormat();
}

bool ReportDialog::accept() {
    const std::string text = getItemText(kFileId);
    if (text.empty()) {
        win::message_box(hwnd(), "Please choose a file for the report.", "Export Report", MB_ICONINFORMATION);
        return false;
    }
    file = str::to_utf16(text);
    format = readFormat();
    includeIdentical = checked(kIncludeIdenticalId);
    openWhenWritten = checked(kOpenWhenWrittenId);
    return true;
}
