#pragma once
// Builds and throws away the shell's context menu of two files once, on a
// thread of its own at start-up, so that the shell extensions are loaded
// before the first right click. The thread is owned: at exit it is told to
// stop and waited for, so that it never runs shell code while the process
// ends under it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class ShellWarmup {
public:
    // The work of the thread; it returns soon once `stop` is set.
    using Body = std::function<void(const std::atomic<bool>& stop)>;
    // How long exit waits for the thread before going on without it.
    static constexpr std::chrono::milliseconds kExitWait{5000};

    explicit ShellWarmup(Body body);
    // Stops with kExitWait.
    ~ShellWarmup();
    ShellWarmup(const ShellWarmup&) = delete;
    ShellWarmup& operator=(const ShellWarmup&) = delete;

    // Starts the thread; nothing happens when it cannot start.
    void start();
    // Sets the stop flag and waits at most `wait` for the thread: true when
    // it ended (it is joined), false when it still runs (it is left to end
    // by itself).
    bool stop(std::chrono::milliseconds wait = kExitWait);

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::atomic<bool> stop{false};
    };

    Body body_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
};

// The real work: the menus of the Windows folder and of the program file,
// each built once in the thread's own apartment, stopping between them when
// asked. Every failure is swallowed.
void warm_up_shell(const std::atomic<bool>& stop);
