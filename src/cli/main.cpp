// velmarin-cli: the engine as a filter from standard input to standard output.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/FilterOptions.h"
#include "engine/Process.h"
#include "log/Log.h"

namespace {

bool ReadAll(std::FILE* in, std::string& text) {
    char buffer[1 << 16];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        text.append(buffer, count);
    }
    return std::ferror(in) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    FilterOptions options;
    std::string error;
    switch (ParseFilterArguments(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        case ParseResult::kHelp:
            std::fputs(FilterUsage(), stdout);
            return 0;
        case ParseResult::kError:
            std::fprintf(stderr, "velmarin-cli: %s\n%s", error.c_str(), FilterUsage());
            return 2;
        case ParseResult::kRun:
            break;
    }

    CSingleton<CLog>::Instance()->callback = [](const char* message) {
        std::fputs(message, stderr);
    };

    std::string text;
    if (!ReadAll(stdin, text)) {
        std::perror("velmarin-cli: cannot read standard input");
        return 1;
    }
    std::string output;
    RemoveComments(text, options.searchStrings, options.removeAll, options.skipLong,
                   options.maxLength, output);
    if (std::fwrite(output.data(), 1, output.size(), stdout) != output.size() ||
        std::fflush(stdout) != 0) {
        std::perror("velmarin-cli: cannot write standard output");
        return 1;
    }
    CSingleton<CLog>::Release();
    return 0;
}
