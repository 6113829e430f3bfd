#pragma once
// The main window's input modes, newest at the front, and the ways a mode
// leaves the list: its own -1, or the loss of the capture or the focus.
#include <windows.h>

#include <cstdint>
#include <list>
#include <memory>

#include "modes/win_mode.h"

using WinModeList = std::list<std::shared_ptr<WinMode>>;

// Modes stack only while buttons are held and keys marked: a list this long
// means modes that never end, and a new one is refused.
constexpr size_t kMaxInputModes = 64;

// Puts the mode in front (it becomes the newest). Throws std::length_error
// "list too long" when the list holds kMaxInputModes already.
void pushNewestMode(WinModeList& modes, std::shared_ptr<WinMode> mode);

// Offers the message to the modes, newest first, until one handles it (a
// command or mouse move not handled by handleMessage goes to onCommand or
// onMouseMove). A mode answering -1 is removed when it is still the newest:
// one that pushed another meanwhile stays; one answering
// kModeDoneMessagePasses is removed likewise and the next mode sees the
// message. The handling result, 0 when no
// mode took the message.
int64_t offerToModes(WinModeList& modes, UINT message, const WinMsgContext& context);

enum class ModeLoss { Capture, Focus };

// Ends the newest mode when it ends on that loss: it is told, and removed
// when it is still the newest afterwards. True when it ended.
bool endNewestModeOn(WinModeList& modes, ModeLoss loss);
