/*
 * Turns command line arguments into comparison settings and file paths with CLI11. The arguments
 * are first rewritten into forms the parser takes, then parsed, and what the parser leaves over
 * becomes the file list. The rewriting and the option callbacks write into the same result, so the
 * starting settings must be in it before either runs. Switches with a trailing + or - take effect
 * during the rewriting, the remaining options when the parse ends.
 */
#include "settings/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string_view>

#include "util/str.h"

namespace cli {
namespace {

// One row serves both the registration with CLI11 and the rewriting of arguments. `letter` must be
// lower case, because the lookup lowers only the character it is given.
struct FlagLetter {
    const char* names;
    char letter;
    int32_t bit;
};

constexpr std::array<FlagLetter, 6> flagLetters{{
    {"-c,-C", 'c', compare_flags::IgnoreCase},
    {"-x,-X", 'x', compare_flags::ExpandTabs},
    {"-b,-B", 'b', compare_flags::IgnoreTrailingBlanks},
    {"-s,-S", 's', compare_flags::IgnoreBlanks},
    {"-a,-A", 'a', compare_flags::ShowMatching},
    {"-n,-N", 'n', compare_flags::LineNumbers},
}};

const FlagLetter* find_flag_letter(char c) {
    const char l = str::lower_ascii(c);
    for (const FlagLetter& f : flagLetters)
        if (f.letter == l)
            return &f;
    return nullptr;
}

bool is_option_start(char c) {
    return c == '-' || c == '/';
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// An empty value becomes a null character and falls to the default, which leaves the sort mode as
// it is. The letters d and t both sort by date.
void apply_sort_option(CompareSettings& compare, const std::string& value) {
    switch (str::lower_ascii(value.empty() ? '\0' : value[0])) {
    case 'n': compare.changeSortMode(sort_mode::Name); break;
    case 'e': compare.changeSortMode(sort_mode::Extension); break;
    case 'd':
    case 't': compare.changeSortMode(sort_mode::Date); break;
    case 's': compare.changeSortMode(sort_mode::Size); break;
    default: break;
    }
}

// The first letter picks the bits and a "-" right after it clears them: "t" sets the ignore bits
// of both date and time, "t-" clears both. An empty value or an unknown letter changes nothing.
void apply_folder_option(CompareSettings& compare, const std::string& value) {
    if (value.empty())
        return;
    int16_t bits = 0;
    switch (str::lower_ascii(value[0])) {
    case 'i': bits = dir_flags::NoSingles; break;
    case 's': bits = dir_flags::IgnoreSize; break;
    case 't': bits = dir_flags::IgnoreDate | dir_flags::IgnoreTime; break;
    case 'u': bits = dir_flags::NoSubfolderRows; break;
    default: return;
    }
    if (value.size() > 1 && value[1] == '-')
        compare.dirFlags = static_cast<int16_t>(compare.dirFlags & ~bits);
    else
        compare.dirFlags = static_cast<int16_t>(compare.dirFlags | bits);
}

// Letters of options that no longer exist: f and i (switches), w (took a number).
enum class Dropped { No, This, ThisAndNextNumber };

// "-f", "/i+" and "-w5" are dropped alone, and a bare "-w" may take the next argument with it.
// "-wx" is not a dropped option and goes on to the other checks.
Dropped dropped_option(std::string_view s) {
    if (s.size() < 2 || !is_option_start(s[0]))
        return Dropped::No;
    const char c = str::lower_ascii(s[1]);
    if (c == 'f' || c == 'i') {
        if (s.size() == 2 || (s.size() == 3 && (s[2] == '+' || s[2] == '-')))
            return Dropped::This;
        return Dropped::No;
    }
    if (c == 'w') {
        if (s.size() == 2)
            return Dropped::ThisAndNextNumber;
        return all_digits(s.substr(2)) ? Dropped::This : Dropped::No;
    }
    return Dropped::No;
}

}  // namespace

void add_version_flags(CLI::App& app) {
    app.allow_windows_style_options();
    // Keeps unmatched arguments for collect_files, which tells files from unknown options; without
    // it the parse itself would reject file paths.
    app.allow_extras();
    app.set_version_flag("--version", std::string(), "Display program version information and exit");
    // Throws the exception that CLI11 uses for its own version flag, so a caller handles both
    // spellings in one place.
    app.add_flag_callback("-V", [] { throw CLI::CallForVersion(); });
}

void init_app(CLI::App& app) {
    app.name("Corvanta");
    app.description("");
    app.set_help_flag("-h,--help", "Print this help message and exit");
    add_version_flags(app);
}

// The app keeps callbacks that write through `out`, so it must not be parsed once `out` is gone.
void define_gui_options(CLI::App& app, CommandLineOptions& out) {
    // CLI11 runs the callbacks when the parse ends, in this order of declaration.
    for (const FlagLetter& f : flagLetters) {
        const int32_t bit = f.bit;
        app.add_flag_callback(f.names, [&out, bit] { out.compare.flags |= bit; });
    }
    // The range check runs before the callback, so the cast to int16_t loses nothing.
    app.add_option_function<int>("-t,-T", [&out](const int& v) { out.compare.tabSize = static_cast<int16_t>(v); })
        ->check(CLI::Range(1, 19))
        ->type_name("INT");
    app.add_option_function<int>(
           "-m,-M", [&out](const int& v) { out.compare.marginLines = static_cast<int32_t>(static_cast<uint32_t>(v)); })
        ->check(CLI::NonNegativeNumber)
        ->type_name("INT");
    // Only the listed lower-case values pass the check, and a repeated option uses its first
    // value.
    app.add_option_function<std::string>("-o,-O", [&out](const std::string& v) { apply_sort_option(out.compare, v); })
        ->check(CLI::IsMember({"n", "s", "e", "d", "t"}))
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeFirst);
    app.add_option_function<std::string>("-g,-G", [&out](const std::string& v) { apply_folder_option(out.compare, v); })
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeFirst);
    app.add_flag_callback("--read-only", [&out] { out.readOnlyLeft = out.readOnlyRight = true; });
    app.add_flag_callback("--read-only-left", [&out] { out.readOnlyLeft = true; });
    app.add_flag_callback("--read-only-right", [&out] { out.readOnlyRight = true; });
    app.add_flag_callback("--backup", [&out] { out.backup = BackupRequest::On; });
    // Declared after --backup, so its callback runs later and Off wins when both are given.
    app.add_flag_callback("--no-backup", [&out] { out.backup = BackupRequest::Off; });
}

