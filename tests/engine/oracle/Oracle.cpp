// The compiler oracle: removes comments from real sources with velmarin-cli in
// several modes and checks that the compiler's token sequence stays the same.
//
//   velmarin-oracle [--jobs N] [--every K] [--batch B] CLI FILE_OR_FOLDER...
//
// Each text is spliced (backslash-newlines taken out) and run through
// `g++ -fpreprocessed -dD -E -P -w -x c++ -`, which drops the comments and
// nothing else; the two results are cut into tokens and compared. White space
// separates tokens but is not one; the end of a directive line is one, since a
// line break there ends the directive. --every K takes every K-th file only.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The environment handed to every child started by posix_spawnp, so g++ and the command line tool
// see the same variables as this program.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// One way of running the tool: the name shown in reports and the arguments put between the tool
// path and the closing "-".
struct Variant {
    const char* name;
    std::vector<std::string> args;
};

// Every comment; every comment but long ones; every comment with the line
// clean-up; and searches that select many comments, with and without the
// long-comment rule.
const std::vector<Variant> kVariants = {
    {"all", {"--all"}},
    {"all, keep longer than 30", {"--all", "--keep-longer-than", "30"}},
    {"containing // and *", {"--containing", "//", "--containing", "*"}},
    {"containing e, keep longer than 80", {"--containing", "e", "--keep-longer-than", "80"}},
    {"containing space", {"--containing", " "}},
};

// Read in binary, so CR and CR LF line breaks reach the comparison unchanged.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Truncates any earlier content; the stream state after the write is the result, so a failed open
// or write gives false.
bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

