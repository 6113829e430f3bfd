#pragma once
// Help is a folder of HTML pages beside the program, with one start page
// "help.htm" that shows the page named in its query. The program never
// renders help itself: it opens the start page with a query in the program
// the system associates with ".htm", and falls back to opening the page file.
// A topic is a small number; a fixed table maps topics to pages.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ux/help_topics.h"

class Window;

// The page of a topic, or nothing when the topic has none.
std::optional<std::string> help_page_of_topic(int topic);

// The program associated with ".htm" files (AssocQueryStringW), nothing
// without one. Tests replace it; an empty function restores the system's.
using HelpViewerLookup = std::function<std::optional<std::wstring>()>;
HelpViewerLookup set_help_viewer_lookup(HelpViewerLookup lookup);

// "file:///" and the path with every byte but letters, digits and
// "-./:_~" percent-encoded, backslashes as "/".
std::string help_file_url(const std::string& utf8Path);

// Opens "help.htm" with the query in the viewer, else the URL through the
// shell. False when the start page is missing or both fail; the error text
// (when given) is cleared on success and left alone otherwise.
bool openViewerUrl(HWND owner, const std::string& helpDir, std::string_view query, std::string* errorText);
// Opens one page file with the shell; on failure the error text (when
// given) says which file, whether it exists and the shell's code.
bool openHelpFile(HWND owner, const std::string& helpDir, const std::string& page, std::string* errorText);

// Shows a topic from the pages in `folder`: the start page for the start
// topic, a negative one or one without a page, else the viewer with the
// topic's query, else the page file itself.
bool open_help_topic(HWND owner, const std::string& folder, int topic, std::string* errorText);

class HelpWindow {
public:
    static constexpr int kStartTopic = help_topic::Start;
    static constexpr int kDescriptionTopic = help_topic::Description;

    // `folder`: where the pages are; empty for the program's own help folder.
    explicit HelpWindow(Window& owner, std::string folder = {});

    // The help folder beside the program, resolved once per process.
    static const std::string& helpDir();
    static std::string resolveHelpDir();

    // The main window's help commands: the error text says why it failed.
    void showTopic(int topic);
    // The search page, else the start page.
    void showSearch();
    // A dialog's help: failures are only logged.
    static void openTopic(HWND owner, int topic);

    const std::string& errorText() const noexcept { return errorText_; }
    const std::string& folder() const;

private:
    Window& owner_;
    std::string folder_;
    std::string errorText_;
};
