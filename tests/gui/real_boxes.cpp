/*
 * Lets message boxes open for real and presses their buttons from a thread timer. Each tick lists
 * the visible dialogs of the thread, keeps those whose children look like a message box, and
 * passes each one not pressed yet to the rule. The chosen button is posted to the box, and its
 * text joins the list that the counting methods read. The pump functions dispatch the thread's
 * messages, and with them the timer, while a test waits outside a modal loop.
 */
#include "gui/real_boxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "util/str.h"

namespace dialog_testing {
namespace {

// A timer callback gets no pointer of the caller's, so tick() finds its object here; the one
// constructed last receives the ticks.
RealBoxes* running = nullptr;

std::string window_text(HWND window) {
    std::vector<wchar_t> buffer(static_cast<size_t>(GetWindowTextLengthW(window)) + 1);
    const int copied = GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
    return str::to_utf8(std::wstring_view(buffer.data(), static_cast<size_t>(std::max(copied, 0))));
}

std::wstring class_of(HWND window) {
    wchar_t name[32]{};
    GetClassNameW(window, name, 32);
    return name;
}

// A box holds only texts, its icon and buttons; a dialog of the program
// has fields as well.
struct BoxParts {
    std::string text;
    bool onlyTextsAndButtons = true;
};

BOOL CALLBACK read_part(HWND child, LPARAM parts) {
    auto& box = *reinterpret_cast<BoxParts*>(parts);
    const std::wstring kind = class_of(child);
    if (lstrcmpiW(kind.c_str(), L"Static") == 0) {
        const std::string text = window_text(child);
        if (!text.empty())
            box.text += (box.text.empty() ? "" : "\n") + text;
    } else if (lstrcmpiW(kind.c_str(), L"Button") != 0) {
        box.onlyTextsAndButtons = false;
    }
    return TRUE;
}

struct Found {
    std::vector<std::pair<HWND, std::string>> boxes;
};

// "#32770" is the system's class for dialogs in general, so the class alone does not tell a
// message box; the children decide.
BOOL CALLBACK collect_box(HWND window, LPARAM found) {
    if (!IsWindowVisible(window) || class_of(window) != L"#32770")
        return TRUE;
    BoxParts parts;
    EnumChildWindows(window, &read_part, reinterpret_cast<LPARAM>(&parts));
    if (parts.onlyTextsAndButtons && !parts.text.empty())
        reinterpret_cast<Found*>(found)->boxes.emplace_back(window, parts.text);
    return TRUE;
}

}  // namespace

RealBoxes::RealBoxes(Rule rule) : rule_(std::move(rule)) {
    // No answerer: win::message_box shows the real box.
    previous_ = win::set_message_box_answerer({});
    running = this;
    timer_ = SetTimer(nullptr, 0, kTickMs, &RealBoxes::tick);
}

// KillTimer leaves a WM_TIMER that is already queued, so tick() can still be called afterwards;
// with `running` cleared that call does nothing.
RealBoxes::~RealBoxes() {
    if (timer_ != 0)
        KillTimer(nullptr, timer_);
    if (running == this)
        running = nullptr;
    win::set_message_box_answerer(std::move(previous_));
}

void CALLBACK RealBoxes::tick(HWND, UINT, UINT_PTR, DWORD) {
    if (running != nullptr)
        running->step();
}

void RealBoxes::step() {
    Found found;
    EnumThreadWindows(GetCurrentThreadId(), &collect_box, reinterpret_cast<LPARAM>(&found));
    // Windows reuses handles: a closed box left in the set would keep a later box with the same
    // handle from being answered.
    for (auto it = pressed_.begin(); it != pressed_.end();)
        it = IsWindow(*it) ? std::next(it) : pressed_.erase(it);
    for (const auto& [box, text] : found.boxes) {
        if (pressed_.count(box) == 0)
            answer(box, text);
    }
}

void RealBoxes::answer(HWND box, const std::string& text) {
    const int button = rule_(text);
    if (button == 0) {
        // With one box open, 500 ticks of 20 ms are about 10 seconds at the least. The count is
        // shared by all boxes and starts again at 0 after any press.
        if (++unanswered_ < kMaxUnansweredTicks)
            return;
        ADD_FAILURE() << "a box nobody answers: " << text;
    }
    unanswered_ = 0;
    seen.push_back({text, commandRunning});
    if (commandRunning && !forbiddenDuringCommand.empty() && text.find(forbiddenDuringCommand) != std::string::npos)
        ADD_FAILURE() << "a box inside the command: " << text;
    // The click is only posted, so the box can still be open at the next tick; the entry keeps it
    // from being pressed twice.
    pressed_.insert(box);
    // The button's click as its key or the mouse sends it, to the box's own loop.
    const int pressed = button != 0 ? button : IDCANCEL;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(pressed, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, pressed)));
}

size_t RealBoxes::count(std::string_view part) const {
    size_t n = 0;
    for (const SeenBox& box : seen)
        n += box.text.find(part) != std::string::npos ? 1 : 0;
    return n;
}

size_t RealBoxes::countDuringCommand(std::string_view part) const {
    size_t n = 0;
    for (const SeenBox& box : seen)
        n += box.duringCommand && box.text.find(part) != std::string::npos ? 1 : 0;
    return n;
}

std::string RealBoxes::joined() const {
    std::string all;
    for (const SeenBox& box : seen)
        all += std::string(box.duringCommand ? "[during: " : "[after: ") + box.text + "]";
    return all;
}

bool pump_until(const std::function<bool()>& done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // The limit of 50 ms has done() asked again even when no message arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        pump_queued();
    }
    return true;
}

void pump_queued() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace dialog_testing
