// Replacing a file's contents without ever leaving a truncated or half-written
// file behind: the new bytes go to a temporary file beside the old one, which
// takes the old file's owner, extended attributes, ACL, mode and (on request)
// times, and is then renamed over it.
//
// Safe to call from several threads at once. While a temporary file is being
// written, SIGINT, SIGTERM and SIGHUP remove it before the program ends.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>

// What identifies a file's state: if any of these differ between the load and
// the save, somebody else changed the file meanwhile.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec accessTime{};
    timespec modifyTime{};
};

// Reads the stamp of `path` (links followed). False when the file cannot be examined.
bool ReadFileStamp(const std::string& path, FileStamp& stamp);

struct ReplaceRequest {
    // When set, the save fails if the file no longer matches it (device, inode,
    // size or modification time) just before the rename.
    const FileStamp* expected = nullptr;
    // When set, the new file gets these access and modification times.
    const FileStamp* keepTimes = nullptr;
    // When set and nothing exists under `path`, the file is created there (through
    // a temporary file too, with mode 0666 less the umask). Otherwise a missing
    // file is a failure.
    bool createIfMissing = false;
};

enum class ReplaceStatus {
    Saved,             // the new contents are in place
    Refused,           // not a regular file, read-only, not writable by us, or immutable; untouched
    ChangedMeanwhile,  // the file no longer matches `expected`, or changed during the save;
                       // untouched
    Failed,            // an I/O error (disk full, ...); the old file is untouched
};

struct ReplaceResult {
    ReplaceStatus status = ReplaceStatus::Failed;
    // With Saved and keepTimes: false when the times could not be set.
    bool timesSet = false;
    // The errno behind Refused or Failed, when there was one; 0 otherwise.
    int error = 0;
};

// Replaces the contents of `path` (a symbolic link is followed and stays a link;
// a file with several hard links becomes a file of its own under `path`).
// Nothing is flushed to disk here; see FlushReplacedFiles.
ReplaceResult ReplaceFileContents(const std::string& path, std::string_view contents,
                                  const ReplaceRequest& request = {});

// Flushes everything written by ReplaceFileContents since the last call, on the
// file systems it wrote to (one syncfs each). False when a flush failed.
bool FlushReplacedFiles();

// True when `name` (a file name without folder) has the form ".NAME.XXXXXX" of
// the temporary files above: a dot, a non-empty name, a dot and six letters or
// digits. The directory walk passes over such names.
bool IsTemporaryFileName(std::string_view name);

// For tests only: when set, called with the temporary file's path after the
// first part of the new contents has been written to it (the old file is still
// in place). Null by default.
using ReplaceWriteHook = void (*)(const char* temporaryPath);
void SetReplaceWriteHook(ReplaceWriteHook hook);
