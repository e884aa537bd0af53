// Where the running program lives, and the names of the files kept beside it.
#pragma once

#include <string>

// Full path of the running executable; empty when it cannot be found out.
std::string ExecutablePath();

// `path` with the extension of its file-name part (from its last dot) replaced
// by `extension` (which includes the dot); appended when there is none.
std::string ChangeFileExt(const std::string& path, const std::string& extension);

// The folder part of `path`, up to and including its last separator; empty when it has none.
std::string ExtractFilePath(const std::string& path);
