// Source files as lists of lines: bytes in, bytes out, no character-set
// conversion. CR LF, a lone LF and a lone CR each end a line; a line break at
// the very end of a text starts no further, empty line. The list keeps its
// lines joined in one buffer, every line followed by the list's own line break,
// so that a file of several hundred megabytes costs its size once, not once per
// line object.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct FileStamp;

enum class LineBreak { Lf, CrLf, Cr };

// The bytes of a line break: "\n", "\r\n" or "\r".
std::string_view LineBreakBytes(LineBreak lineBreak);

// The break that ends the first line of `text`; `fallback` when the text has none.
LineBreak FirstLineBreak(std::string_view text, LineBreak fallback = LineBreak::Lf);

// True when `text` is already a joined text: every line break in it is
// `lineBreak` and the text is empty or ends with one.
bool IsJoined(std::string_view text, LineBreak lineBreak);

// The lines of `text`, each followed by `lineBreak`.
std::string JoinLines(std::string_view text, LineBreak lineBreak);

class LineList {
  public:
    explicit LineList(LineBreak lineBreak = LineBreak::Lf) : lineBreak_(lineBreak) {}

    // Replaces the lines with those of `text`; the line break stays.
    void SetText(std::string_view text);
    // The same, reusing the buffer when `text` is already joined.
    void SetText(std::string&& text);

    // Reads the whole file (links followed) and takes the break of its first line
    // as the list's own (LF when it has none). With `stamp`, fills it with the
    // file's state as it was opened, before this read touched it. False, with
    // errno set and the list left as it was, when the file cannot be opened or
    // read, is not a regular file, or changed while it was read.
    bool LoadFromFile(const std::string& path, FileStamp* stamp = nullptr);

    // Every line followed by the line break; empty for an empty list.
    const std::string& Text() const { return text_; }
    // Moves the joined text out and leaves the list empty.
    std::string TakeText();

    LineBreak Break() const { return lineBreak_; }
    std::size_t Count() const;

  private:
    LineBreak lineBreak_;
    std::string text_;
};
