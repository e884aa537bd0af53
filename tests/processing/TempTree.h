// Fixtures shared by the processing tests: a fresh folder tree on disk, the
// logger's lines captured, options as plain fields, and running a piece of a
// test as an unprivileged user.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "log/Log.h"
#include "processing/Options.h"
#include "settings/Settings.h"

class TestOptions : public ProcessingOptions {
  public:
    std::vector<std::pair<std::string, bool>> masks = {
        {"*.*", false}, {"*.h", true}, {"*.hpp", true}, {"*.c", true}, {"*.cpp", true}};
    SearchList search = {"$Id:"};
    bool removeAll = false;
    bool skipLong = false;
    std::string maxLengthText;
    // Runs when the engine's options are read, i.e. after the load and before the save.
    std::function<void()> onOptionsRead;

    int MaskCount() const override { return static_cast<int>(masks.size()); }
    std::string Mask(int index) const override { return masks[index].first; }
    bool MaskTicked(int index) const override { return masks[index].second; }
    SearchList SearchStrings() const override {
        if (onOptionsRead) {
            onOptionsRead();
        }
        return search;
    }
    bool RemoveAll() const override { return removeAll; }
    bool SkipLong() const override { return skipLong; }
    std::string MaxLengthText() const override { return maxLengthText; }
};

class TempTree : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/velmarin-processing-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root_ = name;
        // Open to all, so that a part of a test can run as another user.
        ::chmod(root_.c_str(), 0777);
        savedSettings_ = appSettings;
        appSettings.SetDefaults();
        CSingleton<CLog>::Instance()->callback = [this](const char* line) { log_.push_back(line); };
    }

    void TearDown() override {
        CSingleton<CLog>::Instance()->callback = nullptr;
        appSettings = savedSettings_;
        std::error_code ignored;
        std::filesystem::permissions(root_, std::filesystem::perms::all, ignored);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 root_, std::filesystem::directory_options::skip_permission_denied, ignored)) {
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
            }
        }
        std::filesystem::remove_all(root_, ignored);
    }

    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
    std::string Pattern(const std::string& relative = "") const {
        return relative.empty() ? root_ + "/*.*" : root_ + "/" + relative + "/*.*";
    }

    std::string Write(const std::string& relative, const std::string& bytes) {
        const std::string path = Path(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    std::string Read(const std::string& relative) const {
        std::ifstream in(Path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void MkDir(const std::string& relative) {
        std::filesystem::create_directories(Path(relative));
        ::chmod(Path(relative).c_str(), 0777);
    }

    struct stat Stat(const std::string& relative) const {
        struct stat info {};
        EXPECT_EQ(::lstat(Path(relative).c_str(), &info), 0) << relative;
        return info;
    }

    std::vector<std::string> TakeLog() { return std::exchange(log_, {}); }

    static bool CanSwitchUser() { return ::geteuid() == 0; }

    // Runs `body` in a child process as user and group 65534 (nobody) and
    // returns the log lines it printed; the child must end normally.
    std::vector<std::string> RunAsNobody(const std::function<void()>& body) {
        return RunInChild([&] {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                ::setresuid(65534, 65534, 65534) != 0) {
                ::_exit(3);
            }
            body();
        });
    }

    // Runs `body` in a child process and returns the log lines it printed; the
    // child must end normally (a body reports a failed check with _exit(1)).
    std::vector<std::string> RunInChild(const std::function<void()>& body) {
        int pipeFds[2];
        EXPECT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            const int out = pipeFds[1];
            CSingleton<CLog>::Instance()->callback = [out](const char* line) {
                const std::string framed = std::string(line) + '\0';
                if (::write(out, framed.data(), framed.size()) < 0) {
                    ::_exit(4);
                }
            };
            body();
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        std::string bytes;
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, static_cast<size_t>(count));
        }
        ::close(pipeFds[0]);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
        std::vector<std::string> lines;
        std::istringstream in(bytes);
        for (std::string line; std::getline(in, line, '\0');) {
            lines.push_back(line);
        }
        return lines;
    }

    std::string root_;
    std::vector<std::string> log_;
    Settings savedSettings_;
};
