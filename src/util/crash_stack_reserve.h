#pragma once
// Stack kept in reserve on every thread for the crash handler, so that a
// stack overflow can still be reported. The system raises the overflow while
// the reserve is left (SetThreadStackGuarantee); the handler, which takes
// nothing from the heap, runs in it.
//
// Every thread of the process gets it when it starts, whoever starts it
// (std::thread, CreateThread, a pool, a library): a thread-start callback of
// the program's image runs on each new thread before its own code.
#include <cstddef>

namespace logging {

// What the crash handler takes with the system's dispatch of the exception
// to it (about 7 KiB measured under Wine, a full log written), and room to
// spare for the system's own calls, which may take more on Windows.
inline constexpr size_t kCrashStackReserve = 64 * 1024;

// Keeps the reserve on the calling thread. A stack that the system committed
// whole at the start has no guard page to move down as it grows; one is set
// just above the reserve, where the overflow must be raised. Returns false
// when the thread's stack is too small for the reserve.
bool reserve_crash_stack() noexcept;

}  // namespace logging
