// Times the print layout of a compared pair on an A4 page at 300 dpi held in
// a bitmap, in process:
//   printlayout_bench <left> <right>
// Prints "printlayout <measure>-ms <milliseconds>" per measure: counting the
// pages with matching areas shown and hidden, rendering pages 1-50, and the
// first page of ranges starting at 10%, 50% and 100% of the document (the walk
// to it included); then the peer, the same 50 pages drawn with one ExtTextOutW
// per line per side into the same bitmap, and last
//   printlayout ratio <our 50 pages / peer 50 pages>
#include <windows.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "compare/item_selection.h"
#include "gui/scoped_font.h"
#include "app/main_window/main_window.h"
#include "settings/norvo_options.h"
#include "print/memory_printer_page.h"
#include "print/print_target.h"
#include "print/printer.h"
#include "print/printer_window.h"
#include "print/prn_device_context.h"
#include "util/console.h"
#include "util/str.h"

namespace {

constexpr int kPageWidth = 2480;
constexpr int kPageHeight = 3508;
constexpr int kPagesRendered = 50;

void print(const std::string& line) { console::write_line(line); }

// An A4 page at 300 dpi in memory; every document and page call succeeds.
class BitmapPage final : public IPrintTarget {
public:
    DeviceContext& context() override { return page_.context(); }
    SIZE pageSize() override { return page_.size(); }
    int startDoc(const std::wstring&) override { return 1; }
    int setAbortProc(ABORTPROC) override { return 1; }
    int startPage() override {
        PatBlt(page_.dc(), 0, 0, kPageWidth, kPageHeight, WHITENESS);
        return 1;
    }
    int endPage() override {
        GdiFlush();
        return 1;
    }
    int endDoc() override { return 1; }
    int abortDoc() override { return 1; }
    HDC dc() const { return page_.dc(); }

private:
    MemoryPrinterPage page_{kPageWidth, kPageHeight};
};

double milliseconds_of(auto&& action) {
    bench_tools::Stopwatch watch;
    action();
    return watch.lap() * 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: printlayout_bench <left> <right>\n");
        return 2;
    }
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    NorvoOptions options;
    registerMainWindowClass(instance);
    MainWindow window(instance, SW_HIDE, options);
    window.openStartPaths(argv[1], argv[2]);
    if (window.compareCurrent() != 0) {
        std::fprintf(stderr, "the pair could not be compared\n");
        return 1;
    }
    ItemSelection& pair = window.currentSelection();
    print(fmt::format("printlayout rows {}", pair.table().rowCount()));
    Printer printer(window.printerStore());
    printer.loadSettings();
    {
        // The fonts as a 300-dpi printer would size them: a memory context
        // says 96 dpi, so the point size is scaled up.
        PrnDeviceContext measuring(CreateCompatibleDC(nullptr));
        printer.working().font.lfHeight = MulDiv(printer.working().font.lfHeight, 300, 96);
        printer.updateFonts(measuring);
    }
    HWND dialog = CreateWindowExW(0, L"STATIC", L"Print", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    BitmapPage page;

    int32_t pages = 0;
    for (const bool show : {true, false}) {
        if (show)
            options.compare.flags |= compare_flags::ShowMatching;
        else
            options.compare.flags &= ~compare_flags::ShowMatching;
        PrinterWindow job(window.printOwner(), pair, printer);
        int32_t counted = 0;
        const double ms = milliseconds_of([&] { counted = job.layOut(page); });
        print(fmt::format("printlayout count-{}-ms {:.2f} pages {} rows-per-page {}", show ? "shown" : "hidden", ms,
                          counted, job.metrics().rowsPerPage));
        if (show)
            pages = counted;
    }
    options.compare.flags |= compare_flags::ShowMatching;

    PrinterWindow job(window.printOwner(), pair, printer);
    job.layOut(page);
    const double ours = milliseconds_of([&] { job.runJob(page, dialog, 1, kPagesRendered); });
    print(fmt::format("printlayout render-50-ms {:.2f}", ours));
    for (const int percent : {10, 50, 100}) {
        const int32_t first = std::max(1, pages * percent / 100);
        const double ms = milliseconds_of([&] { job.runJob(page, dialog, first, first); });
        print(fmt::format("printlayout first-page-at-{}%-ms {:.2f} page {}", percent, ms, first));
    }

    // The peer: one ExtTextOutW per line per side, the same rows per page.
    const int32_t perPage = job.metrics().rowsPerPage;
    const int32_t pitch = job.metrics().rowPitch;
    std::vector<std::wstring> lines[2];
    const int32_t rows = std::min(pair.table().rowCount(), perPage * kPagesRendered);
    for (int32_t row = 0; row < rows; ++row) {
        lines[0].push_back(str::to_utf16(pair.lineText(row, 0).value_or("")));
        lines[1].push_back(str::to_utf16(pair.lineText(row, 1).value_or("")));
    }
    HGDIOBJ font = SelectObject(page.dc(), printer.textFont()->get());
    const double peer = milliseconds_of([&] {
        for (int32_t p = 0; p < kPagesRendered; ++p) {
            page.startPage();
            for (int32_t i = 0; i < perPage && p * perPage + i < rows; ++i) {
                const size_t index = static_cast<size_t>(p * perPage + i);
                for (int side = 0; side < 2; ++side) {
                    const std::wstring& text = lines[side][index];
                    const RECT clip{side * kPageWidth / 2, 0, (side + 1) * kPageWidth / 2, kPageHeight};
                    ExtTextOutW(page.dc(), clip.left + 2, 100 + i * pitch, ETO_CLIPPED, &clip, text.c_str(),
                                static_cast<UINT>(text.size()), nullptr);
                }
            }
            page.endPage();
        }
    });
    SelectObject(page.dc(), font);
    print(fmt::format("printlayout peer-render-50-ms {:.2f}", peer));
    DestroyWindow(dialog);
    print(fmt::format("printlayout ratio {:.2f}", peer > 0 ? ours / peer : 0.0));
    return 0;
}
