#pragma once
// GDI+ from start-up to shutdown of window mode.
#include <cstdint>

class GdiplusSession {
public:
    GdiplusSession();
    ~GdiplusSession();
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

    bool started() const { return token_ != 0; }

private:
    uintptr_t token_ = 0;
};
