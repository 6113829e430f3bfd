#pragma once
// The text held in one clipboard block. A block need not end in a zero: the
// reader never goes past the block's own size.
#include <windows.h>

#include <cstddef>
#include <string>

enum class ClipboardTextFormat { Unicode, Ansi };

// UTF-8 of the block's text: UTF-16 units (an odd last byte dropped) or bytes
// of `codePage`, up to the first zero inside the `bytes` bytes or their end.
std::string clipboard_block_text(const void* data, size_t bytes, ClipboardTextFormat format, UINT codePage = CP_ACP);
