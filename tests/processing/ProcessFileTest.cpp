/*
 * Runs ProcessFile on real files in a fresh temporary tree and checks the rewritten bytes, the
 * returned FileOutcome and the log lines. Each test sets fields of the fixture's TestOptions and
 * the global appSettings, and TempTree resets both around it. The engine's log goes into a list
 * that TakeLog empties, so each test sees only its own lines. A hook in the options lets a test
 * act between the load and the save, and RunAsNobody runs a part as an unprivileged user to reach
 * permission failures even when the suite runs as root.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TempTree.h"
#include "processing/Processing.h"

namespace {

using Lines = std::vector<std::string>;

// Fixture for one ProcessFile call at a time. Its options start with the TempTree defaults: search
// list {"$Id:"}, removeAll and skipLong off, and an empty length text.
class ProcessFileTest : public TempTree {
  protected:
    // Processes `relative` with the fixture's options and returns the outcome.
    FileOutcome Process(const std::string& relative, const FileRun& run = {}) {
        // Path joins the relative name onto the temporary root, so the engine gets an absolute
        // path and the log lines hold that full path.
        return ProcessFile(Path(relative), options_, run);
    }
    // Tests change these fields directly before calling Process; SearchStrings also runs
    // onOptionsRead when that hook is set.
    TestOptions options_;
};

// One rewrite case: input bytes, mode and the exact bytes expected on disk afterwards.
struct RewriteCase {
    const char* name;
    std::string before;
    // True removes every comment; false removes only comments that hold a search string, as the
    // CommentWith… cases show.
    bool removeAll;
    std::string after;  // equal to `before` when the file must not be touched
};

// Parameterised form of the fixture, fed from kRewriteCases.
class ProcessFileRewrite : public ProcessFileTest,
                           public ::testing::WithParamInterface<RewriteCase> {};

// The file keeps its own line break (that of its first line); a file without
// any gets LF. A file that only differs from its joined text by its breaks is
// not rewritten when no comment goes.
const RewriteCase kRewriteCases[] = {
    {"NoFinalBreakGetsOneInTheFilesOwnBreak", "int a; // x", true, "int a; \n"},
    {"CrLfFileStaysCrLf", "int a; // x\r\nint b;\r\n", true, "int a; \r\nint b;\r\n"},
    {"LfFileStaysLf", "int a; // x\nint b;\n", true, "int a; \nint b;\n"},
    {"LoneCrFileStaysCr", "int a; // x\rint b;\r", true, "int a; \rint b;\r"},
    {"MixedBreaksTakeTheFirstLines", "int a; // x\r\nint b;\nint c;\r", true,
     "int a; \r\nint b;\r\nint c;\r\n"},
    {"LfFileWithoutCommentsIsNotRewritten", "int a;\nint b;\n", true, "int a;\nint b;\n"},
    {"MissingFinalBreakAloneIsNoChange", "int a;\nint b;", true, "int a;\nint b;"},
    {"MixedBreaksAloneAreNoChange", "int a;\r\nint b;\nint c;\r", true,
     "int a;\r\nint b;\nint c;\r"},
    {"CommentWithoutSearchStringStays", "int a; // x\n", false, "int a; // x\n"},
    {"CommentWithSearchStringGoes", "int a; // $Id: 1 $\nint b;\n", false, "int a; \nint b;\n"},
    {"LastLineLoneCommentGoes", "int a;\n// $Id: 1 $", false, "int a;\n"},
    {"LastLineLoneCommentGoesCrLf", "int a;\r\n// $Id: 1 $\r\n", false, "int a;\r\n"},
    {"OneLoneCommentLeavesAnEmptyFile", "// $Id: 1 $\n", false, ""},
    {"TwoLoneCommentsLeaveOneBreak", "// $Id: 1 $\r\n// $Id: 2 $\r\n", false, "\r\n"},
    {"EmptyFileStaysEmpty", "", true, ""},
    {"HighBytesPassThrough", "char* s = \"\xe9\xff\"; /* \x80 */\n", true,
     "char* s = \"\xe9\xff\"; \n"},
};

