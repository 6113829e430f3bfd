#pragma once
// Why the scan listed a folder but did not enter it (FF::notEntered): what it
// holds was never looked at either way, but the user is told which it was.
#include <cstdint>

namespace not_entered_reason {

inline constexpr uint8_t kEntered = 0;
// Hidden or system: such folders are never entered.
inline constexpr uint8_t kHiddenOrSystem = 1;
// The folder lies at the last level a recursive scan goes down to.
inline constexpr uint8_t kLevelLimit = 2;
// A link (junction, symbolic link) the scan does not follow: it leads back to
// the folder that holds it or one above, or where it leads cannot be told.
inline constexpr uint8_t kLinkNotFollowed = 3;
// An archive's file or symbolic link below which the archive stores members:
// extracting leaves them out, and so does the listing. Such an entry is a
// file, not a folder: its row gets no verdict all the same.
inline constexpr uint8_t kMembersBelowLeftOut = 4;

}  // namespace not_entered_reason
