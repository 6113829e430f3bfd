# bzip2 has only a Makefile for the host; build the library alone and install it by hand.
cp -a "$SRC/." "$BUILD/"
cd "$BUILD"
make -j "$JOBS" CC="$CC" AR="$AR" RANLIB="$RANLIB" CFLAGS="-O2 -D_FILE_OFFSET_BITS=64" libbz2.a >build.log 2>&1
install -D -m644 libbz2.a "$PREFIX/lib/libbz2.a"
install -D -m644 bzlib.h "$PREFIX/include/bzlib.h"
write_pc bzip2 1.0.8 -lbz2
