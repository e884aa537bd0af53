// The process-wide logger and the two small lock types that it and the log
// window share. Every progress and failure report of the program goes through
// CSingleton<CLog>::Instance()->Print(...): to the log file when one is open,
// then to the one registered receiver.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A non-recursive lock. Taken only through ScopedLock.
class Mutex {
  public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }

  private:
    std::mutex mutex_;
};

// Holds a lock for the lifetime of the guard, released also when an exception passes.
template <class Lockable>
class ScopedLock {
  public:
    explicit ScopedLock(Lockable& lockable) : lockable_(lockable) { lockable_.Lock(); }
    ~ScopedLock() { lockable_.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

  private:
    Lockable& lockable_;
};

// Lazily created single instance. Instance() takes no lock: its first call must
// happen before a second thread can reach it (program start-up does that).
template <class T>
class CSingleton {
  public:
    virtual ~CSingleton() = default;

    static T* Instance() {
        if (instance_ == nullptr) {
            instance_ = new T();
        }
        return instance_;
    }

    static void Release() {
        delete instance_;
        instance_ = nullptr;
    }

  private:
    static inline T* instance_ = nullptr;
};

class CLog : public CSingleton<CLog> {
  public:
    // Receives every message, NUL-terminated, while the logger's lock is held:
    // it must be short and must neither log nor call SetFile.
    using Receiver = std::function<void(const char*)>;

    // Longest message in bytes; longer ones are cut to this many.
    static constexpr int kMaxMessage = 2046;

    CLog() = default;
    ~CLog() override = default;

    // printf-style; the text is written exactly as formatted, nothing is added.
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Closes the current log file, then opens `name` for appending (created when
    // missing). An empty name means no log file. Returns 0 when a file is open
    // afterwards, -1 otherwise (and the name is then forgotten).
    int SetFile(std::string name);

    // Flush the file after every message.
    void SetFlush(bool flush);
    // When the file grows past this many bytes it is started anew, empty; 0: no limit.
    void SetMaxFileSize(std::uint32_t maxFileSize);

    // Writes the messages one after another, each as Print would (already
    // formatted), with no other thread's message between them.
    void PrintBlock(const std::vector<std::string>& messages);

    std::string GetFileName() const;
    bool GetFlush() const;
    std::uint32_t GetMaxFileSize() const;

    Receiver callback;

  private:
    // Writes one formatted message; the caller holds the logger's lock.
    void Emit(const char* message, std::size_t length);

    std::string fileName;
    bool flush = false;
    std::uint32_t maxFileSize = 0;
};

// While one lives, what its thread prints through CLog::Print is held back;
// the destructor hands it on with PrintBlock, so that one piece of work done on
// a worker thread (one file) shows in the log as one block. Captures nest: the
// inner one holds its thread's messages until it ends.
class CLogCapture {
  public:
    CLogCapture();
    ~CLogCapture();
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    // The messages held back so far, in order.
    const std::vector<std::string>& Messages() const { return messages_; }

  private:
    friend class CLog;
    std::vector<std::string> messages_;
    CLogCapture* outer_;
};
