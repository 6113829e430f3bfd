// What decoding a picture really takes beside what its header accounts for:
// each file given is decoded as the program decodes it, under an allowance
// that refuses nothing and only counts, and one line says
//   peak <file> <width>x<height> peak_bytes <n> per_pixel <x> counted_per_pixel <y> kept_per_pixel <z> seconds <s>
// where per_pixel is the decode's peak over the pixels, counted_per_pixel
// the header's decoderBytes over them and kept_per_pixel its bitmap's.
#include <windows.h>

#include <FreeImage.h>
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "bench_support.h"
#include "item/image_decode_cost.h"
#include "item/image_library.h"
#include "item/image_reader.h"
#include "util/console.h"
#include "util/kernel_handle.h"
#include "util/memory_allowance.h"
#include "util/str.h"

namespace {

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
    const bool decoded = bitmap != nullptr;
    FreeImage_Unload(bitmap);
    if (!decoded) {
        console::write_line(fmt::format("error: {} did not decode: {}", name, lastImageMessage()));
        return 1;
    }
    const double pixels = static_cast<double>(header->dimensions.pixels());
    console::write_line(fmt::format(
        "peak {} {}x{} peak_bytes {} per_pixel {:.2f} counted_per_pixel {:.2f} kept_per_pixel {:.2f} seconds {:.2f}",
        name, header->dimensions.width, header->dimensions.height, counting.peak(),
        static_cast<double>(counting.peak()) / pixels, static_cast<double>(header->decoderBytes) / pixels,
        static_cast<double>(header->keptBytes) / pixels, seconds));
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
