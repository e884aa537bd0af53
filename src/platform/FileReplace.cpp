#include "platform/FileReplace.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Interrupt registry: the temporary files being written right now, one slot per
// writer. The signal handler may only touch async-signal-safe things, so each
// slot is a fixed buffer guarded by a lock-free state word.

constexpr int kSlotCount = 64;
enum SlotState : int { kFree = 0, kFilling = 1, kActive = 2 };

struct TemporarySlot {
    std::atomic<int> state{kFree};
    // The process that writes the file: a child process (between fork and
    // exec) inherits the slots but does not own its parent's files.
    pid_t owner = 0;
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free);

TemporarySlot temporarySlots[kSlotCount];

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[3];
std::once_flag handlersInstalled;

std::atomic<ReplaceWriteHook> writeHook{nullptr};

void RemoveRegisteredTemporaries() {
    for (TemporarySlot& slot : temporarySlots) {
        // A slot is filling only between mkostemp and publishing its name, on a
        // thread that has these signals blocked meanwhile; wait for it briefly.
        for (int waits = 0; slot.state.load() == kFilling && waits < 200; ++waits) {
            timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
        if (slot.state.load() == kActive && slot.owner == getpid()) {
            unlink(slot.path);
        }
    }
}

void OnInterrupt(int signo, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    RemoveRegisteredTemporaries();
    for (int i = 0; i < 3; ++i) {
        if (kInterruptSignals[i] != signo) {
            continue;
        }
        const struct sigaction& previous = previousActions[i];
        if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
            previous.sa_sigaction(signo, info, context);
            errno = savedErrno;
            return;
        }
        if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
            previous.sa_handler(signo);
            errno = savedErrno;
            return;
        }
    }
    // End the way the signal would have ended the program without us: it is
    // blocked while this handler runs and is delivered as soon as it returns.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signo, &byDefault, nullptr);
    raise(signo);
    errno = savedErrno;
}

void InstallInterruptHandlers() {
    for (int i = 0; i < 3; ++i) {
        struct sigaction current {};
        if (sigaction(kInterruptSignals[i], nullptr, &current) != 0) {
            continue;
        }
        // A signal the program ignores (a run under nohup) stays ignored.
        if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) {
            continue;
        }
        previousActions[i] = current;
        struct sigaction ours {};
        ours.sa_sigaction = OnInterrupt;
        ours.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&ours.sa_mask);
        for (int other : kInterruptSignals) {
            sigaddset(&ours.sa_mask, other);
        }
        sigaction(kInterruptSignals[i], &ours, nullptr);
    }
}

// Blocks the interrupt signals on this thread for its lifetime, so that a
// temporary file and its registration appear and disappear together.
class InterruptBlock {
  public:
    InterruptBlock() {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int signo : kInterruptSignals) {
            sigaddset(&blocked, signo);
        }
        pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
    }
    ~InterruptBlock() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    InterruptBlock(const InterruptBlock&) = delete;
    InterruptBlock& operator=(const InterruptBlock&) = delete;

  private:
    sigset_t previous_;
};

// ---------------------------------------------------------------------------
// File systems written since the last flush: one open folder per device.

std::mutex writtenMutex;
std::map<dev_t, int> writtenFileSystems;
bool writtenUnknown = false;  // a write whose file system could not be recorded

// `device` is that of the file just written, `folder` the folder it is in.
void RecordWritten(dev_t device, const std::string& folder) {
    {
        std::lock_guard<std::mutex> lock(writtenMutex);
        if (writtenFileSystems.count(device) != 0) {
            return;
        }
    }
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::lock_guard<std::mutex> lock(writtenMutex);
    if (fd < 0) {
        writtenUnknown = true;
    } else if (!writtenFileSystems.emplace(device, fd).second) {
        close(fd);
    }
}

// ---------------------------------------------------------------------------

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    // Closes the descriptor and tells whether the close succeeded.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || close(fd) == 0;
    }
    void Reset() {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = -1;
    }

  private:
    int fd_;
};

