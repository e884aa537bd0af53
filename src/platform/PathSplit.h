// Splitting a path into its parts and joining them again, with `/` as the
// separator. There are no drives on this platform: the drive part is always
// empty on split and is put in front unchanged on merge.
#pragma once

#include <string>

// dir: everything up to and including the last `/` (empty when there is none);
// name: the rest up to its last dot; ext: from that dot on (empty when the rest has no dot).
void fnsplit(const std::string& path, std::string& drive, std::string& dir, std::string& name,
             std::string& ext);

// drive + dir + name + ext, with a `/` after a non-empty dir that does not end with one.
std::string fnmerge(const std::string& drive, const std::string& dir, const std::string& name,
                    const std::string& ext);
