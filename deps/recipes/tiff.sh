# libtiff with the codecs whose libraries are in the prefix. libtiff turns a
# codec off silently when it does not find its library, so every wanted one is
# switched on explicitly and checked below. LZMA_API_STATIC: without it lzma.h
# declares liblzma's functions dllimport.
export CFLAGS="$CFLAGS -DLZMA_API_STATIC"
# A refused allocation leaves libtiff's state whole (refused-allocations.patch):
# merging a codec's or a plugin's tag definitions lost the field array but kept
# its count, and the next tag looked up read through null; a tag whose value
# was refused kept its count, and was handed out as a null value; JPEG
# tables whose copy was refused kept their length, and were read through
# null; PixarLog went on without its companding tables and decoded through
# them; and the RGBA reader's YCbCr conversion read a default whose making
# was refused through pointers never set.
patch -d "$SRC" -p1 --quiet <"$HERE/tiff/refused-allocations.patch"
grep -q 'TIFFField \*\*fields;' "$SRC/libtiff/tif_dirinfo.c"
grep -q 'No space for PixarLog tables' "$SRC/libtiff/tif_pixarlog.c"
cmake_build "$SRC" -Dzlib=ON -Djpeg=ON -Dold-jpeg=ON -Dlzma=ON -Dzstd=ON -Dwebp=ON -Dpixarlog=ON \
  -Djbig=OFF -Dlerc=OFF -Dlibdeflate=OFF -Djpeg12=OFF -Dcxx=OFF -Dtiff-opengl=OFF \
  -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dsphinx=OFF
for codec in ZIP JPEG LZMA ZSTD WEBP; do
  # grep reads both files itself: piped from cat, a match found early ends grep
  # while cat still writes, and pipefail takes cat's broken pipe for a failure.
  grep -q -h "#define ${codec}_SUPPORT 1" "$PREFIX/include/tiffconf.h" "$BUILD/cmake/libtiff/tif_config.h" \
    || { echo "libtiff built without $codec" >&2; exit 1; }
done
