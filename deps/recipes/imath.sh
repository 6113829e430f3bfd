# Imath (half floats and vector maths) for OpenEXR and for FreeImage's TIFF
# plugin, which includes Imath/half.h. An empty library suffix gives a plain
# libImath.a instead of libImath-3_1.a.
cmake_build "$SRC" -DBUILD_TESTING=OFF -DPYTHON=OFF -DDOCS=OFF -DIMATH_LIB_SUFFIX= -DIMATH_INSTALL_PKG_CONFIG=ON
