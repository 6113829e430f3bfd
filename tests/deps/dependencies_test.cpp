// Each cross-built library does real work once: a recipe that builds but
// produces a broken or stubbed library fails here, not in a feature later.
#include <windows.h>

#include <FreeImage.h>
#include <archive.h>
#include <archive_entry.h>
#include <bzlib.h>
#include <lz4.h>
#include <lzma.h>
#include <sodium.h>
#include <sqlite3.h>
#include <xxhash.h>
#include <zlib.h>
#include <zstd.h>

#include <gtest/gtest.h>

#include "support/tar_file.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Input for the compression round trips and for the tar entry. The decoded copies are strings of
// exactly this length, so a decoder that yields more has no room for it, and one that yields less
// fails the comparison.
const std::string kText = "Corvanta compares files. Corvanta compares folders. Corvanta compares archives.";

TEST(Dependencies, CompressionLibrariesRoundTrip) {
    // CRC-32's well-known check value for these nine digits. A fixed answer shows an error that a
    // round trip would hide because both directions share it.
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>("123456789"), 9), 0xCBF43926u);

    // The bound covers the worst case, so compression can't fail for want of room. The result is
    // either a size or an error code in the same size_t, so it must pass ZSTD_isError before it
    // serves as a length.
    std::vector<char> zbuf(ZSTD_compressBound(kText.size()));
    const size_t zsize = ZSTD_compress(zbuf.data(), zbuf.size(), kText.data(), kText.size(), 3);
    ASSERT_FALSE(ZSTD_isError(zsize));
    std::string zout(kText.size(), '\0');
    EXPECT_EQ(ZSTD_decompress(zout.data(), zout.size(), zbuf.data(), zsize), kText.size());
    EXPECT_EQ(zout, kText);

    std::vector<char> lbuf(LZ4_compressBound(static_cast<int>(kText.size())));
    const int lsize = LZ4_compress_default(kText.data(), lbuf.data(), static_cast<int>(kText.size()), static_cast<int>(lbuf.size()));
    ASSERT_GT(lsize, 0);
    std::string lout(kText.size(), '\0');
    // The decoder returns the byte count, or a negative number on malformed input, so this one
    // comparison covers both.
    EXPECT_EQ(LZ4_decompress_safe(lbuf.data(), lout.data(), lsize, static_cast<int>(lout.size())), static_cast<int>(kText.size()));
    EXPECT_EQ(lout, kText);

    std::vector<char> bbuf(kText.size() * 2 + 600);
    // Goes in as the buffer's capacity and comes back as the compressed length, which the decoder
    // then takes as its input size.
    auto bsize = static_cast<unsigned>(bbuf.size());
    // bzip2 takes its source through a non-const pointer, hence the copy.
    std::string input = kText;
    ASSERT_EQ(BZ2_bzBuffToBuffCompress(bbuf.data(), &bsize, input.data(), static_cast<unsigned>(input.size()), 9, 0, 0), BZ_OK);
    std::string bout(kText.size(), '\0');
    auto boutSize = static_cast<unsigned>(bout.size());
    ASSERT_EQ(BZ2_bzBuffToBuffDecompress(bout.data(), &boutSize, bbuf.data(), bsize, 0, 0), BZ_OK);
    EXPECT_EQ(bout, kText);

    std::vector<uint8_t> xbuf(lzma_stream_buffer_bound(kText.size()));
    // The encoder advances this from 0 to the end of what it wrote, so below it is the compressed
    // length, while xbuf.size() is only the capacity.
    size_t xpos = 0;
    ASSERT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(kText.data()),
                                      kText.size(), xbuf.data(), &xpos, xbuf.size()), LZMA_OK);
    std::string xout(kText.size(), '\0');
    // Passed by pointer because the decoder writes the needed amount back when the limit is too
    // low; the maximum value turns the limit off.
    uint64_t memlimit = UINT64_MAX;
    size_t inPos = 0, outPos = 0;
    ASSERT_EQ(lzma_stream_buffer_decode(&memlimit, 0, nullptr, xbuf.data(), &inPos, xpos,
                                        reinterpret_cast<uint8_t*>(xout.data()), &outPos, xout.size()), LZMA_OK);
    EXPECT_EQ(xout, kText);
}

