# OpenJPEG 2 library only. Consumers must define OPJ_STATIC, otherwise
# openjpeg.h declares every function dllimport.
cmake_build "$SRC" -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_CODEC=OFF \
  -DBUILD_TESTING=OFF -DBUILD_DOC=OFF
