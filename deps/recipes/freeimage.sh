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
cmake_build "$HERE/freeimage" -DFREEIMAGE_SRC="$SRC"
# Consumers link the whole codec chain; pkg-config --static --libs freeimage gives it.
write_pc freeimage 3.18.0 "-lfreeimage" \
  "libraw libjxr libopenjp2 OpenEXR libtiff-4 libwebpmux libwebpdemux libwebp libjpeg libpng16 zlib"
sed -i 's|^Cflags:.*|Cflags: -I${includedir} -DFREEIMAGE_LIB|' "$PREFIX/lib/pkgconfig/freeimage.pc"
