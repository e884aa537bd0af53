// The program's file version, recorded in its own executable file by the build
// and read back from the file on disk.
//
// The record is a 16-byte marker followed by the four numbers of the version,
// each as an unsigned 16-bit little-endian number. The program that carries it
// links VersionRecord.cpp; nothing else does.
#pragma once

#include <cstdint>
#include <string>

// The version of `fileName` as four decimal numbers joined by "."; an empty text
// when the file cannot be read or carries no record.
std::string GetFileVersionString(const std::string& fileName);

// The bytes of a record for the given version, as VersionRecord.cpp lays it out.
std::string FileVersionRecord(std::uint16_t major, std::uint16_t minor, std::uint16_t release,
                              std::uint16_t build);
