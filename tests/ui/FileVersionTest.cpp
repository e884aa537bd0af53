/*
 * Tests GetFileVersionString, which finds a version record in a file's bytes and returns its four
 * numbers joined by dots, or an empty string when there is none. The fixture gives each test a
 * fresh temporary folder, and Write stores bytes there and returns the path. Records are built
 * with FileVersionRecord and placed among other bytes, including around a 1 MiB boundary.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ui/FileVersion.h"

namespace {

namespace fs = std::filesystem;

class FileVersionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        dir_ = fs::temp_directory_path() / ("velmarin-version-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    // Removes the folder and everything the test wrote into it.
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    fs::path dir_;
};

TEST_F(FileVersionTest, TheBuiltProgramCarriesItsVersion) {
    // VELMARIN_PROGRAM names the built program's file, whose record is expected to hold 0.1.1.0.
    EXPECT_EQ(GetFileVersionString(VELMARIN_PROGRAM), "0.1.1.0");
}

TEST_F(FileVersionTest, FilesWithoutARecordHaveNoVersion) {
    // The running test program, an empty file, plain text, a missing path and an empty path all
    // give an empty string rather than an error.
    EXPECT_EQ(GetFileVersionString(::testing::internal::GetArgvs()[0]), "");
    EXPECT_EQ(GetFileVersionString(Write("empty", "")), "");
    EXPECT_EQ(GetFileVersionString(Write("text", "just some text\n")), "");
    EXPECT_EQ(GetFileVersionString((dir_ / "missing").string()), "");
    EXPECT_EQ(GetFileVersionString(""), "");
    // A marker whose numbers are cut off by the end of the file is no record.
    const std::string record = FileVersionRecord(1, 2, 3, 4);
    EXPECT_EQ(GetFileVersionString(Write("cut", record.substr(0, record.size() - 1))), "");
}

TEST_F(FileVersionTest, NumbersAreWrittenInFull) {
    // The last row uses the largest 16-bit value, so a number cut short or wrapped would show.
    const struct {
        std::uint16_t major, minor, release, build;
        const char* text;
    } cases[] = {{0, 1, 1, 0, "0.1.1.0"},
                 {12, 0, 3, 4, "12.0.3.4"},
                 {65535, 256, 10, 99, "65535.256.10.99"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        // The literal is split after \x7f because the hex escape would otherwise also take the
        // following E, a hex digit; bytes before and after the record check that it is found in
        // the middle of a file.
        const std::string file =
            Write("record",
                  "\x7f"
                  "ELF padding" +
                      FileVersionRecord(row.major, row.minor, row.release, row.build) + "tail");
        EXPECT_EQ(GetFileVersionString(file), row.text);
    }
}

TEST_F(FileVersionTest, RecordAcrossTheReadingBlocksIsFound) {
    const std::string record = FileVersionRecord(3, 2, 1, 0);
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    // The record starts 5 bytes before the 1 MiB mark, ends 2 bytes past it, starts 1 byte before
    // it, or starts exactly on it.
    for (const std::size_t before : {kBlock - 5, kBlock - record.size() + 2, kBlock - 1, kBlock}) {
        SCOPED_TRACE(before);
        EXPECT_EQ(GetFileVersionString(Write("big", std::string(before, 'x') + record)), "3.2.1.0");
    }
}

}  // namespace
