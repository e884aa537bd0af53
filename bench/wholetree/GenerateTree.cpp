// Writes the generated project tree of the tree benchmark for the whole-tree
// benchmark of velmarin-cli (run-wholetree.sh), and prints its size.
//   velmarin_wholetree_gen DIR FILES [SEED]
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "../tree/TreeGen.h"

int main(int argc, char** argv) {
    if (argc < 3 || std::atoi(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: %s DIR FILES [SEED]\n", argv[0]);
        return 2;
    }
    try {
        const auto seed = static_cast<std::uint32_t>(argc > 3 ? std::atoi(argv[3]) : 1);
        const TreeSize size = GenerateTree(argv[1], std::atoi(argv[2]), seed);
        std::printf("%llu %llu\n", static_cast<unsigned long long>(size.files),
                    static_cast<unsigned long long>(size.bytes));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
