#include "util/crash_stack_reserve.h"

#include <windows.h>

namespace logging {

namespace {

// The system's own page below the guard, never accessible.
constexpr size_t kStackEndPages = 1;

size_t stack_page_size() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

// A stack whose pages are committed down to near its end grows without the
// guard page moving down, and an overflow would hit the end with no room
// left. A guard page above the reserve makes the system grow the stack page
// by page from there, and raise the overflow at the reserve.
void set_guard_above_reserve(size_t reserve) {
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    const size_t page = stack_page_size();
    char* guard = reinterpret_cast<char*>(low) + (kStackEndPages + 1) * page + reserve;
    char here = 0;
    // Never at or above where this thread runs now.
    if (guard + page >= &here)
        return;
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(guard, &region, sizeof region) != sizeof region || region.State != MEM_COMMIT ||
        region.Protect != PAGE_READWRITE)
        return;
    DWORD previous = 0;
    VirtualProtect(guard, page, PAGE_READWRITE | PAGE_GUARD, &previous);
}

void NTAPI on_thread_start(void*, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH)
        reserve_crash_stack();
}

}  // namespace

bool reserve_crash_stack() noexcept {
    ULONG requested = static_cast<ULONG>(kCrashStackReserve);
    if (!SetThreadStackGuarantee(&requested))
        return false;
    // What the system keeps now, rounded to its pages.
    ULONG kept = 0;
    SetThreadStackGuarantee(&kept);
    set_guard_above_reserve(kept);
    return true;
}

}  // namespace logging

// The image's thread-start callbacks are the entries of this section, which
// the loader calls on every thread the process starts (and on the first).
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK corvanta_crash_stack_reserve_callback =
    logging::on_thread_start;
