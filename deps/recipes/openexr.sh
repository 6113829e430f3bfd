# OpenEXR against the prefix's Imath and zlib. The FORCE_INTERNAL switches and
# FETCHCONTENT_FULLY_DISCONNECTED make sure it never tries to download either.
# Empty suffixes give plain libOpenEXR.a, libIex.a, libIlmThread.a.
#
# FreeImage reads EXR through the C++ library (OpenEXR, Iex, IlmThread), which
# does not use the new C core or the utility library: those two are left out,
# a quarter of the build.
sed -i -e '/^add_subdirectory( *OpenEXRCore *)/d' -e '/^add_subdirectory( *OpenEXRUtil *)/d' "$SRC/src/lib/CMakeLists.txt"
if grep -q 'OpenEXRCore\|OpenEXRUtil' "$SRC/src/lib/CMakeLists.txt"; then
  echo "OpenEXR's library list has changed: the C core and the utilities are still in it" >&2
  exit 1
fi
#
# A picture's allowance is kept by the program's allocation hooks on the
# decoding thread, which see malloc and free: no thread pool (its Windows
# semaphore is left out with the threads, no-threads.patch), and aligned
# blocks through MinGW's __mingw_aligned_malloc (over malloc) instead of the
# C runtime's _aligned_malloc.
patch -d "$SRC" -p1 --quiet <"$HERE/openexr/no-threads.patch"
# A header or a scanline or tiled file reader whose making meets a refused
# allocation frees what it had made (refused-allocations.patch): no
# destructor runs for an object not made. DWA's aligned coefficient blocks
# throw when refused: a null block passed for an aligned one and was written
# through. A tiled file's row of tiles is owned until its cache holds it: an
# insertion refused lost it. The RLE, PIZ, PXR24 and B44 compressors free
# the buffers they made before one refused, and DWA forgets a buffer it
# replaces before making the next: a refusal left it a size with no buffer,
# or a freed one, which the next tile wrote through.
patch -d "$SRC" -p1 --quiet <"$HERE/openexr/refused-allocations.patch"
grep -q 'no destructor runs for a header that was not made' "$SRC/src/lib/OpenEXR/ImfHeader.cpp"
grep -q 'A refused block would pass for an aligned one' "$SRC/src/lib/OpenEXR/ImfDwaCompressorSimd.h"
sed -i -e 's/return _aligned_malloc (size, alignment);/return __mingw_aligned_malloc (size, alignment);/' \
  -e 's/_aligned_free (ptr);/__mingw_aligned_free (ptr);/' "$SRC/src/lib/OpenEXR/ImfSystemSpecific.h"
if grep -q '[ (]_aligned_\(malloc\|free\) *(' "$SRC/src/lib/OpenEXR/ImfSystemSpecific.h"; then
  echo "OpenEXR still calls the C runtime's aligned allocator" >&2
  exit 1
fi
cmake_build "$SRC" -DBUILD_TESTING=OFF -DOPENEXR_ENABLE_THREADING=OFF -DOPENEXR_BUILD_TOOLS=OFF -DOPENEXR_INSTALL_EXAMPLES=OFF \
  -DOPENEXR_FORCE_INTERNAL_ZLIB=OFF -DOPENEXR_FORCE_INTERNAL_IMATH=OFF \
  -DFETCHCONTENT_FULLY_DISCONNECTED=ON -DOPENEXR_LIB_SUFFIX= -DOPENEXR_INSTALL_PKG_CONFIG=ON
sed -i 's/ -lOpenEXRUtil${libsuffix}//; s/ -lOpenEXRCore${libsuffix}//' "$PREFIX/lib/pkgconfig/OpenEXR.pc"
if grep -q 'OpenEXRUtil\|OpenEXRCore' "$PREFIX/lib/pkgconfig/OpenEXR.pc"; then
  echo "OpenEXR.pc still names the libraries left out" >&2
  exit 1
fi
