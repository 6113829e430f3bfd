#pragma once
// Call stacks captured when an exception is built, for logs and crash reports.
#include <boost/stacktrace.hpp>

#include <string>

using CapturedStack = boost::stacktrace::stacktrace;

// One frame a line, symbolised where the debug engine can.
std::string describe_stack(const CapturedStack& stack);
