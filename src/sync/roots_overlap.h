#pragma once
// Two synchronisation roots that are one folder, or one inside the other,
// would have the run change its own source.
#include <functional>
#include <string>

namespace sync {

// Where a root lies on the file system, in plain form; tests give their own.
using RootResolver = std::function<std::wstring(const std::wstring& root)>;

// True when the roots overlap by their final paths (links, junctions and
// drive aliases resolved; a root not made yet through its nearest existing
// folder) or by their full paths as given; case is ignored.
bool roots_overlap(const std::wstring& left, const std::wstring& right);
bool roots_overlap(const std::wstring& left, const std::wstring& right, const RootResolver& resolve);

// The message that refuses such roots.
std::string roots_overlap_message(const std::string& left, const std::string& right);

}  // namespace sync
