// The whole road of a project tree: walk, load, engine, save and the final
// flush, on a generated tree of tens of thousands of files, beside two
// baselines measured in the same run: reading every file once in this process,
// and `find -exec cat` doing the same from the shell.
//
//   velmarin_tree_bench --tree=DIR [--files=N] [benchmark flags]
//   velmarin_tree_bench --large=PATH --mb=N     writes one large source file
//   velmarin_tree_bench --process=PATH          removes every comment from one file
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TreeGen.h"
#include "processing/Processing.h"
#include "settings/Settings.h"

namespace {

// Options with fixed answers for the processing code. Of the five masks, index 0 ("*.*") is
// reported as unticked, so only the four C and C++ patterns select files. Each benchmark sets
// `search` and `removeAll` to choose the mode, and no length limit applies.
class BenchOptions : public ProcessingOptions {
  public:
    SearchList search = {"$Id:"};
    bool removeAll = false;

    // Must equal the number of entries in `masks` below, because Mask indexes that array without a
    // bounds check.
    int MaskCount() const override { return 5; }
    std::string Mask(int index) const override {
        static const char* const masks[] = {"*.*", "*.h", "*.hpp", "*.c", "*.cpp"};
        return masks[index];
    }
    bool MaskTicked(int index) const override { return index != 0; }
    SearchList SearchStrings() const override { return search; }
    bool RemoveAll() const override { return removeAll; }
    bool SkipLong() const override { return false; }
    std::string MaxLengthText() const override { return ""; }
};

// These are filled by main before any benchmark runs and then read by every benchmark body.
std::string treeDir;
int treeFiles = 20000;
TreeSize treeSize;
std::vector<std::string> treePaths;

// Seconds of timed work and the number of runs, per benchmark, for the summary.
struct Timing {
    double seconds = 0;
    std::int64_t runs = 0;
};
// Keyed by the display name passed to Account, not the registered benchmark name. As a std::map it
// makes PrintSummary list rows in alphabetical order of those names.
std::map<std::string, Timing> timings;

// Every benchmark is registered with UseManualTime, so this is the only time the library sees. The
// same seconds also go into the summary totals.
void Account(benchmark::State& state, const std::string& name, double seconds) {
    timings[name].seconds += seconds;
    timings[name].runs += 1;
    state.SetIterationTime(seconds);
}

// One iteration covers the whole tree, so the tree's bytes and files are multiplied by the
// iteration count. The files counter is marked as a rate, so it is shown per second.
void Finish(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(treeSize.bytes) * state.iterations());
    state.counters["files/s"] = benchmark::Counter(
        static_cast<double>(treeSize.files) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ReadBaseline(benchmark::State& state) {
    // One 1 MiB buffer is reused for every file and its contents are discarded. The inner loop
    // stops at end of file (0) or on an error (-1). A file that cannot be opened is skipped.
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& path : treePaths) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            while (fd >= 0 && ::read(fd, buffer.data(), buffer.size()) > 0) {
            }
            if (fd >= 0) {
                ::close(fd);
            }
        }
        Account(state, "read every file once", Since(start));
    }
    Finish(state);
}

void CatBaseline(benchmark::State& state) {
    // With `+`, find passes many paths to each cat, and the output goes to /dev/null, so mostly
    // the reading is measured. A failing command marks the benchmark as errored, but its time is
    // still accounted.
    const std::string command = "find '" + treeDir + "' -type f -exec cat {} + > /dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("find -exec cat failed");
        }
        Account(state, "find -exec cat", Since(start));
    }
    Finish(state);
}

// With `regenerate`, the tree is written anew before each run and outside the timed span, because
// a run that removes comments rewrites the files it changes. The same default seed restores the
// same tree, so `treeSize` stays valid.
void Process(benchmark::State& state, const std::string& name, bool removeAll, bool regenerate) {
    BenchOptions options;
    options.removeAll = removeAll;
    for (auto _ : state) {
        if (regenerate) {
            GenerateTree(treeDir, treeFiles);
        }
        const auto start = std::chrono::steady_clock::now();
        ProcessDirectory(treeDir + "/*.*", options);
        Account(state, name, Since(start));
    }
    Finish(state);
}

// The timed span includes FlushProcessedFiles, so writing the result counts. The exit status is 0
// only when the file was changed.
int ProcessOneFile(const std::string& path) {
    BenchOptions options;
    options.removeAll = true;
    const auto start = std::chrono::steady_clock::now();
    const FileOutcome outcome = ProcessFile(path, options);
    FlushProcessedFiles();
    const double seconds = Since(start);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double before = static_cast<double>(outcome.bytesBefore);
    // ru_maxrss is taken as kilobytes (its unit on Linux), so multiplying by 1024 gives bytes.
    const double peak = static_cast<double>(usage.ru_maxrss) * 1024;
    std::printf("processed %s: %.1f MB -> %.1f MB in %.2f s (%.1f MB/s)\n", path.c_str(),
                before / 1e6, static_cast<double>(outcome.bytesAfter) / 1e6, seconds,
                before / 1e6 / seconds);
    std::printf("peak memory %.1f MB = %.2f x the file\n", peak / 1e6, peak / before);
    return outcome.status == FileStatus::Changed ? 0 : 1;
}

