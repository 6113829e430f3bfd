#include "util/logging.h"

#include <windows.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "util/crash_handler.h"
#include "util/ringbuffer_sink.h"

namespace logging {

void ThreadIdHexFormatter::format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) {
    fmt::format_to(std::back_inserter(dest), "{:05X}", msg.thread_id);
}

std::unique_ptr<spdlog::custom_flag_formatter> ThreadIdHexFormatter::clone() const {
    return std::make_unique<ThreadIdHexFormatter>();
}

namespace {

// The Windows local time of a log message, remembered per thread for the
// second it belongs to: every line asks for six fields of it.
const SYSTEMTIME& local_time_of(spdlog::log_clock::time_point time) {
    thread_local long long cachedSecond = -1;
    thread_local SYSTEMTIME cachedLocal = {};
    const long long second = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    if (second != cachedSecond) {
        constexpr long long kUnixEpochIn1601 = 11644473600LL;
        const unsigned long long ticks = static_cast<unsigned long long>(second + kUnixEpochIn1601) * 10000000ULL;
        FILETIME fileTime = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        SYSTEMTIME utc = {};
        if (!FileTimeToSystemTime(&fileTime, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &cachedLocal))
            cachedLocal = utc;
        cachedSecond = second;
    }
    return cachedLocal;
}

// A date or time field ('Y', 'm', 'd', 'H', 'M', 'S') in Windows local time.
// spdlog's own fields go through the C runtime's localtime, which follows a
// TZ variable in the environment and takes one it cannot parse for UTC.
class LocalTimeField final : public spdlog::custom_flag_formatter {
public:
    explicit LocalTimeField(char field) : field_(field) {}

    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        const SYSTEMTIME& local = local_time_of(msg.time);
        auto out = std::back_inserter(dest);
        switch (field_) {
        case 'Y': fmt::format_to(out, "{:04}", local.wYear); break;
        case 'm': fmt::format_to(out, "{:02}", local.wMonth); break;
        case 'd': fmt::format_to(out, "{:02}", local.wDay); break;
        case 'H': fmt::format_to(out, "{:02}", local.wHour); break;
        case 'M': fmt::format_to(out, "{:02}", local.wMinute); break;
        case 'S': fmt::format_to(out, "{:02}", local.wSecond); break;
        default: break;
        }
    }

    std::unique_ptr<spdlog::custom_flag_formatter> clone() const override {
        return std::make_unique<LocalTimeField>(field_);
    }

private:
    char field_;
};

bool is_identifier_char(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '_';
}

}  // namespace

std::string_view function_name_of(std::string_view signature) {
    // Template arguments follow as " [with T = ...]".
    if (const size_t with = signature.find(" [with "); with != std::string_view::npos)
        signature = signature.substr(0, with);

    // The name ends at the first '(' outside brackets; it starts after the
    // last blank before it outside brackets (the return type ends there).
    constexpr std::string_view kOperator = "operator";
    size_t start = 0;
    int depth = 0;
    for (size_t i = 0; i < signature.size(); ++i) {
        const char c = signature[i];
        if (depth == 0 && signature.substr(i).starts_with(kOperator) &&
            (i == 0 || !is_identifier_char(signature[i - 1])) &&
            (i + kOperator.size() == signature.size() || !is_identifier_char(signature[i + kOperator.size()]))) {
            // The operator's symbol may hold brackets and blanks of its own.
            size_t j = i + kOperator.size();
            if (signature.substr(j).starts_with("()"))
                j += 2;
            j = signature.find('(', j);
            if (j == std::string_view::npos)
                break;
            return signature.substr(start, j - start);
        }
        if (c == '<' || c == '[') {
            ++depth;
        } else if ((c == '>' || c == ']' || c == ')') && depth > 0) {
            --depth;
        } else if (c == '(') {
            if (depth == 0)
                return i > start ? signature.substr(start, i - start) : signature;
            ++depth;
        } else if (c == ' ' && depth == 0) {
            start = i + 1;
        }
    }
    return signature;
}

namespace detail {

CallSiteName::CallSiteName(const char* signature) {
    const std::string_view name = function_name_of(signature != nullptr ? signature : "");
    const size_t length = std::min(name.size(), sizeof(buffer_) - 1);
    std::memcpy(buffer_, name.data(), length);
    buffer_[length] = '\0';
}

}  // namespace detail

std::unique_ptr<spdlog::formatter> make_line_formatter() {
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\r\n");
    formatter->add_flag<ThreadIdHexFormatter>('t');
    for (const char field : {'Y', 'm', 'd', 'H', 'M', 'S'})
        formatter->add_flag<LocalTimeField>(field, field);
    formatter->set_pattern(kPattern);
    return formatter;
}

std::shared_ptr<spdlog::logger> make_app_logger() {
    auto sink = std::make_shared<ringbuffer_sink_mt>(kBufferedLines);
    sink->set_formatter(make_line_formatter());

    auto logger = std::make_shared<spdlog::logger>(kLoggerName, std::move(sink));
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::err);
    // A failure inside logging becomes an exception of the logging call.
    logger->set_error_handler([](const std::string& text) { throw std::runtime_error(text); });
    return logger;
}

void setup() {
    auto logger = make_app_logger();
    spdlog::flush_every(std::chrono::seconds(2));
    spdlog::set_default_logger(std::move(logger));
    install_crash_handlers();
}

}  // namespace logging

LogScope::LogScope(std::source_location where) : where_(where) {
    logging::log(level_, where_, "Entry");
}

LogScope::~LogScope() {
    try {
        logging::log(level_, where_, "Exit");
    } catch (...) {
    }
}
