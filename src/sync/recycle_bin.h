#pragma once
// Moving one file, or one folder already found empty, to the recycle bin
// without any window. Never given a folder with entries: the shell would
// take along what the plan never listed (and, where it deletes instead,
// follow links out of the tree).
#include <cstdint>
#include <string>

namespace sync {

struct RecycleOutcome {
    bool done = false;
    bool aborted = false;  // the shell reported an aborted operation
    uint32_t code = 0;     // HRESULT or shell error code of a failure
};

// The path is a plain full path (the shell takes no "\\?\" form). COM must
// be initialised on the calling thread for the shell's file operation; where
// that operation is not implemented, the older shell call does the move.
RecycleOutcome move_to_recycle_bin(const std::wstring& path);

}  // namespace sync
