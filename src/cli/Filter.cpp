/*
 * Reads all of standard input into memory, passes it once through RemoveComments with the command
 * line's choice of comments, and writes the result to standard output. A log file, when one is
 * named, and a callback that shows the engine's messages on `err` are set up first and reset at
 * the end. Failing to read or write is reported on `err` and turns into kExitFilesFailed.
 */
#include "cli/Filter.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/Process.h"
#include "log/Log.h"

namespace {

bool ReadAll(std::FILE* in, std::string& text) {
    char buffer[1 << 16];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        text.append(buffer, count);
    }
    // fread returns 0 both at end of file and on error, so ferror tells the two apart; an empty
    // input counts as a successful read with empty text.
    return std::ferror(in) == 0;
}

}  // namespace

int RunFilter(const CommandLine& line, std::FILE* in, std::FILE* out, std::FILE* err) {
    CLog* log = CSingleton<CLog>::Instance();
    if (!line.logFile.empty() && log->SetFile(line.logFile) != 0) {
        std::fprintf(err, "velmarin-cli: cannot open the log file %s: %s\n", line.logFile.c_str(),
                     std::strerror(errno));
        return kExitUsage;
    }
    // The engine's messages about the text (an unclosed comment, ...).
    if (!line.quiet) {
        log->callback = [err](const char* message) { std::fputs(message, err); };
    }

    int status = kExitDone;
    std::string text;
    if (!ReadAll(in, text)) {
        std::fprintf(err, "velmarin-cli: cannot read standard input: %s\n", std::strerror(errno));
        status = kExitFilesFailed;
    } else {
        std::string output;
        RemoveComments(text, line.searchStrings, line.removeAll, line.skipLong, line.maxLength,
                       output);
        if (std::fwrite(output.data(), 1, output.size(), out) != output.size() ||
            std::fflush(out) != 0) {
            std::fprintf(err, "velmarin-cli: cannot write standard output: %s\n",
                         std::strerror(errno));
            status = kExitFilesFailed;
        }
    }
    // The callback captures `err`, which belongs to the caller, so it is dropped before returning.
    log->callback = nullptr;
    log->SetFile("");
    return status;
}
