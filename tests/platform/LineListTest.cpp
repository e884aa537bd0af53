/*
 * Checks that LineList and the free functions JoinLines, IsJoined and FirstLineBreak turn any mix
 * of CR, LF and CRLF into one chosen break, with a break after the last line, and keep every other
 * byte. A table-driven test sends each text through JoinLines and through both SetText overloads
 * and expects the same result from all three. A fixture makes a fresh temporary folder for each
 * file test and removes it afterwards. The file tests cover LoadFromFile: taking the break from
 * the first line, refusing anything that is not a regular file while keeping the list's text,
 * filling a FileStamp, and TakeText emptying the list.
 */
#include "platform/LineList.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/FileReplace.h"

namespace {

// One table row: the input text, the break to join with, the expected joined text and the expected
// line count.
struct SplitCase {
    const char* name;
    std::string text;
    LineBreak lineBreak;
    std::string joined;
    size_t count;
};

class LineListSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineListSplit, JoinsEveryLineWithTheListsBreak) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(JoinLines(c.text, c.lineBreak), c.joined);
    // Every expected output must itself pass IsJoined, so each row also checks that IsJoined
    // accepts well-formed text.
    EXPECT_TRUE(IsJoined(c.joined, c.lineBreak));

    LineList list(c.lineBreak);
    list.SetText(std::string_view(c.text));
    EXPECT_EQ(list.Text(), c.joined);
    EXPECT_EQ(list.Count(), c.count);

    // A second list is fed a temporary std::string to exercise the other SetText overload, which
    // must give the same text.
    LineList moved(c.lineBreak);
    moved.SetText(std::string(c.text));
    EXPECT_EQ(moved.Text(), c.joined);
}

// A final break does not start an empty line, so "a\r\n" is one line and "a\r\n\r\n" is two. CR
// followed by LF is one break, but CR CR LF and LF CR are two each, so "a\r\r\nb" gives a, an
// empty line and b: 3 lines. Text without a final break gets one added. NUL and high bytes pass
// through unchanged.
const SplitCase kSplitCases[] = {
    {"Empty", "", LineBreak::CrLf, "", 0},
    {"OneLineNoBreak", "int a; // x", LineBreak::CrLf, "int a; // x\r\n", 1},
    {"FinalBreakStartsNoEmptyLine", "a\r\n", LineBreak::CrLf, "a\r\n", 1},
    {"TwoBreaksAreTwoLines", "a\r\n\r\n", LineBreak::CrLf, "a\r\n\r\n", 2},
    {"LoneLf", "a\nb", LineBreak::CrLf, "a\r\nb\r\n", 2},
    {"LoneCr", "a\rb\r", LineBreak::CrLf, "a\r\nb\r\n", 2},
    {"CrCrLfIsTwoBreaks", "a\r\r\nb", LineBreak::Lf, "a\n\nb\n", 3},
    {"LfCrIsTwoBreaks", "a\n\rb", LineBreak::Lf, "a\n\nb\n", 3},
    {"MixedToLf", "a\r\nb\rc\nd", LineBreak::Lf, "a\nb\nc\nd\n", 4},
    {"MixedToCr", "a\r\nb\nc", LineBreak::Cr, "a\rb\rc\r", 3},
    {"OnlyABreak", "\n", LineBreak::Lf, "\n", 1},
    {"TrailingLoneCr", "x\r", LineBreak::Lf, "x\n", 1},
    {"NulBytesKept", std::string("a\0b\nc", 5), LineBreak::Lf, std::string("a\0b\nc\n", 6), 2},
    {"HighBytesKept", "\xff\xfe\x80\n", LineBreak::Lf, "\xff\xfe\x80\n", 1},
};

// The name generator turns each row's name into the test name, so names must be unique and usable
// as identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, LineListSplit, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the first break counts: "a\rb\r\n" is Cr because its lone CR comes first. Text with no
// break gives the second argument, which is Lf when left out.
TEST(LineBreakTest, FirstLineDecides) {
    EXPECT_EQ(FirstLineBreak("a\r\nb\nc"), LineBreak::CrLf);
    EXPECT_EQ(FirstLineBreak("a\nb\r\n"), LineBreak::Lf);
    EXPECT_EQ(FirstLineBreak("a\rb\r\n"), LineBreak::Cr);
    EXPECT_EQ(FirstLineBreak("a\r"), LineBreak::Cr);
    EXPECT_EQ(FirstLineBreak("abc"), LineBreak::Lf);
    EXPECT_EQ(FirstLineBreak("abc", LineBreak::CrLf), LineBreak::CrLf);
}

