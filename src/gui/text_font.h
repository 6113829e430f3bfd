#pragma once
// The view's text font from the stored choice. Rows are placed by columns
// times the average character width, so the font must be fixed-pitch: a face
// missing on this system and stored at default pitch would otherwise become a
// proportional face.
#include <windows.h>

#include <memory>

class ScopedFont;

// The font asked for: at default pitch, FIXED_PITCH | FF_MODERN instead. The
// stored choice itself stays as it is.
LOGFONTA text_font_request(const LOGFONTA& stored);
// Throws WindowsError when the font cannot be created.
std::shared_ptr<ScopedFont> create_text_font(const LOGFONTA& stored);
// "MS Sans Serif" at 8 points on the device.
std::shared_ptr<ScopedFont> create_header_font(HDC device);