// A temporary file beside the target, registered for removal on interrupt
// until it has been renamed into place or removed.
class TemporaryFile {
  public:
    TemporaryFile() = default;
    ~TemporaryFile() { Discard(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // `exclusiveMode` < 0: mkostemp (mode 0600, the old file's mode comes later);
    // otherwise an exclusive create with that mode, less the umask.
    bool Create(const std::string& folder, const std::string& name, int exclusiveMode) {
        std::call_once(handlersInstalled, InstallInterruptHandlers);
        // Keep the name within the longest file name with the ".XXXXXX" added.
        const std::string shortened = name.substr(0, std::min<size_t>(name.size(), NAME_MAX - 8));
        const std::string pattern = folder + "/." + shortened + ".XXXXXX";
        if (pattern.size() >= PATH_MAX) {
            errno = ENAMETOOLONG;
            return false;
        }
        InterruptBlock block;
        slot_ = ClaimSlot();
        char local[PATH_MAX];
        char* buffer = slot_ >= 0 ? temporarySlots[slot_].path : local;
        std::memcpy(buffer, pattern.c_str(), pattern.size() + 1);
        int fd = -1;
        if (exclusiveMode < 0) {
            fd = mkostemp(buffer, O_CLOEXEC);
        } else {
            fd = CreateExclusive(buffer, pattern.size(), exclusiveMode);
        }
        const int createErrno = errno;
        if (fd >= 0) {
            path_ = buffer;
        }
        if (slot_ >= 0) {
            temporarySlots[slot_].owner = getpid();
            temporarySlots[slot_].state.store(fd >= 0 ? kActive : kFree);
            if (fd < 0) {
                slot_ = -1;
            }
        }
        fd_ = fd;
        errno = createErrno;
        return fd >= 0;
    }

    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }

    bool CloseChecked() {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

    // Renames the file over `target`; with `noReplace`, only when nothing is there.
    bool RenameTo(const std::string& target, bool noReplace) {
        InterruptBlock block;
        int rc = 0;
        if (noReplace) {
            rc = renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
            if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
                // The file system cannot rename without replacing: a hard link
                // gives the same guarantee.
                rc = link(path_.c_str(), target.c_str());
                if (rc == 0) {
                    unlink(path_.c_str());
                }
            }
        } else {
            rc = rename(path_.c_str(), target.c_str());
        }
        if (rc != 0) {
            return false;
        }
        path_.clear();
        ReleaseSlot();
        return true;
    }

    // Closes and removes the file, if it is still there.
    void Discard() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
        if (path_.empty()) {
            return;
        }
        const int savedErrno = errno;
        InterruptBlock block;
        unlink(path_.c_str());
        path_.clear();
        ReleaseSlot();
        errno = savedErrno;
    }

  private:
    static int ClaimSlot() {
        for (int i = 0; i < kSlotCount; ++i) {
            int expected = kFree;
            if (temporarySlots[i].state.compare_exchange_strong(expected, kFilling)) {
                return i;
            }
        }
        return -1;  // more writers than slots: this file goes unregistered
    }

    void ReleaseSlot() {
        if (slot_ >= 0) {
            temporarySlots[slot_].state.store(kFree);
            slot_ = -1;
        }
    }

    // Like mkostemp, but with a mode of our choice (to which the umask and a
    // folder's default ACL apply, as for any new file).
    static int CreateExclusive(char* buffer, size_t length, int mode) {
        static const char kLetters[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            unsigned long long value = static_cast<unsigned long long>(now.tv_nsec) ^
                                       (static_cast<unsigned long long>(getpid()) << 32) ^
                                       (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
            for (size_t i = length - 6; i < length; ++i) {
                buffer[i] = kLetters[value % 62];
                value /= 62;
            }
            const int fd = open(buffer, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd >= 0 || errno != EEXIST) {
                return fd;
            }
        }
        errno = EEXIST;
        return -1;
    }

    int fd_ = -1;
    int slot_ = -1;
    std::string path_;
};

ReplaceResult Result(ReplaceStatus status, int error = 0) {
    ReplaceResult result;
    result.status = status;
    result.error = error;
    return result;
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool MatchesStamp(const struct stat& st, const FileStamp& stamp) {
    return st.st_dev == stamp.device && st.st_ino == stamp.inode && st.st_size == stamp.size &&
           SameTime(st.st_mtim, stamp.modifyTime);
}

// Also the change time: a chmod or chattr during the save counts as a change.
bool SameFileState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           SameTime(a.st_mtim, b.st_mtim) && SameTime(a.st_ctim, b.st_ctim) &&
           a.st_mode == b.st_mode;
}

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder.assign(1, '.');  // not `= "."`: GCC 12 warns falsely (-Wrestrict) on that at -O3
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

bool WriteAll(TemporaryFile& temporary, std::string_view contents) {
    constexpr size_t kChunk = size_t{1} << 20;
    size_t done = 0;
    bool first = true;
    while (done < contents.size()) {
        const size_t want = std::min(kChunk, contents.size() - done);
        const ssize_t written = write(temporary.Fd(), contents.data() + done, want);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(written);
        if (first) {
            first = false;
            if (ReplaceWriteHook hook = writeHook.load()) {
                hook(temporary.Path().c_str());
            }
        }
    }
    return true;
}

// Reads the names of a file's extended attributes; an empty list where the
// file system has none.
bool ListAttributes(int fd, std::vector<std::string>& names) {
    names.clear();
    for (int attempt = 0; attempt < 5; ++attempt) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0) {
            return errno == ENOTSUP;
        }
        std::string buffer(static_cast<size_t>(size), '\0');
        const ssize_t got = flistxattr(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == ERANGE) {
                continue;  // grew meanwhile
            }
            return false;
        }
        for (size_t start = 0; start < static_cast<size_t>(got);) {
            const size_t end = buffer.find('\0', start);
            names.push_back(buffer.substr(start, end - start));
            start = end + 1;
        }
        return true;
    }
    errno = ERANGE;
    return false;
}

