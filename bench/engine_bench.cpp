// Throughput of the engine on a large realistic text, the system's headers
// concatenated (built when the benchmark starts), in both modes, against a
// plain copy of the same text measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Process.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTextSize = 64u << 20;

const std::string& Corpus() {
    static const std::string text = [] {
        std::vector<fs::path> files;
        std::error_code error;
        for (const char* root : {"/usr/include/c++", "/usr/include"}) {
            for (auto it = fs::recursive_directory_iterator(root, error);
                 it != fs::recursive_directory_iterator(); it.increment(error)) {
                if (!error && it->is_regular_file() && !it->is_symlink()) {
                    files.push_back(it->path());
                }
            }
        }
        std::string all;
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            all += content.str();
            all += '\n';
            if (all.size() >= kTextSize) {
                break;
            }
        }
        return all;
    }();
    return text;
}

void Copy(benchmark::State& state) {
    const std::string& text = Corpus();
    std::string output;
    output.reserve(text.size());
    for (auto _ : state) {
        output.assign(text);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void RemoveAll(benchmark::State& state) {
    const std::string& text = Corpus();
    std::string output;  // its buffer is reused: the figures are the scan's, not the kernel's
    for (auto _ : state) {
        output.clear();
        RemoveComments(text, {}, true, false, 0, output);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The first mode with the default search string, and with one that selects
// most comments (line clean-up on nearly every comment).
void Containing(benchmark::State& state, const char* search) {
    const std::string& text = Corpus();
    const SearchList list{search};
    std::string output;  // its buffer is reused: the figures are the scan's, not the kernel's
    for (auto _ : state) {
        output.clear();
        RemoveComments(text, list, false, false, 0, output);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Keeps every run's bytes per second for the summary.
class Reporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) {
                rates[run.benchmark_name()] = it->second.value;
            }
        }
    }
    std::map<std::string, double> rates;
};

}  // namespace

BENCHMARK(Copy)->Unit(benchmark::kMillisecond);
BENCHMARK(RemoveAll)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Containing, default_search, "$Id:")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Containing, space_selects_most, " ")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("text: %zu bytes of the system's headers\n", Corpus().size());
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double copy = reporter.rates["Copy"];
    if (copy > 0) {
        std::printf("\n%-32s %10s %14s\n", "", "MB/s", "copy / this");
        for (const auto& [name, rate] : reporter.rates) {
            std::printf("%-32s %10.0f %14.1f\n", name.c_str(), rate / 1e6, copy / rate);
        }
        const double all = reporter.rates["RemoveAll"];
        std::printf("\ngoal \"Remove all comments\" >= 1000 MB/s and copy/this <= 20: %s\n",
                    all >= 1e9 && copy / all <= 20 ? "met" : "NOT met");
    }
    benchmark::Shutdown();
    return 0;
}
