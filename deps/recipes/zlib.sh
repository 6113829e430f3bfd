# zlib's CMake MinGW branch needs the win32/ folder that Debian's source lacks,
# so use its own configure; a static zlib keeps the exe free of zlib1.dll.
cp -a "$SRC/." "$BUILD/"
cd "$BUILD"
CHOST=$HOST ./configure --static --prefix="$PREFIX" >configure.log 2>&1
make -j "$JOBS" libz.a >build.log 2>&1
make install >install.log 2>&1
