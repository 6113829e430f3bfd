#pragma once
// Many short-lived threads, as a comparison's come and go: each round's start
// all at once while the round before ends, and the heap is used between
// rounds, where a corruption left by a thread's end shows.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testing_support {

// Lets a round of threads start, and the round before it end, once the
// round is opened.
class RoundGate {
public:
    void open(int round) {
        {
            std::lock_guard lock(mutex_);
            opened_ = round;
        }
        changed_.notify_all();
    }
    void waitFor(int round) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return opened_ >= round; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int opened_ = -1;
};

// Runs `work` once on each of `threadsPerRound` new threads in each of
// `rounds` rounds.
inline void runShortLivedThreads(int rounds, int threadsPerRound, const std::function<void()>& work) {
    constexpr int kHeapProbeBlocks = 8;
    constexpr size_t kHeapProbeBytes = 4096;
    RoundGate gate;
    std::vector<std::thread> ending;
    for (int round = 0; round <= rounds; ++round) {
        std::vector<std::thread> starting;
        for (int i = 0; round < rounds && i < threadsPerRound; ++i) {
            starting.emplace_back([&gate, &work, round] {
                gate.waitFor(round);
                work();
                gate.waitFor(round + 1);
            });
        }
        gate.open(round);
        for (std::thread& thread : ending)
            thread.join();
        ending = std::move(starting);
        std::vector<std::unique_ptr<char[]>> blocks;
        for (int i = 0; i < kHeapProbeBlocks; ++i)
            blocks.emplace_back(new char[kHeapProbeBytes * (i + 1)]);
    }
}

}  // namespace testing_support
