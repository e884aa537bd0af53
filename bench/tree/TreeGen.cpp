/*
 * Generates deterministic pseudo-random C-like source text, either as a tree of module and folder
 * directories or as one large file. Source writes a licence header, sometimes with a "$Id:" line,
 * and then appends whole functions until the target size is reached. AppendFunction mixes line
 * comments, block comments, doc comments and string literals holding comment markers. Each public
 * function seeds its own generator from its argument, so the same seed and arguments give the same
 * bytes.
 */
#include "TreeGen.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace {

const char* const kWords[] = {"value",  "count",  "buffer", "index", "result", "node",
                              "length", "offset", "state",  "flags", "handle", "item"};

// Draws a generator value on every call, so the order of calls fixes the generated text.
std::string Word(std::mt19937& rng) {
    return kWords[rng() % std::size(kWords)];
}

// One function of a dozen or so lines, in the habits of real code.
void AppendFunction(std::string& out, std::mt19937& rng, int number) {
    // Four in ten functions get a doc comment.
    if (rng() % 10 < 4) {
        out += "/**\n * Computes the " + Word(rng) + " of the " + Word(rng) + ".\n *\n * @param " +
               Word(rng) + " the input\n * @return the " + Word(rng) + "\n */\n";
    }
    out += "static int " + Word(rng) + "_" + std::to_string(number) + "(int " + Word(rng) +
           ", const char* " + Word(rng) + ")\n{\n";
    // Bodies have 4 to 19 lines.
    const int lines = 4 + static_cast<int>(rng() % 16);
    for (int i = 0; i < lines; ++i) {
        // Cases 0 to 4 each get one draw in twelve, and the default case gets the other seven.
        switch (rng() % 12) {
            case 0:
                out += "    // " + Word(rng) + " must not overflow here\n";
                break;
            case 1:
                out += "    " + Word(rng) + " += " + std::to_string(rng() % 100) + ";  /* " +
                       Word(rng) + " */\n";
                break;
            case 2:
                // The comment marker and the URL sit inside a string literal and are not a
                // comment.
                out += "    log_printf(\"http://example.org/" + Word(rng) + " // %d\", " +
                       Word(rng) + ");\n";
                break;
            case 3:
                out += "\n";
                break;
            case 4:
                out += "    if (" + Word(rng) + " > " + Word(rng) + ") { /* TODO: " + Word(rng) +
                       " */ return -1; }\n";
                break;
            default:
                out += "    " + Word(rng) + " = " + Word(rng) + " * " +
                       std::to_string(rng() % 1000) + " + " + Word(rng) + "; // " + Word(rng) +
                       "\n";
                break;
        }
    }
    out += "    return " + Word(rng) + ";\n}\n\n";
}

// `size` is a lower bound. Whole functions are appended while the text is shorter, so the result
// overshoots by up to one function, and the extra 1024 reserved bytes cover that.
std::string Source(std::mt19937& rng, std::uint64_t size, const std::string& name) {
    std::string out;
    out.reserve(size + 1024);
    out += "/*\n * " + name + "\n *\n * Copyright (c) 2009-2019 The Authors.\n";
    // Six in ten files carry a "$Id:" line.
    if (rng() % 10 < 6) {
        out += " * $Id: " + name + " " + std::to_string(rng() % 90000) +
               " 2019-01-01 12:00:00Z builder $\n";
    }
    out += " * Licensed under the terms in LICENSE.\n */\n\n#include <stdio.h>\n#include \"" +
           Word(rng) + ".h\"\n\n";
    int number = 0;
    while (out.size() < size) {
        AppendFunction(out, rng, number++);
    }
    return out;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace

// Each folder gets a Makefile, counted as a file, plus up to 20 sources. `written < files - 1`
// keeps one slot for the Makefile, so exactly `files` files are written for any positive count.
// For example, 25 gives 21 in part0 and a Makefile plus 3 sources in part1. A zero or negative
// count writes nothing after clearing `dir`.
TreeSize GenerateTree(const std::string& dir, int files, std::uint32_t seed) {
    namespace fs = std::filesystem;
    std::mt19937 rng(seed);
    // Source sizes: median near 5 KB, a long tail, capped at 256 KB.
    std::lognormal_distribution<double> sizes(std::log(5000.0), 1.0);
    const char* const extensions[] = {".c", ".h", ".cpp", ".hpp", ".c", ".h"};
    // Clearing first leaves no files from an earlier, larger tree.
    fs::remove_all(dir);
    TreeSize total;
    int written = 0;
    for (int module = 0; written < files; ++module) {
        for (int folder = 0; folder < 10 && written < files; ++folder) {
            const fs::path path = fs::path(dir) / ("module" + std::to_string(module)) /
                                  ("part" + std::to_string(folder));
            fs::create_directories(path);
            const std::string makefile = "all:\n\t$(CC) -c *.c\n";
            WriteFile(path / "Makefile", makefile);
            total.files += 1;
            total.bytes += makefile.size();
            for (int i = 0; i < 20 && written < files - 1; ++i, ++written) {
                const std::string name =
                    "file" + std::to_string(i) + extensions[rng() % std::size(extensions)];
                // The draw is capped at 256 KiB and truncated to whole bytes.
                const auto size = static_cast<std::uint64_t>(std::min(sizes(rng), 262144.0));
                const std::string text = Source(rng, size, name);
                WriteFile(path / name, text);
                total.files += 1;
                total.bytes += text.size();
            }
            ++written;  // the Makefile
        }
    }
    return total;
}

// Each chunk is a complete Source of at least 1 MiB with its own header comment, so the total
// overshoots `bytes` by up to one chunk. Stream errors persist, so checking once after the loop
// catches a failure from any write.
std::uint64_t GenerateLargeFile(const std::string& path, std::uint64_t bytes, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    std::uint64_t total = 0;
    while (total < bytes) {
        const std::string chunk = Source(rng, 1 << 20, "large.c");
        file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        total += chunk.size();
    }
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
    return total;
}
