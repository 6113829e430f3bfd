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
