/*
 * Splits a path into drive, folder, name and extension, appends dirName to the folder, and joins
 * the parts again.
 */
#include "processing/Utils.h"

#include "platform/PathSplit.h"

std::string AddDirToPath(const std::string& path, const std::string& dirName) {
    std::string drive, dir, name, ext;
    fnsplit(path, drive, dir, name, ext);
    return fnmerge(drive, dir + dirName, name, ext);
}