// Runs `argv` with standard input from `input` and returns its exit status
// (-1 when it could not run); standard output lands in `output`.
int Run(const std::vector<std::string>& argv, const std::string& inputPath,
        const std::string& outputPath, std::string& output) {
    // The child reads standard input from inputPath, writes standard output to outputPath (created
    // with mode 0600 and truncated), and its diagnostics go to /dev/null. Output is read back from
    // the file after the child ends, so no pipe has to be drained while waiting.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The pointers stay valid while argv lives; posix_spawnp wants a null-terminated array of
    // char*, hence the cast and the final nullptr.
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    // A wait cut short by a signal is retried; any other failure counts as not run.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    output = ReadFile(outputPath);
    // A child killed by a signal also gives -1, so callers only need to test for 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Splice(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            std::size_t j = i + 1;
            while (j < text.size() &&
                   (text[j] == ' ' || text[j] == '\t' || text[j] == '\f' || text[j] == '\v')) {
                ++j;
            }
            if (j < text.size() && (text[j] == '\n' || text[j] == '\r')) {
                // CR LF is one line break, so its LF is consumed too; otherwise a lone LF would
                // stay behind as an extra line.
                if (text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') {
                    ++j;
                }
                i = j;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Bytes from 0x80 up count as identifier bytes, so UTF-8 letters stay inside their identifier.
bool IsIdent(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return std::isalnum(c) != 0 || c == '_' || c == '$' || c >= 0x80;
}

// Cuts preprocessed text into preprocessing tokens.
std::vector<std::string> Tokens(const std::string& s) {
    // Where one punctuator begins another, the longer one comes first ("->*" before "->", "%:%:"
    // before "%:"), so the first match is the longest. Anything not listed becomes a one-byte
    // token.
    static const char* const kPunct[] = {
        "%:%:", "...", "<<=", ">>=", "->*", "<=>", "->", "++", "--", "<<", ">>",
        "<=",   ">=",  "==",  "!=",  "&&",  "||",  "+=", "-=", "*=", "/=", "%=",
        "&=",   "|=",  "^=",  "::",  "##",  ".*",  "<:", ":>", "<%", "%>", "%:"};
    std::vector<std::string> tokens;
    // A "#" or "%:" as the first token of a line starts a directive; the next line break, or the
    // end of the text, then adds an "<end of directive>" token.
    bool lineStart = true;
    bool directive = false;
    std::size_t i = 0;
    const std::size_t n = s.size();
    // Returns the end of a literal whose prefix starts at start and whose quote is at quotePos. A
    // prefix ending in R, with "(" at most 16 bytes after the quote, makes a raw string:
    // R"xy(a)xy" ends at the first ")xy\"" after the "(", or at the end of the text. Identifier
    // bytes after the closing quote are taken as a suffix.
    auto literal = [&](std::size_t start, std::size_t quotePos) {
        const char quote = s[quotePos];
        std::size_t j = quotePos + 1;
        const std::string prefix = s.substr(start, quotePos - start);
        if (quote == '"' && !prefix.empty() && prefix.back() == 'R') {
            const std::size_t open = s.find('(', j);
            if (open != std::string::npos && open - j <= 16) {
                const std::string close = ")" + s.substr(j, open - j) + "\"";
                const std::size_t end = s.find(close, open);
                j = end == std::string::npos ? n : end + close.size();
                while (j < n && IsIdent(s[j])) {
                    ++j;
                }
                return j;
            }
        }
        // An ordinary literal ends at its quote or before a line break; a backslash skips the byte
        // after it, so \" does not close a string.
        while (j < n && s[j] != quote && s[j] != '\n') {
            j += s[j] == '\\' && j + 1 < n ? 2 : 1;
        }
        if (j < n && s[j] == quote) {
            ++j;
            while (j < n && IsIdent(s[j])) {
                ++j;
            }
        }
        return std::min(j, n);
    };
    while (i < n) {
        const char c = s[i];
        // CR LF goes through here twice, but directive is already false the second time, so only
        // one end marker is added.
        if (c == '\n' || c == '\r') {
            if (directive) {
                tokens.emplace_back("<end of directive>");
            }
            directive = false;
            lineStart = true;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        // A pp-number: a digit, or a dot before a digit, then identifier bytes, dots, a sign right
        // after e, E, p or P, and an apostrophe when an identifier byte follows it. For example
        // "1.5e+1'0" is one token.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            while (j < n) {
                if (IsIdent(s[j]) || s[j] == '.') {
                    ++j;
                } else if ((s[j] == '+' || s[j] == '-') && std::strchr("eEpP", s[j - 1])) {
                    ++j;
                } else if (s[j] == '\'' && j + 1 < n && IsIdent(s[j + 1])) {
                    j += 2;
                } else {
                    break;
                }
            }
        } else if (IsIdent(c)) {
            while (j < n && IsIdent(s[j])) {
                ++j;
            }
            const std::string word = s.substr(i, j - i);
            static const char* const kPrefixes[] = {"L",  "u",  "U",  "u8", "R",
                                                    "LR", "uR", "UR", "u8R"};
            // Only a word that is exactly one of the prefixes, directly followed by a quote, joins
            // the literal. "FOOR\"x\"" is therefore an identifier and then a string. R-prefixes
            // are not taken before an apostrophe.
            if (j < n && (s[j] == '"' || s[j] == '\'') &&
                std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                            [&](const char* p) { return word == p; }) &&
                !(s[j] == '\'' && word.back() == 'R')) {
                j = literal(i, j);
            }
        } else if (c == '"' || c == '\'') {
            j = literal(i, i);
        } else {
            for (const char* p : kPunct) {
                const std::size_t len = std::strlen(p);
                if (s.compare(i, len, p) == 0) {
                    j = i + len;
                    break;
                }
            }
        }
        std::string token = s.substr(i, j - i);
        // Only the first token of a line can start a directive.
        if (lineStart && (token == "#" || token == "%:")) {
            directive = true;
        }
        lineStart = false;
        tokens.push_back(std::move(token));
        i = j;
    }
    if (directive) {
        tokens.emplace_back("<end of directive>");
    }
    return tokens;
}

// Atomic because every worker adds to the same totals. Unchanged counts outputs equal to the
// original or to the output of an earlier variant of the same file.
struct Totals {
    std::atomic<long> files{0};
    std::atomic<long> compared{0};
    std::atomic<long> unchanged{0};
    std::atomic<long> skipped{0};
    std::atomic<long> mismatches{0};
};

// Keeps report lines from different workers from mixing.
std::mutex reportMutex;

// k is the first differing index. Each side shows tokens from k-3 up to k+2, with ">>" before
// token k. For k = 5 that is tokens 2 to 7. When one sequence is a prefix of the other, k is its
// length, and the shorter side has no marker.
std::string Describe(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) {
        ++k;
    }
    std::ostringstream out;
    out << "first difference at token " << k << ": ";
    auto show = [&](const std::vector<std::string>& t) {
        out << "[";
        for (std::size_t m = k >= 3 ? k - 3 : 0; m < std::min(t.size(), k + 3); ++m) {
            out << (m == k ? " >>" : " ") << t[m];
        }
        out << " ]";
    };
    show(a);
    out << " became ";
    show(b);
    return out.str();
}

