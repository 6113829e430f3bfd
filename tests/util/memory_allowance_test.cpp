// The allowance kept where memory is taken: every form of allocation on the
// thread is charged while a scope lasts, one past the limit is refused, a
// block gives its bytes back to its own allowance whenever and wherever it is
// freed, and blocks the C runtime made by itself pass through untouched.
#include "util/memory_allowance.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kLimit = 1 << 20;

// The allocation functions called through pointers the compiler cannot see
// through: it may drop an allocation whose block is never used, or move one
// across the calls that open and close a scope, as it may not move those a
// library makes.
void* (*volatile allocateBytes)(size_t) = std::malloc;
void* (*volatile allocateZeroed)(size_t, size_t) = std::calloc;
void* (*volatile resizeBytes)(void*, size_t) = std::realloc;
void (*volatile freeBytes)(void*) = std::free;
void* (*volatile newBytes)(size_t) = ::operator new[];
void* (*volatile newBytesOrNull)(size_t, const std::nothrow_t&) noexcept = ::operator new[];

// A type that asks operator new for more than the runtime's alignment.
struct alignas(64) WideAligned {
    char bytes[64];
};

// Every form of allocation is charged while the scope lasts and credited
// when freed; the same forms outside it are not charged.
TEST(MemoryAllowance, ChargesEveryFormOfAllocationOnItsThreadAndCreditsEachFree) {
    MemoryAllowance allowance(kLimit);
    {
        const MemoryAllowanceScope scope(allowance);
        void* plain = allocateBytes(1000);
        void* zeroed = allocateZeroed(10, 100);
        void* grown = resizeBytes(allocateBytes(10), 3000);
        auto* object = new std::string(500, 'x');
        auto* array = new char[700];
        auto* aligned = new WideAligned;
        auto* alignedArray = new WideAligned[3];
        auto* quiet = new (std::nothrow) char[900];
        ASSERT_TRUE(plain && zeroed && grown && quiet);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % alignof(WideAligned), 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(alignedArray) % alignof(WideAligned), 0u);
        EXPECT_GT(allowance.inUse(), 1000u + 1000 + 3000 + 500 + 700 + 64 + 192 + 900);
        freeBytes(plain);
        freeBytes(zeroed);
        freeBytes(grown);
        delete object;
        delete[] array;
        delete aligned;
        delete[] alignedArray;
        delete[] quiet;
        EXPECT_EQ(allowance.inUse(), 0u);
    }
    const uint64_t taken = allowance.taken();
    freeBytes(allocateBytes(5000));
    delete new std::string(5000, 'y');
    EXPECT_EQ(allowance.taken(), taken);
    EXPECT_FALSE(allowance.refused());
}

// One allocation past what is left fails in the way its form fails, and
// says so; what fits is still made. (Nothing is checked inside the scope:
// checking allocates too.)
TEST(MemoryAllowance, RefusesWhatGoesPastTheLimitInTheWayEachFormFails) {
    MemoryAllowance allowance(kLimit);
    void* most = nullptr;
    bool refusedBefore = true;
    void* tooLarge = nullptr;
    void* tooLargeZeroed = nullptr;
    bool newThrew = false;
    char* quietTooLarge = nullptr;
    void* small = nullptr;
    void* grown = nullptr;
    {
        const MemoryAllowanceScope scope(allowance);
        most = allocateBytes(kLimit - 4096);
        refusedBefore = allowance.refused();
        tooLarge = allocateBytes(8192);
        tooLargeZeroed = allocateZeroed(2, 4096);
        try {
            newBytes(8192);
        } catch (const std::bad_alloc&) {
            newThrew = true;
        }
        quietTooLarge = static_cast<char*>(newBytesOrNull(8192, std::nothrow));
        small = allocateBytes(100);
        // A block that cannot grow stays as it was.
        grown = resizeBytes(small, 8192);
    }
    ASSERT_NE(most, nullptr);
    EXPECT_FALSE(refusedBefore);
    EXPECT_EQ(tooLarge, nullptr);
    EXPECT_EQ(tooLargeZeroed, nullptr);
    EXPECT_TRUE(newThrew);
    EXPECT_EQ(quietTooLarge, nullptr);
    EXPECT_NE(small, nullptr);
    EXPECT_EQ(grown, nullptr);
    EXPECT_TRUE(allowance.refused());
    freeBytes(small);
    freeBytes(most);
    EXPECT_EQ(allowance.inUse(), 0u);
    EXPECT_GE(allowance.peak(), kLimit - 4096);
    EXPECT_LE(allowance.peak(), kLimit);
}

// The allocation of a given number is refused however much is left, and
// only that one; growing a block counts as one too.
TEST(MemoryAllowance, RefusesTheAllocationOfTheNumberItWasGivenAndNoOther) {
    MemoryAllowance allowance(kLimit);
    allowance.refuseAllocationNumber(3);
    void* first = nullptr;
    void* second = nullptr;
    bool refusedBeforeThird = true;
    void* grown = nullptr;
    void* fourth = nullptr;
    {
        const MemoryAllowanceScope scope(allowance);
        first = allocateBytes(16);
        second = allocateBytes(16);
        refusedBeforeThird = allowance.refused();
        grown = resizeBytes(second, 4096);
        fourth = allocateBytes(16);
    }
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_FALSE(refusedBeforeThird);
    EXPECT_EQ(grown, nullptr);
    EXPECT_TRUE(allowance.refused());
    EXPECT_NE(fourth, nullptr);
    freeBytes(first);
    freeBytes(second);
    freeBytes(fourth);
    EXPECT_EQ(allowance.inUse(), 0u);
}

