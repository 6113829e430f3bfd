/*
 * Turns a help topic number into a page shown by the system's viewer for HTML files.
 * open_help_topic looks the number up in a fixed table; a topic with its own page is first tried
 * through openViewerUrl, as the start page's file URL with a query, then through openHelpFile,
 * which opens the page by itself. HelpWindow supplies the owner window, the folder and a place for
 * the error text, while dialogs use its static openTopic. The resolved help folder and the
 * replaceable viewer lookup are shared by the whole process.
 */
#include "ux/help_window.h"

#include <shlwapi.h>

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "gui/window.h"
#include "util/logging.h"
#include "util/shell_launch.h"
#include "util/str.h"
#include "ux/help_topics.h"

namespace {

// GetModuleFileNameW's buffer when the help folder is resolved.
constexpr DWORD kModuleNameChars = 520;
// AssocQueryStringW's buffer for the viewer's path.
constexpr DWORD kViewerPathChars = 260;
constexpr char kStartPage[] = "help.htm";

struct TopicPage {
    int topic;
    const char* page;
};

// Searched from the top, and each number has one row. Several numbers may share a page, as 62 and
// 63 both give sort_by_time.htm. Numbers without a row, such as 12 or 85, make open_help_topic
// show the start page.
constexpr TopicPage kTopicPages[] = {
    {1, "index.htm"},
    {help_topic::Start, "index.htm"},
    {3, "introduction.htm"},
    {help_topic::Description, "shortdescription.htm"},
    {6, "notice.htm"},
    {7, "notice.htm"},
    {8, "trademarks.htm"},
    {9, "zip_archives.htm"},
    {10, "installation.htm"},
    {11, "tech_support.htm"},
    {13, "history.htm"},
    {27, "usage.htm"},
    {28, "file_menu.htm"},
    {help_topic::SelectFiles, "select_files.htm"},
    {help_topic::SaveModifications, "save_modifications.htm"},
    {31, "refresh.htm"},
    {32, "swap_sides.htm"},
    {33, "directory_comparison.htm"},
    {34, "binary_comparison.htm"},
    {35, "next_files.htm"},
    {36, "prev_files.htm"},
    {37, "close.htm"},
    {38, "print.htm"},
    {39, "exit.htm"},
    {40, "edit_menu.htm"},
    {41, "undo_changes.htm"},
    {42, "copy_clipboard.htm"},
    {43, "paste_clipboard.htm"},
    {44, "delete_lines.htm"},
    {45, "find.htm"},
    {46, "find_again.htm"},
    {47, "view_menu.htm"},
    {48, "split_menu.htm"},
    {49, "directory_listing.htm"},
    {50, "arguments.htm"},
    {51, "options.htm"},
    {help_topic::DirectoryOptions, "directory_options.htm"},
    {help_topic::IgnoreDate, "ignore_date.htm"},
    {help_topic::IgnoreTime, "ignore_time.htm"},
    {help_topic::IgnoreCase, "ignore_case.htm"},
    {help_topic::IgnoreSize, "ignore_size.htm"},
    {help_topic::IgnoreSingles, "ignore_singles.htm"},
    {help_topic::IgnoreDir, "ignore_dir.htm"},
    {help_topic::LookInSubfolders, "look_in_subfolders.htm"},
    {help_topic::MaxSubfolderLevel, "max_subfolder_level.htm"},
    {help_topic::DirectorySorting, "directory_sorting.htm"},
    {62, "sort_by_time.htm"},
    {help_topic::SortByTime, "sort_by_time.htm"},
    {64, "sort_by_name.htm"},
    {help_topic::SortByName, "sort_by_name.htm"},
    {66, "sort_by_type.htm"},
    {help_topic::SortByType, "sort_by_type.htm"},
    {68, "sort_by_dir.htm"},
    {help_topic::SortByDir, "sort_by_dir.htm"},
    {70, "sort_by_size.htm"},
    {help_topic::SortBySize, "sort_by_size.htm"},
    {help_topic::Comparison, "comparison.htm"},
    {help_topic::IgnoreSpaces, "ignore_spaces.htm"},
    {help_topic::IgnoreBlanks, "ignore_blanks.htm"},
    {help_topic::ExpandTabs, "expand_tabs.htm"},
    {help_topic::CaseInsensitive, "case_insensitive.htm"},
    {help_topic::TabSize, "tabsize.htm"},
    {help_topic::MarginLines, "margin_lines.htm"},
    {79, "fonts.htm"},
    {help_topic::Colors, "colors.htm"},
    {81, "view_menu.htm"},
    {82, "hide_matching_areas.htm"},
    {83, "line_numbers.htm"},
    {84, "show_inline_diff.htm"},
    {86, "hash_cache.htm"},
    {help_topic::DetectRenames, "detect_renames.htm"},
    {88, "reverify_contents.htm"},
    {89, "keyboard.htm"},
    {90, "mouse.htm"},
    {91, "version_info.htm"},
    {help_topic::Sync, "sync.htm"},
    {93, "benchmark.htm"},
    {help_topic::Converters, "converters.htm"},
    {help_topic::Report, "report.htm"},
};

std::optional<std::wstring> system_htm_viewer() {
    std::vector<wchar_t> buffer(kViewerPathChars);
    DWORD length = kViewerPathChars;
    if (FAILED(AssocQueryStringW(0, ASSOCSTR_EXECUTABLE, L".htm", L"open", buffer.data(), &length)))
        return std::nullopt;
    // Read up to the terminating null, so the length handed back is not needed.
    return std::wstring(buffer.data());
}

// A function-local static is built on first use, so a lookup can be set even during static
// initialisation. Access takes no lock: replace it only while no other thread opens help.
HelpViewerLookup& viewer_lookup() {
    static HelpViewerLookup lookup;
    return lookup;
}

// A replacement has the last word: when it returns nothing the system is not asked, and
// openViewerUrl goes on to give the URL to the shell.
std::optional<std::wstring> find_htm_viewer() {
    if (const HelpViewerLookup& replacement = viewer_lookup())
        return replacement();
    return system_htm_viewer();
}

// The error_code overload keeps exists() from throwing; a path that cannot be examined counts as
// missing.
bool file_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error) && !error;
}

