// velmarin-cli's filter form, through the real program: exit status, standard
// output and standard error.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/FilterOptions.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

class FilterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("velmarin-cli-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Result Run(const std::vector<std::string>& args, const std::string& input) {
        const std::string in = (dir_ / "in").string();
        const std::string out = (dir_ / "out").string();
        const std::string err = (dir_ / "err").string();
        std::ofstream(in, std::ios::binary) << input;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::vector<std::string> all = {VELMARIN_CLI};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        Result result;
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, VELMARIN_CLI, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << VELMARIN_CLI;
            return result;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadFile(out);
        result.err = ReadFile(err);
        return result;
    }

    fs::path dir_;
};

TEST_F(FilterTest, ModesReachTheEngine) {
    const std::string text = "int a; // REMOVE x\r\n  /* REMOVE */\r\nint/* y */b;\r\n";
    const struct {
        std::vector<std::string> args;
        std::string out;
    } rows[] = {
        {{"--all", "-"}, "int a; \r\n  \r\nint b;\r\n"},
        {{"--containing", "REMOVE", "-"}, "int a; \r\nint/* y */b;\r\n"},
        {{"--containing", "nothing", "--containing", "y", "-"},
         "int a; // REMOVE x\r\n  /* REMOVE */\r\nint b;\r\n"},
        {{"--all", "--keep-longer-than", "7", "-"},
         "int a; // REMOVE x\r\n  /* REMOVE */\r\nint b;\r\n"},
        {{"--keep-longer-than", "-1", "--all", "-"}, "int a; \r\n  \r\nint b;\r\n"},
        // No mode: nothing selects a comment, the text passes unchanged.
        {{"-"}, text},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        const Result r = Run(row.args, text);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(FilterTest, BinaryBytesAndEmptyInputPassThrough) {
    const std::string text("a\0b\xff\r\n/* c */\0", 14);
    Result r = Run({"--all", "-"}, text);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("a\0b\xff\r\n\0", 7));
    r = Run({"--all", "-"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

TEST_F(FilterTest, EndOfTextMessageGoesToStandardError) {
    const Result r = Run({"--all", "-"}, "a /* never closed");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "a /* never closed");
    EXPECT_EQ(r.err, "Unexpected: context = 5 at the end of the file\n");
}

TEST_F(FilterTest, BadUsageExitsWithTwoAndSaysWhy) {
    const struct {
        std::vector<std::string> args;
        std::string says;
    } rows[] = {
        {{}, "the input '-' (standard input) is missing"},
        {{"--all"}, "the input '-' (standard input) is missing"},
        {{"--all", "--containing", "x", "-"}, "--all and --containing exclude each other"},
        {{"--containing"}, "option '--containing' needs a value"},
        {{"--keep-longer-than", "ten", "-"}, "'ten' is not a whole number"},
        {{"--keep-longer-than", "99999999999", "-"}, "'99999999999' is not a whole number"},
        {{"--keep-longer-than", "", "-"}, "'' is not a whole number"},
        {{"--frobnicate", "-"}, "unknown argument '--frobnicate'"},
        {{"-", "extra"}, "unexpected argument after '-': 'extra'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        const Result r = Run(row.args, "a; // b\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("velmarin-cli: " + row.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Usage: velmarin-cli"), std::string::npos);
    }
}

TEST_F(FilterTest, HelpPrintsUsageAndSucceeds) {
    const Result r = Run({"--help"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, FilterUsage());
}

TEST_F(FilterTest, FailedWriteIsReportedNotSuccess) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    const std::string in = (dir_ / "in").string();
    std::ofstream(in, std::ios::binary) << "int a; // x\n";
    const std::string command =
        std::string(VELMARIN_CLI) + " --all - < " + in + " > /dev/full 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
