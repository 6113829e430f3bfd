#pragma once
// When the main window gets the focus back it asks whether a compared file
// changed behind it, and that check may show a box and read the pair again.
// The focus also comes back while one of the window's own boxes or dialogs
// closes, in the middle of the command that showed it and still uses the
// pair: there the check must not run. The gate counts what is in progress; a
// check asked for meanwhile is posted, once, and runs when the last of them
// has ended.
#include <functional>

class FocusCheckGate {
public:
    // Held for the whole of a command, a message or a box of the window.
    class Hold {
    public:
        explicit Hold(FocusCheckGate& gate) noexcept : gate_(gate) { ++gate_.depth_; }
        ~Hold() { gate_.release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        FocusCheckGate& gate_;
    };

    // `post` sends the window its request to run the owed check later; false
    // when it could not (the window is gone).
    explicit FocusCheckGate(std::function<bool()> post) : post_(std::move(post)) {}

    bool held() const noexcept { return depth_ > 0; }
    bool owed() const noexcept { return owed_; }

    // The focus came back: true when the check may run now; otherwise it is
    // owed and posted when the last hold ends.
    bool mayRunNow() noexcept;
    // The check cannot run yet for a reason the gate does not see (a
    // comparison still being read): it is owed to the end of the next hold.
    void defer() noexcept { owed_ = true; }
    // The posted request arrived: true when the owed check runs now. A check
    // that ran directly in the meantime settled it.
    bool takePosted() noexcept;

private:
    void release();

    std::function<bool()> post_;
    int depth_ = 0;
    bool owed_ = false;
    bool posted_ = false;
};
