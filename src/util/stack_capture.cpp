/*
 * Renders a captured stack as text through Boost.Stacktrace's stream operator.
 */
#include "util/stack_capture.h"

#include <sstream>

std::string describe_stack(const CapturedStack& stack) {
    std::ostringstream out;
    out << stack;
    return out.str();
}
