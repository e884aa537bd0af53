/*
 * Routes each formatted message either to the log file and the receiver under one shared lock, or,
 * on a thread with a live CLogCapture, into that capture's list without locking. Captures form a
 * per-thread stack through outer_. Ending a capture restores the outer one and sends its messages
 * through PrintBlock straight to output, not into the outer capture. Emit is the single place that
 * writes, and every caller of it holds logMutex.
 */
#include "log/Log.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Shared by every CLog operation; outlives any one logger object, so that a
// log file left open by a released logger is still closed by the next SetFile.
Mutex logMutex;
std::FILE* logFile = nullptr;

// The capture of the calling thread, if any (see CLogCapture).
thread_local CLogCapture* threadCapture = nullptr;

}  // namespace

CLogCapture::CLogCapture() : outer_(threadCapture) {
    threadCapture = this;
}

CLogCapture::~CLogCapture() {
    threadCapture = outer_;
    if (!messages_.empty()) {
        CSingleton<CLog>::Instance()->PrintBlock(messages_);
    }
}

void CLog::Print(const char* format, ...) {
    char buffer[kMaxMessage + 2];
    va_list args;
    va_start(args, format);
    // vsnprintf gets kMaxMessage + 1 bytes, so at most 2046 characters plus the NUL fit. A
    // 3000-byte result returns 3000 and is cut to length 2046. A negative result (a format error)
    // leaves an empty message.
    const int count = std::vsnprintf(buffer, kMaxMessage + 1, format, args);
    va_end(args);
    const int length = count < 0 ? 0 : (count > kMaxMessage ? kMaxMessage : count);
    buffer[length] = '\0';

    if (threadCapture != nullptr) {
        // Only this thread ever reaches its own capture, so no lock is needed on this path.
        threadCapture->messages_.emplace_back(buffer, static_cast<size_t>(length));
        return;
    }
    ScopedLock<Mutex> lock(logMutex);
    Emit(buffer, static_cast<size_t>(length));
}

void CLog::PrintBlock(const std::vector<std::string>& messages) {
    ScopedLock<Mutex> lock(logMutex);
    for (const std::string& message : messages) {
        Emit(message.c_str(), message.size());
    }
}

void CLog::Emit(const char* message, std::size_t length) {
    if (logFile != nullptr) {
        std::fwrite(message, 1, length, logFile);
        if (flush) {
            std::fflush(logFile);
        }
        if (maxFileSize != 0) {
            const long position = std::ftell(logFile);
            // The size is checked only after a write. Once ftell passes the limit, reopening with
            // "w+" empties the file. If that reopen fails, logFile stays null and later messages
            // reach only the receiver, while fileName is kept.
            if (position > 0 && static_cast<unsigned long>(position) > maxFileSize) {
                std::fclose(logFile);
                logFile = std::fopen(fileName.c_str(), "w+");
            }
        }
    }
    if (callback) {
        callback(message);
    }
}

int CLog::SetFile(std::string name) {
    ScopedLock<Mutex> lock(logMutex);

    fileName = std::move(name);
    // The old file is closed before the name is checked, so an empty or unopenable name leaves no
    // file open.
    if (logFile != nullptr) {
        std::fclose(logFile);
        logFile = nullptr;
    }
    if (fileName.empty()) {
        return -1;
    }
    logFile = std::fopen(fileName.c_str(), "a+");
    if (logFile == nullptr) {
        fileName.clear();
        return -1;
    }
    return 0;
}

void CLog::SetFlush(bool value) {
    ScopedLock<Mutex> lock(logMutex);
    flush = value;
}

void CLog::SetMaxFileSize(std::uint32_t value) {
    ScopedLock<Mutex> lock(logMutex);
    maxFileSize = value;
}

std::string CLog::GetFileName() const {
    ScopedLock<Mutex> lock(logMutex);
    return fileName;
}

bool CLog::GetFlush() const {
    ScopedLock<Mutex> lock(logMutex);
    return flush;
}

std::uint32_t CLog::GetMaxFileSize() const {
    ScopedLock<Mutex> lock(logMutex);
    return maxFileSize;
}
