// Processing a project tree: the directory walk, mask matching and the
// rewriting of one file through the engine.
#pragma once

#include <string>

#include "processing/Options.h"

// Walks the folder of `pattern` (a folder path, "/", then "*.*") depth first and
// hands every file whose name matches a ticked mask to ProcessFile, once per
// matching mask. Everything it wrote is flushed to disk before it returns.
void ProcessDirectory(const std::string& pattern, const ProcessingOptions& options);

// Rewrites one file without the comments the options select, only when its text changes.
void ProcessFile(const std::string& path, const ProcessingOptions& options);

// Wildcard match of a file name against one mask (`*`, `?`), byte for byte, case-sensitive.
bool MatchMask(const std::string& name, const std::string& mask);
