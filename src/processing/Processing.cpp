#include "processing/Processing.h"

#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/Process.h"
#include "log/Log.h"
#include "platform/DirSearch.h"
#include "platform/ExePath.h"
#include "platform/FileReplace.h"
#include "platform/LineList.h"
#include "processing/Utils.h"
#include "settings/Settings.h"

namespace {

// One of ProcessFile's messages: a format with a single %s, the path. The path
// is always an argument, never part of the format, so a `%` in it reaches the
// log as it is.
void Report(const char* format, const std::string& path) {
    CSingleton<CLog>::Instance()->Print(format, path.c_str());
}

struct FolderId {
    dev_t device;
    ino_t inode;
};

bool OnPath(const std::vector<FolderId>& path, dev_t device, ino_t inode) {
    for (const FolderId& folder : path) {
        if (folder.device == device && folder.inode == inode) {
            return true;
        }
    }
    return false;
}

// A temporary file of ours is named after the file it replaces, ".NAME.XXXXXX"
// (NAME cut short when it is very long), and that file stands beside it. A
// user's file of the same shape with no such neighbour (".config.backup") is
// an ordinary file.
bool IsOwnTemporaryFile(const std::string& name, const std::vector<DirEntry>& entries) {
    if (!IsTemporaryFileName(name)) {
        return false;
    }
    const std::string_view replaced(name.data() + 1, name.size() - 8);
    for (const DirEntry& entry : entries) {
        if (entry.kind == DirEntry::Kind::File && entry.name.size() >= replaced.size() &&
            entry.name.compare(0, replaced.size(), replaced) == 0 && entry.name != name) {
            return true;
        }
    }
    return false;
}

void Walk(const std::string& pattern, const ProcessingOptions& options, const FileVisitor& visit,
          const FolderVisitor& enter, std::vector<FolderId>& path, WalkStats& stats) {
    CSingleton<CLog>::Instance()->Print("Process directory: %s\n", pattern.c_str());
    if (enter) {
        enter(pattern, stats);
    }

    // The start folder may be reached through a link (the user named it); below
    // it, no link is followed, also when a folder is swapped for one meanwhile.
    DirListing listing;
    if (!ReadDirectory(pattern, listing, path.empty())) {
        ++stats.unreadable;
        return;
    }
    // The entry's identity was checked before the call; this catches a folder
    // that was swapped for another one meanwhile.
    if (OnPath(path, listing.device, listing.inode)) {
        return;
    }
    ++stats.directories;
    path.push_back({listing.device, listing.inode});
    const std::string folder = ExtractFilePath(pattern);

    for (const DirEntry& entry : listing.entries) {
        const std::string& name = entry.name;
        switch (entry.kind) {
            case DirEntry::Kind::Directory:
                if (name == "." || name == "..") {
                    break;
                }
                if (pattern.size() + name.size() >= PATH_MAX) {
                    break;
                }
                // A bind mount can show a folder inside itself: walking it again
                // would never end.
                if (entry.inode != 0 && OnPath(path, entry.device, entry.inode)) {
                    break;
                }
                Walk(AddDirToPath(pattern, name), options, visit, enter, path, stats);
                break;
            case DirEntry::Kind::DirectoryLink:
                CSingleton<CLog>::Instance()->Print("Skipped directory link %s\n",
                                                    (folder + name).c_str());
                break;
            case DirEntry::Kind::File:
                if (IsOwnTemporaryFile(name, listing.entries)) {
                    break;
                }
                ++stats.files;
                for (int i = 0; i < options.MaskCount(); ++i) {
                    if (options.MaskTicked(i) && MatchMask(name, options.Mask(i))) {
                        ++stats.matches;
                        visit(folder + name);
                    }
                }
                break;
        }
    }
    path.pop_back();
}

}  // namespace