TEST(Dependencies, HashesAndSqlite) {
    // 0 means initialised now, 1 already initialised and -1 failed, so a repeated call passes too.
    ASSERT_GE(sodium_init(), 0);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>("abc"), 3);
    // Two hex digits for each of the 32 bytes plus the closing NUL: 65 characters.
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    EXPECT_STREQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    EXPECT_EQ(XXH3_64bits("", 0), 0x2D06800538D394C2ull);

    EXPECT_TRUE(sqlite3_threadsafe());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT 6 * 7", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 42);
    // The statement goes first: sqlite3_close refuses a connection that still has unfinalized
    // statements.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST(Dependencies, LibarchiveReadsAGzippedTarFromMemory) {
    // The library is built to read only: the tar is written by hand and
    // gzipped with zlib.
    testing_support::TempFolder folder;
    const std::filesystem::path tarPath = folder.path() / "hello.tar";
    testing_support::write_tar(tarPath, {{"dir/hello.txt", kText}}, 1700000000);
    const std::string tar = testing_support::read_file(tarPath);

    constexpr int kGzipWindowBits = 15 + 16;  // the largest window, in a gzip wrapper
    constexpr int kMemoryLevel = 8;
    z_stream zip{};
    ASSERT_EQ(deflateInit2(&zip, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY), Z_OK);
    // Asked after deflateInit2, since the bound depends on the stream's settings. With this much
    // room a single deflate call with Z_FINISH reaches Z_STREAM_END.
    std::vector<char> buffer(deflateBound(&zip, static_cast<uLong>(tar.size())) + 64);
    zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(tar.data()));
    zip.avail_in = static_cast<uInt>(tar.size());
    zip.next_out = reinterpret_cast<Bytef*>(buffer.data());
    zip.avail_out = static_cast<uInt>(buffer.size());
    ASSERT_EQ(deflate(&zip, Z_FINISH), Z_STREAM_END);
    const size_t used = zip.total_out;
    deflateEnd(&zip);

    archive* in = archive_read_new();
    // Filters and formats have to be registered before the archive is opened, as opening picks
    // among them by content.
    archive_read_support_filter_all(in);
    archive_read_support_format_all(in);
    // libarchive reads straight from this buffer, so it must outlive the reader.
    ASSERT_EQ(archive_read_open_memory(in, buffer.data(), used), ARCHIVE_OK);
    archive_entry* entry = nullptr;
    ASSERT_EQ(archive_read_next_header(in, &entry), ARCHIVE_OK);
    EXPECT_STREQ(archive_entry_pathname(entry), "dir/hello.txt");
    std::string content(kText.size(), '\0');
    EXPECT_EQ(archive_read_data(in, content.data(), content.size()), static_cast<la_ssize_t>(kText.size()));
    EXPECT_EQ(content, kText);
    // Filter 0 is the one next to the tar reader; gzip here proves that the data really came
    // through decompression.
    EXPECT_EQ(archive_filter_code(in, 0), ARCHIVE_FILTER_GZIP);
    archive_read_free(in);
}

TEST(Dependencies, FreeImageDecodesWhatItEncodes) {
    FreeImage_Initialise(TRUE);
    EXPECT_EQ(FreeImage_GetFIFCount(), 37);
    // Ids follow the order in which the plugins are registered, so a name checked at a fixed id
    // also notices an earlier plugin that is absent.
    EXPECT_STREQ(FreeImage_GetFormatFromFIF(FIF_EXR), "EXR");
    // JPEG 2000 refuses images much smaller than this.
    FIBITMAP* image = FreeImage_Allocate(64, 40, 24);
    ASSERT_NE(image, nullptr);
    // The fields run blue, green, red, reserved on Windows, so the third value makes this red.
    RGBQUAD red{0, 0, 255, 0};
    FreeImage_SetPixelColor(image, 3, 2, &red);
    for (const FREE_IMAGE_FORMAT format : {FIF_PNG, FIF_TIFF, FIF_WEBP, FIF_JP2}) {
        FIMEMORY* memory = FreeImage_OpenMemory();
        // WebP is lossy by default, which could shift the pixel from the exact 255 expected below.
        ASSERT_TRUE(FreeImage_SaveToMemory(format, image, memory, format == FIF_WEBP ? WEBP_LOSSLESS : 0))
            << FreeImage_GetFormatFromFIF(format);
        // Saving leaves the position at the end of the stream; detection and loading have to start
        // at its beginning.
        FreeImage_SeekMemory(memory, 0, SEEK_SET);
        EXPECT_EQ(FreeImage_GetFileTypeFromMemory(memory), format);
        FIBITMAP* back = FreeImage_LoadFromMemory(format, memory);
        ASSERT_NE(back, nullptr) << FreeImage_GetFormatFromFIF(format);
        EXPECT_EQ(FreeImage_GetWidth(back), 64u);
        RGBQUAD pixel{};
        FreeImage_GetPixelColor(back, 3, 2, &pixel);
        EXPECT_EQ(pixel.rgbRed, 255) << FreeImage_GetFormatFromFIF(format);
        FreeImage_Unload(back);
        FreeImage_CloseMemory(memory);
    }
    FreeImage_Unload(image);
    FreeImage_DeInitialise();
}

}  // namespace
