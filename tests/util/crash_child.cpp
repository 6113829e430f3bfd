// Started by the crash report tests: sets up logging like the program does,
// logs some lines and then dies the way the first argument says.
//   crash_child <divide|throw|noexcept|crash-in-log> <lines>
#include <windows.h>

#include <spdlog/formatter.h>
#include <spdlog/sinks/sink.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "util/logging.h"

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
    return 2;
}
