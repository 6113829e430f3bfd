#pragma once
// The passes of a text comparison that read line texts, run on the rows the
// matcher and the row emitter made: each one-sided block slides to its most
// natural place, then the lines of each changed run are paired by similarity,
// and a pair of equal lines is no change.
#include <cstdint>

class DiffItem;
class DiffTable;
class StatusIO;

// A run of changed rows whose left and right line counts multiply to more than
// this is not paired line by line: pairing costs that product.
inline constexpr int64_t kChangePairingLimit = 1'000'000;

// False when the status asked to stop.
bool runLineTextPasses(DiffItem& left, DiffItem& right, DiffTable& table, StatusIO& status, bool ignoreCase,
                       int64_t pairingLimit = kChangePairingLimit);
