// The queue wakes a real window: however many tasks finish, one progress
// message waits in the window's queue until the owner takes it.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "bgd/bgd_queue.h"
#include "fake_tasks.h"
#include "gui/bgd_progress_message.h"

namespace {

constexpr wchar_t kClassName[] = L"CorvantaBgdProgressTest";

struct WindowDeleter {
    void operator()(HWND window) const { DestroyWindow(window); }
};
using OwnedWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;

OwnedWindow makeMessageOnlyWindow() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);  // already registered on a second call
    return OwnedWindow(CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       GetModuleHandleW(nullptr), nullptr));
}

int32_t takeProgressMessages(HWND window) {
    int32_t count = 0;
    MSG message;
    while (PeekMessageW(&message, window, WM_APP_BGD_PROGRESS, WM_APP_BGD_PROGRESS, PM_REMOVE))
        ++count;
    return count;
}

TEST(BgdProgressMessage, OneMessageOutstandingHoweverManyTasksFinish) {
    const OwnedWindow window = makeMessageOnlyWindow();
    ASSERT_NE(window.get(), nullptr);
    EXPECT_EQ(WM_APP_BGD_PROGRESS, 0x8001u);
    // Without a window nothing can be posted: the queue is told so and stays armed.
    EXPECT_FALSE(postBgdProgressTo(nullptr)());
    fake::Journal journal;
    BgdQueue queue(postBgdProgressTo(window.get()));
    EditableDiffTable table;
    fake::PassRows rows(table);
    fake::TaskFactory factory(journal, &queue);

    for (int32_t pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        fake::fillPendingRows(table, 500);
        queue.enqueueContentPass(rows, factory, 0);
        queue.waitIdle();
        EXPECT_EQ(takeProgressMessages(window.get()), 1);
        // The owner's handler re-arms; rows changed since it last looked.
        EXPECT_TRUE(queue.takeProgressMessage());
        EXPECT_EQ(takeProgressMessages(window.get()), 0);
    }
}

}  // namespace
