/*
 * Runs one feed check at a time on a worker thread and passes the outcome to the window through a
 * shared state block. startCheck claims the running flag, joins the previous thread and starts
 * runCheck, which fetches and parses without the mutex, then stores the outcome and posts the
 * message while holding it. The window picks the outcome up with takeResult, which empties the
 * slot. Checker and thread each hold the state by shared_ptr, so a thread the destructor leaves
 * behind can still finish in valid memory.
 */
#include "win/update_checker.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "app/command_ids.h"
#include "platform/windows/http_fetch_win.h"
#include "update/feed_location.h"
#include "update/update_feed.h"
#include "util/logging.h"

struct UpdateChecker::State {
    std::mutex mutex;
    std::condition_variable threadEnded;
    // Guarded by the mutex.
    bool feedOk = false;
    bool manual = false;
    FeedRecord result;
    std::string refusal;
    bool resultPending = false;
    // Cleared before the thread is started, so the destructor cannot take a thread that has not
    // run yet for one that is done.
    bool ended = true;  // the last check thread has done all it will do
    // Set under the mutex when the checker went away without its thread;
    // read by the net layer too, which then falls silent.
    std::atomic<bool> abandoned{false};
    // A check thread was started and has not yet stored its result.
    std::atomic<bool> running{false};
};

namespace {

// Why an answer other than the feed was refused; empty when none came, or
// a whole answer did not arrive in time.
std::string refused_answer(const net::HttpAnswer& answer) {
    constexpr uint32_t kHttpOk = 200;
    constexpr uint32_t kFirstRedirect = 300;
    constexpr uint32_t kPastRedirects = 400;
    // A 200 without a whole body counts as no answer, so runCheck logs it as unreachable rather
    // than refused.
    if (answer.status == 0 || answer.status == kHttpOk)
        return {};
    if (answer.status >= kFirstRedirect && answer.status < kPastRedirects)
        return answer.location.empty()
                   ? "the server sent it elsewhere (HTTP " + std::to_string(answer.status) + "), which is not followed"
                   : "the server sent it to \"" + answer.location + "\" (HTTP " + std::to_string(answer.status) +
                         "), which is not followed";
    return "the server answered HTTP " + std::to_string(answer.status);
}

}  // namespace

UpdateChecker::UpdateChecker() : state_(std::make_shared<State>()) {}

UpdateChecker::ThreadStarter UpdateChecker::defaultThreadStarter() {
    return [](std::function<void()> body) { return std::thread(std::move(body)); };
}

bool UpdateChecker::startCheck(std::unique_ptr<UpdateChecker>& checker, HWND window, bool manual,
                               const ThreadStarter& startThread) {
    if (!checker)
        checker.reset(new UpdateChecker());
    const std::shared_ptr<State>& state = checker->state_;
    // Test and claim are one atomic step, so a call made during a check returns before it touches
    // worker_.
    if (state->running.exchange(true))
        return false;
    // An earlier check has stored its result and at most is posting.
    if (checker->worker_.joinable())
        checker->worker_.join();
    {
        const std::lock_guard lock(state->mutex);
        state->ended = false;
    }
    try {
        checker->worker_ = startThread([state, window, manual] { runCheck(state, window, manual); });
    } catch (...) {
        {
            const std::lock_guard lock(state->mutex);
            state->ended = true;
        }
        // Without this reset, each later call would return false at the exchange above.
        state->running.store(false);
        throw;
    }
    return true;
}

void UpdateChecker::runCheck(const std::shared_ptr<State>& state, HWND window, bool manual) {
    std::optional<std::string> body;
    std::optional<FeedRecord> record;
    std::string refusal;
    try {
        net::HttpAnswer answer;
        body = net::http_get_text(update::feed_location(), {net::kTextDeadline, &state->abandoned}, &answer);
        if (body)
            record = update::parse_feed(*body, &refusal);
        else
            refusal = refused_answer(answer);
    } catch (...) {
        // An exception must not leave the thread function, as that would end the program. With all
        // three emptied it is logged as an unreachable feed.
        body.reset();
        record.reset();
        refusal.clear();
    }

    // Held through the post, so the destructor cannot abandon the check between the test and the
    // message. Posting only queues, so it does not wait for the UI thread.
    const std::lock_guard lock(state->mutex);
    if (!state->abandoned.load()) {
        if (!body && refusal.empty())
            logging::info("update check: feed not reachable (offline?)");
        else if (!body)
            logging::warn("update check: feed refused: {}", refusal);
        else if (!record)
            logging::warn("update check: feed did not parse ({} bytes): {}", body->size(), refusal);
        state->feedOk = record.has_value();
        state->refusal = std::move(refusal);
        state->manual = manual;
        state->result = record ? std::move(*record) : FeedRecord{};
        state->resultPending = true;
        state->running.store(false);
        PostMessageA(window, WM_APP_UPDATE_RESULT, manual ? 1 : 0, 0);
    }
    state->ended = true;
    state->threadEnded.notify_all();
}

std::optional<UpdateChecker::Result> UpdateChecker::takeResult() {
    const std::lock_guard lock(state_->mutex);
    if (!state_->resultPending)
        return std::nullopt;
    // There is one slot: if a second check ends before the first result is taken, the first
    // message yields the newer result and the second yields nothing.
    Result taken{state_->feedOk, state_->manual, std::move(state_->result), std::move(state_->refusal)};
    state_->refusal.clear();
    state_->result = FeedRecord{};
    state_->resultPending = false;
    return taken;
}

UpdateChecker::~UpdateChecker() {
    std::unique_lock lock(state_->mutex);
    if (worker_.joinable()) {
        // The wait releases the mutex, which runCheck needs to store its result and set ended.
        if (state_->threadEnded.wait_for(lock, kCloseWaitLimit, [this] { return state_->ended; })) {
            lock.unlock();
            worker_.join();
            lock.lock();
        } else {
            // Set under the mutex, so runCheck sees it before it would store or post. Detaching is
            // needed because destroying a joinable std::thread terminates the program.
            state_->abandoned.store(true);
            worker_.detach();
        }
    }
    state_->resultPending = false;
    state_->result = FeedRecord{};
}
