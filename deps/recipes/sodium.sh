# Debian's source has no configure; autogen.sh would try to download, so autoreconf.
cp -a "$SRC/." "$BUILD/src"
(cd "$BUILD/src" && autoreconf -fi >autoreconf.log 2>&1)
BUILD="$BUILD/src" autotools_build "$BUILD/src" --disable-ssp --with-pic=no
