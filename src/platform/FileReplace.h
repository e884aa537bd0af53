// Replacing a file's contents without ever leaving a truncated or half-written
// file behind: the new bytes go to a temporary file beside the old one, which
// takes the old file's owner, extended attributes, ACL, mode and (on request)
// times, and is then renamed over it.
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
};

enum class ReplaceStatus {
    Saved,         // the new contents are in place
    Refused,       // not a regular file, read-only, not writable by us, or immutable; untouched
    ChangedMeanwhile,  // the file no longer matches `expected`; untouched
    Failed,        // an I/O error (disk full, ...); the old file is untouched
};

struct ReplaceResult {
    ReplaceStatus status = ReplaceStatus::Failed;
    // With Saved and keepTimes: false when the times could not be set.
    bool timesSet = false;
};

// Replaces the contents of `path` (a symbolic link is followed and stays a link).
ReplaceResult ReplaceFileContents(const std::string& path, std::string_view contents,
                                  const ReplaceRequest& request = {});

// Flushes everything written by ReplaceFileContents since the last call, on the
// file systems it wrote to (one syncfs each). False when a flush failed.
bool FlushReplacedFiles();
