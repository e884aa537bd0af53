/*
 * Parses velmarin-cli arguments into a CommandLine in a single pass. Bare words become directories
 * and "-" sets filter mode. Options are split at '=' and take their value inline or from the next
 * argument. The first tree-only option is remembered. After the loop come the conflict checks and
 * defaults, so any error that depends on the whole line is reported only after every argument has
 * been read. The result is kHelp as soon as help is asked for, kError with a message in `error`,
 * or kRun.
 */
#include "cli/CommandLine.h"

#include <charconv>
#include <initializer_list>
#include <system_error>

namespace {

// Options that take a value, as the next argument or after '='.
bool TakesValue(const std::string& name) {
    // The name is compared after any "=value" has been split off, so "--mask=*.c" is found here as
    // "--mask".
    for (const char* option : {"--containing", "--keep-longer-than", "--mask", "--log", "--jobs"}) {
        if (name == option) {
            return true;
        }
    }
    return false;
}

// Options that only make sense for directory trees.
bool TreeOnly(const std::string& name) {
    for (const char* option : {"--mask", "--no-preserve-times", "--dry-run", "--check", "--jobs"}) {
        if (name == option) {
            return true;
        }
    }
    return false;
}

// The whole text must be the number. "12k" fails because parsing stops at 'k', and overflow fails
// through from_chars' out-of-range error. Leading spaces or '+' fail because from_chars accepts
// neither.
template <class Number>
bool ParseNumber(const std::string& text, Number& number) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, number);
    return !text.empty() && ec == std::errc() && ptr == end;
}

}  // namespace

const char* ShortUsage() {
    return "Usage: velmarin-cli [options] DIR...\n"
           "       velmarin-cli [--all | --containing TEXT ...] [--keep-longer-than N] -\n"
           "Run 'velmarin-cli --help' for the options.\n";
}

const char* Usage() {
    return "Usage: velmarin-cli [options] DIR...\n"
           "       velmarin-cli [--all | --containing TEXT ...] [--keep-longer-than N] -\n"
           "Removes comments from the C and C++ files of each DIR tree, in place; with '-',\n"
           "from a text on standard input, written to standard output.\n"
           "\n"
           "Which comments go:\n"
           "  --all                 remove every comment\n"
           "  --containing TEXT     remove the comments holding TEXT, with their line when\n"
           "                        they stand alone on it; may be given several times\n"
           "                        (without --all or --containing: \"$Id:\")\n"
           "  --keep-longer-than N  keep comments longer than N bytes\n"
           "Directory trees:\n"
           "  --mask GLOB           process the files whose names match GLOB (* and ?,\n"
           "                        case-sensitive); may be given several times\n"
           "                        (default: *.h *.hpp *.c *.cpp)\n"
           "  --no-preserve-times   rewritten files get new times (default: kept)\n"
           "  --dry-run             write nothing; list the files that would change, with\n"
           "                        the number of comments that would go from each\n"
           "  --check               as --dry-run, and exit with 1 when any file would change\n"
           "  --jobs N              process files on N threads (default: one per core)\n"
           "Both forms:\n"
           "  --log FILE            append the whole log to FILE\n"
           "  --quiet               no progress line, summary or problem report on\n"
           "                        standard error\n"
           "  --help                show this text\n"
           "\n"
           "Exit status: 0 done; 1 --check found files to change; 2 usage error or a\n"
           "directory that cannot be read; 3 some files could not be processed (the log\n"
           "says which).\n";
}

ParseResult ParseCommandLine(const std::vector<std::string>& args, CommandLine& line,
                             std::string& error) {
    // The line is reset first, so nothing from an earlier call carries over.
    line = CommandLine{};
    bool containing = false;
    bool masks = false;
    std::string treeOption;  // the first tree-only option seen, for the error with '-'
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--", every argument, "-" included, is a directory. Before it, a lone "-" means
        // standard input. An empty argument is an error in both cases.
        if (optionsEnd || arg == "-" || arg.empty() || arg[0] != '-') {
            if (arg == "-" && !optionsEnd) {
                line.filter = true;
            } else if (arg.empty()) {
                error = "an empty directory argument";
                return ParseResult::kError;
            } else {
                line.directories.push_back(arg);
            }
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        // Help returns at once, so arguments after it are never checked.
        if (arg == "--help" || arg == "-h") {
            return ParseResult::kHelp;
        }
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        // Only arguments starting with "--" are split at '='. "-q=1" stays whole and is reported
        // as an unknown option.
        if (const std::size_t equals = arg.find('=');
            arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        if (TakesValue(name)) {
            if (!hasValue) {
                if (i + 1 >= args.size()) {
                    error = "option '" + name + "' needs a value";
                    return ParseResult::kError;
                }
                // The next argument is taken as given, even when it starts with '-'. So
                // "--containing --all" searches for the text "--all".
                value = args[++i];
            }
        } else if (hasValue) {
            error = "option '" + name + "' takes no value";
            return ParseResult::kError;
        }
        if (TreeOnly(name) && treeOption.empty()) {
            treeOption = name;
        }

        if (name == "--all") {
            line.removeAll = true;
        } else if (name == "--containing") {
            containing = true;
            line.searchStrings.push_back(value);
        } else if (name == "--keep-longer-than") {
            // Giving a limit also turns the limit on.
            if (!ParseNumber(value, line.maxLength)) {
                error = "'" + value + "' is not a whole number of bytes for --keep-longer-than";
                return ParseResult::kError;
            }
            line.skipLong = true;
        } else if (name == "--mask") {
            if (value.empty()) {
                error = "an empty --mask matches no file";
                return ParseResult::kError;
            }
            masks = true;
            line.masks.push_back(value);
        } else if (name == "--no-preserve-times") {
            line.preserveTimes = false;
        } else if (name == "--dry-run") {
            line.dryRun = true;
        } else if (name == "--check") {
            line.check = true;
            // --check implies --dry-run, so a check never writes.
            line.dryRun = true;
        } else if (name == "--jobs") {
            if (!ParseNumber(value, line.jobs) || line.jobs == 0 || line.jobs > 1024) {
                error = "'" + value + "' is not a number of jobs from 1 to 1024 for --jobs";
                return ParseResult::kError;
            }
        } else if (name == "--log") {
            if (value.empty()) {
                error = "an empty file name for --log";
                return ParseResult::kError;
            }
            line.logFile = value;
        } else if (name == "--quiet" || name == "-q") {
            line.quiet = true;
        } else {
            // The message quotes the argument as typed, including any "=value".
            error = "unknown option '" + arg + "'";
            return ParseResult::kError;
        }
    }

    // Conflicts are checked before the defaults are applied. With --all, the search list stays
    // empty.
    if (line.removeAll && containing) {
        error = "--all and --containing exclude each other";
        return ParseResult::kError;
    }
    if (!line.removeAll && !containing) {
        line.searchStrings = {"$Id:"};
    }
    if (!masks) {
        // Any --mask replaces all four defaults rather than adding to them.
        line.masks = {"*.h", "*.hpp", "*.c", "*.cpp"};
    }
    if (line.filter && !line.directories.empty()) {
        error = "'-' (standard input) and directories exclude each other";
        return ParseResult::kError;
    }
    // Only the first tree-only option seen is named in this error.
    if (line.filter && !treeOption.empty()) {
        error = "option '" + treeOption + "' applies to directories, not to '-'";
        return ParseResult::kError;
    }
    if (!line.filter && line.directories.empty()) {
        error = "no directory given (or '-' for standard input)";
        return ParseResult::kError;
    }
    return ParseResult::kRun;
}
