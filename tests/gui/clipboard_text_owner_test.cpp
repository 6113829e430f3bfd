// A copied text offered to the clipboard: a large one promised and given
// when a reader asks, from this thread or another, and kept on the clipboard
// when its owner ends; a small one handed over at once.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "gui/clipboard_text_owner.h"
#include "support/clipboard_turn.h"
#include "util/clipboard.h"

namespace {

// Small enough to run fast, above the tests' own promise size.
constexpr size_t kTestPromiseFromBytes = 64;

std::string sample_text() {
    std::string text;
    for (int line = 0; line < 200; ++line)
        text += "Zeile " + std::to_string(line) + " \xC3\xA4 \xE2\x86\x92 \xF0\x9F\x98\x80\r\n";
    return text;
}

std::optional<std::string> read_clipboard() {
    std::optional<std::string> text;
    testing_support::with_clipboard_turn(nullptr, [&](Clipboard& clipboard) { text = clipboard.getText(); });
    return text;
}

void put_plain(const std::string& text) {
    testing_support::with_clipboard_turn(nullptr, [&](Clipboard& clipboard) {
        clipboard.setText(text);
        EXPECT_FALSE(clipboard.error.has_value());
    });
}

}  // namespace

TEST(ClipboardTextOwner, ALargeTextIsPromisedAndGivenWhenAsked) {
    const std::string text = sample_text();
    ClipboardTextOwner owner(kTestPromiseFromBytes);
    const ClipboardTextOwner::Outcome put = owner.put(nullptr, text);
    EXPECT_TRUE(put.opened);
    EXPECT_FALSE(put.error.has_value());
    EXPECT_TRUE(owner.holdsPromise());
    EXPECT_EQ(GetClipboardOwner(), owner.window());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));

    EXPECT_EQ(read_clipboard(), text);
    // Given once; the clipboard keeps its own copy for later readers.
    EXPECT_FALSE(owner.holdsPromise());
    EXPECT_EQ(read_clipboard(), text);
}

// A paste in another program asks from another thread: the owner's thread
// answers while it takes its messages.
TEST(ClipboardTextOwner, AReaderOnAnotherThreadGetsTheText) {
    const std::string text = sample_text();
    ClipboardTextOwner owner(kTestPromiseFromBytes);
    ASSERT_FALSE(owner.put(nullptr, text).error.has_value());

    std::atomic<bool> done{false};
    std::optional<std::string> read;
    std::thread reader([&] {
        read = read_clipboard();
        done.store(true);
    });
    const DWORD deadline = GetTickCount() + 10'000;
    while (!done.load() && GetTickCount() < deadline) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    reader.join();
    EXPECT_EQ(read, text);
}

TEST(ClipboardTextOwner, APromisedTextOutlivesItsOwner) {
    const std::string text = sample_text();
    {
        ClipboardTextOwner owner(kTestPromiseFromBytes);
        ASSERT_FALSE(owner.put(nullptr, text).error.has_value());
        ASSERT_TRUE(owner.holdsPromise());
    }
    EXPECT_EQ(read_clipboard(), text);
}

TEST(ClipboardTextOwner, AnotherCopyEndsThePromise) {
    ClipboardTextOwner owner(kTestPromiseFromBytes);
    ASSERT_FALSE(owner.put(nullptr, sample_text()).error.has_value());
    put_plain("copied elsewhere");
    EXPECT_FALSE(owner.holdsPromise());
    EXPECT_EQ(read_clipboard(), "copied elsewhere");

    // A second large text replaces the first promise.
    const std::string second = sample_text() + "second\r\n";
    ASSERT_FALSE(owner.put(nullptr, sample_text()).error.has_value());
    ASSERT_FALSE(owner.put(nullptr, second).error.has_value());
    EXPECT_EQ(read_clipboard(), second);
}

TEST(ClipboardTextOwner, ASmallTextIsHandedOverAtOnce) {
    ClipboardTextOwner owner;
    const std::string text = sample_text();
    ASSERT_LT(text.size(), ClipboardTextOwner::kPromiseFromBytes);
    const ClipboardTextOwner::Outcome put = owner.put(nullptr, text);
    EXPECT_TRUE(put.opened);
    EXPECT_FALSE(put.error.has_value());
    EXPECT_FALSE(owner.holdsPromise());
    EXPECT_EQ(owner.window(), nullptr);
    EXPECT_EQ(read_clipboard(), text);
}
