// The command line of velmarin-cli, in its two forms:
//   velmarin-cli [options] DIR...   rewrites the matching files of each tree in place
//   velmarin-cli [options] -        a filter from standard input to standard output
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Process.h"

struct CommandLine {
    // Which comments go: every one (--all), or those holding one of the search
    // strings (--containing, in the order given; "$Id:" when neither is given).
    SearchList searchStrings;
    bool removeAll = false;
    bool skipLong = false;  // --keep-longer-than given
    std::int32_t maxLength = 0;

    // The filter form: '-' was given instead of directories.
    bool filter = false;
    std::vector<std::string> directories;

    // Tree form only.
    std::vector<std::string> masks;  // --mask, or the four default masks
    bool preserveTimes = true;       // off with --no-preserve-times
    bool dryRun = false;             // --dry-run, and --check
    bool check = false;
    unsigned jobs = 0;  // --jobs; 0: four per core

    // Both forms.
    std::string logFile;  // --log; empty: none
    bool quiet = false;
};

// Exit statuses of the program.
enum ExitStatus {
    kExitDone = 0,
    kExitCheckFoundChanges = 1,
    kExitUsage = 2,
    kExitFilesFailed = 3,
};

enum class ParseResult { kRun, kHelp, kError };

// Reads the arguments after the program name. On kError, `error` says what is wrong.
ParseResult ParseCommandLine(const std::vector<std::string>& args, CommandLine& line,
                             std::string& error);

// The usage text, ending in a line break.
const char* Usage();
// Its first lines and where to find the rest, for a usage error.
const char* ShortUsage();
