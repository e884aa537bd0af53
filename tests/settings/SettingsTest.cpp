/*
 * Checks Settings::Read and Settings::Write against a JSON file in a fresh temporary folder, with
 * the screen size set through SetScreenSize so that the window geometry rules can be traced.
 * Read's result tells apart a good file (0), an exception inside the parser (1) and a missing or
 * unparsable file (2), and in these cases the record ends at the defaults or at what was read. A
 * conversion error instead escapes Read and leaves the fields read before it. Write is checked for
 * its exact layout, for keeping raw bytes, for keeping the file's mode and for leaving no extra
 * file behind; ApplyLogFileLimits and the global appSettings are checked last.
 */
#include "settings/Settings.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "log/Log.h"
#include "platform/Screen.h"
#include "support/FileBytes.h"

namespace fs = std::filesystem;

namespace {

// A record holding only the defaults, the baseline most comparisons use.
Settings Defaults() {
    Settings settings;
    settings.SetDefaults();
    return settings;
}

// Compares field by field, so that a failure names the field.
void ExpectSame(const Settings& expected, const Settings& actual) {
    EXPECT_EQ(expected.frmMain.AppPositionX, actual.frmMain.AppPositionX);
    EXPECT_EQ(expected.frmMain.AppPositionY, actual.frmMain.AppPositionY);
    EXPECT_EQ(expected.frmMain.AppHeight, actual.frmMain.AppHeight);
    EXPECT_EQ(expected.frmMain.AppWidth, actual.frmMain.AppWidth);
    EXPECT_EQ(expected.frmMain.Maximized, actual.frmMain.Maximized);
    EXPECT_EQ(expected.frmMain.AlwaysOnTop, actual.frmMain.AlwaysOnTop);
    EXPECT_EQ(expected.Velmarin.DisableWarning, actual.Velmarin.DisableWarning);
    EXPECT_EQ(expected.Velmarin.PreserveTimestamps, actual.Velmarin.PreserveTimestamps);
    EXPECT_EQ(expected.Velmarin.Dir, actual.Velmarin.Dir);
    EXPECT_EQ(expected.Velmarin.TextToRemove, actual.Velmarin.TextToRemove);
    EXPECT_EQ(expected.Velmarin.SkipLongComments, actual.Velmarin.SkipLongComments);
    EXPECT_EQ(expected.Velmarin.MaxCommentLength, actual.Velmarin.MaxCommentLength);
    EXPECT_EQ(expected.Velmarin.Mode, actual.Velmarin.Mode);
    EXPECT_EQ(expected.Logging.LogToFile, actual.Logging.LogToFile);
    EXPECT_EQ(expected.Logging.Flush, actual.Logging.Flush);
    EXPECT_EQ(expected.Logging.MaxFileSize, actual.Logging.MaxFileSize);
    EXPECT_EQ(expected.Logging.MaxUiLogLines, actual.Logging.MaxUiLogLines);
}

// Every field away from its default, so that a field that is not written or
// not read shows.
Settings Sample() {
    // Every value differs from its default, as SetDefaultsGivesTheDocumentedValues confirms by
    // resetting this record.
    Settings settings;
    settings.frmMain.AppPositionX = 12;
    settings.frmMain.AppPositionY = 34;
    settings.frmMain.AppHeight = 456;
    settings.frmMain.AppWidth = 789;
    settings.frmMain.Maximized = true;
    settings.frmMain.AlwaysOnTop = true;
    settings.Velmarin.DisableWarning = true;
    settings.Velmarin.PreserveTimestamps = false;
    settings.Velmarin.Dir = "/home/user/my project";
    // CR LF, double quotes and a backslash make the writer escape each of them.
    settings.Velmarin.TextToRemove = "$Id:\r\nTODO\r\n\"quoted\" \\ back";
    settings.Velmarin.SkipLongComments = true;
    // Above the largest 32-bit signed value, so it must be stored and written as unsigned.
    settings.Velmarin.MaxCommentLength = 4000000000u;
    settings.Velmarin.Mode = 1;
    settings.Logging.LogToFile = true;
    settings.Logging.Flush = true;
    settings.Logging.MaxFileSize = 2048;
    settings.Logging.MaxUiLogLines = 777;
    return settings;
}

// Exact bytes Write gives for Sample(): keys sorted within each object, with uppercase before
// lowercase so frmMain is last, three spaces per level, " : " between key and value, and a final
// line break.
const char kSampleFile[] =
    "{\n"
    "   \"Logging\" : {\n"
    "      \"Flush\" : true,\n"
    "      \"LogToFile\" : true,\n"
    "      \"MaxFileSize\" : 2048,\n"
    "      \"MaxUiLogLines\" : 777\n"
    "   },\n"
    "   \"Velmarin\" : {\n"
    "      \"Dir\" : \"/home/user/my project\",\n"
    "      \"DisableWarning\" : true,\n"
    "      \"MaxCommentLength\" : 4000000000,\n"
    "      \"Mode\" : 1,\n"
    "      \"PreserveTimestamps\" : false,\n"
    "      \"SkipLongComments\" : true,\n"
    "      \"TextToRemove\" : \"$Id:\\r\\nTODO\\r\\n\\\"quoted\\\" \\\\ back\"\n"
    "   },\n"
    "   \"frmMain\" : {\n"
    "      \"AlwaysOnTop\" : true,\n"
    "      \"AppHeight\" : 456,\n"
    "      \"AppPositionX\" : 12,\n"
    "      \"AppPositionY\" : 34,\n"
    "      \"AppWidth\" : 789,\n"
    "      \"Maximized\" : true\n"
    "   }\n"
    "}\n";

// Each test gets its own folder holding at most Velmarin.json plus what the test adds.
class SettingsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/velmarin-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/Velmarin.json";
        // On 1920 by 1080 the default window fits, so the geometry rules leave defaults alone
        // unless a test sets a smaller screen.
        SetScreenSize({1920, 1080});
    }
    void TearDown() override {
        // Tests change the screen size, so it is set back before the next test.
        SetScreenSize({1920, 1080});
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Reads `text` as the settings file into a fresh record.
    int ReadText(const std::string& text, Settings& settings) {
        // The file is written whole first, so Read sees exactly `text`.
        WriteAll(path_, text);
        return settings.Read(path_);
    }

    // Lists the folder's names, so a test can show that no temporary file was left.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::string dir_;
    std::string path_;
};

