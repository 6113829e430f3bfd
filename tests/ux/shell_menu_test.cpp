// The shell's context menu on real temporary files inside the test process:
// how a path resolves, a second request while the menu is up, the refusal of
// a bad parent, and the start-up warm-up thread that exit stops and waits for.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/temp_folder.h"
#include "util/com_apartment.h"
#include "util/windows_error.h"
#include "ux/shell_context_menu.h"
#include "ux/shell_warmup.h"

namespace {

namespace fs = std::filesystem;

constexpr UINT_PTR kTimerId = 77;
constexpr UINT kTimerMs = 50;

// What the timer saw while the menu was up.
struct InsideMenu {
    ShellContextMenuService* service = nullptr;
    HWND owner = nullptr;
    fs::path path;
    int32_t version = -1;
    int secondRequests = 0;
    bool secondShown = true;
};
InsideMenu* g_inside = nullptr;

void CALLBACK close_menu(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    if (g_inside == nullptr)
        return;
    g_inside->version = g_inside->service->activeVersion();
    ++g_inside->secondRequests;
    g_inside->secondShown = g_inside->service->show(g_inside->owner, g_inside->path, POINT{10, 10});
    EndMenu();
}

class ShellMenuTest : public testing::Test {
protected:
    void SetUp() override {
        owner_ = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override { DestroyWindow(owner_); }

    // Shows the menu; a timer inside its loop asks again and closes it.
    InsideMenu showAndClose(const fs::path& path) {
        InsideMenu inside{&service_, owner_, path};
        g_inside = &inside;
        SetTimer(owner_, kTimerId, kTimerMs, &close_menu);
        const bool chosen = service_.show(owner_, path, POINT{20, 20});
        g_inside = nullptr;
        EXPECT_FALSE(chosen) << "closed without a choice";
        EXPECT_FALSE(service_.menuUp());
        return inside;
    }

    ComApartment com_;
    testing_support::TempFolder folder_;
    ShellContextMenuService service_;
    HWND owner_ = nullptr;
};

TEST_F(ShellMenuTest, AFileAndADriveRootShowTheirMenusAndASecondRequestIsRefused) {
    const fs::path file = folder_.path() / L"a.txt";
    testing_support::write_file(file, "a\r\n");
    for (const fs::path& path : {file, fs::path(L"C:\\")}) {
        const InsideMenu inside = showAndClose(path);
        EXPECT_EQ(inside.secondRequests, 1) << path;
        EXPECT_FALSE(inside.secondShown) << path << ": refused while the menu is up";
        EXPECT_GE(inside.version, 2) << path << ": the menu messages have somewhere to go";
        EXPECT_EQ(service_.activeVersion(), 0);
    }
}

TEST_F(ShellMenuTest, APathWhoseParentCannotBeParsedThrows) {
    const fs::path path = folder_.path() / L"no such folder" / L"a.txt";
    try {
        service_.show(owner_, path, POINT{20, 20});
        ADD_FAILURE() << "no exception";
    } catch (const WindowsError& failure) {
        EXPECT_NE(std::string(failure.what()).find("ParseDisplayName"), std::string::npos) << failure.what();
    }
    EXPECT_FALSE(service_.menuUp()) << "the flag is cleared on the way out";
}

TEST(ShellWarmupTest, StoppingWaitsForTheThreadOrGoesOnWithoutIt) {
    // A body that ends once released: stop waits for it.
    std::atomic<bool> released{false};
    std::atomic<bool> sawStop{false};
    std::atomic<bool> finished{false};
    {
        ShellWarmup warmup([&](const std::atomic<bool>& stop) {
            while (!released)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sawStop = stop.load();
            finished = true;
        });
        warmup.start();
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            released = true;
        });
        EXPECT_TRUE(warmup.stop(std::chrono::seconds(30)));
        EXPECT_TRUE(finished) << "stop returned only once the body ended";
        EXPECT_TRUE(sawStop);
        releaser.join();
    }

    // A body that never looks at the flag: stop gives up after its wait.
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
    {
        ShellWarmup warmup([&](const std::atomic<bool>&) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ended = true;
        });
        warmup.start();
        EXPECT_FALSE(warmup.stop(std::chrono::milliseconds(50)));
    }
    release = true;
    while (!ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(ShellWarmupTest, TheRealWarmUpRunsAndStopsBetweenItsPaths) {
    ComApartment com;
    ShellWarmup warmup(&warm_up_shell);
    warmup.start();
    EXPECT_TRUE(warmup.stop(std::chrono::seconds(60)));
    // Told to stop before it starts, it touches nothing.
    std::atomic<bool> stop{true};
    warm_up_shell(stop);
}

}  // namespace