// For each case the file is written, processed once, and compared byte for byte; the status
// follows from whether the expected bytes differ from the input.
TEST_P(ProcessFileRewrite, SavesTheEnginesOutputOnlyWhenItDiffers) {
    const RewriteCase& c = GetParam();
    Write("a.c", c.before);
    // The inode taken here shows later whether the file was replaced or left in place.
    const struct stat before = Stat("a.c");
    options_.removeAll = c.removeAll;

    const FileOutcome outcome = Process("a.c");

    EXPECT_EQ(Read("a.c"), c.after);
    // A case counts as changed only by its expected bytes, so a case whose only difference would
    // be line breaks expects Unchanged.
    const bool changed = c.after != c.before;
    EXPECT_EQ(outcome.status, changed ? FileStatus::Changed : FileStatus::Unchanged);
    EXPECT_EQ(outcome.bytesBefore, c.before.size());
    if (changed) {
        EXPECT_EQ(outcome.bytesAfter, c.after.size());
    } else {
        // Not even replaced by an equal copy.
        EXPECT_EQ(Stat("a.c").st_ino, before.st_ino);
    }
    // Exactly one line, so a successful run, changed or not, logs nothing beyond the Process line.
    EXPECT_EQ(TakeLog(), Lines{"    Process: " + Path("a.c") + "\n"});
}

// Test names come from each case's name, so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, ProcessFileRewrite, ::testing::ValuesIn(kRewriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With removeAll off and an empty search list there is nothing to look for: the status is NotRun
// and the file keeps its comment, but the Process line is still logged.
TEST_F(ProcessFileTest, EmptySearchListInTheFirstModeTouchesNothing) {
    Write("a.c", "int a; // $Id: 1 $\n");
    options_.search.clear();
    EXPECT_EQ(Process("a.c").status, FileStatus::NotRun);
    EXPECT_EQ(Read("a.c"), "int a; // $Id: 1 $\n");
    EXPECT_EQ(TakeLog(), Lines{"    Process: " + Path("a.c") + "\n"});
}

// A comment of 19 bytes, with the setting MaxCommentLength at 10: the length
// text decides whether it is long enough to stay.
TEST_F(ProcessFileTest, MaxLengthTextFallsBackToTheSettingWhenNotAnInteger) {
    // The comment part, "// 0123456789abcdef", is 19 bytes; with skipLong on, a comment longer
    // than the limit stays.
    const std::string text = "int a; // 0123456789abcdef\n";
    struct Case {
        std::string lengthText;
        bool goes;
    };
    // Worked limits: "30" and "+30" give 30 ≥ 19, so it goes; "18" keeps it and "19" lets it go;
    // text that is not a plain int ("", "12a", " 30", "0x30", "-", "99999999999") falls back to 10
    // < 19, so it stays; "-1" lets it go.
    const Case cases[] = {
        {"", false},  {"12a", false}, {" 30", false},         {"0x30", false},
        {"-", false}, {"30", true},   {"+30", true},          {"18", false},
        {"19", true}, {"-1", true},   {"99999999999", false},
    };
    // This setting is the fallback used when the length text does not parse.
    appSettings.Velmarin.MaxCommentLength = 10;
    options_.removeAll = true;
    options_.skipLong = true;
    for (const Case& c : cases) {
        Write("a.c", text);
        options_.maxLengthText = c.lengthText;
        Process("a.c");
        // The streamed text names the failing length text, since all cases share one test.
        EXPECT_EQ(Read("a.c"), c.goes ? "int a; \n" : text) << '"' << c.lengthText << '"';
    }
}

// StrToIntDef accepts an optional sign followed only by decimal digits whose value fits a 32-bit
// int; leading zeros are fine, and anything else, including spaces, hex and a bare sign, yields
// the default.
TEST(StrToIntDefTest, AcceptsASignAndDigitsThatFitAnInt) {
    EXPECT_EQ(StrToIntDef("0", 7), 0);
    EXPECT_EQ(StrToIntDef("-1", 7), -1);
    EXPECT_EQ(StrToIntDef("+12", 7), 12);
    EXPECT_EQ(StrToIntDef("007", 1), 7);
    EXPECT_EQ(StrToIntDef("2147483647", 7), 2147483647);
    // INT32_MIN fits, while one past either end (the next two lines) returns the default.
    EXPECT_EQ(StrToIntDef("-2147483648", 7), INT32_MIN);
    EXPECT_EQ(StrToIntDef("2147483648", 7), 7);
    EXPECT_EQ(StrToIntDef("-2147483649", 7), 7);
    for (const char* text : {"", "+", "-", "12a", "1 ", " 1", "1.5", "$10", "0x10", "--1"}) {
        EXPECT_EQ(StrToIntDef(text, 7), 7) << '"' << text << '"';
    }
}

