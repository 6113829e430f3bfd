/*
 * Turns a converter's command template into the command line that is run, and tells beforehand how
 * that command will treat its paths. has_placeholder shows whether a path is used in it at all,
 * and runs_through_cmd whether cmd would read that path first. Nothing is kept between calls.
 */
#include "conv/command_template.h"

#include <cwctype>

#include "util/process_runner.h"
#include "util/program_search.h"

namespace conv {
namespace {

std::wstring lower(std::wstring_view text) {
    std::wstring result(text);
    for (wchar_t& c : result)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return result;
}

}  // namespace

std::wstring expand_command_template(std::wstring_view commandTemplate, const std::filesystem::path& source,
                                     const std::filesystem::path& output) {
    const std::wstring quotedSource = proc::quote_arg(source.native());
    const std::wstring quotedOutput = proc::quote_arg(output.native());
    std::wstring result;
    size_t i = 0;
    while (i < commandTemplate.size()) {
        const std::wstring_view rest = commandTemplate.substr(i);
        if (rest.starts_with(kSourcePlaceholder)) {
            result += quotedSource;
            i += kSourcePlaceholder.size();
        } else if (rest.starts_with(kOutputPlaceholder)) {
            result += quotedOutput;
            i += kOutputPlaceholder.size();
        } else {
            // A '%' that opens neither placeholder, as in %SRC% or %PATH%, is copied like other
            // characters.
            result.push_back(commandTemplate[i]);
            ++i;
        }
    }
    return result;
}

bool has_placeholder(std::wstring_view commandTemplate, std::wstring_view placeholder) {
    return commandTemplate.find(placeholder) != std::wstring_view::npos;
}

bool runs_through_cmd(std::wstring_view commandTemplate) {
    // Judged by the file that runs, so that a second name of it ("cmd.exe.",
    // "conv.bat ") is known too; by the name as written when none is found.
    const proc::FoundProgram found = proc::find_program(commandTemplate);
    // Lower case lets CMD.EXE match the names below, and filename() drops the folder, so
    // C:\Tools\CMD.EXE is tested as cmd.exe.
    const std::wstring program = lower(found.path.empty() ? proc::program_of(commandTemplate) : found.path);
    const std::wstring name = std::filesystem::path(program).filename().native();
    return name == L"cmd" || name == L"cmd.exe" || proc::is_batch_file(name);
}

}  // namespace conv