// A block keeps its allowance: freed on another thread, or after the
// allowance object is gone, it gives its bytes back to where they came from.
TEST(MemoryAllowance, ABlockFreedOnAnotherThreadOrLaterGivesItsBytesBack) {
    std::vector<char>* kept = nullptr;
    void* outliving = nullptr;
    auto allowance = std::make_unique<MemoryAllowance>(kLimit);
    {
        const MemoryAllowanceScope scope(*allowance);
        kept = new std::vector<char>(100000);
        outliving = allocateBytes(4000);
    }
    const uint64_t held = allowance->inUse();
    EXPECT_GT(held, 104000u);
    std::thread([kept] { delete kept; }).join();
    EXPECT_LT(allowance->inUse(), held - 100000);
    allowance.reset();
    freeBytes(outliving);
}

// What a charged block holds at first is zero, whatever the memory held
// before; so is what a block grows by.
TEST(MemoryAllowance, ChargedBlocksComeZeroed) {
    constexpr size_t kBytes = 4096;
    std::vector<void*> dirty;
    for (int i = 0; i < 16; ++i) {
        void* block = allocateBytes(kBytes);
        std::memset(block, 0xA5, kBytes);
        dirty.push_back(block);
    }
    for (void* block : dirty)
        freeBytes(block);
    MemoryAllowance allowance(kLimit);
    const MemoryAllowanceScope scope(allowance);
    auto* block = static_cast<unsigned char*>(allocateBytes(kBytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::count(block, block + kBytes, 0), static_cast<ptrdiff_t>(kBytes));
    std::memset(block, 0x5A, kBytes);
    block = static_cast<unsigned char*>(resizeBytes(block, 2 * kBytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::count(block + kBytes, block + 2 * kBytes, 0), static_cast<ptrdiff_t>(kBytes));
    EXPECT_EQ(block[kBytes - 1], 0x5A);
    freeBytes(block);
}

// A block made outside any allowance and grown inside one moves into it;
// the runtime's own blocks (what _strdup makes) are freed as they came; an
// allocation keeps the thread's last error.
TEST(MemoryAllowance, BlocksFromBeforeAndFromTheRuntimeItselfAreHandledAsTheyCame) {
    auto* before = static_cast<char*>(allocateBytes(16));
    std::strcpy(before, "made before");
    char* runtimeMade = _strdup("the runtime's own block");
    MemoryAllowance allowance(kLimit);
    {
        const MemoryAllowanceScope scope(allowance);
        before = static_cast<char*>(resizeBytes(before, 5000));
        ASSERT_NE(before, nullptr);
        EXPECT_STREQ(before, "made before");
        EXPECT_GE(allowance.inUse(), 5000u);
        freeBytes(runtimeMade);
        SetLastError(ERROR_SHARING_VIOLATION);
        void* block = allocateBytes(10);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        freeBytes(block);
    }
    freeBytes(before);
    EXPECT_EQ(allowance.inUse(), 0u);
}

// Scopes nest: the inner allowance takes the thread's allocations while it
// lasts, then the outer one again.
TEST(MemoryAllowance, AnInnerScopeTakesTheThreadsAllocationsUntilItEnds) {
    MemoryAllowance outer(kLimit);
    MemoryAllowance inner(kLimit);
    const MemoryAllowanceScope outerScope(outer);
    void* first = allocateBytes(100);
    void* second = nullptr;
    {
        const MemoryAllowanceScope innerScope(inner);
        second = allocateBytes(200);
    }
    void* third = allocateBytes(300);
    EXPECT_GE(inner.inUse(), 200u);
    EXPECT_LT(inner.inUse(), 300u);
    EXPECT_GE(outer.inUse(), 400u);
    freeBytes(first);
    freeBytes(second);
    freeBytes(third);
    EXPECT_EQ(inner.inUse(), 0u);
    EXPECT_EQ(outer.inUse(), 0u);
}

// The count of every allocation while any allowance is current sees what
// another thread takes outside it, and nothing when none is.
TEST(MemoryAllowance, TheProcessWideCountSeesAllocationsOutsideTheAllowance) {
    MemoryAllowance allowance(MemoryAllowance::kUncounted);
    const uint64_t before = bytesAllocatedWhileAllowancesAreCurrent();
    uint64_t taken = 0;
    {
        const MemoryAllowanceScope scope(allowance);
        freeBytes(allocateBytes(1000));
        EXPECT_EQ(bytesAllocatedWhileAllowancesAreCurrent() - before, allowance.taken());
        std::thread([] { freeBytes(allocateBytes(2000)); }).join();
        taken = allowance.taken();
        EXPECT_GT(bytesAllocatedWhileAllowancesAreCurrent() - before, taken + 2000);
    }
    const uint64_t after = bytesAllocatedWhileAllowancesAreCurrent();
    freeBytes(allocateBytes(3000));
    EXPECT_EQ(bytesAllocatedWhileAllowancesAreCurrent(), after);
}

}  // namespace
