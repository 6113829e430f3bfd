/*
 * Brackets execute() with the running and finished flags, so they settle after an exception as
 * after a normal return.
 */
#include "bgd/bgd_task.h"

void BgdTask::run() {
    running_.store(true, std::memory_order_release);
    try {
        execute();
    } catch (...) {
        // Cleared before finished is set: a thread that sees finished also sees running false.
        running_.store(false, std::memory_order_release);
        finished_.store(true, std::memory_order_release);
        throw;
    }
    running_.store(false, std::memory_order_release);
    finished_.store(true, std::memory_order_release);
}
