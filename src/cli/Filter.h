// velmarin-cli's filter form: a text from standard input, without the selected
// comments, to standard output.
#pragma once

#include <cstdio>

#include "cli/CommandLine.h"

// Filters `in` to `out` and returns the exit status: kExitDone, or
// kExitFilesFailed when reading or writing failed (said on `err`).
int RunFilter(const CommandLine& line, std::FILE* in, std::FILE* out, std::FILE* err);
