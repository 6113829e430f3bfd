#pragma once
// The process exit codes of every mode, window and console alike. Scripts
// test these numbers: they never change.

namespace exit_code {

inline constexpr int Success = 0;
// Window mode failed to start: no window, no comparison.
inline constexpr int StartFailed = 1;
// The command line could not be parsed or its values are out of range.
inline constexpr int CommandLineError = 3;
// The command line asks for a console mode this build does not have. It
// shares the value of a command-line error: scripts see one code for
// "the arguments cannot be served".
inline constexpr int ModeUnavailable = 3;
// The process crashed: an unhandled exception or std::terminate. The crash
// report says which; a script sees this one number, never one that a mode
// gives for its own results.
inline constexpr int Crashed = 5;
// The message loop broke off because the system failed to deliver a message.
inline constexpr int MessageLoopFailed = -1;

}  // namespace exit_code