// One NUL byte after the first line is enough for the file to count as binary; it keeps every byte
// and an extra log line names it.
TEST_F(ProcessFileTest, FileWithANulByteIsSkippedUntouched) {
    const std::string bytes = std::string("int a; // x\n") + '\0' + "\x01 // y\n";
    Write("a.o", bytes);
    options_.removeAll = true;
    EXPECT_EQ(Process("a.o").status, FileStatus::SkippedBinary);
    EXPECT_EQ(Read("a.o"), bytes);
    EXPECT_EQ(TakeLog(), (Lines{"    Process: " + Path("a.o") + "\n",
                                "Skipped binary file " + Path("a.o") + "\n"}));
}

// A path that does not exist gives LoadFailed and a second log line, and nothing is created.
TEST_F(ProcessFileTest, MissingFileFailsToLoad) {
    EXPECT_EQ(Process("gone.c").status, FileStatus::LoadFailed);
    EXPECT_EQ(TakeLog(), (Lines{"    Process: " + Path("gone.c") + "\n",
                                "Failed to load data from " + Path("gone.c") + " file\n"}));
}

// Opening a FIFO for reading blocks until a writer appears, so this test would never end if the
// load opened it plainly.
TEST_F(ProcessFileTest, FifoFailsToLoadInsteadOfHangingTheRun) {
    ASSERT_EQ(::mkfifo(Path("pipe.c").c_str(), 0644), 0);
    EXPECT_EQ(Process("pipe.c").status, FileStatus::LoadFailed);
    EXPECT_EQ(TakeLog().back(), "Failed to load data from " + Path("pipe.c") + " file\n");
}

// Mode 0 does not stop root, so the call runs in a child as user 65534; the child's log lines come
// back through the pipe set up by RunInChild.
TEST_F(ProcessFileTest, UnreadableFileFailsToLoadForAnotherUser) {
    if (!CanSwitchUser()) {
        GTEST_SKIP() << "needs root to run a part as another user";
    }
    Write("secret.c", "int a; // x\n");
    ::chmod(Path("secret.c").c_str(), 0);
    options_.removeAll = true;
    const Lines lines = RunAsNobody([&] { Process("secret.c"); });
    EXPECT_EQ(lines, (Lines{"    Process: " + Path("secret.c") + "\n",
                            "Failed to load data from " + Path("secret.c") + " file\n"}));
    EXPECT_EQ(Read("secret.c"), "int a; // x\n");
}

// Root can write and rename past mode bits, yet the expected result is SaveFailed with content and
// mode 0444 unchanged.
TEST_F(ProcessFileTest, ReadOnlyFileIsNotReplacedEvenAsRoot) {
    Write("ro.c", "int a; // x\n");
    ::chmod(Path("ro.c").c_str(), 0444);
    options_.removeAll = true;
    EXPECT_EQ(Process("ro.c").status, FileStatus::SaveFailed);
    EXPECT_EQ(Read("ro.c"), "int a; // x\n");
    EXPECT_EQ(Stat("ro.c").st_mode & 07777, 0444u);
    EXPECT_EQ(TakeLog(), (Lines{"    Process: " + Path("ro.c") + "\n",
                                "Failed to save " + Path("ro.c") + "\n"}));
}

// The folder is mode 0777 from SetUp, so user 65534 could rename a new file over this one; the
// checks show that does not happen and the owner stays uid 0.
TEST_F(ProcessFileTest, FileOfAnotherOwnerIsNotReplacedByAUserWhoMayNotWriteIt) {
    if (!CanSwitchUser()) {
        GTEST_SKIP() << "needs root to run a part as another user";
    }
    // Readable by all, writable by its owner (root) only, in a folder that
    // everybody may write to: a rename would replace it.
    Write("theirs.c", "int a; // x\n");
    ::chmod(Path("theirs.c").c_str(), 0644);
    options_.removeAll = true;
    const Lines lines = RunAsNobody([&] { Process("theirs.c"); });
    EXPECT_EQ(lines.back(), "Failed to save " + Path("theirs.c") + "\n");
    EXPECT_EQ(Read("theirs.c"), "int a; // x\n");
    EXPECT_EQ(Stat("theirs.c").st_uid, 0u);
}

