// Runs one replacement and prints its status, so that tests can run it under
// another user id: replace-helper PATH CONTENTS
#include <cstdio>

#include "platform/FileReplace.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PATH CONTENTS\n", argv[0]);
        return 2;
    }
    const ReplaceResult result = ReplaceFileContents(argv[1], argv[2]);
    const char* names[] = {"Saved", "Refused", "ChangedMeanwhile", "Failed"};
    std::printf("%s\n", names[static_cast<int>(result.status)]);
    return 0;
}