// Reads C++ from standard input. Taken as already preprocessed, the text keeps its macros and
// includes unexpanded, and -dD keeps #define lines. -P leaves out line markers and -w silences
// warnings.
const std::vector<std::string> kCompiler = {
    "g++", "-fpreprocessed", "-dD", "-E", "-P", "-w", "-x", "c++", "-"};

// The compiler's view of `text` without comments; false when it rejects it.
bool Preprocess(const std::string& text, const std::string& tmp, std::string& result,
                bool splice = true) {
    // The file names under tmp are fixed, so each worker needs its own folder.
    const std::string path = tmp + "/spliced";
    return WriteFile(path, splice ? Splice(text) : text) &&
           Run(kCompiler, path, tmp + "/preprocessed", result) == 0;
}

// The trailing "-" makes the tool read the text from standard input; a nonzero exit counts as
// failure.
bool RemoveWithCli(const std::string& cli, const Variant& variant, const std::string& text,
                   const std::string& tmp, std::string& output) {
    std::vector<std::string> argv = {cli};
    argv.insert(argv.end(), variant.args.begin(), variant.args.end());
    argv.emplace_back("-");
    const std::string path = tmp + "/in";
    return WriteFile(path, text) && Run(argv, path, tmp + "/out", output) == 0;
}

// The count is atomic; only the printing needs the lock.
void Report(const fs::path& file, const char* variant, const std::string& what, Totals& totals) {
    ++totals.mismatches;
    std::lock_guard<std::mutex> lock(reportMutex);
    std::cerr << "MISMATCH " << file.string() << " (" << variant << "): " << what << "\n";
}

// Per file: the compiler's tokens of the original against those of each output.
void CheckFile(const std::string& cli, const fs::path& file, const std::string& tmp,
               Totals& totals) {
    const std::string original = ReadFile(file);
    std::string reference;
    if (!Preprocess(original, tmp, reference)) {
        ++totals.skipped;  // the compiler rejects the original itself
        return;
    }
    ++totals.files;
    const std::vector<std::string> expected = Tokens(reference);
    std::vector<std::string> seen;
    for (const Variant& variant : kVariants) {
        std::string output;
        if (!RemoveWithCli(cli, variant, original, tmp, output)) {
            Report(file, variant.name, "velmarin-cli failed", totals);
            continue;
        }
        // An output the compiler has already seen for this file would give the same tokens, so it
        // is not run again.
        if (output == original || std::find(seen.begin(), seen.end(), output) != seen.end()) {
            ++totals.unchanged;
            continue;
        }
        seen.push_back(output);
        std::string preprocessed;
        // An output the compiler rejects is a mismatch, while a rejected original is only skipped.
        if (!Preprocess(output, tmp, preprocessed)) {
            Report(file, variant.name, "the compiler rejects the output", totals);
            continue;
        }
        ++totals.compared;
        const std::vector<std::string> actual = Tokens(preprocessed);
        if (actual != expected) {
            Report(file, variant.name, Describe(expected, actual), totals);
        }
    }
}

// A group of files at once, to spare compiler starts: each text spliced on its
// own, then joined with blank lines. On any doubt the group is checked file by file.
void CheckGroup(const std::string& cli, const std::vector<fs::path>& group, const std::string& tmp,
                Totals& totals) {
    // A group of one is checked the plain way.
    if (group.size() == 1) {
        CheckFile(cli, group[0], tmp, totals);
        return;
    }
    // joined[0] gathers the originals and joined[v + 1] the outputs of variant v. Each text is
    // spliced on its own, so a backslash at the end of one file cannot join the next file's first
    // line. The blank lines end any directive before the next file begins.
    std::vector<std::string> joined(kVariants.size() + 1);
    long outputs = 0;
    for (const fs::path& file : group) {
        const std::string original = ReadFile(file);
        joined[0] += Splice(original) + "\n\n";
        for (std::size_t v = 0; v < kVariants.size(); ++v) {
            std::string output;
            if (!RemoveWithCli(cli, kVariants[v], original, tmp, output)) {
                output = "velmarin-cli failed";  // sure to differ; the file check reports it
            }
            // Unlike CheckFile, repeated outputs are not set apart here, so a repeat counts as
            // compared.
            outputs += output != original ? 1 : 0;
            joined[v + 1] += Splice(output) + "\n\n";
        }
    }
    std::string reference;
    // The texts are already spliced, so splicing is turned off.
    bool fine = Preprocess(joined[0], tmp, reference, false);
    const std::vector<std::string> expected = Tokens(reference);
    // Stops at the first output the compiler rejects or whose tokens differ.
    for (std::size_t v = 1; fine && v < joined.size(); ++v) {
        std::string preprocessed;
        fine = Preprocess(joined[v], tmp, preprocessed, false) && Tokens(preprocessed) == expected;
    }
    // The file-by-file run finds which file and variant differ, and also counts originals the
    // compiler rejects.
    if (!fine) {
        for (const fs::path& file : group) {
            CheckFile(cli, file, tmp, totals);
        }
        return;
    }
    totals.files += static_cast<long>(group.size());
    totals.compared += outputs;
    totals.unchanged += static_cast<long>(group.size() * kVariants.size()) - outputs;
}

}  // namespace

