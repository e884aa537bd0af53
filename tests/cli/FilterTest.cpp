// velmarin-cli's filter form, through the real program: exit status, standard
// output and standard error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RunCli.h"
#include "cli/CommandLine.h"

namespace {

namespace fs = std::filesystem;

using FilterTest = CliTest;

TEST_F(FilterTest, ModesReachTheEngine) {
    const std::string text = "int a; // REMOVE x\r\n  /* REMOVE */\r\nint/* y */b;\r\n";
    const std::string withId = "a; /* $Id: x */\n// $Id: y\nb; // z\n";
    const struct {
        std::vector<std::string> args;
        std::string in;
        std::string out;
    } rows[] = {
        {{"--all", "-"}, text, "int a; \r\n  \r\nint b;\r\n"},
        {{"--containing", "REMOVE", "-"}, text, "int a; \r\nint/* y */b;\r\n"},
        {{"--containing", "nothing", "--containing", "y", "-"},
         text,
         "int a; // REMOVE x\r\n  /* REMOVE */\r\nint b;\r\n"},
        {{"--containing=y", "-"}, text, "int a; // REMOVE x\r\n  /* REMOVE */\r\nint b;\r\n"},
        {{"--all", "--keep-longer-than", "7", "-"},
         text,
         "int a; // REMOVE x\r\n  /* REMOVE */\r\nint b;\r\n"},
        {{"--keep-longer-than", "-1", "--all", "-"}, text, "int a; \r\n  \r\nint b;\r\n"},
        // No mode option: the first mode with "$Id:".
        {{"-"}, text, text},
        {{"-"}, withId, "a; \nb; // z\n"},
        {{"--keep-longer-than", "10", "-"}, withId, "a; /* $Id: x */\nb; // z\n"},
    };
    // SCOPED_TRACE adds the row's arguments to any failure message, so the failing row can be told
    // apart.
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        const CliResult r = Run(row.args, row.in);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(FilterTest, BinaryBytesAndEmptyInputPassThrough) {
    const std::string text("a\0b\xff\r\n/* c */\0", 14);
    CliResult r = Run({"--all", "-"}, text);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("a\0b\xff\r\n\0", 7));
    r = Run({"--all", "-"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

TEST_F(FilterTest, EndOfTextMessageGoesToStandardErrorOrLogOrNowhere) {
    const std::string message = "Unexpected: context = 5 at the end of the file\n";
    // An unclosed block comment is copied out unchanged, the status stays 0, and the engine's
    // message goes to standard error.
    CliResult r = Run({"--all", "-"}, "a /* never closed");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "a /* never closed");
    EXPECT_EQ(r.err, message);

    // With --quiet and --log, the same message goes only to the log file.
    r = Run({"--all", "--quiet", "--log", Path("filter.log"), "-"}, "a /* never closed");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "a /* never closed");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadAll(Path("filter.log")), message);
}

// Each row must give status 2, empty standard output, and the reason prefixed by "velmarin-cli: "
// together with the usage text on standard error. An 11-digit number is refused with the same
// message as plain text.
TEST_F(FilterTest, BadUsageExitsWithTwoAndSaysWhy) {
    const struct {
        std::vector<std::string> args;
        std::string says;
    } rows[] = {
        {{}, "no directory given (or '-' for standard input)"},
        {{"--all"}, "no directory given (or '-' for standard input)"},
        {{"--all", "--containing", "x", "-"}, "--all and --containing exclude each other"},
        {{"--containing"}, "option '--containing' needs a value"},
        {{"--keep-longer-than", "ten", "-"}, "'ten' is not a whole number"},
        {{"--keep-longer-than", "99999999999", "-"}, "'99999999999' is not a whole number"},
        {{"--keep-longer-than", "", "-"}, "'' is not a whole number"},
        {{"--frobnicate", "-"}, "unknown option '--frobnicate'"},
        {{"-", "extra"}, "'-' (standard input) and directories exclude each other"},
        {{"--mask", "*.c", "-"}, "option '--mask' applies to directories, not to '-'"},
        {{"--dry-run", "-"}, "option '--dry-run' applies to directories, not to '-'"},
        {{"--all=yes", "-"}, "option '--all' takes no value"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        const CliResult r = Run(row.args, "a; // b\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("velmarin-cli: " + row.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Usage: velmarin-cli"), std::string::npos);
    }
}

TEST_F(FilterTest, HelpPrintsUsageAndSucceeds) {
    const CliResult r = Run({"--help"}, "");
    EXPECT_EQ(r.status, 0);
    // Usage() comes from cli/CommandLine.h, so the help output must match it byte for byte.
    EXPECT_EQ(r.out, Usage());
}

// /dev/full can be opened, but every write to it fails as if the device were full. Writing the
// filtered output therefore fails, and the exit status must be kExitFilesFailed rather than 0.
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
    EXPECT_EQ(WEXITSTATUS(status), kExitFilesFailed);
}

}  // namespace
