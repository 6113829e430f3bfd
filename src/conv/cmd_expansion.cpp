#include "conv/cmd_expansion.h"

#include <windows.h>

#include <string>
#include <vector>

#include "conv/cmd_search.h"
#include "conv/command_template.h"
#include "util/kernel_handle.h"
#include "util/program_search.h"
#include "util/str.h"

namespace conv {
namespace {

constexpr wchar_t kCommandProcessorKey[] = L"Software\\Microsoft\\Command Processor";
constexpr wchar_t kDelayedExpansionValue[] = L"DelayedExpansion";
constexpr std::string_view kBatchSwitch = "enabledelayedexpansion";
constexpr std::wstring_view kSwitchOff = L":off";
// What parts the words of a command, and the commands of a line, for cmd.
constexpr std::wstring_view kWordBreaks = L" \t\r\n,;=&|<>()";
// Switches that end cmd's own and start its command.
constexpr std::wstring_view kCommandSwitches = L"ckr";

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

wchar_t lower_letter(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// The words of a command as cmd splits it: quotes hold a word together and
// are dropped, '^' makes the next character plain, and a command's leading
// '@' only keeps it from being echoed.
std::vector<std::wstring> command_words(std::wstring_view command) {
    std::vector<std::wstring> words;
    std::wstring word;
    const auto end_word = [&] {
        word.erase(0, word.find_first_not_of(L'@'));
        if (!word.empty())
            words.push_back(std::move(word));
        word.clear();
    };
    bool quoted = false;
    for (size_t i = 0; i < command.size(); ++i) {
        const wchar_t c = command[i];
        if (c == L'"')
            quoted = !quoted;
        else if (!quoted && c == L'^' && i + 1 < command.size())
            word.push_back(command[++i]);
        else if (!quoted && kWordBreaks.find(c) != std::wstring_view::npos)
            end_word();
        else
            word.push_back(c);
    }
    end_word();
    return words;
}

// A batch file that turns delayed expansion on for itself; one that cannot
// be read whole might, too. cmd drops carets and quotes around the word.
bool batch_turns_it_on(const std::wstring& path) {
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size) || static_cast<uint64_t>(size.QuadPart) > kBatchFileReadLimit)
        return true;
    std::string text(kBatchFileReadLimit, '\0');
    DWORD read = 0;
    if (!ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr))
        return true;
    text.resize(read);
    std::erase_if(text, [](char c) { return c == '^' || c == '"'; });
    for (char& c : text)
        c = str::lower_ascii(c);
    return text.find(kBatchSwitch) != std::string::npos;
}

// A word cmd may run as a batch file that turns delayed expansion on. Words
// holding '%' are left: cmd expands them first, and the placeholders are
// the converted file's paths.
bool word_runs_such_a_batch(const std::wstring& word) {
    if (word.front() == L'/' || word.find(L'%') != std::wstring::npos)
        return false;
    for (const std::wstring& file : files_cmd_may_run(word))
        if (proc::is_batch_file(file) && batch_turns_it_on(file))
            return true;
    return false;
}

}  // namespace

CmdSwitches read_cmd_switches(std::wstring_view arguments) {
    CmdSwitches switches;
    switches.commandStart = arguments.size();
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] != L'/')
            continue;
        const wchar_t letter = lower_letter(arguments[i + 1]);
        if (kCommandSwitches.find(letter) != std::wstring_view::npos) {
            switches.commandStart = i + 2;
            break;
        }
        if (letter == L'v') {
            const std::wstring_view value = arguments.substr(i + 2, kSwitchOff.size());
            switches.delayedExpansion = !str::equals_ignoring_ascii_case(value, kSwitchOff);
        }
    }
    return switches;
}

bool expands_exclamation_marks(std::wstring_view commandTemplate) {
    if (!runs_through_cmd(commandTemplate))
        return false;
    bool on = on_by_default();
    std::wstring_view command = proc::arguments_of(commandTemplate);
    const proc::FoundProgram program = proc::find_program(commandTemplate);
    if (!program.path.empty() && proc::is_batch_file(program.path)) {
        if (batch_turns_it_on(program.path))
            return true;
    } else {
        const CmdSwitches switches = read_cmd_switches(command);
        on = switches.delayedExpansion.value_or(on);
        command.remove_prefix(switches.commandStart);
    }
    if (on)
        return true;
    for (const std::wstring& word : command_words(command))
        if (word_runs_such_a_batch(word))
            return true;
    return false;
}

}  // namespace conv
