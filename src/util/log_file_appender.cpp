/*
 * Passes each piece of log text to write_all until one fails, then drops all later ones for the
 * life of the object.
 */
#include "util/log_file_appender.h"

#include <fmt/format.h>

#include "util/console.h"
#include "util/logging.h"
#include "util/str.h"
#include "util/win_error.h"

void LogFileAppender::append(HANDLE file, const std::string& bytes, const std::filesystem::path& name,
                             std::string_view tag) {
    if (cutShort_ || bytes.empty())
        return;
    const uint32_t error = write_all(file, bytes.data(), bytes.size(), write_);
    if (error == ERROR_SUCCESS)
        return;
    // Set before the message is built and sent, so a report that throws is not repeated by the
    // next append.
    cutShort_ = true;
    const std::string text = fmt::format("the log \"{}\" could not be written whole ({}): lines are missing from it",
                                         str::path_to_utf8(name), WinError::fromCode(error).message);
    console::write_line(text);
    logging::warn("{} {}", tag, text);
}
