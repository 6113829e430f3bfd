/*
 * Sorts the command line in a single pass: recognised options set fields of the result, and
 * everything else, unknown options included, goes back to the caller for the next parser. A helper
 * strips the prefix and lower-cases the name, so case does not matter. Which modes were chosen is
 * checked after the pass, so options may come in any order.
 */
#include "sync/sync_options.h"

#include "util/str.h"

namespace sync {

namespace {

// The name of an option ("--x", "/x", "-xy"), lower-cased; empty when the
// argument is not an option.
std::string option_name(const std::string& arg, size_t& prefixLength) {
    prefixLength = 0;
    // A single dash needs two characters after it, a slash only one: "/x" is an option, "-x" is
    // not.
    if (arg.size() >= 2 && arg[0] == '-' && arg[1] == '-')
        prefixLength = 2;
    else if ((arg.size() >= 2 && arg[0] == '/') || (arg.size() >= 3 && arg[0] == '-'))
        prefixLength = 1;
    else
        return {};
    std::string name = arg.substr(prefixLength);
    for (char& c : name)
        c = str::lower_ascii(c);
    return name;
}

}  // namespace

SyncCliOptions parse_options(std::vector<std::string>& args) {
    constexpr std::string_view kJoinedLog = "log=";
    SyncCliOptions options;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        size_t prefixLength = 0;
        const std::string name = option_name(args[i], prefixLength);
        if (prefixLength == 0) {
            rest.push_back(args[i]);
            continue;
        }
        if (name == "sync") {
        } else if (name == "mirror") {
            options.mirror = true;
        } else if (name == "update") {
            options.update = true;
        } else if (name == "execute") {
            options.execute = true;
        } else if (name == "content") {
            options.content = true;
        } else if (name == "permanent") {
            options.permanent = true;
        } else if (name == "reverify") {
            // Rereading implies comparing by content, so --content need not be given too.
            options.content = true;
            options.reverify = true;
        } else if (name == "log") {
            if (i + 1 >= args.size()) {
                options.error = "--log needs a file argument";
                break;
            }
            options.logFile = args[++i];
        } else if (name.compare(0, kJoinedLog.size(), kJoinedLog) == 0) {
            // Cut from the argument as typed, since the name is lower-cased: "--log=A.txt" drops 2
            // + 4 characters, leaving "A.txt".
            options.logFile = args[i].substr(prefixLength + kJoinedLog.size());
        } else {
            rest.push_back(args[i]);
        }
    }
    args = std::move(rest);
    if (!options.error.empty())
        return options;
    if (options.mirror && options.update)
        options.error = "--mirror and --update are mutually exclusive";
    else if (!options.mirror && !options.update)
        options.error = "one of --mirror or --update is required";
    return options;
}

}  // namespace sync
