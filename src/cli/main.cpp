// velmarin-cli: the comment remover for scripts, CI jobs and editors.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Filter.h"
#include "cli/TreeRun.h"
#include "log/Log.h"

int main(int argc, char** argv) {
    CommandLine line;
    std::string error;
    // The program name in argv[0] is left out of the arguments.
    switch (ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), line, error)) {
        case ParseResult::kHelp:
            std::fputs(Usage(), stdout);
            return kExitDone;
        case ParseResult::kError:
            std::fprintf(stderr, "velmarin-cli: %s\n%s", error.c_str(), ShortUsage());
            return kExitUsage;
        case ParseResult::kRun:
            break;
    }
    CSingleton<CLog>::Instance();  // before any worker thread can reach it
    // Only the tree form needs the terminal test, because it draws its progress line only when
    // standard error is a terminal.
    const int status = line.filter ? RunFilter(line, stdin, stdout, stderr)
                                   : RunTrees(line, stdout, stderr, ::isatty(STDERR_FILENO) == 1);
    // By this point the tree run has joined its worker and progress threads, so nothing can still
    // reach the log.
    CSingleton<CLog>::Release();
    return status;
}
