// What the directory walk and file processing read from their caller, at the
// moment of use: the desktop program's main window, the command line and the
// tests each supply their own.
#pragma once

#include <string>

#include "engine/Process.h"

class ProcessingOptions {
  public:
    virtual ~ProcessingOptions() = default;

    // The file masks in list order, and whether each takes part.
    virtual int MaskCount() const = 0;
    virtual std::string Mask(int index) const = 0;
    virtual bool MaskTicked(int index) const = 0;

    // The search strings of the first mode, as typed (one a line, not trimmed).
    virtual SearchList SearchStrings() const = 0;
    // True in the mode that removes every comment.
    virtual bool RemoveAll() const = 0;
    // True when comments longer than the length text are to stay.
    virtual bool SkipLong() const = 0;
    // The longest comment that may still go, as the user typed it; a text that is
    // not an integer stands for the setting MaxCommentLength.
    virtual std::string MaxLengthText() const = 0;
};
