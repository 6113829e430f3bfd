# FreeImage from the project's own CMake description (deps/freeimage), against
# the codec libraries already in the prefix.
#
# Plugin.cpp keeps a _findfirst handle in a long, which cuts 64-bit handles
# (it is used when FreeImage_Initialise(FALSE) looks for external plugins).
sed -i 's/long find_handle;/intptr_t find_handle;/; s/(find_handle = (long)_findfirst/(find_handle = _findfirst/' \
  "$SRC/Source/FreeImage/Plugin.cpp"
grep -q 'intptr_t find_handle;' "$SRC/Source/FreeImage/Plugin.cpp"
# What a picture may allocate is kept by the program's allocation hooks; the
# patch keeps what they cannot (picture-bounds.patch): no embedded thumbnail
# decoded (JPEG JFXX and EXIF, TIFF, PSD, TARGA, EXR), a JPEG's decompressor
# started only once its header is read and stopped past 100 scans,
# OpenEXR's reads failing at the file's end, header checks that keep pixels
# inside their bitmaps (JPEG components, icon sizes, TIFF depth, TARGA's
# line cache), LibRaw writing no message of its own to the console, and
# the failure paths of an allocation refused kept whole: a bitmap whose
# metadata map is not made is not handed out, TARGA leaves its caller's
# bitmap to it, XPM, PSD and JPEG XR check what they were given, and XPM
# unloads its bitmap when its colour map is refused.
patch -d "$SRC" -p1 --quiet <"$HERE/freeimage/picture-bounds.patch"
grep -q 'LIBRAW_QUIET' "$SRC/Source/FreeImage/PluginRAW.cpp"
# PSD run-length rows are cut at the end of their data and of their line
# (a count longer than the row's data copied with a negative length, and a
# literal run past its data never ended), and a document's depth, channels
# and size are checked before its rows are (run-length-rows.patch).
patch -d "$SRC" -p1 --quiet <"$HERE/freeimage/run-length-rows.patch"
grep -q 'PSD_MAX_CHANNELS' "$SRC/Source/FreeImage/PSDParser.cpp"
# libtiff gives a TIFF's IPTC record as its bytes and their count; the
# plugin swapped and read it as that many 32-bit words, four times past its
# end. Words of a record in the other byte order, which libtiff swaps, are
# put back in a copy (tiff-iptc-bytes.patch).
patch -d "$SRC" -p1 --quiet <"$HERE/freeimage/tiff-iptc-bytes.patch"
if grep -q 'TIFFSwabArrayOfLong((uint32 \*) profile' "$SRC/Source/FreeImage/PluginTIFF.cpp"; then
  echo "the TIFF plugin still swaps the IPTC record" >&2
  exit 1
