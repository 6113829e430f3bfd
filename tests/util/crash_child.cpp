// Started by the crash report tests: sets up logging like the program does,
// logs some lines and then dies the way the first argument says.
//   crash_child <mode> <lines>
#include <windows.h>

// The assertion below is checked whatever the build type.
#undef NDEBUG
#include <cassert>

#include <spdlog/formatter.h>
#include <spdlog/sinks/sink.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "util/logging.h"
#include "util/ringbuffer_sink.h"

namespace child {

void emit_lines(int count) {
    for (int i = 0; i < count; ++i)
        logging::info("line {}", i);
}

int divide(int value) {
    // Both operands are read at run time: with a known dividend the compiler
    // may turn the division into a compare (1 / x), which never traps.
    volatile int dividend = value;
    volatile int zero = 0;
    return dividend / zero;
}

void write_through_null() {
    // The pointer is read at run time: a null the compiler knows of makes the
    // store undefined, and it may leave it out.
    int* volatile nowhere = nullptr;
    *nowhere = 1;
}

void throw_uncaught() {
    throw std::runtime_error("disk on fire");
}

void throw_logic_error() {
    throw std::logic_error("broken promise");
}

void leave_noexcept() noexcept {
    // An exception that reaches a noexcept boundary calls std::terminate
    // directly, without passing the unhandled-exception filter.
    throw_logic_error();
}

// A formatter that dies while the sink holds its mutex.
class CrashingFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg&, spdlog::memory_buf_t& dest) override {
        const int result = divide(1);
        dest.push_back(static_cast<char>(result));
    }
    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<CrashingFormatter>(); }
};

// Frees every other block of several small sizes and overwrites the freed
// ones, as a write past a buffer does: the allocator keeps its lists of free
// blocks in them, which now lead nowhere, and the next allocation of such a
// size faults or never returns. What the program's allocation hooks put
// before each block is overwritten too, and nothing before that: the blocks
// around belong to others, the log lines among them.
void damage_heap() {
    constexpr size_t kSizes[] = {8, 16, 24, 32, 48, 64, 96, 128, 192, 256, 512, 1024};
    constexpr int kBlocksEach = 64;
    constexpr size_t kHeaderBytes = 16;
    static char* blocks[std::size(kSizes)][kBlocksEach];
    for (size_t s = 0; s < std::size(kSizes); ++s)
        for (int i = 0; i < kBlocksEach; ++i)
            blocks[s][i] = static_cast<char*>(std::malloc(kSizes[s]));
    for (size_t s = 0; s < std::size(kSizes); ++s)
        for (int i = 0; i < kBlocksEach; i += 2)
            std::free(blocks[s][i]);
    for (size_t s = 0; s < std::size(kSizes); ++s)
        for (int i = 0; i < kBlocksEach; i += 2)
            std::memset(blocks[s][i] - kHeaderBytes, 0x5A, kHeaderBytes + kSizes[s]);
}

// Never set: the recursion below has a way out that it never takes.
volatile bool g_stopRecursion = false;

// Never ends by itself; the buffer keeps each call's frame from being
// folded into the next.
int recurse(int depth) {
    if (g_stopRecursion)
        return depth;
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    return recurse(depth + 1) + frame[0];
}

// Overwrites the oldest buffered line's string so that its text lies at an
// address no process can read: the crash report faults while it reads it.
void damage_buffered_line() {
    auto& sink = static_cast<logging::ringbuffer_sink_mt&>(*spdlog::default_logger()->sinks().front());
    std::string& line = const_cast<std::string&>(sink.lineUnlocked(0));
    std::memset(static_cast<void*>(&line), 0x41, sizeof line);
}

// What the C runtime is told at start by a program built for the window
// subsystem, as the program is: it then shows a failed assertion and an
// abort in a box that waits for a click.
constexpr int kWindowProgram = 2;
extern "C" void __cdecl __set_app_type(int type);

void fail_assertion(int lines) {
    assert(lines < 0 && "the log holds lines");
}

}  // namespace child

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    logging::setup();
    child::emit_lines(std::atoi(argv[2]));

    if (mode == "divide")
        return child::divide(argc);
    if (mode == "throw")
        child::throw_uncaught();
    if (mode == "noexcept")
        child::leave_noexcept();
    if (mode == "crash-in-log") {
        spdlog::default_logger()->sinks().front()->set_formatter(std::make_unique<child::CrashingFormatter>());
        logging::info("this line crashes");
    }
    if (mode == "damaged-heap") {
        child::damage_heap();
        child::write_through_null();
    }
    if (mode == "recursion")
        return child::recurse(argc);
    if (mode == "recursion-on-thread") {
        int result = 0;
        std::thread worker([&] { result = child::recurse(argc); });
        worker.join();
        return result;
    }
    if (mode == "abort")
        std::abort();
    if (mode == "assert-in-window-program") {
        child::__set_app_type(child::kWindowProgram);
        child::fail_assertion(std::atoi(argv[2]));
    }
    if (mode == "fault-in-handler") {
        child::damage_buffered_line();
        child::write_through_null();
    }
    return 2;
}
