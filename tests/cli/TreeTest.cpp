// velmarin-cli's tree form, through the real program: exit status, standard
// output, standard error, the log file and the files on disk afterwards.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RunCli.h"
#include "cli/CommandLine.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;  // relative path -> bytes
using Lines = std::vector<std::string>;

// A small project: a comment with "$Id:", others without, a header, files no
// default mask takes, and a file that holds a NUL byte.
const Files kProject = {
    {"a.c", "int a; // $Id: a.c 1 $\nint b; /* keep */\n"},
    {"inc/b.h", "/* $Id: b.h 2 $ */\n#define B 1 // b\n"},
    {"inc/c.hpp", "int c; // nothing to see\n"},
    {"src/d.cpp", "/* $Id: */ int d; /* x */\n"},
    {"notes.txt", "// $Id: notes $\n"},
    {"src/E.C", "// $Id: upper $\n"},
    {"bin.c", std::string("x\0y // $Id:\n", 12)},
};

// Maps each regular file's path, relative to root, to its bytes. is_regular_file follows symbolic
// links, and fs::relative resolves them, so a link to a file is stored under its target's name
// with the same bytes.
Files ReadTree(const fs::path& root) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), root).string()] = ReadAll(entry.path());
        }
    }
    return files;
}

// std::getline drops each '\n' and yields no empty piece after a final newline, so "a\n\nb\n"
// gives "a", "", "b".
Lines SplitLines(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// The summary without its time, which differs from run to run.
std::string SummaryOf(const std::string& err) {
    static const std::regex time(R"(, [0-9]+\.[0-9]{2} s)");
    const Lines lines = SplitLines(err);
    // Only the last line of standard error is the summary. For example, "…, 44 bytes removed, 0.03
    // s" becomes "…, 44 bytes removed, T", and empty text gives an empty string.
    return lines.empty() ? std::string() : std::regex_replace(lines.back(), time, ", T");
}

class TreeTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        Make("tree", kProject);
    }

    // The command prefix that runs the program as a user whom permissions
    // bind (root reads every folder): empty when we are not root. False when
    // that cannot be done here.
    static bool AsUnprivilegedUser(std::string& prefix) {
        // "command -v" tells through system()'s status whether setpriv is on the PATH. The prefix
        // ends in a space so that the program path can follow it directly.
        prefix.clear();
        if (::geteuid() != 0) {
            return true;
        }
        if (std::system("command -v setpriv > /dev/null") != 0) {
            return false;
        }
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        return true;
    }

    void Make(const std::string& root, const Files& files) {
        for (const auto& [name, bytes] : files) {
            WriteAll(dir_ / root / name, bytes);
        }
    }

    Files Tree(const std::string& root = "tree") const { return ReadTree(dir_ / root); }

    // kProject with the changes of `changed` applied.
    static Files ProjectWith(const Files& changed) {
        // Starts from all of kProject, so any file not named in changed is expected byte for byte
        // unchanged. A changed entry of "" means the file still exists but is empty.
        Files files = kProject;
        for (const auto& [name, bytes] : changed) {
            files[name] = bytes;
        }
        return files;
    }
};

