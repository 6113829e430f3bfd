#pragma once
// A real main window's surroundings for in-process tests: settings in a
// folder of the test's own (never the user's), the window class registered,
// and a message loop that runs until the window posts its quit message.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "app/main_window/main_window.h"
#include "settings/norvo_options.h"
#include "print/printer.h"
#include "support/temp_folder.h"

class MainWindowFixture : public testing::Test {
protected:
    void SetUp() override {
        registerMainWindowClass(GetModuleHandleW(nullptr));
        options_ = std::make_unique<NorvoOptions>([this] {
            SettingsFolders folders;
            folders.program = folder_.path();
            return folders;
        });
        options_->iniPath = (folder_.path() / L"corvanta.ini").string();
        options_->storage.setPath(options_->iniPath);
    }

    // The printer settings of the test's settings record, saved with it.
    PrinterStore printerStore() {
        return {options_->printer, [this] { options_->writeProfileInfo(); }};
    }

    // Runs the thread's messages until the quit message; its exit code.
    static WPARAM pump_until_quit() {
        MSG message{};
        while (GetMessageA(&message, nullptr, 0, 0) > 0)
            DispatchMessageA(&message);
        return message.wParam;
    }

    testing_support::TempFolder folder_;
    std::unique_ptr<NorvoOptions> options_;
};
