/*
 * Builds Windows errors from Win32 codes, HRESULTs and the thread's last error, throws them and
 * catches them as std::system_error, then compares code, category and text with what WinError
 * gives for the same code. A second group takes a GlobalMemory block through locking, hand-over
 * and a failed allocation, and looks at a handed-over block with the Win32 heap functions. The
 * tests share no state between them.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "util/global_memory.h"
#include "util/windows_error.h"

namespace {

// Every Windows failure is caught as a std::system_error that keeps the real
// code: a Win32 code in the system category, an HRESULT in its own category.
TEST(WindowsError, KeepsTheWin32CodeAndTheSystemMessage) {
    // ERROR_ACCESS_DENIED is 5, hence the prefix. The wording after it depends on the Windows
    // language, so the expected texts below reuse this one instead of spelling it out.
    const WinError access = WinError::fromCode(ERROR_ACCESS_DENIED);
    ASSERT_TRUE(access.text.starts_with("Error (5): ")) << access.text;
    struct Case {
        // A function, so that the error is built inside the try block and SetLastError runs
        // directly before fromLastError, with no call between them that could change the code.
        std::function<WindowsError()> make;
        int code;
        std::string what;
    };
    const std::vector<Case> cases = {
        {[] { return WindowsError::fromWin32(ERROR_ACCESS_DENIED); }, 5, access.text},
        {[] { return WindowsError::fromWin32(ERROR_ACCESS_DENIED, "CreateFileW"); }, 5, "CreateFileW: " + access.text},
        {[&] { return WindowsError(access, "C:\\x"); }, 5, "C:\\x: " + access.text},
        {[] {
             SetLastError(ERROR_INVALID_HANDLE);
             return WindowsError::fromLastError("CloseHandle");
         },
         6, "CloseHandle: " + WinError::fromCode(ERROR_INVALID_HANDLE).text},
    };
    for (const Case& c : cases) {
        try {
            throw c.make();
        } catch (const std::system_error& e) {
            // Equality of error codes covers the category too: a 5 in another category would fail.
            EXPECT_EQ(e.code(), std::error_code(c.code, std::system_category()));
            EXPECT_EQ(std::string(e.what()), c.what);
        }
    }
}

TEST(WindowsError, KeepsTheHresultInItsOwnCategory) {
    const std::string message = WinError::fromCode(static_cast<uint32_t>(E_NOINTERFACE)).message;
    try {
        throw WindowsError::fromHresult(E_NOINTERFACE, "BindToObject");
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().category(), hresult_category());
        EXPECT_STREQ(e.code().category().name(), "hresult");
        EXPECT_EQ(e.code().value(), static_cast<int>(E_NOINTERFACE));
        EXPECT_NE(e.code().category(), std::system_category()) << "an HRESULT is no Win32 code";
        EXPECT_EQ(std::string(e.what()), "BindToObject: Error (0x80004002): " + message);
        // The context "BindToObject: " belongs to what() only; the code's own message goes without
        // it.
        EXPECT_EQ(e.code().message(), "Error (0x80004002): " + message);
    }
    // A Win32 error carried in an HRESULT keeps the HRESULT.
    const WindowsError wrapped = WindowsError::fromHresult(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // HRESULT_FROM_WIN32 puts the code, here 2, in the low 16 bits under 0x8007, while the message
    // is still that of plain code 2.
    EXPECT_EQ(wrapped.code().value(), static_cast<int>(0x80070002u));
    EXPECT_EQ(std::string(wrapped.what()), "Error (0x80070002): " + WinError::fromCode(ERROR_FILE_NOT_FOUND).message);
}

TEST(WindowsError, CopiesKeepTextCodeAndTheStackWhereItWasBuilt) {
    const WindowsError original = WindowsError::fromWin32(ERROR_ACCESS_DENIED, "CreateFileW");
    EXPECT_FALSE(original.stack().empty());
    const WindowsError copy = original;
    EXPECT_STREQ(copy.what(), original.what());
    EXPECT_EQ(copy.code(), original.code());
    EXPECT_EQ(copy.stack().size(), original.stack().size());
}

TEST(GlobalMemory, LocksWritesAndFrees) {
    GlobalMemory memory(64);
    ASSERT_NE(memory.handle, nullptr);
    auto* bytes = static_cast<char*>(memory.lock());
    ASSERT_NE(bytes, nullptr);
    bytes[0] = 'x';
    EXPECT_EQ(memory.locked, bytes);
}

TEST(GlobalMemory, HandedOverBlockIsUnlockedButNotFreed) {
    HGLOBAL handle = nullptr;
    {
        GlobalMemory memory(16);
        memory.lock();
        // The flag stops the destructor from freeing the block, so the handle is copied out to
        // reach it after the scope ends.
        memory.handedOver = true;
        handle = memory.handle;
    }
    // Still a valid block, no longer locked (lock count 0).
    EXPECT_EQ(GlobalFlags(handle) & GMEM_LOCKCOUNT, 0u);
    EXPECT_NE(GlobalSize(handle), 0u);
    // The test owns the block by now and has to free it; GlobalFree returns null on success.
    EXPECT_EQ(GlobalFree(handle), nullptr);
}

TEST(GlobalMemory, FailedAllocationThrowsTheWindowsError) {
    try {
        GlobalMemory memory(SIZE_MAX / 2);
        FAIL() << "allocation of half the address space succeeded";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().category(), std::system_category());
        EXPECT_NE(e.code().value(), 0);
        EXPECT_TRUE(std::string(e.what()).starts_with("Error (")) << e.what();
    }
}

}  // namespace