// Removes the dropped letters f and i from a group: "-cfx" gives "-cx", and "-fi" gives an empty
// text. Returns false, leaving `out` untouched, when a letter is unknown or no dropped letter is
// present; a group such as "-cx" thus goes on unchanged.
bool split_grouped_flags(const char* arg, std::string& out) {
    const std::string_view s(arg);
    if (s.size() < 3 || !is_option_start(s[0]))
        return false;
    std::string text = "-";
    bool sawDropped = false;
    for (const char c : s.substr(1)) {
        const char l = str::lower_ascii(c);
        if (l == 'f' || l == 'i')
            sawDropped = true;
        else if (find_flag_letter(c) != nullptr)
            text += c;
        else
            return false;
    }
    if (!sawDropped)
        return false;
    out = text == "-" ? std::string() : text;
    return true;
}

std::string convert_slash_option(const char* arg) {
    const std::string_view s(arg);
    if (s.empty() || s[0] != '/')
        return std::string(s);
    const std::string_view name = s.substr(1);
    // The long names come before the letter test, since "/backup" starts with the flag letter b
    // and would otherwise become "-backup".
    for (const char* longName : {"version", "read-only", "read-only-left", "read-only-right", "backup", "no-backup"})
        if (name == longName)
            return "--" + std::string(name);
    // Rewrites a letter with something attached, such as "/t4" to "-t4". A bare "/c" stays as it
    // is, because the app accepts Windows-style options.
    if (s.size() >= 3 && std::isalpha(static_cast<unsigned char>(s[1]))) {
        const char l = str::lower_ascii(s[1]);
        if (find_flag_letter(l) != nullptr || l == 'g' || l == 'm' || l == 'o' || l == 't')
            return "-" + std::string(name);
    }
    return std::string(s);
}

