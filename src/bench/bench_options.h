#pragma once
// The command lines of the /benchmark mode: the timed comparison of two
// paths, and the in-memory hash benchmark (--hashbench). Arguments are UTF-8,
// the program path first.
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

inline constexpr char kUsage[] =
    "usage: Corvanta /benchmark <left> <right> [--content] [--replica] [--cache file.db] [--repeat N] "
    "[--levels N] [--out file.csv] [--label name]\n"
    "       Corvanta /benchmark --hashbench [--size MB] [--block KB] [--repeat N] [--out file.csv] "
    "[--label name]\n";

struct BenchOptions {
    std::string left;
    std::string right;
    std::string outFile;
    std::string label;
    std::string cacheFile;
    bool content = false;
    bool replica = false;
    int32_t repeat = 3;   // at least 1
    int32_t levels = 64;  // subfolder levels of the comparison
    // Why the command line was refused, naming the option or argument;
    // empty when the options are usable.
    std::string error;
};

// The most runs --repeat asks for; more is a typing slip, not a benchmark.
inline constexpr int32_t kMostRepeats = 10000;

// --repeat is 0 (taken as 1) to kMostRepeats, --levels 0 up; both digits
// only. An unknown option, an option missing its value, a number out of range
// or not a number, and other than two paths are refused through `error`. A
// value is taken unchanged, even one beginning with a hyphen.
BenchOptions parse_options(const std::vector<std::string>& arguments);

struct HashBenchOptions {
    uint64_t sizeMb = 256;  // buffer, MiB
    uint64_t blockKb = 32;  // block of the chunked runs, KiB
    int32_t repeat = 5;     // at least 1
    std::string outFile;
    std::string label;
    // Why an option was refused; empty when the options are usable.
    std::string error;
};

inline constexpr uint64_t kBytesPerMb = uint64_t{1024} * 1024;
inline constexpr uint64_t kBytesPerKb = 1024;

// --size and --block are digits only (0 becomes 1); a sign, other characters,
// a 64-bit overflow of the count or of its bytes, or a buffer above
// `availableBytes` (the free physical memory) is refused through `error`, as
// are --repeat as for the comparison, an unknown option and any path.
HashBenchOptions parse_hashbench_options(const std::vector<std::string>& arguments, uint64_t availableBytes);

}  // namespace bench