INT_PTR shell_open(HWND owner, const std::wstring& file, const std::wstring& parameters = {}) {
    win::ShellLaunch request;
    request.owner = owner;
    request.file = file;
    request.parameters = parameters;
    return win::shell_launch(request);
}

}  // namespace

// Topic 29 gives select_files.htm: the viewer gets help.htm with "?topic=select_files.htm", and if
// that fails select_files.htm is opened directly. Topics -1 and 12 both open help.htm without a
// query, the first because negatives become the start topic, the second for want of a row.
bool open_help_topic(HWND owner, const std::string& folder, int topic, std::string* errorText) {
    const int shown = topic < 0 ? HelpWindow::kStartTopic : topic;
    const std::optional<std::string> page = help_page_of_topic(shown);
    if (shown == HelpWindow::kStartTopic || !page)
        return openHelpFile(owner, folder, kStartPage, errorText);
    // A failure here leaves errorText untouched, so the message the caller sees comes from the
    // plain file attempt below.
    if (openViewerUrl(owner, folder, "?topic=" + *page, errorText))
        return true;
    return openHelpFile(owner, folder, *page, errorText);
}

std::optional<std::string> help_page_of_topic(int topic) {
    for (const TopicPage& entry : kTopicPages)
        if (entry.topic == topic)
            return std::string(entry.page);
    return std::nullopt;
}

// Hands back the lookup that was in force, so the caller can restore it later; an empty one means
// the system's was in use.
HelpViewerLookup set_help_viewer_lookup(HelpViewerLookup lookup) {
    return std::exchange(viewer_lookup(), std::move(lookup));
}

std::string help_file_url(const std::string& utf8Path) {
    std::string url = "file:///";
    for (const char c : utf8Path) {
        // Unsigned, so that a byte above 0x7F is formatted as two hex digits and not as a negative
        // number: the UTF-8 bytes C3 A9 become "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            url += '/';
        else if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                 c == '-' || c == '.' || c == '/' || c == ':' || c == '_' || c == '~')
            url += c;
        else
            url += fmt::format("%{:02X}", byte);
    }
    return url;
}

