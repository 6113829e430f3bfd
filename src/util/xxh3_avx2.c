/* XXH3 with AVX2; built with -mavx2 and reached only after the processor
   check of xxh3.cpp. */
#ifndef __AVX2__
#error "this unit is built with -mavx2"
#endif
#define XXH_VECTOR XXH_AVX2
#define XXH3_KERNELS_TABLE corvanta_xxh3_avx2_kernels
#include "util/xxh3_kernels_body.h"
