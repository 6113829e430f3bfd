#pragma once
// The window-mode command line: up to two paths and the compare options of
// the run. Older option forms (slash options, "+"/"-" after a flag letter,
// letters of options that no longer exist) are normalised before CLI11 parses.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "settings/compare_settings.h"

// What the command line says about backups: --backup, --no-backup or nothing,
// which leaves the saved setting in force.
enum class BackupRequest { NotGiven, On, Off };

struct CommandLineOptions {
    CompareSettings compare;
    std::vector<std::string> files;  // UTF-8, in command-line order; empty ones kept
    bool readOnlyLeft = false;
    bool readOnlyRight = false;
    BackupRequest backup = BackupRequest::NotGiven;
};

namespace cli {

void init_app(CLI::App& app);
void add_version_flags(CLI::App& app);

// argv[0] is the program. Throws CLI::CallForHelp, CLI::CallForVersion and,
// for every error, a CLI::ParseError describing it. The result starts from
// `start` (the loaded settings), never from the parser's own defaults.
CommandLineOptions parse_gui_options(CLI::App& app, int argc, char** argv, const CompareSettings& start);
// The same parse of a whole command line (UTF-8, the program first, as
// args::utf8_process_arguments gives it) with the program's own parser.
CommandLineOptions parse_arguments(const std::vector<std::string>& arguments, const CompareSettings& start);

void define_gui_options(CLI::App& app, CommandLineOptions& out);
std::vector<std::string> normalize_args(int argc, char** argv, CompareSettings& compare);
bool split_grouped_flags(const char* arg, std::string& out);
std::string convert_slash_option(const char* arg);
std::vector<std::string> collect_files(CLI::App& app);

}  // namespace cli