// Options come in pairs while the argument starts with "--"; unknown pairs are ignored. An option
// with no value ends the parsing and is then taken as the tool path. Values that are not numbers
// give 0, which is raised to 1.
int main(int argc, char** argv) {
    int jobs = 2;
    long every = 1;
    long batch = 1;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::size_t a = 0;
    for (; a < args.size() && args[a].rfind("--", 0) == 0; a += 2) {
        if (a + 1 >= args.size()) {
            break;
        }
        if (args[a] == "--jobs") {
            jobs = std::max(1, std::atoi(args[a + 1].c_str()));
        } else if (args[a] == "--batch") {
            batch = std::max(1L, std::atol(args[a + 1].c_str()));
        } else if (args[a] == "--every") {
            every = std::max(1L, std::atol(args[a + 1].c_str()));
        }
    }
    // At least the tool path and one file or folder are needed.
    if (args.size() < a + 2) {
        std::cerr
            << "usage: velmarin-oracle [--jobs N] [--every K] [--batch B] CLI FILE_OR_FOLDER...\n";
        return 2;
    }
    // A bare name becomes a path in the current folder and is not searched in PATH, since
    // posix_spawnp only searches names without a slash.
    const std::string cli = fs::absolute(args[a]).string();
    std::vector<fs::path> files;
    for (std::size_t k = a + 1; k < args.size(); ++k) {
        const fs::path root(args[k]);
        if (fs::is_directory(root)) {
            // is_regular_file follows links, so links are left out on their own test; paths given
            // as files are taken as they are.
            for (const auto& entry : fs::recursive_directory_iterator(root)) {
                if (entry.is_regular_file() && !entry.is_symlink()) {
                    files.push_back(entry.path());
                }
            }
        } else {
            files.push_back(root);
        }
    }
    // Sorting makes the sample the same whatever order the folders list. With --every 3 and 10
    // files, indices 0, 3, 6 and 9 are taken.
    std::sort(files.begin(), files.end());
    std::vector<fs::path> sample;
    for (std::size_t k = 0; k < files.size(); k += static_cast<std::size_t>(every)) {
        sample.push_back(files[k]);
    }

    Totals totals;
    // Each worker takes the next batch of indices from this counter. With --batch 4 the groups
    // start at 0, 4, 8 and so on, and the last group is cut at the end of the sample.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < jobs; ++w) {
        workers.emplace_back([&, w] {
            // A worker whose folder cannot be made stops, and the other workers take its groups.
            char pattern[] = "/tmp/velmarin-oracle-XXXXXX";
            const char* dir = mkdtemp(pattern);
            if (dir == nullptr) {
                return;
            }
            const auto step = static_cast<std::size_t>(batch);
            for (std::size_t k = next.fetch_add(step); k < sample.size();
                 k = next.fetch_add(step)) {
                const std::vector<fs::path> group(
                    sample.begin() + static_cast<std::ptrdiff_t>(k),
                    sample.begin() +
                        static_cast<std::ptrdiff_t>(std::min(k + step, sample.size())));
                CheckGroup(cli, group, dir, totals);
            }
            fs::remove_all(dir);
            (void)w;
        });
    }
    for (std::thread& t : workers) {
        t.join();
    }
    std::cout << "oracle: " << totals.files << " files checked (" << totals.skipped
              << " rejected by the compiler as they are), " << totals.compared
              << " outputs compared, " << totals.unchanged << " unchanged or repeated, "
              << totals.mismatches << " mismatches\n";
    // Success needs no mismatch and at least one file checked, so a run where the compiler
    // rejected every original fails.
    return totals.mismatches == 0 && totals.files > 0 ? 0 : 1;
}
