// The file version of the program that links this file, kept in a section of
// its own so that GetFileVersionString can read it back from the file on disk.
// The numbers come from the build (the project's VERSION).
#include <cstdint>

#ifndef VELMARIN_VERSION_MAJOR
#error "The build passes VELMARIN_VERSION_MAJOR, _MINOR, _PATCH and _TWEAK."
#endif

#define VELMARIN_LE16(n) static_cast<unsigned char>((n)&0xff), static_cast<unsigned char>((n) >> 8)

extern "C" {
__attribute__((used, section(".velmarin_version")))
const unsigned char velmarinFileVersion[] = {'V',
                                             'E',
                                             'L',
                                             'M',
                                             'A',
                                             'R',
                                             'I',
                                             'N',
                                             '-',
                                             'F',
                                             'I',
                                             'L',
                                             'E',
                                             'V',
                                             'E',
                                             'R',
                                             VELMARIN_LE16(VELMARIN_VERSION_MAJOR),
                                             VELMARIN_LE16(VELMARIN_VERSION_MINOR),
                                             VELMARIN_LE16(VELMARIN_VERSION_PATCH),
                                             VELMARIN_LE16(VELMARIN_VERSION_TWEAK)};
}
