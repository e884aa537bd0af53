/*
 * Builds and finds a version record: a marker followed by four unsigned 16-bit little-endian
 * numbers. GetFileVersionString streams the file in 1 MiB blocks through a sliding window. It
 * turns the first marker whose eight number bytes are all present into dotted decimals. It gives
 * an empty text when the name is empty, the file cannot be opened, or no complete record turns up
 * before the end.
 */
#include "ui/FileVersion.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>

namespace {

// Kept reversed, so that this file's own code does not carry the marker and
// only a real record matches.
constexpr std::string_view kReversedMarker = "REVELIF-NIRAMLEV";

std::string Marker() {
    return std::string(kReversedMarker.rbegin(), kReversedMarker.rend());
}

// Low byte first: the bytes 0x02 0x01 give 0x0102 = 258.
std::uint16_t ReadNumber(const char* bytes) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) |
                                      (static_cast<unsigned char>(bytes[1]) << 8));
}

}  // namespace

std::string FileVersionRecord(std::uint16_t major, std::uint16_t minor, std::uint16_t release,
                              std::uint16_t build) {
    std::string record = Marker();
    for (const std::uint16_t number : {major, minor, release, build}) {
        // Low byte first, as ReadNumber expects: 258 is written as 0x02, then 0x01.
        record += static_cast<char>(number & 0xff);
        record += static_cast<char>(number >> 8);
    }
    return record;
}

std::string GetFileVersionString(const std::string& fileName) {
    if (fileName.empty()) {
        return {};
    }
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        return {};
    }
    const std::string marker = Marker();
    // The marker plus four numbers of two bytes each.
    const std::size_t recordSize = marker.size() + 8;
    // Read in blocks, keeping the tail of the previous block so that a record
    // that straddles two blocks is found too.
    constexpr std::size_t kBlock = 1 << 20;
    std::string window;
    std::string block(kBlock, '\0');
    while (file) {
        file.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<std::size_t>(file.gcount());
        if (got == 0) {
            break;
        }
        window.append(block, 0, got);
        const std::size_t at = window.find(marker);
        if (at != std::string::npos && at + recordSize <= window.size()) {
            const char* numbers = window.data() + at + marker.size();
            std::string version;
            for (int i = 0; i < 4; ++i) {
                if (i > 0) {
                    version += '.';
                }
                version += std::to_string(ReadNumber(numbers + 2 * i));
            }
            return version;
        }
        // With a marker found but cut short, everything from the marker on is kept, so the next
        // block completes it. Otherwise only the last recordSize - 1 bytes are kept. That is too
        // few to hold a whole record but enough for a marker that spans the block edge to join up.
        const std::size_t keep =
            std::min(window.size(), at != std::string::npos ? window.size() - at : recordSize - 1);
        window.erase(0, window.size() - keep);
    }
    return {};
}
