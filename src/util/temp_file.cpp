/*
 * Gives up or deletes the owned file; an empty path means that nothing is owned.
 */
#include "util/temp_file.h"

#include <system_error>
#include <utility>

#include "util/logging.h"
#include "util/str.h"
#include "util/windows_error.h"

std::filesystem::path TempFile::keep() noexcept {
    // A path merely moved from has an unspecified value; the exchange leaves it empty for certain.
    return std::exchange(path_, std::filesystem::path());
}

bool TempFile::remove() noexcept {
    if (path_.empty())
        return true;
    // Ownership ends before the attempt, so a failed deletion is not repeated by the destructor.
    const std::filesystem::path path = keep();
    std::error_code error;
    std::filesystem::remove(path, error);
    if (!error)
        return true;
    try {
        logging::error("cannot remove '{}': {}", str::path_to_utf8(path), system_message(error));
    } catch (...) {
        // Nothing more to do about a file that stays.
    }
    return false;
}
