// Real boxes on the display: the box runs on a thread of its own, and the test
// finds it by its caption and presses a button the way a person would. Every
// wait is bounded, so a box that never shows or never closes fails the test in
// seconds instead of holding it.
#include "gui/message_box.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "gui/gdi_handles.h"
#include "util/str.h"

namespace {

// How long a box may take to show, and to close once a button is pressed. Wine
// takes about two seconds to close one, and up to four to show one on a busy
// machine.
constexpr std::chrono::milliseconds kBoxTimeout{10000};
// How often the display is searched for the box.
constexpr std::chrono::milliseconds kLookInterval{25};

// Restores the tests' default answerer (which fails on any box) afterwards.
class RealBoxes {
public:
    RealBoxes() : saved_(win::set_message_box_answerer({})) {}
    ~RealBoxes() { win::set_message_box_answerer(std::move(saved_)); }

private:
    win::MessageBoxAnswerer saved_;
};

// win::message_box on a thread of its own. A box still open when the test
// leaves is ended through its thread's message loop; a thread that will not
// end even then is left behind rather than holding the test.
class BoxOnItsThread {
public:
    BoxOnItsThread(std::string text, std::string caption, UINT type)
        : caption_(str::to_utf16(caption)), state_(std::make_shared<State>()) {
        thread_ = std::thread([state = state_, text = std::move(text), caption = std::move(caption), type] {
            {
                std::lock_guard lock(state->mutex);
                state->threadId = GetCurrentThreadId();
            }
            const int answer = win::message_box(nullptr, text, caption, type);
            std::lock_guard lock(state->mutex);
            state->answer = answer;
            state->ended.notify_all();
        });
    }

    ~BoxOnItsThread() {
        if (!waitForAnswer(std::chrono::milliseconds(0))) {
            DWORD threadId = 0;
            {
                std::lock_guard lock(state_->mutex);
                threadId = state_->threadId;
            }
            // A modal loop ends on WM_QUIT, whichever kind of box it runs.
            if (threadId != 0)
                PostThreadMessageW(threadId, WM_QUIT, 0, 0);
            if (!waitForAnswer(kBoxTimeout)) {
                ADD_FAILURE() << "the box thread did not end";
                thread_.detach();
                return;
            }
        }
        thread_.join();
    }

    BoxOnItsThread(const BoxOnItsThread&) = delete;
    BoxOnItsThread& operator=(const BoxOnItsThread&) = delete;

    // The box's window, or null when none showed in time. Only the box
    // thread's own windows count, not a box of the same caption elsewhere.
    HWND waitForWindow(std::chrono::milliseconds timeout) const {
        const auto end = std::chrono::steady_clock::now() + timeout;
        do {
            if (HWND box = findBox())
                return box;
            std::this_thread::sleep_for(kLookInterval);
        } while (std::chrono::steady_clock::now() < end);
        return nullptr;
    }

    // The pressed button, or nothing when the box is still open after `timeout`.
    std::optional<int> waitForAnswer(std::chrono::milliseconds timeout) const {
        std::unique_lock lock(state_->mutex);
        state_->ended.wait_for(lock, timeout, [&] { return state_->answer.has_value(); });
        return state_->answer;
    }

private:
    // By class and caption, which asks the box nothing: reading another
    // thread's window text by message can wait on a box still being built.
    HWND findBox() const {
        DWORD threadId = 0;
        {
            std::lock_guard lock(state_->mutex);
            threadId = state_->threadId;
        }
        for (HWND box = FindWindowExW(nullptr, nullptr, L"#32770", caption_.c_str()); box != nullptr;
             box = FindWindowExW(nullptr, box, L"#32770", caption_.c_str())) {
            if (GetWindowThreadProcessId(box, nullptr) == threadId)
                return box;
        }
        return nullptr;
    }

    // Shared with the thread, which may outlive this object.
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        DWORD threadId = 0;
        std::optional<int> answer;
    };

    std::wstring caption_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

TEST(MessageBoxOnScreen, UsualSetsShowATaskDialog) {
    RealBoxes real;
    BoxOnItsThread box("Keep the \xE2\x82\xAC changes?", "Corvanta task dialog test", MB_YESNOCANCEL | MB_ICONQUESTION);
    HWND window = box.waitForWindow(kBoxTimeout);
    ASSERT_NE(window, nullptr) << "no box showed within " << kBoxTimeout.count() << " ms";
    // Only a task dialog takes this message; a classic box stays open.
    PostMessageW(window, TDM_CLICK_BUTTON, IDNO, 0);
    const std::optional<int> answer = box.waitForAnswer(kBoxTimeout);
    ASSERT_TRUE(answer) << "the box did not close within " << kBoxTimeout.count()
                        << " ms of pressing No through the task dialog's message";
    EXPECT_EQ(*answer, IDNO);
}

// How long a message to the box's thread may take before the test gives up on it.
constexpr UINT kMessageTimeoutMs = 2000;

std::wstring text_of(HWND window) {
    wchar_t text[2048] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                             kMessageTimeoutMs, &copied))
        return {};
    return std::wstring(text, copied);
}

