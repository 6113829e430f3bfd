#pragma once
// Fetches and parses the update feed on a thread of its own, one check at a
// time, and tells the main window by posting WM_APP_UPDATE_RESULT (wParam 1
// for a check the user asked for), so the UI thread never waits for the
// network. The window then takes the stored result.
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "update/feed_record.h"

class UpdateChecker {
public:
    // How long closing waits for a running check before leaving it behind:
    // a server that trickles its answer must not keep the program alive.
    static constexpr std::chrono::milliseconds kCloseWaitLimit{1000};

    struct Result {
        bool feedOk = false;  // the feed gave a record
        bool manual = false;
        FeedRecord record;  // empty when !feedOk
        // Why an answer that came was refused (a redirect, a feed naming a
        // page elsewhere); empty when none came.
        std::string refusal;
    };

    // Starts the check thread with a body; throws what std::thread throws.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    // Creates the checker in `checker` on first use and starts a check whose
    // message goes to `window`. False, starting nothing, while a check runs.
    // When the thread cannot be started the error comes through and later
    // checks can still run.
    static bool startCheck(std::unique_ptr<UpdateChecker>& checker, HWND window, bool manual,
                           const ThreadStarter& startThread = defaultThreadStarter());

    // The result of the last finished check, once; nothing when none waits.
    std::optional<Result> takeResult();

    // Waits up to kCloseWaitLimit for a running check, else abandons it: it
    // then posts and logs nothing. A pending result is dropped.
    ~UpdateChecker();
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    static ThreadStarter defaultThreadStarter();

private:
    struct State;

    UpdateChecker();
    static void runCheck(const std::shared_ptr<State>& state, HWND window, bool manual);

    // Shared with the check thread, which may outlive the checker.
    std::shared_ptr<State> state_;
    std::thread worker_;
};
