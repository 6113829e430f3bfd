#pragma once
// The call stack of a crash, walked from the registers the system saved when
// the thread faulted, with no heap memory and no symbol engine: one frame a
// line as an address, then the address the program was loaded at, which with
// the shipped debug file turns the addresses into functions and lines.
#include <windows.h>

#include <cstddef>

#include "util/crash_output.h"

namespace logging {

// A stack overflow leaves thousands of frames of the same recursion; the
// innermost ones tell where it happened.
inline constexpr size_t kMaxCrashFrames = 100;

// Moves `context` to the frame that called it. False when there is none or
// the stack is damaged: reads stay within the calling thread's stack, so
// that a damaged stack ends the walk instead of faulting.
bool step_to_caller(CONTEXT& context);

// " 0# 0x0000000140001234" for each frame from `context` outwards, the
// context's own instruction first, at most kMaxCrashFrames; then
// "Image base: 0x0000000140000000". `context` is walked up on the way.
void write_stack(CrashOutput& out, CONTEXT& context, const void* imageBase);
void write_image_base(CrashOutput& out, const void* imageBase);

}  // namespace logging
