#include "cli/TreeRun.h"

#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "log/Log.h"
#include "processing/Processing.h"
#include "settings/Settings.h"

namespace {

// The processing options, fixed for the whole run by the command line.
class CommandLineOptions : public ProcessingOptions {
  public:
    explicit CommandLineOptions(const CommandLine& line)
        : line_(line), maxLengthText_(std::to_string(line.maxLength)) {}

    int MaskCount() const override { return static_cast<int>(line_.masks.size()); }
    std::string Mask(int index) const override {
        return line_.masks[static_cast<std::size_t>(index)];
    }
    bool MaskTicked(int) const override { return true; }
    SearchList SearchStrings() const override { return line_.searchStrings; }
    bool RemoveAll() const override { return line_.removeAll; }
    bool SkipLong() const override { return line_.skipLong; }
    std::string MaxLengthText() const override { return maxLengthText_; }

  private:
    const CommandLine& line_;
    const std::string maxLengthText_;
};

// Standard error: the problem report, the progress line and the summary. The
// progress line is the last line on the terminal; anything else written clears
// it first, and the next tick draws it again.
class Console {
  public:
    Console(std::FILE* err, bool progress) : err_(err), progress_(progress) {}

    void Write(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        ClearLine();
        std::fwrite(text.data(), 1, text.size(), err_);
        std::fflush(err_);
    }

    void Draw(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::fprintf(err_, "\r%s\033[K", line.c_str());
        std::fflush(err_);
        drawn_ = true;
    }

    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        ClearLine();
        std::fflush(err_);
    }

    bool Progress() const { return progress_; }

    std::size_t Width() const {
        winsize size{};
        if (::ioctl(::fileno(err_), TIOCGWINSZ, &size) == 0 && size.ws_col > 1) {
            return size.ws_col;
        }
        return 80;
    }

  private:
    void ClearLine() {
        if (drawn_) {
            std::fputs("\r\033[K", err_);
            drawn_ = false;
        }
    }

    std::FILE* err_;
    const bool progress_;
    std::mutex mutex_;
    bool drawn_ = false;
};

// The logger's receiver: hands the log's problem lines to standard error. The
// routine progress lines of the walk and of each file stay in the log; a file's
// "    Process:" line is shown only in front of a problem of that file, so that a
// message that does not name the file (the engine's) still says which it was.
class ProblemReport {
  public:
    explicit ProblemReport(Console& console) : console_(console) {}

    // Called under the logger's lock, one message at a time; the lines of one
    // file arrive together (see CLogCapture).
    void Receive(const char* message) {
        static constexpr char kFolder[] = "Process directory: ";
        static constexpr char kFile[] = "    Process: ";
        if (std::strncmp(message, kFolder, sizeof kFolder - 1) == 0) {
            pendingFile_.clear();
        } else if (std::strncmp(message, kFile, sizeof kFile - 1) == 0) {
            pendingFile_ = message;
        } else {
            console_.Write(pendingFile_ + message);
            pendingFile_.clear();
        }
    }

  private:
    Console& console_;
    std::string pendingFile_;
};

struct Totals {
    std::atomic<std::uint64_t> looked{0};  // of the trees already walked
    std::atomic<std::uint64_t> lookedInTree{0};
    std::atomic<std::uint64_t> matched{0};
    std::atomic<std::uint64_t> changed{0};
    std::atomic<std::uint64_t> skipped{0};
    std::atomic<std::uint64_t> failed{0};
    std::atomic<std::uint64_t> unreadableFolders{0};
    std::atomic<std::int64_t> bytesRemoved{0};
};

// What became of one file over all the masks that it matched.
struct FileRecord {
    std::string path;
    bool changed = false;
    bool skipped = false;
    bool failed = false;
    std::uint64_t comments = 0;
    std::int64_t bytesRemoved = 0;
};

// One file for a worker: its path and how many ticked masks it matched (it is
// processed that many times, one after another, as a single thread would).
struct Job {
    std::string path;
    int visits = 0;
};

// Files being processed, by device and inode (links followed), so that two
// names of one file are never processed at the same time: the second one then
// sees what the first saved, as with a single thread, and not a file that
// changed under it.
class BusyFiles {
  public:
    class Hold {
      public:
        Hold(BusyFiles& busy, const std::string& path) : busy_(busy) {
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0) {
                return;
            }
            key_ = {st.st_dev, st.st_ino};
            std::unique_lock<std::mutex> lock(busy_.mutex_);
            busy_.released_.wait(lock, [this] { return busy_.files_.count(*key_) == 0; });
            busy_.files_.insert(*key_);
        }
        ~Hold() {
            if (!key_) {
                return;
            }
            {
                std::lock_guard<std::mutex> lock(busy_.mutex_);
                busy_.files_.erase(*key_);
            }
            busy_.released_.notify_all();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        BusyFiles& busy_;
        std::optional<std::pair<dev_t, ino_t>> key_;
    };

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::set<std::pair<dev_t, ino_t>> files_;
};

