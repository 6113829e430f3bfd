# FreeImage from the project's own CMake description (deps/freeimage), against
# the codec libraries already in the prefix.
#
# Plugin.cpp keeps a _findfirst handle in a long, which cuts 64-bit handles
# (it is used when FreeImage_Initialise(FALSE) looks for external plugins).
sed -i 's/long find_handle;/intptr_t find_handle;/; s/(find_handle = (long)_findfirst/(find_handle = _findfirst/' \
  "$SRC/Source/FreeImage/Plugin.cpp"
grep -q 'intptr_t find_handle;' "$SRC/Source/FreeImage/Plugin.cpp"
# The program's bounds on what a picture may allocate (picture-bounds.patch):
# a per-thread allowance for the bitmaps and buffers a load makes, JPEG's
# buffers allocated only after its bitmap and within what is left, no
# embedded thumbnail decoded (JPEG JFXX and EXIF, TIFF, PSD, TARGA, EXR),
# OpenEXR's reads failing at the file's end, and header checks that keep
# pixels inside their bitmaps (JPEG components, icon sizes, TIFF depth).
patch -d "$SRC" -p1 --quiet <"$HERE/freeimage/picture-bounds.patch"
grep -q 'FreeImage_SetThreadPixelAllowance' "$SRC/Source/FreeImage.h"
cmake_build "$HERE/freeimage" -DFREEIMAGE_SRC="$SRC"
# Consumers link the whole codec chain; pkg-config --static --libs freeimage gives it.
write_pc freeimage 3.18.0 "-lfreeimage" \
  "libraw libjxr libopenjp2 OpenEXR libtiff-4 libwebpmux libwebpdemux libwebp libjpeg libpng16 zlib"
sed -i 's|^Cflags:.*|Cflags: -I${includedir} -DFREEIMAGE_LIB|' "$PREFIX/lib/pkgconfig/freeimage.pc"
