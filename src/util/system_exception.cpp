/*
 * Builds a std::system_error from a system error code and the caller's text.
 */
#include "util/system_exception.h"

SystemException::SystemException(int code, const char* what)
    : std::system_error(std::error_code(code, std::system_category()), what) {}