TEST_F(TreeTest, ModesAndMasksDecideWhatIsRewritten) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        Files changed;  // files that differ from kProject afterwards
    } rows[] = {
        {"default is the first mode with $Id:",
         {},
         {{"a.c", "int a; \nint b; /* keep */\n"},
          {"inc/b.h", "#define B 1 // b\n"},
          {"src/d.cpp", " int d; /* x */\n"}}},
        {"all",
         {"--all"},
         {{"a.c", "int a; \nint b; \n"},
          {"inc/b.h", "\n#define B 1 \n"},
          {"inc/c.hpp", "int c; \n"},
          {"src/d.cpp", " int d; \n"}}},
        {"containing, repeated",
         {"--containing", "keep", "--containing", "nothing"},
         {{"a.c", "int a; // $Id: a.c 1 $\nint b; \n"}, {"inc/c.hpp", "int c; \n"}}},
        {"keep longer than 9",
         {"--all", "--keep-longer-than", "9"},
         {{"inc/b.h", "/* $Id: b.h 2 $ */\n#define B 1 \n"},
          {"src/d.cpp", "/* $Id: */ int d; \n"}}},
        {"masks replace the defaults, case-sensitive",
         {"--mask", "*.txt", "--mask=*.C"},
         {{"notes.txt", ""}, {"src/E.C", ""}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(dir_ / "tree");
        Make("tree", kProject);
        std::vector<std::string> args = row.args;
        args.push_back(Path("tree"));
        const CliResult r = Run(args);
        EXPECT_EQ(r.status, kExitDone) << r.err;
        // Rewriting a tree prints nothing on standard output; problems and the summary go to
        // standard error.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Tree(), ProjectWith(row.changed));
    }
}

// Only bin.c, the file with a problem, shows its "Process:" line, followed by its problem line and
// the summary. The counts are 7 files, 5 taken by the default masks (not notes.txt or src/E.C), 3
// changed, and bin.c skipped. The 44 bytes are 15 from a.c, 19 for b.h's whole first line with its
// line end, and 10 from d.cpp.
TEST_F(TreeTest, SummaryAloneOffTheTerminalWithProblemsBeforeIt) {
    const CliResult r = Run({Path("tree")});
    EXPECT_EQ(r.status, kExitDone);
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << "progress line off a terminal";
    EXPECT_EQ(r.err, "    Process: " + Path("tree/bin.c") + "\nSkipped binary file " +
                         Path("tree/bin.c") + "\n" + SplitLines(r.err).back() + "\n");
    EXPECT_EQ(SummaryOf(r.err),
              "velmarin-cli: 7 files looked at, 5 matched, 3 changed, 1 skipped, 0 failed, "
              "44 bytes removed, T");
}

TEST_F(TreeTest, QuietPrintsNothingYetTheLogFileHasEveryLine) {
    // A line already in the log must survive the run, which shows the log file is appended to
    // rather than replaced.
    WriteAll(Path("run.log"), "earlier\n");
    const CliResult r = Run({"--quiet", "--log", Path("run.log"), Path("tree/inc")});
    EXPECT_EQ(r.status, kExitDone);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const std::string pattern = Path("tree/inc") + "/*.*";
    const Lines log = SplitLines(ReadAll(Path("run.log")));
    // A multiset is used because the two files of tree/inc may be logged in either order. Only the
    // folder line has a fixed place: right after the old content.
    EXPECT_EQ(std::multiset<std::string>(log.begin(), log.end()),
              (std::multiset<std::string>{"earlier", "Process directory: " + pattern,
                                          "    Process: " + Path("tree/inc/b.h"),
                                          "    Process: " + Path("tree/inc/c.hpp")}));
    EXPECT_EQ(log.at(1), "Process directory: " + pattern);
}

TEST_F(TreeTest, TimesAreKeptUnlessNoPreserveTimes) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        fs::remove_all(dir_ / "tree");
        Make("tree", kProject);
        // The access time is second 1000000000 with nanosecond 5, and the modification time is the
        // same second with nanosecond 7. The distinct nanoseconds let the check tell the two times
        // apart.
        const timespec old[2] = {{1000000000, 5}, {1000000000, 7}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Path("tree/a.c").c_str(), old, 0), 0);
        std::vector<std::string> args = {Path("tree")};
        if (!keep) {
            args.insert(args.begin(), "--no-preserve-times");
        }
        ASSERT_EQ(Run(args).status, kExitDone);
        struct stat st {};
        ASSERT_EQ(::stat(Path("tree/a.c").c_str(), &st), 0);
        EXPECT_EQ(Tree().at("a.c"), "int a; \nint b; /* keep */\n");
        if (keep) {
            EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
            EXPECT_EQ(st.st_mtim.tv_nsec, 7);
        } else {
            // Without preservation, the rewrite leaves a modification time later than the old
            // second.
            EXPECT_GT(st.st_mtim.tv_sec, 1000000000);
        }
    }
}

