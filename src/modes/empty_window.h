#pragma once
// The input mode while nothing is compared: keys, clicks and the scroll bars
// do nothing, while commands, menus and painting go on.
#include "modes/win_mode.h"

class EmptyWindow final : public WinMode {
public:
    int64_t handleMessage(UINT message, const WinMsgContext& context) override;
};