// Starting from Sample means a field SetDefaults skips keeps a non-default value and fails its
// check.
TEST_F(SettingsFileTest, SetDefaultsGivesTheDocumentedValues) {
    Settings settings = Sample();
    settings.SetDefaults();
    EXPECT_EQ(settings.frmMain.AppPositionX, 30);
    EXPECT_EQ(settings.frmMain.AppPositionY, 30);
    EXPECT_EQ(settings.frmMain.AppWidth, 350);
    EXPECT_EQ(settings.frmMain.AppHeight, 300);
    EXPECT_FALSE(settings.frmMain.Maximized);
    EXPECT_FALSE(settings.frmMain.AlwaysOnTop);
    EXPECT_FALSE(settings.Velmarin.DisableWarning);
    EXPECT_TRUE(settings.Velmarin.PreserveTimestamps);
    EXPECT_EQ(settings.Velmarin.Dir, "");
    EXPECT_EQ(settings.Velmarin.TextToRemove, "$Id:");
    EXPECT_FALSE(settings.Velmarin.SkipLongComments);
    EXPECT_EQ(settings.Velmarin.MaxCommentLength, 200u);
    EXPECT_EQ(settings.Velmarin.Mode, 0);
    EXPECT_FALSE(settings.Logging.LogToFile);
    EXPECT_FALSE(settings.Logging.Flush);
    EXPECT_EQ(settings.Logging.MaxFileSize, 10485760);
    EXPECT_EQ(settings.Logging.MaxUiLogLines, 5000u);
}

// Compares the whole file as a single string against kSampleFile.
TEST_F(SettingsFileTest, WrittenFileMatchesTheLayoutByteForByte) {
    Settings settings = Sample();
    EXPECT_EQ(settings.Write(path_), 0);
    EXPECT_EQ(ReadAll(path_), kSampleFile);
}

