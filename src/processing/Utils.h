// Path helpers of the directory walk.
#pragma once

#include <string>

// `path` (such as a search pattern "/src/*.*") with the folder `dirName` put
// between its folder part and its file-name part: "/src/lib/*.*".
std::string AddDirToPath(const std::string& path, const std::string& dirName);
