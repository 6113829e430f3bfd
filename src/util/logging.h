#pragma once
// The program's one logger, "app_logger": its lines stay in memory and are
// read only by the crash report. Every call passes its call site, whose
// function name the "%!" field prints.
#include <fmt/format.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/spdlog.h>

#include <ctime>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace logging {

inline constexpr const char* kLoggerName = "app_logger";
inline constexpr size_t kBufferedLines = 1000;
inline constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S.%e [%-5l][%t:%!] %v";

// Builds the logger, makes it spdlog's default, starts the 2-second flusher
// and installs the crash handlers. Called once, first thing at start-up.
void setup();

// The formatter of every log line: kPattern, local time, CR LF at the end.
std::unique_ptr<spdlog::formatter> make_line_formatter();

// The logger alone: ring-buffer sink, pattern, level info, flushed on error,
// and an error handler that throws the logger's error text into the caller.
std::shared_ptr<spdlog::logger> make_app_logger();

// The "%t" flag: the thread id in upper-case hexadecimal, at least 5 digits.
class ThreadIdHexFormatter final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm& time, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::custom_flag_formatter> clone() const override;
};

// "Class::method" out of the compiler's full signature of a function
// ("int Class::method(int) const"); the whole text when it cannot tell.
std::string_view function_name_of(std::string_view signature);

namespace detail {

// The function name of a call site, NUL-terminated for spdlog; lives as long
// as the log call.
class CallSiteName {
public:
    explicit CallSiteName(const char* signature);
    const char* c_str() const { return buffer_; }

private:
    char buffer_[192];
};

}  // namespace detail

// A format string checked at compile time, with the call site it is written at.
template <typename... Args>
struct FormatAt {
    template <typename Text>
        requires std::is_convertible_v<const Text&, std::string_view>
    consteval FormatAt(const Text& format, std::source_location site = std::source_location::current())
        : text(format), where(site) {}

    fmt::format_string<Args...> text;
    std::source_location where;
};

template <typename... Args>
void log(spdlog::level::level_enum level, const std::source_location& where, fmt::format_string<Args...> text,
         Args&&... args) {
    spdlog::logger* logger = spdlog::default_logger_raw();
    if (logger == nullptr || !logger->should_log(level))
        return;
    const detail::CallSiteName name(where.function_name());
    logger->log(spdlog::source_loc{where.file_name(), static_cast<int>(where.line()), name.c_str()}, level, text,
                std::forward<Args>(args)...);
}

template <typename... Args>
void info(FormatAt<std::type_identity_t<Args>...> text, Args&&... args) {
    log<Args...>(spdlog::level::info, text.where, text.text, std::forward<Args>(args)...);
}

template <typename... Args>
void warn(FormatAt<std::type_identity_t<Args>...> text, Args&&... args) {
    log<Args...>(spdlog::level::warn, text.where, text.text, std::forward<Args>(args)...);
}

template <typename... Args>
void error(FormatAt<std::type_identity_t<Args>...> text, Args&&... args) {
    log<Args...>(spdlog::level::err, text.where, text.text, std::forward<Args>(args)...);
}

}  // namespace logging

// Traces a function: "Entry" (or "Entry: {text}") now, "Exit" however the
// scope is left, both at its level and with its call site.
class LogScope {
public:
    explicit LogScope(std::source_location where = std::source_location::current());

    template <typename... Args>
    explicit LogScope(logging::FormatAt<std::type_identity_t<Args>...> text, Args&&... args) : where_(text.where) {
        logging::log(level_, where_, "Entry: {}", fmt::format(text.text, std::forward<Args>(args)...));
    }

    // Never throws: a failed "Exit" line is dropped rather than ending the
    // program while an exception may already be on its way.
    ~LogScope();

    LogScope(const LogScope&) = delete;
    LogScope& operator=(const LogScope&) = delete;

private:
    std::source_location where_;
    spdlog::level::level_enum level_ = spdlog::level::info;
};