// The security label is the one attribute that the system may refuse to copy
// and sets on a new file by itself.
bool MayFailToCopy(const std::string& name) {
    return name == "security.selinux";
}

// Gives `to` exactly the extended attributes of `from` (the ACL included).
bool CopyAttributes(int from, int to) {
    std::vector<std::string> names;
    if (!ListAttributes(from, names)) {
        return false;
    }
    std::vector<char> value;
    for (const std::string& name : names) {
        ssize_t size = -1;
        for (int attempt = 0; attempt < 5; ++attempt) {
            size = fgetxattr(from, name.c_str(), nullptr, 0);
            if (size < 0) {
                break;
            }
            value.resize(static_cast<size_t>(size) + 1);
            size = fgetxattr(from, name.c_str(), value.data(), value.size());
            if (size >= 0 || errno != ERANGE) {
                break;
            }
        }
        if (size < 0) {
            if (errno == ENODATA) {
                continue;  // removed meanwhile; the final check sees the change
            }
            return false;
        }
        if (fsetxattr(to, name.c_str(), value.data(), static_cast<size_t>(size), 0) != 0 &&
            !MayFailToCopy(name)) {
            return false;
        }
    }
    // A folder's default ACL gives a new file an ACL that the old one may lack.
    std::vector<std::string> present;
    if (!ListAttributes(to, present)) {
        return false;
    }
    for (const std::string& name : present) {
        if (std::find(names.begin(), names.end(), name) == names.end() &&
            fremovexattr(to, name.c_str()) != 0 && errno != ENODATA && !MayFailToCopy(name)) {
            return false;
        }
    }
    return true;
}

ReplaceResult CreateNewFile(const std::string& path, std::string_view contents) {
    std::string folder;
    std::string name;
    SplitPath(path, folder, name);
    if (name.empty()) {
        return Result(ReplaceStatus::Failed, EISDIR);
    }
    TemporaryFile temporary;
    if (!temporary.Create(folder, name, 0666)) {
        return Result(ReplaceStatus::Failed, errno);
    }
    struct stat fresh {};
    if (!WriteAll(temporary, contents) || fstat(temporary.Fd(), &fresh) != 0 ||
        !temporary.CloseChecked()) {
        return Result(ReplaceStatus::Failed, errno);
    }
    if (!temporary.RenameTo(path, true)) {
        const int error = errno;
        return Result(error == EEXIST ? ReplaceStatus::ChangedMeanwhile : ReplaceStatus::Failed,
                      error);
    }
    RecordWritten(fresh.st_dev, folder);
    return Result(ReplaceStatus::Saved);
}

}  // namespace

bool ReadFileStamp(const std::string& path, FileStamp& stamp) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return false;
    }
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.accessTime = st.st_atim;
    stamp.modifyTime = st.st_mtim;
    return true;
}