struct Label {
    std::wstring part;
    HWND found = nullptr;
};

BOOL CALLBACK find_label(HWND child, LPARAM parameter) {
    auto& label = *reinterpret_cast<Label*>(parameter);
    if (text_of(child).find(label.part) == std::wstring::npos)
        return TRUE;
    label.found = child;
    return FALSE;
}

// The width the label's own font gives the text, in pixels.
LONG width_in(HWND label, const std::wstring& text) {
    DWORD_PTR font = 0;
    SendMessageTimeoutW(label, WM_GETFONT, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &font);
    HDC dc = GetDC(label);
    SIZE size{};
    {
        const SelectedObject selected(dc, reinterpret_cast<HGDIOBJ>(font));
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    }
    ReleaseDC(label, dc);
    return size.cx;
}

// An installer whose SHA-256 does not match the feed's is refused with both
// hashes, words wider than the task dialog's own width: the dialog widens,
// and the label shows each hash whole, inside the dialog, rather than cutting
// it at the right edge.
TEST(MessageBoxOnScreen, AWordWiderThanTheBoxIsShownWhole) {
    RealBoxes real;
    const std::string file = "3f5a9c0e7b214d68a1e0c4b7d2f9e6a83c1b5d7f9e0a2c4e6b8d0f1a3c5e7b9d";
    const std::string feed = "0000000000000000000000000000000000000000000000000000000000000000";
    BoxOnItsThread box("The update could not be downloaded or did not pass its check (SHA-256 " + file +
                           " does not match the feed's " + feed +
                           "). Nothing was installed.\n\nThe download page opens instead.",
                       "Corvanta wide word test", MB_ICONWARNING);
    HWND window = box.waitForWindow(kBoxTimeout);
    ASSERT_NE(window, nullptr) << "no box showed within " << kBoxTimeout.count() << " ms";
    Label label{str::to_utf16(file)};
    const auto end = std::chrono::steady_clock::now() + kBoxTimeout;
    while ((label.found == nullptr || !IsWindowVisible(window)) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(kLookInterval);
        EnumChildWindows(window, &find_label, reinterpret_cast<LPARAM>(&label));
    }
    ASSERT_NE(label.found, nullptr) << "no label of the box holds the hash";
    RECT shown{};
    GetClientRect(label.found, &shown);
    RECT inWindow = shown;
    MapWindowPoints(label.found, window, reinterpret_cast<POINT*>(&inWindow), 2);
    RECT windowClient{};
    GetClientRect(window, &windowClient);
    for (const std::string& hash : {file, feed}) {
        SCOPED_TRACE(hash);
        EXPECT_GE(shown.right, width_in(label.found, str::to_utf16(hash)));
    }
    EXPECT_LE(inWindow.right, windowClient.right) << "the label runs past the box's edge";
    PostMessageW(window, TDM_CLICK_BUTTON, IDOK, 0);
    const std::optional<int> answer = box.waitForAnswer(kBoxTimeout);
    ASSERT_TRUE(answer) << "the box did not close within " << kBoxTimeout.count() << " ms of pressing OK";
    EXPECT_EQ(*answer, IDOK);
}

TEST(MessageBoxOnScreen, OtherButtonSetsShowAClassicBox) {
    RealBoxes real;
    BoxOnItsThread box("Disk error", "Corvanta classic box test", MB_ABORTRETRYIGNORE | MB_ICONERROR);
    HWND window = box.waitForWindow(kBoxTimeout);
    ASSERT_NE(window, nullptr) << "no box showed within " << kBoxTimeout.count() << " ms";
    EXPECT_NE(GetDlgItem(window, IDABORT), nullptr);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDIGNORE, BN_CLICKED), 0);
    const std::optional<int> answer = box.waitForAnswer(kBoxTimeout);
    ASSERT_TRUE(answer) << "the box did not close within " << kBoxTimeout.count() << " ms of pressing Ignore";
    EXPECT_EQ(*answer, IDIGNORE);
}

}  // namespace
