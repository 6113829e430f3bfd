/*
 * Starts GDI+ on construction and shuts it down on destruction, keeping the token only when
 * start-up succeeded.
 */
#include "gui/gdiplus_session.h"

#include <windows.h>
#include <gdiplus.h>

GdiplusSession::GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok)
        token_ = token;
}

GdiplusSession::~GdiplusSession() {
    if (token_ != 0)
        Gdiplus::GdiplusShutdown(token_);
}