// A copy is written so that the record compared against is not the one that did the writing.
TEST_F(SettingsFileTest, WriteThenReadGivesTheSameRecord) {
    const Settings written = Sample();
    Settings copy = written;
    ASSERT_EQ(copy.Write(path_), 0);
    Settings read;
    ASSERT_EQ(read.Read(path_), 0);
    ExpectSame(written, read);
}

// The library's writer would turn a byte that is not valid UTF-8 into U+FFFD.
TEST_F(SettingsFileTest, TextsWithNonUtf8BytesAreNotReplacedOnSave) {
    // Bytes 1 to 255 in one text; the Dir path mixes lone high bytes with a two-byte sequence.
    Settings written = Defaults();
    std::string everyByte;
    for (int byte = 1; byte < 256; ++byte) {
        everyByte += static_cast<char>(byte);
    }
    written.Velmarin.Dir = "/srv/caf\xE9/\xC3\xA9t\xE9";
    written.Velmarin.TextToRemove = everyByte;
    ASSERT_EQ(written.Write(path_), 0);
    // The path must occur in the file as its raw bytes inside quotes, not escaped or replaced.
    EXPECT_NE(ReadAll(path_).find("\"/srv/caf\xE9/\xC3\xA9t\xE9\""), std::string::npos)
        << "texts are stored as their bytes";
    Settings read;
    ASSERT_EQ(read.Read(path_), 0);
    EXPECT_EQ(read.Velmarin.Dir, written.Velmarin.Dir);
    EXPECT_EQ(read.Velmarin.TextToRemove, everyByte);
}

// ASCII texts come out exactly as the library itself renders them.
TEST_F(SettingsFileTest, AsciiTextsAreEscapedAsTheLibraryDoesIt) {
    // Control characters, quotes and backslash are all among bytes 1 to 127.
    std::string ascii;
    for (int byte = 1; byte < 128; ++byte) {
        ascii += static_cast<char>(byte);
    }
    Settings settings = Defaults();
    settings.Velmarin.Dir = ascii;
    ASSERT_EQ(settings.Write(path_), 0);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::Value value(ascii);
    Json::StyledWriter writer;
    std::string literal = writer.write(value);
#pragma GCC diagnostic pop
    literal.pop_back();  // the line break after the value
    // Dir sorts first in its object, so its line ends with a comma.
    EXPECT_NE(ReadAll(path_).find("\"Dir\" : " + literal + ",\n"), std::string::npos);
}

TEST_F(SettingsFileTest, FileThatIsNotValidJsonGivesResult2AndDefaults) {
    struct Case {
        const char* name;
        std::string path;  // empty: the fixture's file with `text`
        std::string text;
    };
    // "-" stands for an empty path, which the loop below turns into "".
    const std::vector<Case> cases = {
        {"missing file", dir_ + "/absent.json", ""},
        {"empty path", "-", ""},
        {"a folder", dir_, ""},
        {"empty file", "", ""},
        {"only white space", "", " \r\n\t"},
        {"unterminated object", "", "{ \"frmMain\" : { \"AppWidth\" : 400 }"},
        {"not JSON", "", "AppWidth=400"},
    };
    // The geometry rules are not applied to the defaults: on this screen they
    // would shrink the window.
    SetScreenSize({300, 250});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings = Sample();
        std::string path = c.path;
        if (path.empty()) {
            WriteAll(path_, c.text);
            path = path_;
        } else if (path == "-") {
            path.clear();
        }
        // Each case starts from Sample, so the defaults seen afterwards come from Read itself.
        EXPECT_EQ(settings.Read(path), 2);
        ExpectSame(Defaults(), settings);
    }
}

TEST_F(SettingsFileTest, ErrorWhileParsingGivesResult1AndDefaults) {
    // Nesting beyond the reader's limit raises inside the parser.
    Settings settings = Sample();
    // 5000 nested open brackets pass the reader's depth limit; the exception inside the parser
    // makes Read return 1.
    EXPECT_EQ(ReadText(std::string(5000, '['), settings), 1);
    ExpectSame(Defaults(), settings);
}

