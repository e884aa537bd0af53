// Everything that persists between runs, and its JSON file.
#pragma once

#include <cstdint>
#include <string>

struct Settings {
    struct _frmMain {
        std::int32_t AppPositionX = 0;
        std::int32_t AppPositionY = 0;
        std::int32_t AppHeight = 0;
        std::int32_t AppWidth = 0;
        bool Maximized = false;
        bool AlwaysOnTop = false;
    } frmMain;

    struct _Velmarin {
        bool DisableWarning = false;
        bool PreserveTimestamps = false;
        std::string Dir;
        std::string TextToRemove;
        bool SkipLongComments = false;
        std::uint32_t MaxCommentLength = 0;
        std::int8_t Mode = 0;
    } Velmarin;

    struct _Logging {
        bool LogToFile = false;
        bool Flush = false;
        std::int32_t MaxFileSize = 0;
        std::uint32_t MaxUiLogLines = 0;
    } Logging;

    void SetDefaults();
    // 0: read; 2: not valid JSON (missing, unreadable or empty file included);
    // 1: an error while opening, reading or parsing. Defaults fill what was not read.
    // A value of the wrong JSON type raises the library's conversion error
    // (Json::LogicError); the fields before it keep what the file said.
    int Read(const std::string& fileName);
    // Replaces the file through a temporary file, so that the old file stays whole
    // when the save fails. 0 normally (also when the location cannot be written,
    // which then stays as it was); 1 when an error was raised while writing.
    int Write(const std::string& fileName);
};

extern Settings appSettings;

// MaxFileSize when the file holds none, or one outside 0 to 2147483647.
inline constexpr std::int32_t kDefaultMaxFileSize = 10485760;

// Gives the logger the flush and size-limit options of `settings` (MaxFileSize 0:
// no limit); called where the desktop program configures the log file.
void ApplyLogFileLimits(const Settings& settings);