// Keeps the program name first, as CLI11 expects it there. The dropped options are sorted out
// before groups and +/- switches, so "-f+" vanishes instead of reaching the parser as an unknown
// option.
std::vector<std::string> normalize_args(int argc, char** argv, CompareSettings& compare) {
    std::vector<std::string> result;
    if (argc > 0)
        result.emplace_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const std::string_view s(argv[i]);
        const Dropped dropped = dropped_option(s);
        if (dropped == Dropped::This)
            continue;
        if (dropped == Dropped::ThisAndNextNumber) {
            // Only a number is taken along: "-w 80" loses both arguments, while "-w a.txt" keeps
            // the file.
            if (i + 1 < argc && all_digits(argv[i + 1]))
                ++i;
            continue;
        }
        std::string group;
        if (split_grouped_flags(argv[i], group)) {
            if (!group.empty())
                result.push_back(group);
            continue;
        }
        // Applied to the settings here and not passed on: "-c-" clears the bit of c, "/b+" sets
        // that of b. A letter outside the table falls through to the parser.
        if (s.size() == 3 && is_option_start(s[0]) && (s[2] == '+' || s[2] == '-')) {
            if (const FlagLetter* f = find_flag_letter(s[1]);
                f != nullptr && std::isalpha(static_cast<unsigned char>(s[1]))) {
                if (s[2] == '+')
                    compare.flags |= f->bit;
                else
                    compare.flags &= ~f->bit;
                continue;
            }
        }
        result.push_back(convert_slash_option(argv[i]));
    }
    return result;
}

// A leftover starting with "-" or "/" is reported as an unknown option, so a file path cannot
// begin with either. An empty argument is kept as a file.
std::vector<std::string> collect_files(CLI::App& app) {
    std::vector<std::string> files;
    for (std::string& arg : app.remaining()) {
        if (!arg.empty() && is_option_start(arg[0]))
            throw CLI::ExtrasError("Unknown option", std::vector<std::string>{arg});
        files.push_back(std::move(arg));
    }
    return files;
}

CommandLineOptions parse_gui_options(CLI::App& app, int argc, char** argv, const CompareSettings& start) {
    CommandLineOptions result;
    result.compare = start;
    define_gui_options(app, result);
    // Needs result.compare already filled from `start`, since it changes flags there; assigning
    // the start settings later would undo them.
    const std::vector<std::string> args = normalize_args(argc, argv, result.compare);
    // Points into the strings of `args`, which must stay alive and unchanged until the parse is
    // over.
    std::vector<const char*> pointers;
    pointers.reserve(args.size());
    for (const std::string& a : args)
        pointers.push_back(a.c_str());
    // Gives the parser a program name even when there were no arguments at all.
    if (pointers.empty())
        pointers.push_back("corvanta");
    app.parse(static_cast<int>(pointers.size()), pointers.data());
    result.files = collect_files(app);
    return result;
}

// Works on a copy because argv needs writable char pointers; the copy must outlive the parse.
// Parse errors and requests for help or the version leave as CLI11 exceptions, so the caller has
// to catch them.
CommandLineOptions parse_arguments(const std::vector<std::string>& arguments, const CompareSettings& start) {
    std::vector<std::string> strings = arguments;
    std::vector<char*> argv;
    argv.reserve(strings.size());
    for (std::string& argument : strings)
        argv.push_back(argument.data());
    CLI::App app;
    init_app(app);
    return parse_gui_options(app, static_cast<int>(argv.size()), argv.data(), start);
}

}  // namespace cli
