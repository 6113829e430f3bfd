#pragma once
// The gauge window ("Norvo_Gauge"): a framed bar filled up to a percentage
// that WM_USER sets.
#include <windows.h>

#include <cstdint>

#include "gui/window.h"

class ProgressControl : public Window {
public:
    // WM_USER with the percent in wParam; above 100 fills the whole bar.
    static constexpr UINT kSetPercent = WM_USER;
    static constexpr int32_t kFull = 100;

    using Window::Window;

    int64_t handleMessage(UINT message, const WinMsgContext& context) override;
    void paint(DeviceContext& target) override;
    bool doubleBuffered() const override { return false; }
    int32_t percent() const noexcept { return percent_; }

private:
    int32_t percent_ = 0;
};
