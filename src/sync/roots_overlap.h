#pragma once
// Two synchronisation roots that are one folder, or one inside the other,
// would have the run change its own source.
#include <string>

namespace sync {

// Compares the final paths of both roots (links, junctions and drive
// aliases resolved, case ignored); a root that does not exist is taken by
// its full path.
bool roots_overlap(const std::wstring& left, const std::wstring& right);

// The message that refuses such roots.
std::string roots_overlap_message(const std::string& left, const std::string& right);

}  // namespace sync