TEST_F(SettingsFileTest, EmptyObjectGivesDefaultsWithGeometryRulesApplied) {
    Settings settings = Sample();
    // On 1920 by 1080 the defaults already fit, so an empty object yields exactly the defaults.
    EXPECT_EQ(ReadText("{}", settings), 0);
    ExpectSame(Defaults(), settings);

    // On a screen smaller than the default window the rules do apply.
    SetScreenSize({320, 250});
    EXPECT_EQ(ReadText("{}", settings), 0);
    // Worked: width 350 is above 320 + 20 = 340, so it becomes 250; height 300 is above 250 - 32 +
    // 20 = 238, so it becomes 200.
    EXPECT_EQ(settings.frmMain.AppWidth, 250);
    EXPECT_EQ(settings.frmMain.AppHeight, 200);
    // x stays 30 since it does not pass 320 - 250 = 70; y is lowered from 30 to 250 - 32 - 200 =
    // 18.
    EXPECT_EQ(settings.frmMain.AppPositionX, 30);
    EXPECT_EQ(settings.frmMain.AppPositionY, 250 - 32 - 200);
}

TEST_F(SettingsFileTest, WindowGeometryIsClampedToTheScreen) {
    struct Case {
        const char* name;
        ScreenSize screen;
        int width, height, x, y;                          // in the file
        int expectWidth, expectHeight, expectX, expectY;  // after reading
    };
    // Rules from these rows: width below 250 or above screen width + 20 becomes 250; height below
    // 200 or above screen height - 12 becomes 200; a position is raised to 0, then lowered to
    // screen width - width and screen height - 32 - height, which can leave it at -20.
    const Case cases[] = {
        {"fits", {1280, 1024}, 400, 300, 100, 50, 400, 300, 100, 50},
        {"too narrow", {1280, 1024}, 100, 300, 0, 0, 250, 300, 0, 0},
        {"too low", {1280, 1024}, 400, 199, 0, 0, 400, 200, 0, 0},
        {"widest kept", {1280, 1024}, 1300, 300, 0, 0, 1300, 300, -20, 0},
        {"wider than screen + 20", {1280, 1024}, 1301, 300, 0, 0, 250, 300, 0, 0},
        {"highest kept on 768", {1024, 768}, 400, 756, 0, 0, 400, 756, 0, -20},
        {"too high on 768", {1024, 768}, 400, 757, 0, 0, 400, 200, 0, 0},
        {"negative position", {1280, 1024}, 400, 300, -10, -5, 400, 300, 0, 0},
        {"moved back onto 1280", {1280, 1024}, 400, 300, 1000, 0, 400, 300, 880, 0},
        {"moved up into usable height", {1280, 1024}, 400, 300, 0, 900, 400, 300, 0, 692},
        {"right edge exactly", {1280, 1024}, 400, 300, 880, 692, 400, 300, 880, 692},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row sets its own screen before reading, and TearDown restores the common one.
        SetScreenSize(c.screen);
        Settings settings;
        // Only frmMain is given, so the other sections stay at their defaults.
        ASSERT_EQ(ReadText("{\"frmMain\":{\"AppWidth\":" + std::to_string(c.width) +
                               ",\"AppHeight\":" + std::to_string(c.height) +
                               ",\"AppPositionX\":" + std::to_string(c.x) +
                               ",\"AppPositionY\":" + std::to_string(c.y) + "}}",
                           settings),
                  0);
        EXPECT_EQ(settings.frmMain.AppWidth, c.expectWidth);
        EXPECT_EQ(settings.frmMain.AppHeight, c.expectHeight);
        EXPECT_EQ(settings.frmMain.AppPositionX, c.expectX);
        EXPECT_EQ(settings.frmMain.AppPositionY, c.expectY);
    }
}

