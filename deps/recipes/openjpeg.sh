# OpenJPEG 2 library only. Consumers must define OPJ_STATIC, otherwise
# openjpeg.h declares every function dllimport.
#
# A picture's allowance is kept by the program's allocation hooks on the
# decoding thread (src/util/allocation_hooks.cpp), which see malloc and free
# only: no threads of the library's own (OPJ_NUM_THREADS in the
# environment would start them), and its aligned blocks made over malloc
# instead of the C runtime's _aligned_malloc.
#
# A refused allocation ends a decode (refused-allocations.patch): a picture
# header copied without its components, whose allocation was refused, was
# decoded as if it had them.
patch -d "$SRC" -p1 --quiet <"$HERE/openjpeg/refused-allocations.patch"
grep -q 'its components refused' "$SRC/src/lib/openjp2/j2k.c"
cmake_build "$SRC" -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_CODEC=OFF \
  -DBUILD_TESTING=OFF -DBUILD_DOC=OFF -DOPJ_USE_THREAD=OFF -DOPJ_HAVE__ALIGNED_MALLOC=OFF
