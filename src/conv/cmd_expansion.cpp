#include "conv/cmd_expansion.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <string>
#include <vector>

#include "conv/command_template.h"
#include "util/kernel_handle.h"
#include "util/program_search.h"

namespace conv {
namespace {

constexpr wchar_t kCommandProcessorKey[] = L"Software\\Microsoft\\Command Processor";
constexpr wchar_t kDelayedExpansionValue[] = L"DelayedExpansion";
constexpr std::string_view kBatchSwitch = "enabledelayedexpansion";

std::wstring lower_text(std::wstring_view text) {
    std::wstring result(text);
    for (wchar_t& c : result)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return result;
}

// 1 on, 0 off, -1 not set, in one registry hive.
int delayed_expansion_in(HKEY hive) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(hive, kCommandProcessorKey, kDelayedExpansionValue, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return -1;
    return value != 0 ? 1 : 0;
}

// cmd's own default, the user's setting before the machine's.
bool on_by_default() {
    const int user = delayed_expansion_in(HKEY_CURRENT_USER);
    return user >= 0 ? user == 1 : delayed_expansion_in(HKEY_LOCAL_MACHINE) == 1;
}

// The template's words, in lower case: cmd's switches are among them.
std::vector<std::wstring> words_of(std::wstring_view commandTemplate) {
    std::vector<std::wstring> words;
    const std::wstring text = lower_text(commandTemplate);
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = text.find_first_not_of(L" \t\"", at);
        if (start == std::wstring::npos)
            break;
        const size_t end = text.find_first_of(L" \t\"", start);
        words.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        at = end == std::wstring::npos ? text.size() : end;
    }
    return words;
}

bool is_batch_file(const std::wstring& path) {
    const std::wstring extension = lower_text(std::filesystem::path(path).extension().native());
    return extension == L".bat" || extension == L".cmd";
}

// A batch file that turns delayed expansion on for itself; one that cannot
// be read might, too.
bool batch_turns_it_on(const std::wstring& path) {
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return true;
    std::string text(kBatchFileReadLimit, '\0');
    DWORD read = 0;
    if (!ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr))
        return true;
    text.resize(read);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text.find(kBatchSwitch) != std::string::npos;
}

}  // namespace

bool expands_exclamation_marks(std::wstring_view commandTemplate) {
    if (!runs_through_cmd(commandTemplate))
        return false;
    bool on = on_by_default();
    for (const std::wstring& word : words_of(commandTemplate)) {
        if (word == L"/v:on" || word == L"/v")
            on = true;
        else if (word == L"/v:off")
            on = false;
    }
    if (on)
        return true;
    const proc::FoundProgram program = proc::find_program(commandTemplate);
    return !program.path.empty() && is_batch_file(program.path) && batch_turns_it_on(program.path);
}

}  // namespace conv
