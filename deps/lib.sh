# Helpers shared by the recipes. Each recipe runs in its own shell with
#   SRC      the unpacked Debian source tree (patches applied)
#   BUILD    an empty scratch folder
#   PREFIX   the install prefix shared by all dependencies
#   JOBS     parallel jobs for make/ninja
#   TOOLCHAIN_FILE, HOST (x86_64-w64-mingw32)
set -euo pipefail

export CC=${HOST}-gcc-posix CXX=${HOST}-g++-posix
export AR=${HOST}-gcc-ar-posix RANLIB=${HOST}-gcc-ranlib-posix
export RC=${HOST}-windres WINDRES=${HOST}-windres STRIP=${HOST}-strip
export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig"
export PKG_CONFIG_PATH=""
export CFLAGS="-O2 -I$PREFIX/include" CXXFLAGS="-O2 -I$PREFIX/include" LDFLAGS="-L$PREFIX/lib"

# cmake_configure SOURCE_DIR [cmake args...]: configure a static release build in $BUILD/cmake.
cmake_configure() {
  local dir=$1; shift
  cmake -S "$dir" -B "$BUILD/cmake" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" -DCORVANTA_DEPS_PREFIX="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DCMAKE_PREFIX_PATH="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$BUILD/configure.log" 2>&1 \
    || { tail -40 "$BUILD/configure.log" >&2; return 1; }
}

# cmake_compile [targets...]: build the configured tree (all targets by default).
cmake_compile() {
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  cmake --build "$BUILD/cmake" -j "$JOBS" "${targets[@]}" >"$BUILD/build.log" 2>&1 \
    || { tail -40 "$BUILD/build.log" >&2; return 1; }
}

# cmake_build SOURCE_DIR [cmake args...]: configure, build and install a static library.
cmake_build() {
  cmake_configure "$@"
  cmake_compile
  cmake --install "$BUILD/cmake" >"$BUILD/install.log" 2>&1
}

# write_pc NAME VERSION LIBS [REQUIRES]: a pkg-config file for libraries that install none.
write_pc() {
  mkdir -p "$PREFIX/lib/pkgconfig"
  cat >"$PREFIX/lib/pkgconfig/$1.pc" <<PC
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: $1
Description: $1
Version: $2
Requires.private: ${4:-}
Libs: -L\${libdir} $3
Cflags: -I\${includedir}
PC
}

# Configure scripts of autotools projects, with the cross host and static only.
autotools_build() {
  local dir=$1; shift
  (cd "$BUILD" && "$dir/configure" --host="$HOST" --prefix="$PREFIX" \
      --disable-shared --enable-static "$@" >"$BUILD/configure.log" 2>&1) \
    || { tail -40 "$BUILD/configure.log" >&2; return 1; }
  make -C "$BUILD" -j "$JOBS" >"$BUILD/build.log" 2>&1 || { tail -40 "$BUILD/build.log" >&2; return 1; }
  make -C "$BUILD" install >"$BUILD/install.log" 2>&1
}
