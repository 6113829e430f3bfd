# libjpeg-turbo: the plain libjpeg API only (FreeImage and libtiff use nothing
# else). The SIMD code is assembled with nasm.
cmake_build "$SRC" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
  -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm
