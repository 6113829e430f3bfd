#pragma once
// Owners of GDI handles: each one deletes, restores or frees what it holds
// exactly once, and can be moved but not copied.
#include <windows.h>

#include <utility>

#include "util/unique_handle.h"

// A pen, brush, bitmap or font deleted with DeleteObject.
template <typename ObjectHandle>
struct GdiObjectTraits {
    using Handle = ObjectHandle;
    static Handle invalid() noexcept { return nullptr; }
    static bool close(Handle handle) noexcept { return DeleteObject(handle) != FALSE; }
};

template <typename Handle>
using GdiObject = UniqueHandle<GdiObjectTraits<Handle>>;

using PenHandle = GdiObject<HPEN>;
using BrushHandle = GdiObject<HBRUSH>;
using BitmapHandle = GdiObject<HBITMAP>;
using FontHandle = GdiObject<HFONT>;

// A memory device context deleted with DeleteDC.
struct MemoryDcTraits {
    using Handle = HDC;
    static Handle invalid() noexcept { return nullptr; }
    static bool close(Handle dc) noexcept { return DeleteDC(dc) != FALSE; }
};

using MemoryDc = UniqueHandle<MemoryDcTraits>;

// An object selected into a device context; the one it replaced goes back
// when this ends. Selecting a null object selects nothing.
class SelectedObject {
public:
    SelectedObject() noexcept = default;
    SelectedObject(HDC dc, HGDIOBJ object) noexcept {
        if (dc != nullptr && object != nullptr) {
            HGDIOBJ previous = SelectObject(dc, object);
            if (previous != nullptr && previous != HGDI_ERROR) {
                dc_ = dc;
                previous_ = previous;
            }
        }
    }
    SelectedObject(SelectedObject&& other) noexcept
        : dc_(std::exchange(other.dc_, nullptr)), previous_(std::exchange(other.previous_, nullptr)) {}
    SelectedObject& operator=(SelectedObject&& other) noexcept {
        if (this != &other) {
            restore();
            dc_ = std::exchange(other.dc_, nullptr);
            previous_ = std::exchange(other.previous_, nullptr);
        }
        return *this;
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject() { restore(); }

    void restore() noexcept {
        if (dc_ != nullptr)
            SelectObject(dc_, previous_);
        dc_ = nullptr;
        previous_ = nullptr;
    }

private:
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};