// Only 0 and 1 survive, and the 256 and 257 rows show only the low eight bits are checked; true
// reads as 1 and null as 0.
TEST_F(SettingsFileTest, ModeOtherThan0Or1BecomesZero) {
    const struct {
        const char* value;
        int expected;
    } cases[] = {
        {"0", 0},   {"1", 1},   {"2", 0},   {"-1", 0},   {"127", 0},
        {"128", 0}, {"256", 0}, {"257", 1}, {"true", 1}, {"null", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Settings settings;
        ASSERT_EQ(ReadText(std::string("{\"Velmarin\":{\"Mode\":") + c.value + "}}", settings), 0);
        EXPECT_EQ(settings.Velmarin.Mode, c.expected);
    }
}

// Only integers from 0 to 2147483647 are kept; negatives, larger values, exponent forms and
// fractions give the default, and 0 itself is kept.
TEST_F(SettingsFileTest, MaxFileSizeOutsideItsRangeBecomesTheDefault) {
    const struct {
        const char* value;
        std::int32_t expected;
    } cases[] = {
        {"0", 0},
        {"1", 1},
        {"2147483647", 2147483647},
        {"-1", 10485760},
        {"-2147483648", 10485760},
        {"2147483648", 10485760},
        {"4294967296", 10485760},
        {"1e12", 10485760},
        {"-0.5", 10485760},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Settings settings;
        ASSERT_EQ(
            ReadText(std::string("{\"Logging\":{\"MaxFileSize\":") + c.value + "}}", settings), 0);
        EXPECT_EQ(settings.Logging.MaxFileSize, c.expected);
    }
}

// MaxUiLogLines -1 wraps to 4294967295 and MaxCommentLength keeps that value, with no range check
// on either.
TEST_F(SettingsFileTest, CountsAreStoredWithoutRangeCheck) {
    Settings settings;
    ASSERT_EQ(ReadText("{\"Logging\":{\"MaxUiLogLines\":-1},"
                       "\"Velmarin\":{\"MaxCommentLength\":4294967295}}",
                       settings),
              0);
    EXPECT_EQ(settings.Logging.MaxUiLogLines, 4294967295u);
    EXPECT_EQ(settings.Velmarin.MaxCommentLength, 4294967295u);
}

// Explicit nulls read as 0, false and "" rather than the defaults, and the geometry rules then
// raise width and height.
TEST_F(SettingsFileTest, NullValuesGiveZeroFalseAndEmptyNotTheDefaults) {
    Settings settings;
    ASSERT_EQ(ReadText(R"({
        "frmMain": {"AppPositionX": null, "AppPositionY": null, "AppHeight": null,
                    "AppWidth": null, "Maximized": null, "AlwaysOnTop": null},
        "Velmarin": {"DisableWarning": null, "PreserveTimestamps": null, "Dir": null,
                     "TextToRemove": null, "SkipLongComments": null,
                     "MaxCommentLength": null, "Mode": null},
        "Logging": {"LogToFile": null, "Flush": null, "MaxFileSize": null,
                    "MaxUiLogLines": null}
    })",
                       settings),
              0);
    EXPECT_EQ(settings.frmMain.AppWidth, 250);  // the rules then apply
    EXPECT_EQ(settings.frmMain.AppHeight, 200);
    EXPECT_EQ(settings.frmMain.AppPositionX, 0);
    EXPECT_EQ(settings.frmMain.AppPositionY, 0);
    EXPECT_FALSE(settings.frmMain.Maximized);
    EXPECT_FALSE(settings.Velmarin.PreserveTimestamps);
    EXPECT_EQ(settings.Velmarin.Dir, "");
    EXPECT_EQ(settings.Velmarin.TextToRemove, "");
    EXPECT_EQ(settings.Velmarin.MaxCommentLength, 0u);
    EXPECT_EQ(settings.Velmarin.Mode, 0);
    EXPECT_EQ(settings.Logging.MaxFileSize, 0);
    EXPECT_EQ(settings.Logging.MaxUiLogLines, 0u);
}

// A section that is missing or not an object is skipped, and so is a missing key, so only
// LogToFile changes from the defaults.
TEST_F(SettingsFileTest, MissingOrNonObjectPartsReadAsMissing) {
    // Each text leaves exactly the Logging section's LogToFile set, and
    // everything else at its default.
    const struct {
        const char* name;
        const char* text;
    } sectionCases[] = {
        {"other sections missing", R"({"Logging":{"LogToFile":true}})"},
        {"sections null", R"({"frmMain":null,"Velmarin":null,"Logging":{"LogToFile":true}})"},
        {"sections a number and a text",
         R"({"frmMain":5,"Velmarin":"x","Logging":{"LogToFile":true}})"},
        {"sections an array and a boolean",
         R"({"frmMain":[1,2],"Velmarin":true,"Logging":{"LogToFile":true}})"},
        {"other keys missing", R"({"frmMain":{},"Velmarin":{},"Logging":{"LogToFile":true}})"},
    };
    Settings expected = Defaults();
    expected.Logging.LogToFile = true;
    for (const auto& c : sectionCases) {
        SCOPED_TRACE(c.name);
        Settings settings = Sample();
        ASSERT_EQ(ReadText(c.text, settings), 0);
        ExpectSame(expected, settings);
    }

    // A root that is not an object still returns 0, but every field is at its default.
    for (const char* root :
         {"[]", "[{\"Logging\":{\"LogToFile\":true}}]", "42", "\"text\"", "true", "null"}) {
        SCOPED_TRACE(root);
        Settings settings = Sample();
        ASSERT_EQ(ReadText(root, settings), 0);
        ExpectSame(Defaults(), settings);
    }
}

