/*
 * Checks an owning handle wrapper in two ways. A traits type that records closes in static members
 * lets each transfer of ownership be checked by count and value, and real Windows handles show
 * that the system object goes away with its owner and which value each kind takes as empty. The
 * fixture zeroes the shared record before each counting test. Inner scopes end the owners early,
 * so that closes made by destructors can be checked in the same test.
 */
#include "util/unique_handle.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "util/kernel_handle.h"

namespace {

// Records every close; 0 is the empty value.
struct CountingTraits {
    using Handle = int;
    static Handle invalid() noexcept { return 0; }
    static bool close(Handle handle) noexcept {
        ++closes;
        lastClosed = handle;
        return true;
    }
    static inline int closes = 0;
    static inline Handle lastClosed = 0;
};
using Counted = UniqueHandle<CountingTraits>;

// A copy would leave two owners of one handle and close it twice, so copying must not compile.
static_assert(!std::is_copy_constructible_v<Counted> && !std::is_copy_assignable_v<Counted>);
static_assert(std::is_nothrow_move_constructible_v<Counted> && std::is_nothrow_move_assignable_v<Counted>);
static_assert(std::is_nothrow_destructible_v<Counted>);

class UniqueHandleTest : public testing::Test {
protected:
    void SetUp() override {
        CountingTraits::closes = 0;
        CountingTraits::lastClosed = 0;
    }
};

TEST_F(UniqueHandleTest, MoveTransfersAndLeavesTheSourceEmpty) {
    {
        Counted first(7);
        Counted second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(first.get(), 0);
        EXPECT_EQ(second.get(), 7);

        Counted third(9);
        // The target holds 9 and the source 7: 9 is closed, 7 changes owner without a close, so
        // the count is 1.
        third = std::move(second);
        EXPECT_EQ(CountingTraits::closes, 1) << "the handle assigned over is closed";
        EXPECT_EQ(CountingTraits::lastClosed, 9);
        EXPECT_FALSE(second);
        EXPECT_EQ(third.get(), 7);
    }
    EXPECT_EQ(CountingTraits::closes, 2) << "only the last owner closes, once";
    EXPECT_EQ(CountingTraits::lastClosed, 7);
}

TEST_F(UniqueHandleTest, ResetAndCloseCloseExactlyOnceAndReleaseClosesNothing) {
    {
        Counted owner(3);
        owner.reset(4);
        EXPECT_EQ(CountingTraits::closes, 1);
        EXPECT_EQ(CountingTraits::lastClosed, 3);
        owner.reset();
        EXPECT_EQ(CountingTraits::closes, 2);
        EXPECT_EQ(CountingTraits::lastClosed, 4);
        // The owner is already empty here, so neither this reset nor the close after it reaches
        // the traits, and the count stays 2.
        owner.reset();
        EXPECT_TRUE(owner.close()) << "nothing held is nothing failed";
        EXPECT_EQ(CountingTraits::closes, 2);

        owner.reset(5);
        // Hands 5 back unclosed; the emptied owner then adds nothing when the scope ends.
        EXPECT_EQ(owner.release(), 5);
        EXPECT_FALSE(owner);
    }
    EXPECT_EQ(CountingTraits::closes, 2);
}

// GetHandleInformation fails for a value that is no open handle, which makes it a probe; the flags
// it writes are not used.
bool isOpenHandle(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

TEST(KernelHandle, ClosesARealHandleWhenTheOwnerEnds) {
    HANDLE raw = nullptr;
    {
        const KernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(event) << GetLastError();
        raw = event.get();
        EXPECT_TRUE(isOpenHandle(raw));
    }
    EXPECT_FALSE(isOpenHandle(raw));
}

// Files and searches that failed come back as INVALID_HANDLE_VALUE, other
// kernel objects as null: each owner must take its own as empty.
TEST(KernelHandle, EachKindKnowsItsEmptyValue) {
    EXPECT_FALSE(KernelHandle(nullptr));
    EXPECT_FALSE(FileHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(FindHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(FileHandle());
    EXPECT_EQ(FileHandle().get(), INVALID_HANDLE_VALUE);
}

}  // namespace
