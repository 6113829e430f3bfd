/* XXH3 for every x86-64 processor (SSE2). */
#define XXH3_KERNELS_TABLE corvanta_xxh3_baseline_kernels
#include "util/xxh3_kernels_body.h"
