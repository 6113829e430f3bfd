#pragma once
// The command line of a converter rule: its template with "%src%" and "%out%"
// filled in.
#include <filesystem>
#include <string>
#include <string_view>

namespace conv {

inline constexpr std::wstring_view kSourcePlaceholder = L"%src%";
inline constexpr std::wstring_view kOutputPlaceholder = L"%out%";

// One pass over the template: each placeholder becomes the quoted path, and
// the inserted text is never searched again, so a file name that holds a
// placeholder reaches the converter as it is. Placeholders are case-sensitive.
std::wstring expand_command_template(std::wstring_view commandTemplate, const std::filesystem::path& source,
                                     const std::filesystem::path& output);

bool has_placeholder(std::wstring_view commandTemplate, std::wstring_view placeholder);

// True when the template's program, as the process runner finds it, is cmd
// or a batch file: cmd expands '%' even inside quotes, so such a converter
// must never be given a path holding one.
bool runs_through_cmd(std::wstring_view commandTemplate);

}  // namespace conv
