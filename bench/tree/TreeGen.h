// A generated C/C++ project tree for the benchmarks: realistic file sizes
// (most a few kilobytes, a long tail up to a few hundred), licence headers,
// version keywords, doc comments, trailing comments and string literals that
// look like comments, plus the odd file that no mask matches.
#pragma once

#include <cstdint>
#include <string>

struct TreeSize {
    std::uint64_t files = 0;  // every file written
    std::uint64_t bytes = 0;
};

// Removes `dir` and writes the tree anew; the same seed gives the same tree.
TreeSize GenerateTree(const std::string& dir, int files, std::uint32_t seed = 1);

// Writes one source file of about `bytes` bytes (same density as the tree).
std::uint64_t GenerateLargeFile(const std::string& path, std::uint64_t bytes,
                                std::uint32_t seed = 1);
