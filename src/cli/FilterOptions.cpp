/*
 * Turns the filter form's arguments into FilterOptions and supplies its usage text. Options may
 * come in any order, but only before the single '-'; any argument after it is an error. Checks
 * that need the whole line, such as --all together with --containing or a missing '-', run after
 * the loop.
 */
#include "cli/FilterOptions.h"

#include <charconv>

const char* FilterUsage() {
    return "Usage: velmarin-cli [--all | --containing TEXT ...] [--keep-longer-than N] -\n"
           "Reads a C or C++ text on standard input and writes it without comments to\n"
           "standard output.\n"
           "  --all                 remove every comment\n"
           "  --containing TEXT     remove the comments holding TEXT, with their line when\n"
           "                        they stand alone on it (may be given several times)\n"
           "  --keep-longer-than N  keep comments longer than N bytes\n"
           "Without --all or --containing nothing is removed.\n";
}

ParseResult ParseFilterArguments(const std::vector<std::string>& args, FilterOptions& options,
                                 std::string& error) {
    // Resetting first keeps nothing from an earlier parse in `options`.
    options = FilterOptions{};
    bool sawInput = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (sawInput) {
            error = "unexpected argument after '-': '" + arg + "'";
            return ParseResult::kError;
        }
        // Help wins over any error at a later argument, but an error at an earlier argument has
        // already returned.
        if (arg == "--help" || arg == "-h") {
            return ParseResult::kHelp;
        }
        if (arg == "-") {
            sawInput = true;
        } else if (arg == "--all") {
            options.removeAll = true;
        } else if (arg == "--containing" || arg == "--keep-longer-than") {
            // Both options take the next argument as their value, and `++i` consumes it so the
            // loop never reads that value as an option.
            if (i + 1 >= args.size()) {
                error = "option '" + arg + "' needs a value";
                return ParseResult::kError;
            }
            const std::string& value = args[++i];
            if (arg == "--containing") {
                // Repeated --containing adds each string in the order given, and duplicates are
                // kept.
                options.searchStrings.push_back(value);
                continue;
            }
            std::int32_t number = 0;
            const char* end = value.data() + value.size();
            const auto [ptr, ec] = std::from_chars(value.data(), end, number);
            // The whole value must parse: for "12x", ptr stops at 'x'; for "99999999999", ec is
            // out of range; an empty value is refused outright.
            if (value.empty() || ec != std::errc() || ptr != end) {
                error = "'" + value + "' is not a whole number of bytes for --keep-longer-than";
                return ParseResult::kError;
            }
            options.skipLong = true;
            options.maxLength = number;
        } else {
            error = "unknown argument '" + arg + "'";
            return ParseResult::kError;
        }
    }
    if (options.removeAll && !options.searchStrings.empty()) {
        error = "--all and --containing exclude each other";
        return ParseResult::kError;
    }
    if (!sawInput) {
        error = "the input '-' (standard input) is missing";
        return ParseResult::kError;
    }
    return ParseResult::kRun;
}