// Each ratio is the baseline's time per run divided by this row's time per run. For example, a
// baseline at 2 s and this row at 4 s gives 0.5, half the baseline's speed. A baseline with no
// runs gives 0.0, and rows with no runs or no time are skipped.
void PrintSummary() {
    const Timing read = timings["read every file once"];
    const Timing cat = timings["find -exec cat"];
    std::printf("\n%-34s %12s %10s %12s %12s\n", "tree: files, MB", "files/s", "MB/s",
                "x read once", "x find+cat");
    std::printf("%-34s %12llu %10.1f\n", "", static_cast<unsigned long long>(treeSize.files),
                static_cast<double>(treeSize.bytes) / 1e6);
    for (const auto& [name, timing] : timings) {
        if (timing.runs == 0 || timing.seconds <= 0) {
            continue;
        }
        const double perRun = timing.seconds / static_cast<double>(timing.runs);
        const auto ratio = [perRun](const Timing& base) {
            return base.runs == 0 ? 0.0 : (base.seconds / static_cast<double>(base.runs)) / perRun;
        };
        std::printf("%-34s %12.0f %10.1f %12.3f %12.3f\n", name.c_str(),
                    static_cast<double>(treeSize.files) / perRun,
                    static_cast<double>(treeSize.bytes) / 1e6 / perRun, ratio(read), ratio(cat));
    }
    std::printf("(x: speed as a fraction of the baseline's; above 1 is faster than it)\n");
}

}  // namespace

// benchmark::Initialize runs first and removes the library's own flags, so the loop below sees
// only this program's flags. Anything else is rejected with exit status 2.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::string large, process;
    std::uint64_t megabytes = 300;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Returns the text after `flag` when `arg` starts with it, and otherwise an empty string.
        // So "--tree=" with nothing after it matches no branch and is reported as unknown.
        const auto value = [&arg](const char* flag) {
            return arg.rfind(flag, 0) == 0 ? arg.substr(std::string(flag).size()) : std::string();
        };
        if (!value("--tree=").empty()) {
            treeDir = value("--tree=");
        } else if (!value("--files=").empty()) {
            treeFiles = std::atoi(value("--files=").c_str());
        } else if (!value("--large=").empty()) {
            large = value("--large=");
        } else if (!value("--mb=").empty()) {
            megabytes = std::strtoull(value("--mb=").c_str(), nullptr, 10);
        } else if (!value("--process=").empty()) {
            process = value("--process=");
        } else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    appSettings.SetDefaults();
    if (!large.empty()) {
        // --mb counts decimal megabytes (1,000,000 bytes each). --large is checked before
        // --process, so it wins when both are given.
        const std::uint64_t bytes = GenerateLargeFile(large, megabytes * 1000000);
        std::printf("wrote %s: %.1f MB\n", large.c_str(), static_cast<double>(bytes) / 1e6);
        return 0;
    }
    if (!process.empty()) {
        return ProcessOneFile(process);
    }
    if (treeDir.empty()) {
        std::fprintf(stderr,
                     "usage: %s --tree=DIR [--files=N] | --large=PATH --mb=N | --process=PATH\n",
                     argv[0]);
        return 2;
    }

    // The size returned here is what Finish reports for every benchmark. Paths are listed after
    // generation for ReadBaseline, and regeneration with the same seed reproduces the same paths.
    treeSize = GenerateTree(treeDir, treeFiles);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(treeDir)) {
        if (entry.is_regular_file()) {
            treePaths.push_back(entry.path().string());
        }
    }
    std::printf("generated %llu files, %.1f MB in %s\n",
                static_cast<unsigned long long>(treeSize.files),
                static_cast<double>(treeSize.bytes) / 1e6, treeDir.c_str());

    // Each benchmark runs exactly three timed iterations on manual time.
    const auto regist = [](const char* name, auto body) {
        return benchmark::RegisterBenchmark(name, body)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    };
    // The benchmarks run in registration order. process_nothing_left depends on
    // process_first_mode_id running just before it, because that benchmark's last run leaves the
    // tree without "$Id:" comments.
    regist("read_every_file_once", ReadBaseline);
    regist("find_exec_cat", CatBaseline);
    regist("process_remove_all", [](benchmark::State& state) {
        Process(state, "process, remove all (every file)", true, true);
    });
    regist("process_first_mode_id", [](benchmark::State& state) {
        Process(state, "process, first mode \"$Id:\"", false, true);
    });
    // After the run above the tree holds no "$Id:" comment any more: this one
    // walks, loads and scans every file and rewrites none.
    regist("process_nothing_left", [](benchmark::State& state) {
        Process(state, "process, nothing left to remove", false, false);
    });
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    // The generated tree is deleted only after the summary has been printed.
    std::filesystem::remove_all(treeDir);
    return 0;
}
