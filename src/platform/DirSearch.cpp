/*
 * Lists one folder into a DirListing. ReadDirectory splits the pattern into folder and name parts,
 * opens the folder as a descriptor, records the folder's own device and inode, then reads every
 * entry, filters it with fnmatch and classifies it with KindOf. KindOf works relative to that
 * descriptor, so it must run while the directory stream is open.
 */
#include "platform/DirSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Trusts readdir's type and calls fstatat only when the type is unknown, for a directory's device
// and inode, or to test a link's target; haveInfo is true only when `info` holds the entry's own,
// not-followed status.
DirEntry::Kind KindOf(int dirFd, const char* name, unsigned char type, struct stat& info,
                      bool& haveInfo) {
    haveInfo = false;
    if (type == DT_UNKNOWN) {
        if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return DirEntry::Kind::File;
        }
        haveInfo = true;
        // Anything neither a directory nor a link is treated as a regular file, so it becomes
        // File.
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) {
        if (!haveInfo) {
            haveInfo = ::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
        }
        return DirEntry::Kind::Directory;
    }
    if (type == DT_LNK) {
        struct stat target {};
        // The followed stat below fails for a dangling link, which then counts as File.
        haveInfo = false;
        if (::fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode)) {
            return DirEntry::Kind::DirectoryLink;
        }
    }
    return DirEntry::Kind::File;
}

}  // namespace

bool ReadDirectory(const std::string& pattern, DirListing& listing, bool followLink) {
    listing = DirListing{};
    const size_t slash = pattern.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string(".") : pattern.substr(0, slash);
    if (folder.empty()) {
        folder.assign(1, '/');  // not `= "/"`: GCC 12 warns falsely (-Wrestrict) on that at -O3
    }
    const std::string namePattern =
        slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    // These two patterns skip fnmatch, so dot-files are kept too.
    const bool everything = namePattern == "*.*" || namePattern == "*";

    const int fd =
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        return false;
    }
    struct stat self {};
    if (::fstat(fd, &self) != 0) {
        // close may overwrite errno; restoring it keeps the failing call's error for the caller.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return false;
    }
    listing.device = self.st_dev;
    listing.inode = self.st_ino;

    // On success the stream owns fd, so closedir closes it and no separate close follows.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return false;
    }
    // A read error part-way ends the listing as the end of the folder would,
    // keeping what was read: a directory search stops the same way.
    while (const dirent* entry = ::readdir(dir)) {
        if (!everything && ::fnmatch(namePattern.c_str(), entry->d_name, 0) != 0) {
            continue;
        }
        DirEntry item;
        item.name = entry->d_name;
        struct stat info {};
        bool haveInfo = false;
        item.kind = KindOf(fd, entry->d_name, entry->d_type, info, haveInfo);
        // Only a Directory whose stat succeeded gets an identity; every other entry keeps zeros.
        if (item.kind == DirEntry::Kind::Directory && haveInfo) {
            item.device = info.st_dev;
            item.inode = info.st_ino;
        }
        listing.entries.push_back(std::move(item));
    }
    ::closedir(dir);
    return true;
}
