// The comment removal engine: one pass over a byte string that drops the
// comments the options select. Knows bytes only: no files, no settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The search strings of the first mode, in order; an empty string matches nothing.
using SearchList = std::vector<std::string>;

// Removes comments from `text` into `output` (passed empty).
// removeAll: every comment goes; otherwise only comments holding one of
// `searchStrings`, and a comment alone on its line takes the line with it.
// skipLong: comments longer than maxLength bytes (compared unsigned) stay.
// Returns -1, with output = text, when removeAll is false and the list is empty;
// 0 otherwise.
int RemoveComments(const std::string& text, const SearchList& searchStrings, bool removeAll,
                   bool skipLong, std::int32_t maxLength, std::string& output);