fi
# A BMP info header of every version is read, not the 40-byte one alone
# (a check of Debian's took the others for damage): bmp-header-versions.patch.
patch -d "$SRC" -p1 --quiet <"$HERE/freeimage/bmp-header-versions.patch"
grep -q 'case 124:' "$SRC/Source/FreeImage/PluginBMP.cpp"
# Every allocation is checked, and what a refused one leaves is freed: an
# exception thrown inside a plugin ends its load there and the plugin's own
# close still runs; the metadata functions and the readers of Exif, IPTC and
# TIFF tags that plugins call end with a failure instead of throwing; GIF
# makes its 4 MiB compressor map only to compress (refused-allocations.patch).
patch -d "$SRC" -p1 --quiet <"$HERE/freeimage/refused-allocations.patch"
grep -q 'ReportPluginException' "$SRC/Source/FreeImage/Plugin.cpp"
# What fuzzing the picture path found (fuzzed-files.patch): an XPM pixel row
# shorter than its picture was read past its end; a PNG whose data failed
# lost its bitmap (kept in locals that setjmp does not keep); an uncompressed
# TARGA cut short was read row after row past the file's end into what the
# memory held; a TIFF without a samples-per-pixel tag was read as grey with
# alpha, two samples a pixel, past its strip; a PFM or PNM header number past
# an int overflowed; a GIF's LZW code size past 11 shifted past the word; an
# XPM colour name ending in a space was read past its end; a resolution
# that is no number or past the bitmap's field (JPEG XR, TIFF, fax) was
# converted as it came; a PNM sample past its maximum overflowed its scaling;
# a TIFF of separate planes wrote planes past the pixels of a bitmap made
# with fewer bytes a pixel, and planes of under 8 bits a sample were
# stepped through by no bytes at a time; a TIFF's ASCII field was copied
# for the count of its definition past the shorter string libtiff kept; and
# the stream LibRaw reads lines through filled its buffer with no zero at the
# end of a line longer than it, which LibRaw then searched past; and a raw
# PNM cut short was read sample by sample to its claimed end (a 1 KB file
# claiming 290 million pixels took 9 s): it stops at the file's end; a PCX
# whose lines are shorter than its width was read past them; a TIFF
# rational past a LONG or no number was converted as it came; a PSD's
# negative resolution was converted to an unsigned one; an XPM colour
# grey<N> past 100 per cent was converted past a byte: it is no colour; and
# a WebP's bitmap was made and cleared before its decode, which 124 bytes
# claiming 15,392 x 15,392 pixels end at once: it is made once the picture
# decoded.
patch -d "$SRC" -p1 --quiet <"$HERE/freeimage/fuzzed-files.patch"
grep -q 'Pixel string too short' "$SRC/Source/FreeImage/PluginXPM.cpp"
grep -q 'GIF_MAX_MIN_CODE_SIZE' "$SRC/Source/FreeImage/PluginGIF.cpp"
grep -q 'res_x = DotsPerMeterOf' "$SRC/Source/FreeImage/PSDParser.cpp"
grep -q 'once the picture decoded' "$SRC/Source/FreeImage/PluginWebP.cpp"
# A run-length BMP's stream may end with end-of-bitmap, with the
# end-of-line of its last row (as ImageMagick and most writers end it,
# before the end-of-bitmap), with a delta past the last row or with the
# file; Debian's rewrite of the 8-bit reader refused all but the first, and
# both readers refused data that ran out. Rows never reached stay black, and
# nothing is still written past a row or below the last one; a literal run
# past a row's end is read and dropped (bmp-rle-endings.patch).
patch -d "$SRC" -p1 --quiet <"$HERE/freeimage/bmp-rle-endings.patch"
grep -q 'stream_ended:' "$SRC/Source/FreeImage/PluginBMP.cpp"
# A TIFF read line by line into a bitmap of another pixel size stepped over
# the bitmap's whole pitch, padding included, and so read its source line,
# and wrote the alpha of a CMYK one, past their ends (tiff-line-pixels.patch).
patch -d "$SRC" -p1 --quiet <"$HERE/freeimage/tiff-line-pixels.patch"
grep -q 'pixel < bits + dst_line; pixel += Bpp' "$SRC/Source/FreeImage/PluginTIFF.cpp"
# A float turned into a rational by its continued fraction multiplied its
# terms past a LONG; a shorter expansion is taken when they pass one
# (rational-terms.patch).
patch -d "$SRC" -p1 --quiet <"$HERE/freeimage/rational-terms.patch"
grep -q 'a shorter expansion,' "$SRC/Source/Metadata/FIRational.cpp"
cmake_build "$HERE/freeimage" -DFREEIMAGE_SRC="$SRC"
# Consumers link the whole codec chain; pkg-config --static --libs freeimage gives it.
write_pc freeimage 3.18.0 "-lfreeimage" \
  "libraw libjxr libopenjp2 OpenEXR libtiff-4 libwebpmux libwebpdemux libwebp libjpeg libpng16 zlib"
sed -i 's|^Cflags:.*|Cflags: -I${includedir} -DFREEIMAGE_LIB|' "$PREFIX/lib/pkgconfig/freeimage.pc"