bool openViewerUrl(HWND owner, const std::string& helpDir, std::string_view query, std::string* errorText) {
    const std::filesystem::path file = std::filesystem::path(str::to_utf16(helpDir)) / kStartPage;
    if (!file_exists(file))
        return false;
    // The query is added after the encoding, which would turn its "?" into "%3F" and make it part
    // of the file name. Callers must pass a query that is already valid in a URL.
    const std::string url = help_file_url(str::path_to_utf8(file)) + std::string(query);
    const std::wstring wideUrl = str::to_utf16(url);
    if (const std::optional<std::wstring> viewer = find_htm_viewer()) {
        // The URL is passed without quotes; spaces in the folder's path are "%20" by now, so they
        // cannot split it into several arguments.
        const INT_PTR result = shell_open(owner, *viewer, wideUrl);
        if (win::shell_launch_succeeded(result)) {
            if (errorText != nullptr)
                errorText->clear();
            return true;
        }
        logging::warn("ShellExecute browser+URL failed: rc={} - trying the URL directly",
                      static_cast<long long>(result));
    }
    // Reached when no viewer was found or its launch failed. The URL is now the thing to open, and
    // the shell picks the handler.
    const INT_PTR result = shell_open(owner, wideUrl);
    if (win::shell_launch_succeeded(result)) {
        if (errorText != nullptr)
            errorText->clear();
        return true;
    }
    logging::warn("ShellExecute help URL failed: url='{}' rc={} - falling back to plain file", url,
                  static_cast<long long>(result));
    return false;
}

bool openHelpFile(HWND owner, const std::string& helpDir, const std::string& page, std::string* errorText) {
    const std::filesystem::path file = std::filesystem::path(str::to_utf16(helpDir)) / str::to_utf16(page);
    // Serves only the messages below: the shell is asked even when the file is missing, so its own
    // code can be reported too.
    const bool exists = file_exists(file);
    const INT_PTR result = shell_open(owner, file.wstring());
    if (win::shell_launch_succeeded(result)) {
        if (errorText != nullptr)
            errorText->clear();
        return true;
    }
    const std::string fileText = str::path_to_utf8(file);
    if (errorText != nullptr)
        *errorText = fmt::format("Could not open help.\n  File: {} ({})\n  ShellExecute returned {}: {}", fileText,
                                 exists ? "found" : "FILE NOT FOUND", static_cast<long long>(result),
                                 win::shell_launch_error(result).message);
    logging::warn("ShellExecute help failed: file='{}' exists={} rc={}", fileText, exists,
                  static_cast<long long>(result));
    return false;
}

// The owner is kept by reference and must outlive this object; its window handle is read anew at
// each request.
HelpWindow::HelpWindow(Window& owner, std::string folder) : owner_(owner), folder_(std::move(folder)) {}

const std::string& HelpWindow::helpDir() {
    // The first result stays for the life of the process, the relative fallback included. C++ runs
    // this initialisation once even when several threads arrive together.
    static const std::string folder = resolveHelpDir();
    return folder;
}

std::string HelpWindow::resolveHelpDir() {
    std::vector<wchar_t> buffer(kModuleNameChars);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), kModuleNameChars);
    // Zero means failure, and a result equal to the buffer size means the path was cut off, so at
    // most 519 characters plus the null are accepted. The relative "help" then depends on the
    // current directory.
    if (length == 0 || length >= kModuleNameChars) {
        logging::warn("GetModuleFileNameW failed - falling back to relative help dir");
        return "help";
    }
    const std::filesystem::path program(std::wstring(buffer.data(), length));
    std::string folder = str::path_to_utf8(program.parent_path() / L"help");
    logging::info("Help directory resolved to '{}'", folder);
    return folder;
}

// The reference is to the member or to the process-wide static, so it stays valid as long as this
// object does.
const std::string& HelpWindow::folder() const {
    return folder_.empty() ? helpDir() : folder_;
}

void HelpWindow::showTopic(int topic) {
    // The result is dropped because errorText_ carries it: empty after a success, filled after a
    // failure.
    open_help_topic(owner_.hwnd(), folder(), topic, &errorText_);
}

void HelpWindow::showSearch() {
    if (!openViewerUrl(owner_.hwnd(), folder(), "?search=1", &errorText_))
        openHelpFile(owner_.hwnd(), folder(), kStartPage, &errorText_);
}

// Needs no HelpWindow, and so uses the program's own help folder even if some instance was given
// another.
void HelpWindow::openTopic(HWND owner, int topic) {
    open_help_topic(owner, helpDir(), topic, nullptr);
}
