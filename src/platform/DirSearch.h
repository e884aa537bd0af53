// Listing one folder: the stand-in for a directory search (find first, find
// next, close). A folder is read whole and closed before the caller looks at
// its entries, so a walk holds one directory handle at a time however deep it goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct DirEntry {
    enum class Kind {
        File,           // anything that is not a directory: regular file, FIFO, device, socket,
                        // a link to one of those, or a link that leads nowhere
        Directory,      // a real directory, `.` and `..` included
        DirectoryLink,  // a symbolic link whose target is a directory
    };

    std::string name;  // without any folder part
    Kind kind = Kind::File;
    // Device and inode of a Directory (zero when it could not be examined).
    dev_t device = 0;
    ino_t inode = 0;
};

struct DirListing {
    // Device and inode of the folder that was listed.
    dev_t device = 0;
    ino_t inode = 0;
    // In the order the file system returns them, not sorted.
    std::vector<DirEntry> entries;
};

// Lists the folder part of `pattern` (up to its last `/`; the current folder when
// there is none) and keeps the entries whose names match its file-name part:
// `*.*` and `*` keep every entry, as a directory search does; other patterns are
// shell wildcards. With followLink false, a folder that is itself a symbolic link
// is not opened. False, with errno set, when the folder cannot be opened.
bool ReadDirectory(const std::string& pattern, DirListing& listing, bool followLink = true);
