# liblzma only; getopt_long would pull in the tools' compatibility code.
cmake_build "$SRC" -DHAVE_GETOPT_LONG=OFF -DBUILD_TESTING=OFF
# libtiff's pkg-config file requires liblzma.pc, which the CMake build does not install.
write_pc liblzma 5.4 -llzma
sed -i 's|^Cflags:.*|Cflags: -I${includedir} -DLZMA_API_STATIC|' "$PREFIX/lib/pkgconfig/liblzma.pc"
