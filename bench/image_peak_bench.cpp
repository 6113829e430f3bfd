// What decoding a picture really takes beside what its header accounts for:
// each file given is decoded as the program decodes it, under an allowance
// that refuses nothing and only counts, and one line says
//   peak <file> <width>x<height> peak_bytes <n> per_pixel <x> counted_per_pixel <y> kept_per_pixel <z> seconds <s>
//     draw_peak_bytes <n> draw_counted_bytes <m> draw_seconds <s>
// where per_pixel is the decode's peak over the pixels, counted_per_pixel
// the header's decoderBytes over them and kept_per_pixel its bitmap's; and
// then what making the drawn copy at a pane's size took, beside the decoded
// bitmap, and what the header counts for it (drawnBytes).
#include <windows.h>

#include <FreeImage.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "bench_support.h"
#include "item/drawable_image.h"
#include "item/image_decode_cost.h"
#include "item/image_library.h"
#include "item/image_reader.h"
#include "util/console.h"
#include "util/kernel_handle.h"
#include "util/memory_allowance.h"
#include "util/str.h"

namespace {

// About a comparison pane, which the drawn copy is scaled to fit.
constexpr double kPaneWidth = 640;
constexpr double kPaneHeight = 480;

struct Drawing {
    uint64_t peakBytes = 0;
    double seconds = 0;
    bool drawn = false;
};

Drawing drawAtPaneSize(FIBITMAP* bitmap) {
    const double width = FreeImage_GetWidth(bitmap);
    const double height = FreeImage_GetHeight(bitmap);
    const double scale = std::min({1.0, kPaneWidth / width, kPaneHeight / height});
    bench_tools::Stopwatch clock;
    MemoryAllowance counting(MemoryAllowance::kUncounted);
    Drawing drawing;
    {
        const MemoryAllowanceScope scope(counting);
        drawing.drawn = makeDrawableCopy(bitmap, std::max(1, static_cast<int32_t>(width * scale)),
                                         std::max(1, static_cast<int32_t>(height * scale))) != nullptr;
    }
    drawing.seconds = clock.lap();
    drawing.peakBytes = counting.peak();
    return drawing;
}

int measure(const std::filesystem::path& path) {
    const std::string name = str::path_to_utf8(path.filename());
    const std::optional<ImageHeader> header = imageFileHeader(path);
    if (!header) {
        console::write_line(fmt::format("error: {} is no picture whose header reads", name));
        return 1;
    }
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        console::write_line(fmt::format("error: {} cannot be opened", name));
        return 1;
    }
    ImageReader reader(file.get());
    FreeImageIO io = ImageReader::io();
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromHandle(&io, &reader, 0);
    reader.seek(0, SEEK_SET);
    bench_tools::Stopwatch clock;
    MemoryAllowance counting(MemoryAllowance::kUncounted);
    FIBITMAP* bitmap = nullptr;
    {
        const MemoryAllowanceScope scope(counting);
        bitmap = FreeImage_LoadFromHandle(format, &io, &reader, 0);
    }
    const double seconds = clock.lap();
    if (bitmap == nullptr) {
        console::write_line(fmt::format("error: {} did not decode: {}", name, lastImageMessage()));
        return 1;
    }
    const Drawing drawing = drawAtPaneSize(bitmap);
    FreeImage_Unload(bitmap);
    if (!drawing.drawn) {
        console::write_line(fmt::format("error: {} was not drawn", name));
        return 1;
    }
    const double pixels = static_cast<double>(header->dimensions.pixels());
    console::write_line(fmt::format(
        "peak {} {}x{} peak_bytes {} per_pixel {:.2f} counted_per_pixel {:.2f} kept_per_pixel {:.2f} seconds {:.2f} "
        "draw_peak_bytes {} draw_counted_bytes {} draw_seconds {:.2f}",
        name, header->dimensions.width, header->dimensions.height, counting.peak(),
        static_cast<double>(counting.peak()) / pixels, static_cast<double>(header->decoderBytes) / pixels,
        static_cast<double>(header->keptBytes) / pixels, seconds, drawing.peakBytes, header->drawnBytes,
        drawing.seconds));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        console::write_line("usage: image_peak_bench <picture>...");
        return 2;
    }
    initImageLibrary();
    int result = 0;
    for (int i = 1; i < argc; ++i)
        result |= measure(argv[i]);
    return result;
}
