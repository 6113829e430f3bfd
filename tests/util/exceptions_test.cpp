#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "util/global_memory.h"
#include "util/system_exception.h"
#include "util/windows_exception.h"

namespace {

TEST(SystemException, IsASystemErrorOfTheSystemCategoryWithItsStack) {
    try {
        throw SystemException(static_cast<int>(E_OUTOFMEMORY), "Failed to initialize COM library");
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().category(), std::system_category());
        EXPECT_EQ(e.code().value(), static_cast<int>(E_OUTOFMEMORY));
        EXPECT_TRUE(std::string(e.what()).starts_with("Failed to initialize COM library: ")) << e.what();
        const auto* system = dynamic_cast<const SystemException*>(&e);
        ASSERT_NE(system, nullptr);
        EXPECT_FALSE(system->stack().empty());
        const SystemException copy = *system;
        EXPECT_EQ(copy.stack().size(), system->stack().size());
        EXPECT_STREQ(copy.what(), e.what());
    }
}

TEST(WindowsException, TakesItsTextFromTheError) {
    const WinError error = WinError::fromCode(ERROR_ACCESS_DENIED);
    const WindowsException plain(error);
    EXPECT_EQ(std::string(plain.what()), error.text);
    EXPECT_EQ(plain.code(), 5u);
    EXPECT_FALSE(plain.stack().empty());

    const WindowsException withContext(error, "CreateFileW");
    EXPECT_EQ(std::string(withContext.what()), "CreateFileW: " + error.text);
    EXPECT_EQ(withContext.code(), 5u);

    const WindowsException messageOnly(std::string("no printer"));
    EXPECT_STREQ(messageOnly.what(), "no printer");
    EXPECT_EQ(messageOnly.code(), 0u);

    SetLastError(ERROR_INVALID_HANDLE);
    EXPECT_EQ(WindowsException::fromLastError().code(), 6u);
}

TEST(GlobalMemory, LocksWritesAndFrees) {
    GlobalMemory memory(64);
    ASSERT_NE(memory.handle, nullptr);
    auto* bytes = static_cast<char*>(memory.lock());
    ASSERT_NE(bytes, nullptr);
    bytes[0] = 'x';
    EXPECT_EQ(memory.locked, bytes);
    EXPECT_FALSE(memory.lastError.has_value());
}

TEST(GlobalMemory, HandedOverBlockIsUnlockedButNotFreed) {
    HGLOBAL handle = nullptr;
    {
        GlobalMemory memory(16);
        memory.lock();
        memory.handedOver = true;
        handle = memory.handle;
    }
    // Still a valid block, no longer locked (lock count 0).
    EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 0u);
    EXPECT_NE(GlobalSize(handle), 0u);
    EXPECT_EQ(GlobalFree(handle), nullptr);
}

TEST(GlobalMemory, FailedAllocationThrowsTheErrorText) {
    try {
        GlobalMemory memory(SIZE_MAX / 2);
        FAIL() << "allocation of half the address space succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Error (")) << e.what();
    }
}

}  // namespace