// The hook appends while the engine sits between load and save; the save must fail and both the
// original and the appended text stay.
TEST_F(ProcessFileTest, FileChangedByAnotherProgramWhileProcessedIsNotOverwritten) {
    Write("a.c", "int a; // x\n");
    options_.removeAll = true;
    options_.onOptionsRead = [&] {
        std::ofstream(Path("a.c"), std::ios::app) << "int other; // theirs\n";
    };
    EXPECT_EQ(Process("a.c").status, FileStatus::SaveFailed);
    EXPECT_EQ(Read("a.c"), "int a; // x\nint other; // theirs\n");
    EXPECT_EQ(TakeLog().back(), "Failed to save " + Path("a.c") + "\n");
}

// The file is removed between load and save; with PreserveTimestamps on, the time lookup logs its
// failure first, then the save fails.
TEST_F(ProcessFileTest, FileRemovedWhileProcessedIsNotCreatedAgain) {
    Write("a.c", "int a; // x\n");
    options_.removeAll = true;
    appSettings.Velmarin.PreserveTimestamps = true;
    options_.onOptionsRead = [&] { ::unlink(Path("a.c").c_str()); };
    EXPECT_EQ(Process("a.c").status, FileStatus::SaveFailed);
    EXPECT_FALSE(std::filesystem::exists(Path("a.c")));
    EXPECT_EQ(TakeLog(), (Lines{"    Process: " + Path("a.c") + "\n",
                                "Failed to retrieve time stamps for " + Path("a.c") + "\n",
                                "Failed to save " + Path("a.c") + "\n"}));
    // The root must be empty afterwards: neither the file nor any temporary file exists.
    EXPECT_TRUE(std::filesystem::is_empty(root_)) << "a temporary file was left behind";
}

// Access and modification times are set with nanoseconds so that any rounding in restoring them
// shows.
TEST_F(ProcessFileTest, KeepsBothTimesToTheNanosecondWhenAsked) {
    Write("a.c", "int a; // x\n");
    const timespec times[2] = {{1500000000, 111111111}, {1600000000, 222222222}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("a.c").c_str(), times, 0), 0);
    appSettings.Velmarin.PreserveTimestamps = true;
    options_.removeAll = true;

    EXPECT_EQ(Process("a.c").status, FileStatus::Changed);
    // Before anything reads it: a read may move the access time.
    const struct stat after = Stat("a.c");
    EXPECT_EQ(Read("a.c"), "int a; \n");
    EXPECT_EQ(after.st_atim.tv_sec, times[0].tv_sec);
    EXPECT_EQ(after.st_atim.tv_nsec, times[0].tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, times[1].tv_nsec);
    // Only the Process line, so restoring the times logs no error.
    EXPECT_EQ(TakeLog().size(), 1u);
}

// With PreserveTimestamps off, the rewritten file's modification time is later than the one set
// before.
TEST_F(ProcessFileTest, RewrittenFileGetsNewTimesWhenNotAsked) {
    Write("a.c", "int a; // x\n");
    const timespec times[2] = {{1500000000, 0}, {1600000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("a.c").c_str(), times, 0), 0);
    appSettings.Velmarin.PreserveTimestamps = false;
    options_.removeAll = true;
    Process("a.c");
    EXPECT_GT(Stat("a.c").st_mtim.tv_sec, times[1].tv_sec);
}

// The file holds no comment, so it is not written and both times stay as set, nanoseconds
// included.
TEST_F(ProcessFileTest, UnchangedFileKeepsItsTimesWhateverTheSetting) {
    Write("a.c", "int a;\n");
    const timespec times[2] = {{1500000000, 5}, {1600000000, 7}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("a.c").c_str(), times, 0), 0);
    options_.removeAll = true;
    Process("a.c");
    const struct stat after = Stat("a.c");
    EXPECT_EQ(after.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, times[1].tv_nsec);
    EXPECT_EQ(after.st_atim.tv_nsec, times[0].tv_nsec);
}

