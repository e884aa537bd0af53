// Runs the real velmarin-cli with arguments and a standard input, and gathers
// its exit status, standard output and standard error.
#pragma once
#include "support/FileBytes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// posix_spawn takes the environment explicitly; passing environ gives the child the test's own
// variables.
extern char** environ;

// status stays -1 when the program could not be started or did not exit normally.
struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// A fresh folder per test, removed afterwards.
class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder name joins the process id and the test name, so concurrent test processes and
        // different tests never share a folder. A leftover folder from an earlier run is removed
        // first.
        dir_ = std::filesystem::temp_directory_path() /
               ("velmarin-cli-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "io");
    }
    void TearDown() override {
        std::error_code ignored;
        // Owner permissions are added first because tests chmod entries to 0 or 0444, which could
        // stop remove_all from entering or deleting them. Errors are ignored.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_, ignored)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(dir_);
    }

    std::string Path(const std::string& relative) const { return (dir_ / relative).string(); }

    CliResult Run(const std::vector<std::string>& args, const std::string& input = "") {
        const std::string in = (dir_ / "io" / "in").string();
        const std::string out = (dir_ / "io" / "out").string();
        const std::string err = (dir_ / "io" / "err").string();
        // Descriptors 0, 1 and 2 are opened on files in io/, so input is fed and output is
        // gathered without pipes.
        WriteAll(in, input);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // argv[0] is the program path. The pointers in argv point into the strings of all, which
        // must outlive the spawn.
        std::vector<std::string> all = {VELMARIN_CLI};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        CliResult result;
        pid_t pid = 0;
        // posix_spawn returns an error number rather than setting errno. On failure an empty
        // result with status -1 is returned.
        const int rc = posix_spawn(&pid, VELMARIN_CLI, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << VELMARIN_CLI;
            return result;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // Death by a signal gives -1 rather than an exit status.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadAll(out);
        result.err = ReadAll(err);
        return result;
    }

    std::filesystem::path dir_;
};
