// velmarin-cli's tree form: every directory of the command line walked and
// its matching files rewritten, as the desktop program's "Delete comments" does,
// with files processed on several threads while the walk goes on.
#pragma once

#include <cstdio>

#include "cli/CommandLine.h"

// Processes the directories of `line` and returns the exit status. The dry-run
// listing goes to `out`; problems, the progress line (when `terminal` says
// that `err` is one) and the summary go to `err`.
int RunTrees(const CommandLine& line, std::FILE* out, std::FILE* err, bool terminal);