ReplaceResult ReplaceFileContents(const std::string& path, std::string_view contents,
                                  const ReplaceRequest& request) {
    if (path.empty()) {
        return Result(ReplaceStatus::Failed, ENOENT);
    }
    struct stat linkStat {};
    if (lstat(path.c_str(), &linkStat) != 0) {
        if (errno == ENOENT && request.createIfMissing) {
            return CreateNewFile(path, contents);
        }
        return Result(ReplaceStatus::Failed, errno);
    }

    // A link is resolved once, here; from now on only its target is looked at.
    std::string target = path;
    if (S_ISLNK(linkStat.st_mode)) {
        char* resolved = realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            return Result(ReplaceStatus::Failed, errno);
        }
        target = resolved;
        std::free(resolved);
        if (lstat(target.c_str(), &linkStat) != 0) {
            return Result(ReplaceStatus::Failed, errno);
        }
    }
    // Never open anything but a regular file: opening a device or FIFO can block
    // or have effects of its own.
    if (!S_ISREG(linkStat.st_mode)) {
        return Result(ReplaceStatus::Refused, EINVAL);
    }

    FileDescriptor old(
        open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (old.Get() < 0) {
        const int error = errno;
        return Result(
            error == EACCES || error == EPERM ? ReplaceStatus::Refused : ReplaceStatus::Failed,
            error);
    }
    struct stat before {};
    if (fstat(old.Get(), &before) != 0) {
        return Result(ReplaceStatus::Failed, errno);
    }
    if (!S_ISREG(before.st_mode) || before.st_dev != linkStat.st_dev ||
        before.st_ino != linkStat.st_ino) {
        return Result(ReplaceStatus::ChangedMeanwhile);
    }
    if (request.expected != nullptr && !MatchesStamp(before, *request.expected)) {
        return Result(ReplaceStatus::ChangedMeanwhile);
    }

    // Refusals. No write bit at all means read-only even for root, who passes
    // every access check and could otherwise replace the file by rename.
    if ((before.st_mode & 0222) == 0) {
        return Result(ReplaceStatus::Refused, EACCES);
    }
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        return Result(ReplaceStatus::Refused, errno);
    }
    int flags = 0;
    if (ioctl(old.Get(), FS_IOC_GETFLAGS, &flags) == 0 &&
        (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) {
        return Result(ReplaceStatus::Refused, EPERM);
    }

    std::string folder;
    std::string name;
    SplitPath(target, folder, name);
    TemporaryFile temporary;
    if (!temporary.Create(folder, name, -1)) {
        return Result(ReplaceStatus::Failed, errno);
    }
    if (!WriteAll(temporary, contents)) {
        return Result(ReplaceStatus::Failed, errno);
    }

    // Owner and group first (a change of owner clears the set-id bits and file
    // capabilities), then the attributes and ACL, then the mode.
    struct stat fresh {};
    if (fstat(temporary.Fd(), &fresh) != 0) {
        return Result(ReplaceStatus::Failed, errno);
    }
    if ((fresh.st_uid != before.st_uid || fresh.st_gid != before.st_gid) &&
        fchown(temporary.Fd(), before.st_uid, before.st_gid) != 0) {
        // Not permitted: keep at least the group, where we belong to it.
        if (fresh.st_gid != before.st_gid) {
            [[maybe_unused]] int ignored =
                fchown(temporary.Fd(), static_cast<uid_t>(-1), before.st_gid);
        }
    }
    if (!CopyAttributes(old.Get(), temporary.Fd())) {
        return Result(ReplaceStatus::Failed, errno);
    }
    if (fchmod(temporary.Fd(), before.st_mode & 07777) != 0) {
        return Result(ReplaceStatus::Failed, errno);
    }
    ReplaceResult result = Result(ReplaceStatus::Saved);
    if (request.keepTimes != nullptr) {
        const timespec times[2] = {request.keepTimes->accessTime, request.keepTimes->modifyTime};
        result.timesSet = futimens(temporary.Fd(), times) == 0;
    }
    if (!temporary.CloseChecked()) {
        return Result(ReplaceStatus::Failed, errno);
    }

    // The other writer wins: if the old file changed while we wrote, it stays.
    struct stat now {};
    if (lstat(target.c_str(), &now) != 0) {
        return Result(ReplaceStatus::ChangedMeanwhile, errno);
    }
    if (!SameFileState(before, now)) {
        return Result(ReplaceStatus::ChangedMeanwhile);
    }
    if (!temporary.RenameTo(target, false)) {
        return Result(ReplaceStatus::Failed, errno);
    }
    RecordWritten(fresh.st_dev, folder);
    return result;
}

bool FlushReplacedFiles() {
    std::map<dev_t, int> fileSystems;
    bool unknown = false;
    {
        std::lock_guard<std::mutex> lock(writtenMutex);
        fileSystems.swap(writtenFileSystems);
        std::swap(unknown, writtenUnknown);
    }
    bool ok = true;
    for (const auto& [device, fd] : fileSystems) {
        if (syncfs(fd) != 0) {
            ok = false;
        }
        close(fd);
    }
    if (unknown) {
        sync();
    }
    return ok;
}

bool IsTemporaryFileName(std::string_view name) {
    // "." + at least one byte + "." + six letters or digits
    if (name.size() < 9 || name.front() != '.' || name[name.size() - 7] != '.') {
        return false;
    }
    return std::all_of(name.end() - 6, name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

void SetReplaceWriteHook(ReplaceWriteHook hook) {
    writeHook.store(hook);
}