// Worker threads that take jobs from a bounded queue while the walk fills it.
class WorkerPool {
  public:
    WorkerPool(unsigned threads, std::function<void(const Job&)> work) : work_(std::move(work)) {
        for (unsigned i = 0; i < threads; ++i) {
            threads_.emplace_back([this] { Serve(); });
        }
    }
    ~WorkerPool() { Finish(); }

    void Submit(Job job) {
        std::unique_lock<std::mutex> lock(mutex_);
        hasRoom_.wait(lock, [this] { return queue_.size() < kQueueLimit; });
        queue_.push_back(std::move(job));
        lock.unlock();
        hasJob_.notify_one();
    }

    // Waits until every job submitted is done.
    void Finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        hasJob_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
        threads_.clear();
    }

  private:
    static constexpr std::size_t kQueueLimit = 4096;

    void Serve() {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            hasJob_.wait(lock, [this] { return closed_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;
            }
            Job job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            hasRoom_.notify_one();
            work_(job);
        }
    }

    std::function<void(const Job&)> work_;
    std::mutex mutex_;
    std::condition_variable hasJob_;
    std::condition_variable hasRoom_;
    std::deque<Job> queue_;
    bool closed_ = false;
    std::vector<std::thread> threads_;
};

// The name of a directory argument as the walk's pattern takes it: without
// trailing slashes (the root stays "/").
std::string FolderName(std::string directory) {
    while (directory.size() > 1 && directory.back() == '/') {
        directory.pop_back();
    }
    return directory;
}

// Says on `err` why `directory` cannot be walked; empty when it can.
std::string CheckDirectory(const std::string& directory) {
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0) {
        const int error = errno;
        return error == ENOENT ? "no such directory" : std::strerror(error);
    }
    if (!S_ISDIR(st.st_mode)) {
        return "not a directory";
    }
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    ::closedir(dir);
    return {};
}

std::string FormatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

class TreeRun {
  public:
    TreeRun(const CommandLine& line, std::FILE* out, Console& console)
        : line_(line), out_(out), console_(console), options_(line) {
        run_.dryRun = line.dryRun;
        // One job per core. Rewriting waits on the file system more than it
        // computes, so more jobs can help on slow disks: --jobs says how many.
        jobs_ = line.jobs != 0 ? line.jobs : std::max(1u, std::thread::hardware_concurrency());
    }

    // Walks every directory; true when everything written reached the disk.
    bool Run(const std::vector<std::string>& folders) {
        std::optional<WorkerPool> pool;
        if (jobs_ > 1) {
            pool.emplace(jobs_, [this](const Job& job) { ProcessJob(job); });
        }
        std::thread progress;
        if (console_.Progress() && !folders.empty()) {
            folder_ = folders.front();
            progress = std::thread([this] { ShowProgress(); });
        }
        Job pending;
        const auto submit = [&] {
            if (pending.visits > 0) {
                pool->Submit(std::move(pending));
            }
            pending = Job{};
        };
        for (const std::string& folder : folders) {
            const WalkStats stats = WalkDirectory(
                (folder == "/" ? "" : folder) + "/*.*", options_,
                [&](const std::string& path) {
                    if (!pool) {
                        ProcessVisit(path);
                    } else if (pending.path == path) {
                        ++pending.visits;
                    } else {
                        submit();
                        pending = Job{path, 1};
                    }
                },
                [&](const std::string& pattern, const WalkStats& soFar) {
                    totals_.lookedInTree = soFar.files;
                    if (console_.Progress()) {
                        std::lock_guard<std::mutex> lock(folderMutex_);
                        folder_ = pattern.substr(0, pattern.size() - 4);
                    }
                    if (pool) {
                        submit();  // a folder's last file need not wait for the next match
                    }
                });
            totals_.looked += stats.files;
            totals_.unreadableFolders += stats.unreadable;
            totals_.lookedInTree = 0;
        }
        if (pool) {
            submit();
            pool->Finish();
        } else {
            FinishFile();
        }
        const bool flushed = line_.dryRun || FlushProcessedFiles();
        if (progress.joinable()) {
            {
                std::lock_guard<std::mutex> lock(folderMutex_);
                done_ = true;
            }
            tick_.notify_all();
            progress.join();
        }
        console_.Clear();
        return flushed;
    }

    const Totals& Counts() const { return totals_; }

  private:
    // One job of a worker: all visits of one file, its log lines as one block.
    void ProcessJob(const Job& job) {
        BusyFiles::Hold hold(busy_, job.path);
        CLogCapture capture;
        FileRecord record;
        record.path = job.path;
        for (int visit = 0; visit < job.visits; ++visit) {
            Account(record, ProcessFile(job.path, options_, run_));
        }
        Finish(record);
    }

    // A single thread: each visit at once, in the order of the walk.
    void ProcessVisit(const std::string& path) {
        if (current_ && current_->path != path) {
            FinishFile();
        }
        if (!current_) {
            current_.emplace();
            current_->path = path;
        }
        Account(*current_, ProcessFile(path, options_, run_));
    }

    void FinishFile() {
        if (current_) {
            Finish(*current_);
            current_.reset();
        }
    }

