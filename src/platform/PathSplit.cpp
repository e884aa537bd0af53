/*
 * Splits a path at its last slash and at the last dot after that slash, and joins the parts back,
 * adding a slash only where dir lacks one.
 */
#include "platform/PathSplit.h"

void fnsplit(const std::string& path, std::string& drive, std::string& dir, std::string& name,
             std::string& ext) {
    drive.clear();
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    dir = path.substr(0, nameStart);
    const size_t dot = path.find_last_of('.');
    // A dot in a folder name is ignored: "a.b/c" gives name c and no ext, ".bashrc" gives an empty
    // name and ext ".bashrc".
    if (dot == std::string::npos || dot < nameStart) {
        name = path.substr(nameStart);
        ext.clear();
    } else {
        name = path.substr(nameStart, dot - nameStart);
        ext = path.substr(dot);
    }
}

std::string fnmerge(const std::string& drive, const std::string& dir, const std::string& name,
                    const std::string& ext) {
    std::string path = drive + dir;
    if (!dir.empty() && dir.back() != '/') {
        path += '/';
    }
    return path + name + ext;
}