// Both options print "path: N comment(s)" for each file that would change and write nothing.
// --check exits kExitCheckFoundChanges when something would change and kExitDone otherwise, while
// --dry-run exits kExitDone. Lines are sorted because their order is not fixed with --jobs.
TEST_F(TreeTest, DryRunAndCheckListWhatWouldGoAndWriteNothing) {
    struct stat before {};
    // The inode and times of a.c are taken before all rows and compared after them, so neither a
    // rewrite in place nor a replacement by a new file would go unseen.
    ASSERT_EQ(::stat(Path("tree/a.c").c_str(), &before), 0);
    const std::string expected = Path("tree/a.c") + ": 1 comment\n" + Path("tree/inc/b.h") +
                                 ": 1 comment\n" + Path("tree/src/d.cpp") + ": 1 comment\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;  // sorted lines
    } rows[] = {
        {{"--dry-run"}, kExitDone, expected},
        {{"--check"}, kExitCheckFoundChanges, expected},
        {{"--check", "--jobs", "3"}, kExitCheckFoundChanges, expected},
        {{"--check", "--all", "--mask", "*.cpp"},
         kExitCheckFoundChanges,
         Path("tree/src/d.cpp") + ": 2 comments\n"},
        {{"--check", "--containing", "absent"}, kExitDone, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        std::vector<std::string> args = row.args;
        args.push_back(Path("tree"));
        const CliResult r = Run(args);
        EXPECT_EQ(r.status, row.status);
        Lines lines = SplitLines(r.out);
        std::sort(lines.begin(), lines.end());
        std::string sorted;
        for (const std::string& line : lines) {
            sorted += line + "\n";
        }
        EXPECT_EQ(sorted, row.out);
        EXPECT_NE(SummaryOf(r.err).find("(dry run: nothing written)"), std::string::npos);
    }
    EXPECT_EQ(Tree(), kProject);
    struct stat after {};
    ASSERT_EQ(::stat(Path("tree/a.c").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST_F(TreeTest, FileThatCannotBeSavedExitsWithThreeAndTheOthersAreDone) {
    ASSERT_EQ(::chmod(Path("tree/inc/b.h").c_str(), 0444), 0);
    const CliResult r = Run({"--jobs", "2", Path("tree")});
    EXPECT_EQ(r.status, kExitFilesFailed);
    EXPECT_NE(r.err.find("    Process: " + Path("tree/inc/b.h") + "\nFailed to save " +
                         Path("tree/inc/b.h") + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(SummaryOf(r.err).find(" 2 changed, 1 skipped, 1 failed, "), std::string::npos);
    EXPECT_EQ(Tree(), ProjectWith({{"a.c", "int a; \nint b; /* keep */\n"},
                                   {"src/d.cpp", " int d; /* x */\n"}}));
}

TEST_F(TreeTest, SeveralDirectoriesAreAllProcessedTrailingSlashOrNot) {
    Make("other", {{"x.c", "// $Id: x $\nint x;\n"}});
    const CliResult r = Run({"--log", Path("run.log"), Path("tree/src/"), Path("other")});
    EXPECT_EQ(r.status, kExitDone);
    EXPECT_EQ(Tree("other"), (Files{{"x.c", "int x;\n"}}));
    EXPECT_EQ(Tree().at("src/d.cpp"), " int d; /* x */\n");
    EXPECT_EQ(Tree().at("a.c"), kProject.at("a.c"));
    const std::string log = ReadAll(Path("run.log"));
    EXPECT_NE(log.find("    Process: " + Path("tree/src/d.cpp") + "\n"), std::string::npos);
    EXPECT_NE(log.find("Process directory: " + Path("other") + "/*.*\n"), std::string::npos);
    // The absence of "//" in the log shows that the trailing slash of "tree/src/" is not doubled
    // when names are joined.
    EXPECT_EQ(log.find("//"), std::string::npos) << log;
    // The 3 files are d.cpp, E.C and x.c, of which the default masks take 2. The 22 bytes are 10
    // from d.cpp plus 12 for x.c's whole first line with its line end.
    EXPECT_EQ(SummaryOf(r.err),
              "velmarin-cli: 3 files looked at, 2 matched, 2 changed, 0 skipped, "
              "0 failed, 22 bytes removed, T");
}

// Each row is refused with kExitUsage, and the reason must be on standard error starting with
// "velmarin-cli: ". The tree must be unchanged, and never.log, given by a valid --log, must not
// have been created.
TEST_F(TreeTest, BadInputExitsWithTwoAndTouchesNothing) {
    WriteAll(Path("plain.c"), "x\n");
    const struct {
        std::vector<std::string> args;
        std::string says;
    } rows[] = {
        {{"--frobnicate", "tree"}, "unknown option '--frobnicate'"},
        {{"--all"}, "no directory given"},
        {{"tree", ""}, "an empty directory argument"},
        {{"--keep-longer-than", "many", "tree"}, "'many' is not a whole number"},
        {{"--keep-longer-than"}, "option '--keep-longer-than' needs a value"},
        {{"--jobs", "0", "tree"}, "'0' is not a number of jobs"},
        {{"--jobs", "two", "tree"}, "'two' is not a number of jobs"},
        {{"--mask", "", "tree"}, "an empty --mask matches no file"},
        {{"tree", "-"}, "'-' (standard input) and directories exclude each other"},
        {{"tree", "missing"}, "missing: no such directory"},
        {{"tree", "plain.c"}, "plain.c: not a directory"},
        {{"--log", "no/such/folder/x.log", "tree"}, "cannot open the log file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        std::vector<std::string> args;
        for (const std::string& arg : row.args) {
            // Relative names are taken inside the test folder.
            const bool local =
                arg == "tree" || arg == "missing" || arg == "plain.c" || arg.rfind("no/", 0) == 0;
            args.push_back(local ? Path(arg) : arg);
        }
        // The valid --log goes in front of every row's own arguments.
        args.insert(args.begin(), {"--log", Path("never.log")});
        const CliResult r = Run(args);
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("velmarin-cli: ", 0), 0u) << r.err;
        EXPECT_EQ(Tree(), kProject);
    }
    EXPECT_FALSE(fs::exists(Path("never.log")));
}

// With mode 0 on the start folder, the run is refused as bad input, and the message has "cannot be
// read" after the folder's name.
TEST_F(TreeTest, UnreadableStartFolderIsBadInputNotSuccess) {
    std::string user;
    if (!AsUnprivilegedUser(user)) {
        GTEST_SKIP() << "running as root without setpriv";
    }
    ASSERT_EQ(::chmod(Path("tree/src").c_str(), 0), 0);
    // system() runs through the shell, so the user prefix and the "2>" redirection both apply.
    const std::string command =
        user + VELMARIN_CLI + " " + Path("tree/src") + " 2> " + Path("io/err");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitUsage);
    EXPECT_NE(ReadAll(Path("io/err")).find(Path("tree/src") + ": cannot be read"),
              std::string::npos)
        << ReadAll(Path("io/err"));
}

// With mode 0 on tree/inc only, a --dry-run of the tree exits kExitFilesFailed and counts the
// unreadable folder. It still lists a.c, which lies outside that folder.
TEST_F(TreeTest, UnreadableSubfolderFailsTheRunInsteadOfPassingAsSuccess) {
    std::string user;
    if (!AsUnprivilegedUser(user)) {
        GTEST_SKIP() << "running as root without setpriv";
    }
    ASSERT_EQ(::chmod(Path("tree/inc").c_str(), 0), 0);
    const std::string command = user + VELMARIN_CLI + " --dry-run " + Path("tree") + " > " +
                                Path("io/out") + " 2> " + Path("io/err");
    const int status = std::system(command.c_str());
    ::chmod(Path("tree/inc").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitFilesFailed);
    EXPECT_NE(ReadAll(Path("io/err")).find("1 folder(s) could not be read"), std::string::npos)
        << ReadAll(Path("io/err"));
    EXPECT_NE(ReadAll(Path("io/out")).find(Path("tree/a.c")), std::string::npos)
        << "the readable rest of the tree is still processed";
}

// Besides matching Usage() byte for byte, the help must name every option listed here.
TEST_F(TreeTest, HelpListsEveryOption) {
    const CliResult r = Run({"--help"});
    EXPECT_EQ(r.status, kExitDone);
    EXPECT_EQ(r.out, Usage());
    for (const char* option :
         {"--all", "--containing", "--keep-longer-than", "--mask", "--no-preserve-times", "--log",
          "--quiet", "--dry-run", "--check", "--jobs", "--help"}) {
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
}

TEST_F(TreeTest, ProgressLineOnATerminalThenTheSummary) {
    if (std::system("script --version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no script(1) to give the program a terminal";
    }
    // script(1) runs the program on a pseudo-terminal and copies what it shows.
    const std::string command = "script -qec '" + std::string(VELMARIN_CLI) + " " + Path("tree") +
                                " 2>&1 >/dev/null' /dev/null > " + Path("io/tty");
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string shown = ReadAll(Path("io/tty"));
    // Each update starts with '\r' so that it overwrites the previous one, and "\r\033[K" (return,
    // then erase to the end of the line) clears the line before the summary.
    EXPECT_TRUE(std::regex_search(shown, std::regex("\r[0-9]+ files looked at, [0-9]+ changed: /")))
        << shown;
    EXPECT_NE(shown.find("\r\033[K"), std::string::npos) << "progress line not cleared";
    EXPECT_NE(shown.find("7 files looked at, 5 matched, 3 changed"), std::string::npos) << shown;
}

// A larger tree for the parallel runs: files that change, binary files, files
// that cannot be saved, comments never closed (the engine then logs a line that
// does not name the file), and links: two names of one file.
void MakeMixedTree(const fs::path& root) {
    // There are 30 folders of 12 files, with n running from 0 to 359. Multiples of 7 get a NUL
    // byte, and other multiples of 13 get an unclosed comment. Multiples of 11 are made read-only,
    // and multiples of 5 get a relative link beside them, so n = 0 is binary, read-only and linked
    // at once.
    for (int folder = 0; folder < 30; ++folder) {
        for (int i = 0; i < 12; ++i) {
            const int n = folder * 12 + i;
            const fs::path dir = root / ("d" + std::to_string(folder));
            std::string name = "f" + std::to_string(n);
            std::string text = "int v" + std::to_string(n) + "; // $Id: " + std::to_string(n) +
                               " $\n/* plain */\n";
            if (n % 7 == 0) {
                name += "_bin";
                text += std::string(1, '\0');
            } else if (n % 13 == 0) {
                name += "_open";
                text += "/* $Id: never closed";
            }
            WriteAll(dir / (name + ".c"), text);
            if (n % 11 == 0) {
                ::chmod((dir / (name + ".c")).c_str(), 0444);
            }
            if (n % 5 == 0) {
                fs::create_symlink(name + ".c", dir / (name + "_link.c"));
            }
        }
    }
}

// The same tree is built twice and run with one job and with four. Status, summary, resulting
// files and the log lines must all match.
TEST_F(TreeTest, ManyJobsGiveTheResultsOfOneAndKeepEachFilesLinesTogether) {
    MakeMixedTree(dir_ / "one");
    MakeMixedTree(dir_ / "many");
    // Both masks take every file: each is processed twice, one time after the other.
    const std::vector<std::string> common = {"--mask", "*.c", "--mask", "f*", "--all"};
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--jobs", "1", "--log", Path("one.log"), Path("one")});
    const CliResult one = Run(args);
    args = common;
    args.insert(args.end(), {"--jobs", "4", "--log", Path("many.log"), Path("many")});
    const CliResult many = Run(args);

    EXPECT_EQ(one.status, kExitFilesFailed);
    EXPECT_EQ(many.status, one.status);
    EXPECT_EQ(SummaryOf(many.err), SummaryOf(one.err));
    EXPECT_EQ(ReadTree(dir_ / "many"), ReadTree(dir_ / "one"));
    EXPECT_EQ(ReadTree(dir_ / "one").at("d0/f1.c"), "int v1; \n\n");

    // The same lines, whatever their order.
    Lines manyLog = SplitLines(ReadAll(Path("many.log")));
    Lines oneLog = SplitLines(ReadAll(Path("one.log")));
    // Paths in one.log are renamed to their twins under "many", so the two logs can be compared
    // line for line.
    for (std::string& line : oneLog) {
        if (const std::size_t at = line.find(Path("one")); at != std::string::npos) {
            line.replace(at, Path("one").size(), Path("many"));
        }
    }
    EXPECT_EQ(std::multiset<std::string>(manyLog.begin(), manyLog.end()),
              std::multiset<std::string>(oneLog.begin(), oneLog.end()));

    // Each file's lines are together: every line after a file's first
    // "    Process:" line, up to the next folder or file, is about that file.
    const std::string process = "    Process: ";
    std::string file;
    std::set<std::string> done;
    int problems = 0;
    // file holds the path of the current group. A folder line ends the group, and a "Process:"
    // line with the current path, as the second mask gives, continues it.
    for (const std::string& line : manyLog) {
        if (line.rfind("Process directory: ", 0) == 0) {
            file.clear();
        } else if (line.rfind(process, 0) == 0) {
            const std::string path = line.substr(process.size());
            if (path != file) {
                EXPECT_TRUE(done.insert(path).second) << "lines of " << path << " split up";
                file = path;
            }
        } else {
            // Any other line is a problem line and must belong to the current file. "Unexpected:"
            // lines name no file, so that file must be an "_open" one; other problem lines must
            // end with its path.
            ++problems;
            ASSERT_FALSE(file.empty()) << line;
            if (line.rfind("Unexpected: ", 0) == 0) {
                EXPECT_NE(file.find("_open"), std::string::npos) << line << " after " << file;
            } else {
                EXPECT_EQ(line.substr(line.size() - file.size()), file) << line;
            }
        }
    }
    // Binary files, unclosed comments and failed saves among 360 files processed twice give well
    // over 100 problem lines, so the grouping check has plenty to examine.
    EXPECT_GT(problems, 100);
}

}  // namespace