// IsJoined needs every break to be of the given kind and the text to end with one. "a\r\r" passes
// for Cr as two lines, while "a\r\rb\r\n" fails for CrLf because of its lone CRs.
TEST(LineBreakTest, IsJoinedRejectsAnyOtherBreakOrMissingFinalBreak) {
    EXPECT_FALSE(IsJoined("a\nb", LineBreak::Lf));
    EXPECT_FALSE(IsJoined("a\r\n", LineBreak::Lf));
    EXPECT_FALSE(IsJoined("a\n", LineBreak::CrLf));
    EXPECT_FALSE(IsJoined("a\r\nb\n\r\n", LineBreak::CrLf));
    EXPECT_FALSE(IsJoined("a\r\rb\r\n", LineBreak::CrLf));
    EXPECT_FALSE(IsJoined("a\r\n", LineBreak::Cr));
    EXPECT_TRUE(IsJoined("a\r\r", LineBreak::Cr));
}

class LineListFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the name must be a writable array rather than a
        // literal pointer.
        char name[] = "/tmp/velmarin-linelist-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        // Binary mode keeps CR and NUL bytes as given; the temporary stream is flushed and closed
        // at the end of the statement, before the path is used.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string dir_;
};

TEST_F(LineListFile, LoadTakesTheFirstLinesBreakAndKeepsEveryByte) {
    // The length 15 keeps the NUL inside the text. The first break is CRLF, so the lone LF after
    // "two" becomes CRLF and a CRLF is added after the final 0xE9 byte, giving 19 bytes.
    const std::string bytes = std::string("one\r\ntwo\n\0three", 15) + "\xe9";
    LineList list;
    ASSERT_TRUE(list.LoadFromFile(Write("a.c", bytes)));
    EXPECT_EQ(list.Break(), LineBreak::CrLf);
    EXPECT_EQ(list.Text(), std::string("one\r\ntwo\r\n\0three\xe9\r\n", 19));
}

TEST_F(LineListFile, LoadOfAFileWithoutBreaksUsesLf) {
    // The break passed to the constructor does not survive a load: a file without any break falls
    // back to Lf.
    LineList list(LineBreak::CrLf);
    ASSERT_TRUE(list.LoadFromFile(Write("a.c", "int a;")));
    EXPECT_EQ(list.Break(), LineBreak::Lf);
    EXPECT_EQ(list.Text(), "int a;\n");
}

TEST_F(LineListFile, LoadFailsForWhatIsNotARegularFile) {
    LineList list;
    // The list is filled first, so the test can show that failed loads leave the earlier text in
    // place.
    list.SetText(std::string_view("kept\n"));
    EXPECT_FALSE(list.LoadFromFile(dir_ + "/missing.c"));
    // A missing file leaves errno at ENOENT; the folder itself is refused next.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(list.LoadFromFile(dir_));
    EXPECT_EQ(list.Text(), "kept\n");
}

TEST_F(LineListFile, LoadOfAFifoFailsInsteadOfHanging) {
    const std::string path = dir_ + "/pipe.c";
    // Opening a FIFO for reading would block until a writer appears, so this test only finishes if
    // LoadFromFile refuses it without opening it that way.
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    LineList list;
    EXPECT_FALSE(list.LoadFromFile(path));
}

TEST_F(LineListFile, LoadFillsTheStampAndLeavesTheAccessTimeAlone) {
    const std::string path = Write("a.c", "abc\n");
    // The access time is set older than the modification time, with distinct nanoseconds, so both
    // stamp fields and any access-time change can be told apart.
    const timespec times[2] = {{1000000000, 123456789}, {1100000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    FileStamp stamp;
    LineList list;
    ASSERT_TRUE(list.LoadFromFile(path, &stamp));
    // The file is stat'ed again after the load, both to compare with the stamp and to show the
    // load left the access time unchanged.
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(stamp.inode, info.st_ino);
    EXPECT_EQ(stamp.device, info.st_dev);
    // "abc\n" is 4 bytes; the size is that of the file on disk.
    EXPECT_EQ(stamp.size, 4);
    EXPECT_EQ(stamp.accessTime.tv_sec, times[0].tv_sec);
    EXPECT_EQ(stamp.accessTime.tv_nsec, times[0].tv_nsec);
    EXPECT_EQ(stamp.modifyTime.tv_nsec, times[1].tv_nsec);
    // An access time older than the modification time would be updated by a
    // plain read under relatime.
    EXPECT_EQ(info.st_atim.tv_sec, times[0].tv_sec);
    EXPECT_EQ(info.st_atim.tv_nsec, times[0].tv_nsec);
}

TEST_F(LineListFile, TakeTextEmptiesTheList) {
    LineList list;
    list.SetText(std::string_view("a\nb"));
    // TakeText hands back the joined text, final break included, and leaves a list with no text
    // and zero lines.
    EXPECT_EQ(list.TakeText(), "a\nb\n");
    EXPECT_EQ(list.Text(), "");
    EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
