/*
 * Builds exceptions for failed Windows calls and translates error codes between Win32 and HRESULT
 * form. The factories turn a code into text through WinError, add the caller's context and pair
 * the text with a std::error_code; system_message and windows_code later read such a code by its
 * category.
 */
#include "util/windows_error.h"

#include <windows.h>

#include <fmt/format.h>

namespace {

std::string withContext(std::string_view context, const std::string& text) {
    return context.empty() ? text : fmt::format("{}: {}", context, text);
}

// An HRESULT shows in hex, as the SDK and the documentation write it.
std::string hresultText(int32_t hresult) {
    // Unsigned, so that a failing HRESULT, negative as an int32_t, prints as 0x80004002 and not
    // with a minus sign. The width of 10 includes the "0x".
    const auto code = static_cast<uint32_t>(hresult);
    return fmt::format("Error ({:#010x}): {}", code, WinError::fromCode(code).message);
}

class HresultCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "hresult"; }
    std::string message(int value) const override { return hresultText(value); }
};

}  // namespace

const std::error_category& hresult_category() noexcept {
    // Error categories are compared by address, so there must be just one instance for the
    // comparisons below to work.
    static const HresultCategory category;
    return category;
}

std::string system_message(const std::error_code& code) {
    const auto value = static_cast<uint32_t>(code.value());
    if (code.category() == std::system_category())
        return WinError::fromCode(value).message;
    // 0x80070005 has the Win32 facility and the code 5, so the message of error 5 is looked up.
    if (code.category() == hresult_category())
        return WinError::fromCode(HRESULT_FACILITY(value) == FACILITY_WIN32 ? HRESULT_CODE(value) : value).message;
    return trim_trailing_line_ends(code.message());
}

uint32_t windows_code(const std::error_code& code, uint32_t otherwise) {
    const auto value = static_cast<uint32_t>(code.value());
    if (code.category() == std::system_category())
        return value;
    if (code.category() == hresult_category() && HRESULT_FACILITY(value) == FACILITY_WIN32)
        return HRESULT_CODE(value);
    // Reached, for example, by 0x80004002, whose facility is not Win32, and by codes of foreign
    // categories.
    return otherwise;
}

WindowsError::WindowsError(std::error_code code, std::string text)
    : std::system_error(code), text_(std::make_shared<const std::string>(std::move(text))) {}

WindowsError::WindowsError(const WinError& error, std::string_view context)
    : WindowsError(std::error_code(static_cast<int>(error.code), std::system_category()),
                   withContext(context, error.text)) {}

WindowsError WindowsError::fromWin32(uint32_t code, std::string_view context) {
    return WindowsError(WinError::fromCode(code), context);
}

WindowsError WindowsError::fromLastError(std::string_view context) {
    return WindowsError(WinError::fromLastError(), context);
}

WindowsError WindowsError::fromHresult(int32_t hresult, std::string_view context) {
    return WindowsError(std::error_code(hresult, hresult_category()), withContext(context, hresultText(hresult)));
}