// Stat uses lstat, so S_ISLNK checks the link itself: it must still be a link while the new text
// lands in its target.
TEST_F(ProcessFileTest, LinkIsFollowedAndStaysALink) {
    Write("real.c", "int a; // x\n");
    ASSERT_EQ(::symlink("real.c", Path("link.c").c_str()), 0);
    options_.removeAll = true;
    EXPECT_EQ(Process("link.c").status, FileStatus::Changed);
    EXPECT_TRUE(S_ISLNK(Stat("link.c").st_mode));
    EXPECT_EQ(Read("real.c"), "int a; \n");
}

// Permission bits 0751, including execute, must survive the rewrite.
TEST_F(ProcessFileTest, KeepsTheModeOfTheFile) {
    Write("a.c", "int a; // x\n");
    ::chmod(Path("a.c").c_str(), 0751);
    options_.removeAll = true;
    Process("a.c");
    EXPECT_EQ(Read("a.c"), "int a; \n");
    EXPECT_EQ(Stat("a.c").st_mode & 07777, 0751u);
}

// Percent signs, quotes and bytes above 0x7F must reach both the Process and the save failure
// lines exactly as in the path, so no part of the name acts as a format.
TEST_F(ProcessFileTest, PathWithSpacesQuotesPercentAndHighBytesReachesTheLogAsItIs) {
    const std::string name = "100% \"odd\" 'name' %s %n \xe9\xe8.c";
    Write(name, "int a; // x\n");
    options_.removeAll = true;
    EXPECT_EQ(Process(name).status, FileStatus::Changed);
    EXPECT_EQ(Read(name), "int a; \n");

    Write(name, "int a; // y\n");
    ::chmod(Path(name).c_str(), 0444);
    EXPECT_EQ(Process(name).status, FileStatus::SaveFailed);
    EXPECT_EQ(TakeLog(),
              (Lines{"    Process: " + Path(name) + "\n", "    Process: " + Path(name) + "\n",
                     "Failed to save " + Path(name) + "\n"}));
}

// A dry run reports what would happen, 12 bytes before and 8 after ("int a; // x\n" to "int a;
// \n"), while the file stays as written.
TEST_F(ProcessFileTest, DryRunLeavesTheFileAndTellsWhatWouldChange) {
    Write("a.c", "int a; // x\n");
    options_.removeAll = true;
    FileRun run;
    run.dryRun = true;
    const FileOutcome outcome = Process("a.c", run);
    EXPECT_EQ(outcome.status, FileStatus::Changed);
    EXPECT_EQ(outcome.bytesBefore, 12u);
    EXPECT_EQ(outcome.bytesAfter, 8u);
    EXPECT_EQ(Read("a.c"), "int a; // x\n");
}

// Rows: three comments all go with removeAll; two of three hold "$Id:" in search mode; none holds
// it in the last row; each count must match in dry and real runs.
TEST_F(ProcessFileTest, CountsTheCommentsThatGoInEitherRun) {
    const struct {
        const char* text;
        bool removeAll;
        std::uint64_t comments;
    } rows[] = {
        {"int /* a */ a; // b\n/* c */\n", true, 3},
        {"int /* $Id: */ a; // b\n// $Id: x\n", false, 2},
        {"int a; // b\n", false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        options_.removeAll = row.removeAll;
        for (const bool dryRun : {true, false}) {
            Write("a.c", row.text);
            FileRun run;
            run.dryRun = dryRun;
            EXPECT_EQ(Process("a.c", run).commentsRemoved, row.comments);
        }
    }
}

// Tens of megabytes, so that a cost that grows faster than the size shows as a
// test that never ends; speed and memory are measured by the benchmark.
TEST_F(ProcessFileTest, LargeFileIsRewrittenWhole) {
    std::string before, after;
    const std::string line = "    value = compute(value, 42); // step\n";
    const std::string kept = "    value = compute(value, 42); \n";
    for (int i = 0; i < 400000; ++i) {
        before += line;
        after += kept;
    }
    Write("big.c", before);
    options_.removeAll = true;
    EXPECT_EQ(Process("big.c").status, FileStatus::Changed);
    // EXPECT_TRUE on == keeps a failure from printing both 13 MB texts.
    EXPECT_TRUE(Read("big.c") == after);
}

}  // namespace
