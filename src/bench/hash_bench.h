#pragma once
// The in-memory hash benchmark: CRC-32 (zlib), XXH3-64 and XXH3-128 over one
// buffer, chunked as files are read and in one call.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/bench_options.h"

class BenchConsole;

namespace bench {

// The benchmark's buffer: bytes from a 64-bit linear congruential generator
// (Knuth's MMIX constants) started at the golden-ratio constant, each byte
// bits 33..40 of the next state.
void lcg_fill(uint8_t* data, size_t size);

// Every checksum the benchmark computed, summed modulo 2^64 (the 128-bit
// hashes as high xor low) so no run can be optimised away.
uint64_t hash_sink();

// The free physical memory, which bounds the buffer.
uint64_t available_physical_memory();

// Runs with options already checked (no error); the exit code of the mode.
int run_hashbench(const HashBenchOptions& options, BenchConsole& console);

}  // namespace bench