FileOutcome ProcessFile(const std::string& path, const ProcessingOptions& options,
                        const FileRun& run) {
    FileOutcome outcome;
    Report("    Process: %s\n", path);

    LineList lines;
    FileStamp loaded;
    if (!lines.LoadFromFile(path, &loaded)) {
        Report("Failed to load data from %s file\n", path);
        return outcome;
    }
    outcome.bytesBefore = static_cast<std::uint64_t>(loaded.size);
    if (std::memchr(lines.Text().data(), '\0', lines.Text().size()) != nullptr) {
        Report("Skipped binary file %s\n", path);
        outcome.status = FileStatus::SkippedBinary;
        return outcome;
    }
    std::string text = lines.TakeText();

    const SearchList searchStrings = options.SearchStrings();
    const std::int32_t maxLength = StrToIntDef(
        options.MaxLengthText(), static_cast<std::int32_t>(appSettings.Velmarin.MaxCommentLength));
    std::string output;
    RemoveStats removed;
    if (RemoveComments(text, searchStrings, options.RemoveAll(), options.SkipLong(), maxLength,
                       output, &removed) != 0) {
        outcome.status = FileStatus::NotRun;
        return outcome;
    }
    outcome.commentsRemoved = removed.commentsRemoved;
    if (output == text) {
        outcome.status = FileStatus::Unchanged;
        return outcome;
    }
    // Input and output of a huge file together are the peak of this call: let
    // the input go before the output is split into lines again.
    std::string().swap(text);

    LineList saved(lines.Break());
    saved.SetText(std::move(output));
    outcome.bytesAfter = saved.Text().size();
    if (run.dryRun) {
        outcome.status = FileStatus::Changed;
        return outcome;
    }

    FileStamp times;
    ReplaceRequest request;
    request.expected = &loaded;
    if (appSettings.Velmarin.PreserveTimestamps) {
        if (ReadFileStamp(path, times)) {
            // The access time the file had before our own read of it.
            times.accessTime = loaded.accessTime;
            request.keepTimes = &times;
        } else {
            Report("Failed to retrieve time stamps for %s\n", path);
        }
    }
    const ReplaceResult result = ReplaceFileContents(path, saved.Text(), request);
    if (result.status != ReplaceStatus::Saved) {
        Report("Failed to save %s\n", path);
        outcome.status = FileStatus::SaveFailed;
        return outcome;
    }
    if (request.keepTimes != nullptr && !result.timesSet) {
        Report("Failed to set timestamps for %s\n", path);
    }
    outcome.status = FileStatus::Changed;
    return outcome;
}

WalkStats WalkDirectory(const std::string& pattern, const ProcessingOptions& options,
                        const FileVisitor& visit, const FolderVisitor& enter) {
    WalkStats stats;
    std::vector<FolderId> path;
    Walk(pattern, options, visit, enter, path, stats);
    return stats;
}

bool FlushProcessedFiles() {
    if (FlushReplacedFiles()) {
        return true;
    }
    CSingleton<CLog>::Instance()->Print("Failed to flush the processed files to disk\n");
    return false;
}

void ProcessDirectory(const std::string& pattern, const ProcessingOptions& options) {
    WalkDirectory(pattern, options,
                  [&options](const std::string& path) { ProcessFile(path, options); });
    FlushProcessedFiles();
}

bool MatchMask(const std::string& name, const std::string& mask) {
    // The matcher's rules, over what remains of both texts (name from i, mask
    // from j): a remaining mask of exactly "*" matches anything, an empty
    // remaining name only an empty mask; a star stands for nothing or takes one
    // more character; `?` takes any one character. Worked from the ends back so
    // that masks with many stars cost n*m steps, not exponentially many.
    const size_t n = name.size();
    const size_t m = mask.size();
    std::vector<char> next(m + 1), current(m + 1);
    for (size_t i = n + 1; i-- > 0;) {
        for (size_t j = m + 1; j-- > 0;) {
            bool match;
            if (j + 1 == m && mask[j] == '*') {
                match = true;
            } else if (i == n) {
                match = j == m;
            } else if (j == m) {
                match = false;
            } else if (mask[j] == '*') {
                match = current[j + 1] || next[j];
            } else if (mask[j] == '?' || mask[j] == name[i]) {
                match = next[j + 1];
            } else {
                match = false;
            }
            current[j] = match;
        }
        next.swap(current);
    }
    return next[0];
}

std::int32_t StrToIntDef(const std::string& text, std::int32_t fallback) {
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at == text.size()) {
        return fallback;
    }
    // Magnitudes up to 2^31 fit when negative.
    const std::int64_t limit = negative ? std::int64_t{INT32_MAX} + 1 : INT32_MAX;
    std::int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') {
            return fallback;
        }
        value = value * 10 + (text[at] - '0');
        if (value > limit) {
            return fallback;
        }
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}
