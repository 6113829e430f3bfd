// Times what showing one picture costs: recognition and load, the first draw
// into a 1200x800 DIB section and a second draw at that size (a repaint).
// Prints one line per run
//   image <file> recognition <s> load <s> first_draw <s> redraw <s> shown <s>
// where shown is recognition + load + first draw, then the peak memory.
#include <windows.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "gui/device_context.h"
#include "gui/gdi_handles.h"
#include "gui/gdiplus_session.h"
#include "item/image_data.h"
#include "item/image_library.h"
#include "item/img_file.h"
#include "util/console.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

constexpr int kDrawWidth = 1200;
constexpr int kDrawHeight = 800;

int run(const std::filesystem::path& path) {
    GdiplusSession gdiplus;
    if (!gdiplus.started()) {
        console::write_line("error: GDI+ did not start");
        return 1;
    }
    MemoryDc dc(CreateCompatibleDC(nullptr));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kDrawWidth;
    info.bmiHeader.biHeight = -kDrawHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    BitmapHandle canvas(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    SelectedObject selection(dc.get(), canvas.get());
    DeviceContext target(dc.get());

    bench_tools::Stopwatch clock;
    const bool recognised = isImageFile(path);
    const double recognition = clock.lap();
    if (!recognised) {
        console::write_line("error: not an image");
        return 1;
    }
    ImgFile file;
    if (!file.load(path, CompareSettings{}, &NullStatusIO::instance())) {
        console::write_line("error: not loaded");
        return 1;
    }
    const double load = clock.lap();
    ImageData& image = *file.imageData();
    image.draw(target, 0, 0, kDrawWidth, kDrawHeight);
    GdiFlush();
    const double firstDraw = clock.lap();
    image.draw(target, 0, 0, kDrawWidth, kDrawHeight);
    GdiFlush();
    const double redraw = clock.lap();
    console::write_line(fmt::format("image {} recognition {:.3f} load {:.3f} first_draw {:.3f} redraw {:.4f} shown {:.3f}",
                                    str::path_to_utf8(path.filename()), recognition, load, firstDraw, redraw,
                                    recognition + load + firstDraw));
    bench_tools::printPeakMemory();
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        console::write_line("usage: image_bench <picture>");
        return 2;
    }
    try {
        return run(argv[1]);
    } catch (const std::exception& e) {
        console::write_line(fmt::format("error: {}", e.what()));
        return 1;
    }
}
