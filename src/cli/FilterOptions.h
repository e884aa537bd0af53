// The command line of velmarin-cli's filter form:
//   velmarin-cli [--all | --containing TEXT ...] [--keep-longer-than N] -
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Process.h"

struct FilterOptions {
    SearchList searchStrings;  // --containing, in the order given
    bool removeAll = false;    // --all
    bool skipLong = false;     // --keep-longer-than given
    std::int32_t maxLength = 0;
};

enum class ParseResult { kRun, kHelp, kError };

// Reads the arguments after the program name. On kError, `error` says what is wrong.
ParseResult ParseFilterArguments(const std::vector<std::string>& args, FilterOptions& options,
                                 std::string& error);

// The usage text, ending in a line break.
const char* FilterUsage();
