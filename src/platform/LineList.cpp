/*
 * Turns raw bytes into the joined form that LineList keeps, and reads files into it.
 * FirstLineBreak picks the break style. IsJoined tests whether a text already has that form, so
 * SetText(std::string&&) can adopt the buffer without copying; JoinLines rebuilds any other text
 * line by line. LoadFromFile reads a regular file whole, uses two fstat calls to check that
 * nothing changed during the read, then sets the list's break from the first line before handing
 * the bytes to SetText, which joins with that break.
 */
#include "platform/LineList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/FileReplace.h"

std::string_view LineBreakBytes(LineBreak lineBreak) {
    switch (lineBreak) {
        case LineBreak::CrLf:
            return "\r\n";
        case LineBreak::Cr:
            return "\r";
        case LineBreak::Lf:
            break;
    }
    // Lf, and any value outside the enum, both give LF.
    return "\n";
}

LineBreak FirstLineBreak(std::string_view text, LineBreak fallback) {
    const size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos) {
        return fallback;
    }
    if (text[at] == '\n') {
        return LineBreak::Lf;
    }
    // A CR counts as CRLF only when an LF follows it directly: "a\rb" gives Cr, "a\r\nb" gives
    // CrLf, and a CR as the last byte gives Cr.
    return at + 1 < text.size() && text[at + 1] == '\n' ? LineBreak::CrLf : LineBreak::Cr;
}

bool IsJoined(std::string_view text, LineBreak lineBreak) {
    if (text.empty()) {
        return true;
    }
    const char* data = text.data();
    const size_t size = text.size();
    switch (lineBreak) {
        case LineBreak::Lf:
            // Lf and Cr need only the right last byte and no byte of the other kind anywhere:
            // "a\nb\n" is joined for Lf, "a\nb" is not.
            return data[size - 1] == '\n' && std::memchr(data, '\r', size) == nullptr;
        case LineBreak::Cr:
            return data[size - 1] == '\r' && std::memchr(data, '\n', size) == nullptr;
        case LineBreak::CrLf:
            break;
    }
    // CRLF needs a final CR LF, every CR followed by LF and no lone LF: "a\r\nb\r\n" passes,
    // "a\rb\r\n" and "a\nb\r\n" fail.
    if (size < 2 || data[size - 2] != '\r' || data[size - 1] != '\n') {
        return false;
    }
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\r') {
            if (i + 1 == size || data[i + 1] != '\n') {
                return false;
            }
            ++i;
        } else if (data[i] == '\n') {
            return false;
        }
    }
    return true;
}

std::string JoinLines(std::string_view text, LineBreak lineBreak) {
    const std::string_view breakBytes = LineBreakBytes(lineBreak);
    std::string joined;
    // One extra break covers a last line that has none; texts whose CRLF pairs shrink to one byte
    // come out shorter.
    joined.reserve(text.size() + breakBytes.size());
    const char* data = text.data();
    const size_t size = text.size();
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && data[end] != '\r' && data[end] != '\n') {
            ++end;
        }
        joined.append(data + start, end - start);
        joined.append(breakBytes);
        // A text without a final break stops here after its last line got one; a text ending with
        // a break stops at the loop test, so no empty line is added.
        if (end == size) {
            break;
        }
        // CR LF is consumed as one break, a lone CR or LF as one: "a\r\n\nb" yields the lines a,
        // empty and b.
        start = end + (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n' ? 2 : 1);
    }
    return joined;
}

void LineList::SetText(std::string_view text) {
    text_ = JoinLines(text, lineBreak_);
}

void LineList::SetText(std::string&& text) {
    // Text that is already joined is taken as it is, so a file using one break throughout and
    // ending with it is never copied.
    if (IsJoined(text, lineBreak_)) {
        text_ = std::move(text);
    } else {
        text_ = JoinLines(text, lineBreak_);
        // Let the caller's buffer go now rather than when its owner goes out of scope.
        std::string().swap(text);
    }
}

std::string LineList::TakeText() {
    std::string text = std::move(text_);
    // A moved-from string is valid but unspecified; clearing makes the list reliably empty.
    text_.clear();
    return text;
}

std::size_t LineList::Count() const {
    // Every joined line ends with one break, so counting its last byte counts lines: LF also ends
    // CRLF.
    const char end = lineBreak_ == LineBreak::Cr ? '\r' : '\n';
    return static_cast<std::size_t>(std::count(text_.begin(), text_.end(), end));
}

namespace {

// Closes the descriptor on every way out, keeping the errno of the failure.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            // The close must not overwrite the errno that the caller of LoadFromFile reads after a
            // failure.
            const int saved = errno;
            ::close(fd);
            errno = saved;
        }
    }
};

bool SameState(const struct stat& a, const struct stat& b) {
    // Access time is not compared, because the read itself may change it when O_NOATIME was
    // refused.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

bool LineList::LoadFromFile(const std::string& path, FileStamp* stamp) {
    // O_NONBLOCK: a FIFO or device that happens to match a mask must not hang
    // the run in open(). O_NOATIME: our own read is not an access the user made;
    // only the owner (or root) may ask for it.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    Descriptor file;
    file.fd = ::open(path.c_str(), flags | O_NOATIME);
    // EPERM here means O_NOATIME was refused for a file we do not own, so the open is retried
    // without it.
    if (file.fd < 0 && errno == EPERM) {
        file.fd = ::open(path.c_str(), flags);
    }
    if (file.fd < 0) {
        return false;
    }
    struct stat before {};
    if (::fstat(file.fd, &before) != 0) {
        return false;
    }
    if (!S_ISREG(before.st_mode)) {
        errno = S_ISDIR(before.st_mode) ? EISDIR : EINVAL;
        return false;
    }

    std::string data;
    // The buffer is sized from the first stat; if the file ends early, the loop breaks and done
    // stays short.
    data.resize(static_cast<size_t>(before.st_size));
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t count = ::read(file.fd, data.data() + done, data.size() - done);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (count == 0) {
            break;
        }
        done += static_cast<size_t>(count);
    }
    // One more read proves the file did not grow past its stated size; any byte found here fails
    // the load.
    char extra = 0;
    ssize_t beyond = 0;
    do {
        beyond = ::read(file.fd, &extra, 1);
    } while (beyond < 0 && errno == EINTR);
    if (beyond < 0) {
        return false;
    }
    struct stat after {};
    if (::fstat(file.fd, &after) != 0) {
        return false;
    }
    // Shorter or longer than it was when opened, or written meanwhile: what we
    // hold is no longer the file, and saving it later would lose the other writer's bytes.
    if (done != data.size() || beyond != 0 || !SameState(before, after)) {
        // EAGAIN marks a file that changed during the read, as distinct from open or read errors.
        errno = EAGAIN;
        return false;
    }

    if (stamp != nullptr) {
        stamp->device = before.st_dev;
        stamp->inode = before.st_ino;
        stamp->size = before.st_size;
        stamp->accessTime = before.st_atim;
        stamp->modifyTime = before.st_mtim;
    }
    // The break is taken from the raw bytes and must be set before SetText, which joins with
    // lineBreak_.
    lineBreak_ = FirstLineBreak(data);
    SetText(std::move(data));
    return true;
}
