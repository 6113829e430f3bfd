/*
 * Composes the background and the scaled image in a memory bitmap, then copies the finished pane
 * to the target in one step.
 */
#include "gui/image_painter.h"

#include <algorithm>

#include "gui/device_context.h"
#include "gui/gdi_handles.h"
#include "gui/paint_context.h"
#include "item/image_data.h"
#include "settings/color_scheme.h"
#include "util/windows_error.h"

void paint_image(PaintContext& context, ImageData& image, const RECT& rect) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (image.width() <= 0 || image.height() <= 0 || width <= 0 || height <= 0)
        return;
    HDC targetDc = context.target.hdc();
    MemoryDc memory(CreateCompatibleDC(targetDc));
    BitmapHandle bitmap(CreateCompatibleBitmap(targetDc, width, height));
    if (!memory || !bitmap)
        throw WindowsError::fromLastError();
    // Declared after the bitmap, so it is destroyed first: the bitmap is no longer selected when
    // it is deleted.
    SelectedObject selection(memory.get(), bitmap.get());
    SetWindowOrgEx(memory.get(), rect.left, rect.top, nullptr);

    DeviceContext pane(memory.get());
    pane.fillRect(rect, context.colours.normal.background);
    // The smaller ratio fits both directions: a 200 by 100 image in a 100 by 100 pane gets 0.5, is
    // drawn 100 by 50 and starts 25 pixels below the top.
    const double scale =
        std::min(static_cast<double>(height) / image.height(), static_cast<double>(width) / image.width());
    const int drawnWidth = static_cast<int>(scale * image.width());
    const int drawnHeight = static_cast<int>(scale * image.height());
    image.draw(pane, rect.left + (width - drawnWidth) / 2, rect.top + (height - drawnHeight) / 2, drawnWidth,
               drawnHeight);
    BitBlt(targetDc, rect.left, rect.top, width, height, memory.get(), rect.left, rect.top, SRCCOPY);
}
