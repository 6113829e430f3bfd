#include "util/crash_stack.h"

namespace logging {

namespace {

// An address as the report has always shown it.
constexpr int kFrameAddressDigits = 16;

bool within_stack(DWORD64 address, ULONG_PTR low, ULONG_PTR high) {
    return address >= low && address < high && high - address >= sizeof(DWORD64);
}

}  // namespace

bool step_to_caller(CONTEXT& context) {
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    if (!within_stack(context.Rsp, low, high))
        return false;
    const DWORD64 previousSp = context.Rsp;
    DWORD64 imageBase = 0;
    if (PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr)) {
        void* handlerData = nullptr;
        DWORD64 establisher = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData, &establisher,
                         nullptr);
    } else {
        // A function without unwind data is a leaf, and a call to no code at
        // all went nowhere: either way the return address is on top of the
        // stack.
        context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
        context.Rsp += sizeof(DWORD64);
    }
    // A stack grows towards lower addresses: a caller's frame lies above.
    return context.Rip != 0 && context.Rsp > previousSp && within_stack(context.Rsp, low, high);
}

void write_image_base(CrashOutput& out, const void* imageBase) {
    out.write("Image base: 0x");
    put_hex_padded(out, reinterpret_cast<uintptr_t>(imageBase), kFrameAddressDigits);
    out.write("\n");
}

void write_stack(CrashOutput& out, CONTEXT& context, const void* imageBase) {
    for (size_t frame = 0; frame < kMaxCrashFrames; ++frame) {
        out.write(frame < 10 ? " " : "");
        put_decimal(out, frame);
        out.write("# 0x");
        put_hex_padded(out, context.Rip, kFrameAddressDigits);
        out.write("\n");
        // Each frame is kept before the next is looked for: a damaged stack
        // may still fault.
        out.flush();
        if (!step_to_caller(context))
            break;
    }
    write_image_base(out, imageBase);
}

}  // namespace logging
