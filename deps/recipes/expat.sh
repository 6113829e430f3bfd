# Expat, for libarchive's xar reader (a xar's table of contents is XML): the
# static library alone. Debian's source keeps the library in expat/. Its
# security fixes test `XML_DTD == 1`, which the autotools build defines and
# the CMake one leaves empty: give the two features a value.
cmake_configure "$SRC/expat" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
  -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=ON
sed -i -e 's/^#define XML_DTD$/#define XML_DTD 1/' -e 's/^#define XML_NS$/#define XML_NS 1/' "$BUILD/cmake/expat_config.h"
grep -q '^#define XML_DTD 1$' "$BUILD/cmake/expat_config.h"
cmake_compile
cmake --install "$BUILD/cmake" >"$BUILD/install.log" 2>&1
test -f "$PREFIX/lib/libexpat.a"
