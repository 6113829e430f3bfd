#pragma once
// The converter cache folder: the names of its files, the output files that
// conversions write before they are stored, and pruning to its size cap.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "conv/converter_rule.h"
#include "util/kernel_handle.h"

namespace conv {

// Output being written: the cache file's name, this marker, then the writer's ids.
inline constexpr std::wstring_view kPartMarker = L".part";
// Output kept in the temporary folder when there is no usable cache.
inline constexpr std::wstring_view kTempMarker = L".corvanta";
// A ".part" file younger than the longest time-out plus this margin may belong
// to a conversion still running; older ones are left over from a crash.
inline constexpr std::chrono::seconds kPartFileMargin{600};
inline constexpr std::chrono::seconds kPartFileGrace = std::chrono::seconds(kMaxConverterTimeout) + kPartFileMargin;
// How many taken names creating an output file steps over before it gives up.
inline constexpr int kOutputNameAttempts = 1000;

// "%016llX_%016llX.txt" of the content hash and the command template's hash.
std::wstring cache_file_name(uint64_t contentHash, uint64_t commandHash);

// Creates, exclusively, a file named `stem` followed by the process id and
// random digits, so no two conversions (of this or another running copy)
// ever share one and no one can foresee it. Gives the open file and sets `created`;
// an empty handle when no file could be made.
FileHandle create_output_file(const std::filesystem::path& stem, std::filesystem::path& created);

// Deletes the least recently written files of the folder while the folder
// holds more than `capBytes`. The files named in `kept` are never deleted
// (the folder may exceed the cap by them until a later store), nor are
// ".part" files younger than kPartFileGrace. Errors are logged, never thrown.
void prune_converter_cache(const std::filesystem::path& folder, uint64_t capBytes,
                           const std::vector<std::wstring>& kept);

}  // namespace conv