    void Account(FileRecord& record, const FileOutcome& outcome) {
        switch (outcome.status) {
            case FileStatus::Changed:
                // A dry run reads the unchanged file again for a second mask;
                // what a real run would do then is unknown, so only the first counts.
                if (!record.changed || !line_.dryRun) {
                    record.bytesRemoved += static_cast<std::int64_t>(outcome.bytesBefore) -
                                           static_cast<std::int64_t>(outcome.bytesAfter);
                }
                if (!record.changed) {
                    record.comments = outcome.commentsRemoved;
                }
                record.changed = true;
                break;
            case FileStatus::Unchanged:
            case FileStatus::NotRun:
                break;
            case FileStatus::SkippedBinary:
                record.skipped = true;
                break;
            case FileStatus::LoadFailed:
            case FileStatus::SaveFailed:
                record.failed = true;
                break;
        }
    }

    void Finish(const FileRecord& record) {
        ++totals_.matched;
        totals_.changed += record.changed ? 1 : 0;
        totals_.skipped += record.skipped ? 1 : 0;
        totals_.failed += record.failed ? 1 : 0;
        totals_.bytesRemoved += record.bytesRemoved;
        if (record.changed && line_.dryRun) {
            const std::string entry = record.path + ": " + std::to_string(record.comments) +
                                      (record.comments == 1 ? " comment\n" : " comments\n");
            std::lock_guard<std::mutex> lock(outMutex_);
            std::fwrite(entry.data(), 1, entry.size(), out_);
        }
    }

    void ShowProgress() {
        std::unique_lock<std::mutex> lock(folderMutex_);
        // Drawn at once, then every tenth of a second until the run is over.
        do {
            std::string text = std::to_string(totals_.looked + totals_.lookedInTree) +
                               " files looked at, " + std::to_string(totals_.changed) +
                               (line_.dryRun ? " would change: " : " changed: ") + folder_;
            const std::size_t width = console_.Width() - 1;
            if (text.size() > width) {
                text = text.substr(0, width);
            }
            lock.unlock();
            console_.Draw(text);
            lock.lock();
        } while (!tick_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; }));
    }

    const CommandLine& line_;
    std::FILE* out_;
    Console& console_;
    CommandLineOptions options_;
    FileRun run_;
    unsigned jobs_ = 1;
    Totals totals_;
    BusyFiles busy_;
    std::optional<FileRecord> current_;  // single thread: the file of the last visit
    std::mutex outMutex_;
    std::mutex folderMutex_;  // folder_ and done_
    std::condition_variable tick_;
    std::string folder_;
    bool done_ = false;
};

}  // namespace

int RunTrees(const CommandLine& line, std::FILE* out, std::FILE* err, bool terminal) {
    std::vector<std::string> folders;
    for (const std::string& directory : line.directories) {
        const std::string why = CheckDirectory(directory);
        if (!why.empty()) {
            std::fprintf(err, "velmarin-cli: %s: %s\n", directory.c_str(), why.c_str());
            return kExitUsage;
        }
        folders.push_back(FolderName(directory));
    }

    CLog* log = CSingleton<CLog>::Instance();
    if (!line.logFile.empty() && log->SetFile(line.logFile) != 0) {
        std::fprintf(err, "velmarin-cli: cannot open the log file %s: %s\n", line.logFile.c_str(),
                     std::strerror(errno));
        return kExitUsage;
    }
    appSettings.SetDefaults();
    appSettings.Velmarin.PreserveTimestamps = line.preserveTimes;

    Console console(err, terminal && !line.quiet);
    ProblemReport report(console);
    if (!line.quiet) {
        log->callback = [&report](const char* message) { report.Receive(message); };
    }

    const auto start = std::chrono::steady_clock::now();
    TreeRun run(line, out, console);
    const bool flushed = run.Run(folders);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fflush(out);
    log->callback = nullptr;
    log->SetFile("");

    const Totals& totals = run.Counts();
    if (!line.quiet) {
        const char* const changed = line.dryRun ? " would change, " : " changed, ";
        const char* const removed = line.dryRun ? " bytes would go, " : " bytes removed, ";
        console.Write("velmarin-cli: " + std::to_string(totals.looked) + " files looked at, " +
                      std::to_string(totals.matched) + " matched, " +
                      std::to_string(totals.changed) + changed + std::to_string(totals.skipped) +
                      " skipped, " + std::to_string(totals.failed) + " failed, " +
                      std::to_string(totals.bytesRemoved) + removed + FormatSeconds(seconds) +
                      (line.dryRun ? " (dry run: nothing written)\n" : "\n"));
        if (totals.unreadableFolders != 0) {
            console.Write("velmarin-cli: " + std::to_string(totals.unreadableFolders) +
                          " folder(s) could not be read; the files in them were not looked at\n");
        }
    }
    if (totals.failed != 0 || totals.unreadableFolders != 0 || !flushed) {
        return kExitFilesFailed;
    }
    if (line.check && totals.changed != 0) {
        return kExitCheckFoundChanges;
    }
    return kExitDone;
}
