#pragma once
// The program's real boxes, shown on the display and answered from inside
// their own modal loops: a thread timer, which every modal loop of the thread
// dispatches, finds a shown box of this thread, reads its text and presses
// the button a rule picks, as a person would. Unlike the answerer seam, the
// box takes the focus and gives it back to its owner when it closes.
#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gui/message_box.h"

namespace dialog_testing {

struct SeenBox {
    std::string text;
    // The command the test sent had not returned yet.
    bool duringCommand = false;
};

class RealBoxes {
public:
    // The button to press for a box's text; 0 presses none (a box that is
    // not expected then fails the test and is cancelled after a while).
    using Rule = std::function<int(std::string_view text)>;

    explicit RealBoxes(Rule rule);
    ~RealBoxes();
    RealBoxes(const RealBoxes&) = delete;
    RealBoxes& operator=(const RealBoxes&) = delete;

    // Set by the test around the command it sends.
    bool commandRunning = false;
    // A box holding this text while the command runs fails the test at once,
    // before whatever the box starts can end the process.
    std::string forbiddenDuringCommand;
    std::vector<SeenBox> seen;

    size_t count(std::string_view part) const;
    size_t countDuringCommand(std::string_view part) const;
    std::string joined() const;

private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD);
    void step();
    void answer(HWND box, const std::string& text);

    // A box its rule leaves alone is cancelled after this many ticks.
    static constexpr int kMaxUnansweredTicks = 500;
    static constexpr UINT kTickMs = 20;

    Rule rule_;
    win::MessageBoxAnswerer previous_;
    UINT_PTR timer_ = 0;
    std::set<HWND> pressed_;
    int unanswered_ = 0;
};

// Messages of this thread until `done` holds or `seconds` have passed; true
// when it holds.
bool pump_until(const std::function<bool()>& done, int seconds);
// Every message already queued for this thread, dispatched.
void pump_queued();

}  // namespace dialog_testing
