// Processing a project tree: the directory walk, mask matching and the
// rewriting of one file through the engine.
//
// The desktop program calls ProcessDirectory only. A front end that wants more
// (statistics, a dry run, files rewritten on several threads while the walk goes
// on) builds on WalkDirectory, ProcessFile with a FileRun, and FlushProcessedFiles:
// ProcessFile is safe to call from several threads at once, as long as the
// options object it reads is. A parallel caller keeps one file's log lines
// together with a CLogCapture around the call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "processing/Options.h"

// What became of one file.
enum class FileStatus {
    Changed,        // rewritten without the selected comments (in a dry run: would be)
    Unchanged,      // the engine ran and took nothing away; the file is untouched
    NotRun,         // the engine declined (first mode with no search strings); untouched
    SkippedBinary,  // holds a NUL byte, so it is not a text file; untouched
    LoadFailed,     // could not be opened or read, or is not a regular file
    SaveFailed,     // refused, changed by another program meanwhile, or an I/O error; untouched
};

struct FileOutcome {
    FileStatus status = FileStatus::LoadFailed;
    // Size of the file as it was loaded, and of the text saved (or that a dry run
    // would save) over it; both 0 when the file could not be loaded.
    std::uint64_t bytesBefore = 0;
    std::uint64_t bytesAfter = 0;
    // Comments the engine took away (or would, in a dry run); 0 unless it ran.
    std::uint64_t commentsRemoved = 0;
};

// How one call of ProcessFile runs, beyond the options.
struct FileRun {
    // Do everything but the save; a file that would change reports Changed.
    bool dryRun = false;
};

// Rewrites one file without the comments the options select, only when its
// text changes. Every step that matters and every failure is logged.
FileOutcome ProcessFile(const std::string& path, const ProcessingOptions& options,
                        const FileRun& run = {});

// What a walk saw.
struct WalkStats {
    std::uint64_t directories = 0;  // folders listed (the start folder included)
    std::uint64_t files = 0;        // entries that are not directories, looked at against the masks
    std::uint64_t matches = 0;      // (file, ticked mask) pairs that matched: calls of `visit`
    std::uint64_t unreadable = 0;   // folders that could not be listed, passed over in silence
};

// Called with the full path of a file, once per ticked mask that its name matches.
using FileVisitor = std::function<void(const std::string& path)>;

// Called with the pattern of each folder as the walk enters it, and what the
// walk has seen so far (this folder's entries not yet counted).
using FolderVisitor = std::function<void(const std::string& pattern, const WalkStats& soFar)>;

// Walks the folder of `pattern` (a folder path, "/", then "*.*") depth first,
// reading the masks from `options` afresh for every file, and calls `visit` for
// every match. Links to directories are not followed, a folder already on the
// current path is passed over, and our own temporary files are not looked at.
WalkStats WalkDirectory(const std::string& pattern, const ProcessingOptions& options,
                        const FileVisitor& visit, const FolderVisitor& enter = {});

// Flushes to disk everything the files processed since the last call wrote.
// Logs and returns false when that fails.
bool FlushProcessedFiles();

// Walks the folder of `pattern` and hands every match to ProcessFile, then
// flushes everything it wrote to disk before it returns.
void ProcessDirectory(const std::string& pattern, const ProcessingOptions& options);

// Wildcard match of a file name against one mask (`*`, `?`), byte for byte, case-sensitive.
bool MatchMask(const std::string& name, const std::string& mask);

// The integer a text stands for when it is an optional sign and decimal digits
// that fit a 32-bit int; `fallback` otherwise (an empty text included).
std::int32_t StrToIntDef(const std::string& text, std::int32_t fallback);
