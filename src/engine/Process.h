// The comment removal engine: one pass over a byte string that drops the
// comments the options select. Knows bytes only: no files, no settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The search strings of the first mode, in order; an empty string matches nothing.
using SearchList = std::vector<std::string>;

// What one call removed, for callers that report it.
struct RemoveStats {
    std::size_t commentsRemoved = 0;
};

// Removes comments from `text` into `output` (passed empty).
// removeAll: every comment goes; otherwise only comments holding one of
// `searchStrings`, and a comment alone on its line takes the line with it.
// skipLong: comments longer than maxLength bytes (compared unsigned) stay.
// Returns -1, with output = text, when removeAll is false and the list is empty;
// 0 otherwise.
int RemoveComments(const std::string& text, const SearchList& searchStrings, bool removeAll,
                   bool skipLong, std::int32_t maxLength, std::string& output);

// The same; `stats`, when given, is reset and then counts what went.
int RemoveComments(const std::string& text, const SearchList& searchStrings, bool removeAll,
                   bool skipLong, std::int32_t maxLength, std::string& output, RemoveStats* stats);

// Decides the fate of one complete comment and carries it out: the comment is
// appended to `output` when it stays; when it goes in the first mode and stood
// alone on its line, the line's blanks and one line break go too.
// `comment` views the comment's bytes in `text`, ending at `position` (the first
// byte after the comment); it is left empty. `position` may move forward.
void HandleComment(const std::string& text, std::size_t& position, std::string& output,
                   std::string_view& comment, const SearchList& searchStrings, bool removeAll,
                   bool skipLong, std::int32_t maxLength, RemoveStats* stats = nullptr);
