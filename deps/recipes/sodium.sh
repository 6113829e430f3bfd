# Debian's source has no configure; autogen.sh would try to download, so autoreconf.
# The program takes SHA-256 and the hexadecimal form from it, both in the
# minimal build, which leaves out a fifth of the library.
cp -a "$SRC/." "$BUILD/src"
(cd "$BUILD/src" && autoreconf -fi >autoreconf.log 2>&1)
BUILD="$BUILD/src" autotools_build "$BUILD/src" --disable-ssp --with-pic=no --enable-minimal --disable-dependency-tracking