// Comments and unknown keys are accepted on read; the next Write rebuilds the file from the record
// alone, so they and the CR bytes are gone.
TEST_F(SettingsFileTest, CommentsAndUnknownKeysAreReadAndGoneAfterTheNextSave) {
    Settings settings;
    ASSERT_EQ(
        ReadText("// settings of Velmarin\r\n"
                 "{\r\n"
                 "   /* window */ \"frmMain\" : { \"AppWidth\" : 789, \"Colour\" : \"red\" },\r\n"
                 "   \"Plugins\" : { \"Enabled\" : true },\r\n"
                 "   \"Velmarin\" : { \"Mode\" : 1 } // trailing\r\n"
                 "}\r\n",
                 settings),
        0);
    EXPECT_EQ(settings.frmMain.AppWidth, 789);
    EXPECT_EQ(settings.Velmarin.Mode, 1);

    ASSERT_EQ(settings.Write(path_), 0);
    const std::string written = ReadAll(path_);
    for (const char* gone :
         {"settings of Velmarin", "window", "Colour", "Plugins", "trailing", "\r"}) {
        EXPECT_EQ(written.find(gone), std::string::npos) << gone;
    }
    // The rewritten line uses the normal layout of six spaces, " : " and LF.
    EXPECT_NE(written.find("      \"AppWidth\" : 789,\n"), std::string::npos);
}

// A text where an integer is expected throws out of Read instead of giving a result code.
TEST_F(SettingsFileTest, ConversionErrorEscapesAndKeepsTheFieldsBeforeIt) {
    Settings settings;
    WriteAll(path_, R"({
        "frmMain": {"AppWidth": 500, "AppHeight": 400, "AppPositionX": 7,
                    "AppPositionY": 8, "Maximized": true, "AlwaysOnTop": true},
        "Logging": {"LogToFile": true, "Flush": true, "MaxFileSize": "large",
                    "MaxUiLogLines": 99},
        "Velmarin": {"Dir": "/src", "Mode": 1}
    })");
    EXPECT_THROW(settings.Read(path_), Json::LogicError);

    // What was read before the throw stays: all of frmMain and LogToFile and Flush; MaxUiLogLines
    // and the whole Velmarin section keep their defaults.
    Settings expected = Defaults();
    // Aggregate order: AppPositionX, AppPositionY, AppHeight, AppWidth, Maximized, AlwaysOnTop.
    expected.frmMain = {7, 8, 400, 500, true, true};
    expected.Logging.LogToFile = true;
    expected.Logging.Flush = true;
    ExpectSame(expected, settings);
}

// A negative MaxCommentLength throws too; Dir, read before it, keeps "/src", while the length
// keeps the default set before reading.
TEST_F(SettingsFileTest, NegativeMaxCommentLengthIsAConversionError) {
    Settings settings;
    WriteAll(path_, R"({"Velmarin": {"Dir": "/src", "MaxCommentLength": -1}})");
    EXPECT_THROW(settings.Read(path_), Json::LogicError);
    EXPECT_EQ(settings.Velmarin.Dir, "/src");
    EXPECT_EQ(settings.Velmarin.MaxCommentLength, 200u);
}

TEST_F(SettingsFileTest, WriteCreatesAMissingFileWithTheUsualMode) {
    // With umask 022 the new file ends with mode 0644; the old mask is put back at once.
    const mode_t previous = umask(022);
    Settings settings = Sample();
    EXPECT_EQ(settings.Write(path_), 0);
    umask(previous);
    EXPECT_EQ(ReadAll(path_), kSampleFile);
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Velmarin.json"});
}

