// Helper of the whole-tree benchmark of velmarin-cli (run-wholetree.sh).
//   velmarin_wholetree generate DIR FILES   writes the generated project tree of
//                                           the tree benchmark; prints files and bytes
//   velmarin_wholetree read DIR             reads every file under DIR once (the
//                                           baseline without a process per batch)
//   velmarin_wholetree replace DIR          replaces every file under DIR by a copy
//                                           of itself through a temporary file and a
//                                           rename, then syncs: the file system's
//                                           own cost of rewriting, with no processing
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "../tree/TreeGen.h"

namespace {

// Writes `bytes` to a new file beside `path` and renames it over `path`.
bool Replace(const std::string& path, const char* bytes, std::size_t size) {
    const std::size_t slash = path.rfind('/');
    const std::string temporary =
        path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".bench";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, bytes, size) == static_cast<ssize_t>(size);
    return (::close(fd) == 0) && written && ::rename(temporary.c_str(), path.c_str()) == 0;
}

// Depth first, as the program walks, without following links. With `replace`,
// each file is also replaced by a copy of what was read.
void ReadTree(const std::string& dir, std::vector<char>& buffer, unsigned long long& files,
              unsigned long long& bytes, bool replace = false) {
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr) {
        return;
    }
    std::vector<std::string> folders;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string path = dir + "/" + entry->d_name;
        if (entry->d_type == DT_DIR) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                folders.push_back(path);
            }
            continue;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        ssize_t count = 0;
        std::size_t size = 0;
        while ((count = ::read(fd, buffer.data() + size, buffer.size() - size)) > 0) {
            bytes += static_cast<unsigned long long>(count);
            size = replace ? size + static_cast<std::size_t>(count) : 0;
        }
        ::close(fd);
        if (replace && !Replace(path, buffer.data(), size)) {
            std::fprintf(stderr, "cannot replace %s\n", path.c_str());
        }
        ++files;
    }
    ::closedir(stream);
    for (const std::string& folder : folders) {
        ReadTree(folder, buffer, files, bytes, replace);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "generate" && argc == 4 && std::atoi(argv[3]) > 0) {
            const TreeSize size = GenerateTree(argv[2], std::atoi(argv[3]));
            std::printf("%llu %llu\n", static_cast<unsigned long long>(size.files),
                        static_cast<unsigned long long>(size.bytes));
            return 0;
        }
        if ((command == "read" || command == "replace") && argc == 3) {
            // The generated files stay well below this size.
            std::vector<char> buffer(16 << 20);
            unsigned long long files = 0;
            unsigned long long bytes = 0;
            ReadTree(argv[2], buffer, files, bytes, command == "replace");
            if (command == "replace") {
                ::sync();
            }
            std::printf("%llu %llu\n", files, bytes);
            return 0;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: %s generate DIR FILES | read DIR | replace DIR\n", argv[0]);
    return 2;
}