TEST_F(SettingsFileTest, WriteReplacesAnExistingFileAndKeepsItsMode) {
    // The old content is longer than the new, so any leftover tail would show in the comparison.
    WriteAll(path_, std::string(5000, 'x'));  // longer than the new text
    ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
    Settings settings = Sample();
    EXPECT_EQ(settings.Write(path_), 0);
    EXPECT_EQ(ReadAll(path_), kSampleFile);
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    // The replaced file keeps 0640 rather than taking the umask mode, and is still the only entry.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Velmarin.json"});
}

TEST_F(SettingsFileTest, WriteToALocationThatCannotBeWrittenReturns0AndChangesNothing) {
    Settings settings = Sample();

    // A read-only file, also when the tests run as root.
    const std::string old = "{ \"old\" : true }\n";
    WriteAll(path_, old);
    ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
    // Write returns 0 even though nothing was written; 0444 also holds for root because the
    // content check follows.
    EXPECT_EQ(settings.Write(path_), 0);
    EXPECT_EQ(ReadAll(path_), old);

    // A folder that does not exist.
    const std::string nowhere = dir_ + "/no such folder/Velmarin.json";
    EXPECT_EQ(settings.Write(nowhere), 0);
    // The missing folder must not be created on the way.
    EXPECT_FALSE(fs::exists(dir_ + "/no such folder"));

    // A path that names a folder.
    EXPECT_EQ(settings.Write(dir_), 0);
    EXPECT_TRUE(fs::is_directory(dir_));

    // None of the three failures left a temporary file.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Velmarin.json"});
}

// A file system that fills up during the save: the old file stays whole and no
// temporary file is left beside it.
TEST_F(SettingsFileTest, FailedSaveOnAFullDiskLeavesTheOldFileWhole) {
    const std::string mountPoint = dir_ + "/small";
    ASSERT_EQ(mkdir(mountPoint.c_str(), 0755), 0);
    // Mounting needs privileges, so without them the test is skipped rather than failed.
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    }
    // The destructor unmounts on every exit from the test; MNT_DETACH lets that work even if
    // something is still open there.
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{mountPoint};

    const std::string path = mountPoint + "/Velmarin.json";
    const std::string old = "{ \"frmMain\" : { \"AppWidth\" : 640 } }\n";
    WriteAll(path, old);
    {
        // Fill every free block.
        std::ofstream filler(mountPoint + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        // Writes 4096-byte blocks until a write or flush fails, so the file system is full before
        // the save.
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    }
    Settings settings = Sample();
    EXPECT_EQ(settings.Write(path), 0);
    EXPECT_EQ(ReadAll(path), old);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(mountPoint)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Velmarin.json", "filler"}));
}

TEST(ApplyLogFileLimitsTest, GivesTheLoggerFlushAndSizeLimit) {
    // A size limit of 0 passes through as 0, while -1 becomes 10485760.
    const struct {
        bool flush;
        std::int32_t maxFileSize;
        std::uint32_t expectedLimit;
    } cases[] = {
        {true, 0, 0},
        {false, 2048, 2048},
        {true, 2147483647, 2147483647u},
        {false, -1, 10485760u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxFileSize);
        Settings settings = Defaults();
        settings.Logging.Flush = c.flush;
        settings.Logging.MaxFileSize = c.maxFileSize;
        ApplyLogFileLimits(settings);
        EXPECT_EQ(CSingleton<CLog>::Instance()->GetFlush(), c.flush);
        EXPECT_EQ(CSingleton<CLog>::Instance()->GetMaxFileSize(), c.expectedLimit);
    }
    // Releases the logger instance whose flush and size limit these cases changed.
    CSingleton<CLog>::Release();
}

// The global record starts zeroed: width 0, false, "" and 0, not the defaults, until something
// reads or sets it.
TEST(AppSettingsTest, HoldsZerosUntilRead) {
    EXPECT_EQ(appSettings.frmMain.AppWidth, 0);
    EXPECT_FALSE(appSettings.Velmarin.PreserveTimestamps);
    EXPECT_EQ(appSettings.Velmarin.TextToRemove, "");
    EXPECT_EQ(appSettings.Logging.MaxUiLogLines, 0u);
}

}  // namespace
