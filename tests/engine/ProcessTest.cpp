// Cases of the comment removal engine, a row each: input, options, output.
#include "engine/Process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/Log.h"

namespace {

struct Row {
    std::string input;
    std::string output;
};

struct Options {
    SearchList searchStrings;
    bool removeAll = true;
    bool skipLong = false;
    std::int32_t maxLength = 0;
};

const Options kAll{};
const Options kRemove{{"REMOVE"}, false, false, 0};

// Catches the engine's messages for one test.
class ProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CSingleton<CLog>::Instance()->callback = [this](const char* m) {
            messages_.emplace_back(m);
        };
    }
    void TearDown() override { CSingleton<CLog>::Instance()->callback = nullptr; }

    std::string Remove(const std::string& text, const Options& o, int* result = nullptr,
                       RemoveStats* stats = nullptr) {
        std::string output;
        const int r = RemoveComments(text, o.searchStrings, o.removeAll, o.skipLong, o.maxLength,
                                     output, stats);
        if (result != nullptr) {
            *result = r;
        }
        return output;
    }

    void CheckRows(const std::vector<Row>& rows, const Options& options) {
        for (const Row& row : rows) {
            SCOPED_TRACE("input: " + ::testing::PrintToString(row.input));
            EXPECT_EQ(Remove(row.input, options), row.output);
        }
    }

    std::vector<std::string> messages_;
};

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos;
         at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
    return s;
}

// The same text with LF or with CR line breaks in place of CR LF. Where the
// CR LF form leaves a lone LF (the final line break of a removed last line),
// the other forms leave their own line break.
Row WithLineBreak(const Row& row, const std::string& lineBreak) {
    if (lineBreak == "\r\n") {
        return row;
    }
    Row out{Replace(row.input, "\r\n", lineBreak), Replace(row.output, "\r\n", lineBreak)};
    if (lineBreak == "\r") {
        out.input = Replace(out.input, "\n", "\r");
        out.output = Replace(out.output, "\n", "\r");
    }
    return out;
}

struct OptionRow {
    Row row;
    Options options;
};

// The scanner's table: every mode "Remove all comments".
const std::vector<Row> kScannerRows = {
    {"a = b / c;\r\n", "a = b / c;\r\n"},
    {"s = \"// no\"; // yes\r\n", "s = \"// no\"; \r\n"},
    {"p = \"\\\"/* no */\"; /* yes */\r\n", "p = \"\\\"/* no */\"; \r\n"},
    {"/* a **/ b", " b"},
    {"/*/ x */ c", " c"},
    {"/* a // b */c", "c"},
    {"// a /* b\r\nc", "\r\nc"},
    {"x; // end", "x; "},
    {"a // x\rb", "a \rb"},
};

// The disposition table, with its options.
const std::vector<OptionRow> kDispositionRows = {
    {{"int a; // REMOVE x\r\nint b;\r\n", "int a; \r\nint b;\r\n"}, kRemove},
    {{"int a;\r\n    // REMOVE x\r\nint b;\r\n", "int a;\r\nint b;\r\n"}, kRemove},
    {{"int a;\r\n  /* REMOVE */  \r\nint b;\r\n", "int a;\r\nint b;\r\n"}, kRemove},
    {{"int a;\r\n\t/* REMOVE */\t\r\n\r\nint b;\r\n", "int a;\r\n\r\nint b;\r\n"}, kRemove},
    {{"a;\r\n/* REMOVE\r\n more */\r\nb;\r\n", "a;\r\nb;\r\n"}, kRemove},
    {{"// REMOVE x\r\nint b;\r\n", "int b;\r\n"}, kRemove},
    {{"int a;\r\n// REMOVE x\r\n", "int a;\n"}, kRemove},
    {{"int a;\r\n// REMOVE x", "int a;"}, kRemove},
    {{"int a;\r\n  // REMOVE  \r\n", "int a;\n"}, kRemove},
    {{"a\r\n\r\n// REMOVE\r\n", "a\r\n\n"}, kRemove},
    {{"// REMOVE a\r\n// REMOVE b\r\n", "\n"}, kRemove},
    {{"x\r\n// REMOVE a\r\n// REMOVE b\r\n", "x\n"}, kRemove},
    {{"\n  /* REMOVE */", "\n"}, kRemove},
    {{"  // REMOVE", ""}, kRemove},
    {{"{ // REMOVE\r\nint b;\r\n", "{ \r\nint b;\r\n"}, kRemove},
    {{"a\r\n/* REMOVE */x", "a\r\nx"}, kRemove},
    {{"a;\r\n/* REMOVE */ /* REMOVE */\r\nb;\r\n", "a;\r\n \r\nb;\r\n"}, kRemove},
    {{"a;\r\n/* REMOVE */ b;\r\n", "a;\r\n b;\r\n"}, kRemove},
    {{"int a; // remove\r\n", "int a; // remove\r\n"}, kRemove},
    {{"int a; // REMOVE\r\n", "int a; \r\n"}, {{"", "REMOVE"}, false, false, 0}},
    {{"a; /* x */ b; // y\r\n", "a;  b; // y\r\n"}, {{"*/"}, false, false, 0}},
    {{"a; /* x */ b; // y\r\n", "a; /* x */ b; \r\n"}, {{"//"}, false, false, 0}},
    {{"int a;\r\n    // x\r\nint b;\r\n", "int a;\r\n    \r\nint b;\r\n"}, kAll},
    {{"int a; /* REMOVE */\r\n", "int a; /* REMOVE */\r\n"}, {{"REMOVE"}, false, true, 11}},
    {{"int a; /* REMOVE */\r\n", "int a; \r\n"}, {{"REMOVE"}, false, true, 12}},
    {{"int a; // REMOVE\r\n", "int a; // REMOVE\r\n"}, {{"REMOVE"}, false, true, 8}},
    {{"int a; /* abcde */\r\n", "int a; /* abcde */\r\n"}, {{}, true, true, 10}},
    {{"int a; /* abcde */\r\n", "int a; \r\n"}, {{}, true, true, -1}},
};

class LineBreakTest : public ProcessTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LineBreakTest, ScannerTableRows) {
    for (const Row& row : kScannerRows) {
        const Row r = WithLineBreak(row, GetParam());
        SCOPED_TRACE("input: " + ::testing::PrintToString(r.input));
        EXPECT_EQ(Remove(r.input, kAll), r.output);
    }
    EXPECT_TRUE(messages_.empty());
}

TEST_P(LineBreakTest, DispositionTableRows) {
    for (const OptionRow& optionRow : kDispositionRows) {
        const Row r = WithLineBreak(optionRow.row, GetParam());
        SCOPED_TRACE("input: " + ::testing::PrintToString(r.input));
        EXPECT_EQ(Remove(r.input, optionRow.options), r.output);
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, LineBreakTest, ::testing::Values("\r\n", "\n", "\r"),
                         [](const auto& info) {
                             return std::string(info.param) == "\r\n" ? "CrLf"
                                    : std::string(info.param) == "\n" ? "Lf"
                                                                      : "Cr";
                         });

TEST_F(ProcessTest, EmptyTextAndEmptySearchList) {
    int result = 7;
    EXPECT_EQ(Remove("", kAll, &result), "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Remove("", Options{{}, false, false, 0}, &result), "");
    EXPECT_EQ(result, -1);
    // The empty list in the first mode: nothing is scanned, the text comes back.
    EXPECT_EQ(Remove("a; // REMOVE\r\n/* x", Options{{}, false, false, 0}, &result),
              "a; // REMOVE\r\n/* x");
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(ProcessTest, TextWithoutCommentsAndEmptySearchStringChangeNothing) {
    int result = 7;
    const std::string code = "int a = b / c; s = \"x\"; c = '/';\r\n";
    EXPECT_EQ(Remove(code, kAll, &result), code);
    EXPECT_EQ(result, 0);
    const std::string commented = "a; // x\r\n/* y */\r\n";
    EXPECT_EQ(Remove(commented, Options{{""}, false, false, 0}, &result), commented);
    EXPECT_EQ(result, 0);
}

TEST_F(ProcessTest, UnfinishedStringIsKeptWithOneMessage) {
    int result = 7;
    EXPECT_EQ(Remove("s = \"abc", kAll, &result), "s = \"abc");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(messages_,
              std::vector<std::string>{"Unexpected: context = 1 at the end of the file\n"});
}

// Each unfinished construct at the end of the text: its context number, and
// the text kept whole.
TEST_F(ProcessTest, UnfinishedConstructsKeepEveryByteAndReportTheirContext) {
    const struct {
        std::string input;
        int context;
    } rows[] = {
        {"s = \"abc\\", 2}, {"a / ", -1},   {"a /", 3},     {"a /* b", 5},  {"a /* b *", 6},
        {"c = 'x", 7},      {"c = '\\", 8}, {"R\"d( x", 9}, {"a /\\\n", 3},
    };
    for (const Options& options : {kAll, kRemove}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.input);
            messages_.clear();
            int result = 7;
            EXPECT_EQ(Remove(row.input, options, &result), row.input);
            EXPECT_EQ(result, 0);
            if (row.context < 0) {
                EXPECT_TRUE(messages_.empty());
            } else {
                EXPECT_EQ(messages_, std::vector<std::string>{
                                         "Unexpected: context = " + std::to_string(row.context) +
                                         " at the end of the file\n"});
            }
        }
    }
}

TEST_F(ProcessTest, LongCommentRuleComparesUnsigned) {
    // 2147483647 and -1 never make a comment too long; 0 makes every one too long.
    EXPECT_EQ(Remove("a /* x */", Options{{}, true, true, 2147483647}), "a ");
    EXPECT_EQ(Remove("a /* x */", Options{{}, true, true, -5}), "a ");
    EXPECT_EQ(Remove("a /* x */", Options{{}, true, true, 0}), "a /* x */");
    EXPECT_EQ(Remove("a /**/", Options{{}, true, true, 4}), "a ");
}

TEST_F(ProcessTest, FirstSearchStringThatMatchesDecides) {
    CheckRows({{"a; /* one */ b; /* two */ c; // three\n", "a;  b;  c; \n"},
               {"a; /* nix */\n", "a; /* nix */\n"}},
              Options{{"zzz", "one", "two", "three"}, false, false, 0});
}

TEST_F(ProcessTest, StatsCountRemovedCommentsOnly) {
    RemoveStats stats;
    stats.commentsRemoved = 99;
    Remove("a; /* x */ b; // REMOVE\n/* REMOVE */\n", kRemove, nullptr, &stats);
    EXPECT_EQ(stats.commentsRemoved, 2u);
    Remove("/* a */ b /* long comment */ // c", Options{{}, true, true, 8}, nullptr, &stats);
    EXPECT_EQ(stats.commentsRemoved, 2u);
}

TEST_F(ProcessTest, HandleCommentStandsOnTheCommentAndEmptiesIt) {
    const std::string text = "x;\n  // REMOVE\ny;\n";
    std::size_t position = text.find("\ny;");
    std::string output = "x;\n  ";
    std::string_view comment(text.data() + 5, position - 5);
    HandleComment(text, position, output, comment, {"REMOVE"}, false, false, 0);
    EXPECT_EQ(output, "x;\n");
    EXPECT_EQ(position, text.find("y;"));
    EXPECT_TRUE(comment.empty());

    position = text.find("\ny;");
    output = "x;\n  ";
    comment = std::string_view(text.data() + 5, position - 5);
    HandleComment(text, position, output, comment, {"nothing"}, false, false, 0);
    EXPECT_EQ(output, "x;\n  // REMOVE");
    EXPECT_EQ(position, text.find("\ny;"));
    EXPECT_TRUE(comment.empty());
}

// Mend 1: an apostrophe opens a character literal, so a double quote or a
// comment marker inside one does not put the scanner out of step.
TEST_F(ProcessTest, QuoteInCharacterLiteralNoLongerOpensAString) {
    CheckRows(
        {
            {"c = '\"'; // x\nd = \"// s\";\n", "c = '\"'; \nd = \"// s\";\n"},
            {"c = '\\''; /* x */ d = '\"';\n", "c = '\\'';  d = '\"';\n"},
            {"c = '/'; d = '*'; /* x */\n", "c = '/'; d = '*'; \n"},
            {"c = u8'\"'; d = L'\"'; e = U'\\\\'; // x\n",
             "c = u8'\"'; d = L'\"'; e = U'\\\\'; \n"},
            {"c = '//'; /* x */\n", "c = '//'; \n"},
        },
        kAll);
}

TEST_F(ProcessTest, DigitSeparatorIsNotTakenForACharacterLiteral) {
    CheckRows(
        {
            {"n = 1'000'000; // x\n", "n = 1'000'000; \n"},
            {"n = 0x1'FF'u; /* x */ m = '\"';\n", "n = 0x1'FF'u;  m = '\"';\n"},
            {"d = 1.5e+1'0; // x\n", "d = 1.5e+1'0; \n"},
            {"d = .5'0; // x\n", "d = .5'0; \n"},
            // Letters before the apostrophe make an identifier, not a number.
            {"x1'a'; // x\n", "x1'a'; \n"},
            {"abe-1'0; // x\n", "abe-1'0; \n"},
        },
        kAll);
}

// Mend 2: raw strings are copied unexamined up to their own closing.
TEST_F(ProcessTest, RawStringContentIsNoLongerTakenForComments) {
    CheckRows(
        {
            {"s = R\"(// no /* no */)\"; // yes\n", "s = R\"(// no /* no */)\"; \n"},
            {"s = R\"xy(a )\" \" b)xy\"; /* yes */\n", "s = R\"xy(a )\" \" b)xy\"; \n"},
            {"s = u8R\"d(\n/* no */ \\\n// no\n)d\"; // yes\n",
             "s = u8R\"d(\n/* no */ \\\n// no\n)d\"; \n"},
            {"s = LR\"(\\)\"; t = uR\"(\")\"; u = UR\"(')\"; // yes\n",
             "s = LR\"(\\)\"; t = uR\"(\")\"; u = UR\"(')\"; \n"},
            // R that does not begin its token: an identifier and an ordinary string.
            {"s = FOOR\"x // y\"; // z\n", "s = FOOR\"x // y\"; \n"},
            {"s = 1R\"(\"; // z\n", "s = 1R\"(\"; \n"},
            // Not a raw string: the delimiter is too long.
            {"s = R\"12345678901234567(\"; // z\n", "s = R\"12345678901234567(\"; \n"},
        },
        kAll);
}

// Mend 3: the character after a lone slash is read as code.
TEST_F(ProcessTest, QuoteAfterLoneSlashOpensAString) {
    CheckRows(
        {
            {"a/\"//\"; // x\n", "a/\"//\"; \n"},
            {"a/'/'; /* x */\n", "a/'/'; \n"},
            {"a//**/b\n", "a\n"},
            {"a/ /**/b\n", "a/ b\n"},
        },
        kAll);
}

// Mend 4: a backslash at the end of a line splices the next line on, also
// inside line comments and literals.
TEST_F(ProcessTest, LineCommentEndingInBackslashNoLongerLeavesItsNextLineAsCode) {
    CheckRows(
        {
            {"// a \\\nb = 1;\nc;\n", "\nc;\n"},
            {"// a \\  \t\nb = 1;\nc;\n", "\nc;\n"},
            {"// a \\\r\nb = 1;\r\nc;\r\n", "\r\nc;\r\n"},
            {"// a \\\rb = 1;\rc;\r", "\rc;\r"},
            {"// a \\\n\\\nb\nc\n", "\nc\n"},
            {"// a \\ b\nc\n", "\nc\n"},
        },
        kAll);
    CheckRows({{"x;\n// REMOVE \\\nhidden\ny;\n", "x;\ny;\n"}}, kRemove);
}

TEST_F(ProcessTest, BackslashNewlineContinuesLiteralsAndCommentMarkers) {
    CheckRows(
        {
            {"s = \"a\\\n// b\"; // c\n", "s = \"a\\\n// b\"; \n"},
            {"s = \"a\\\r\n/* b */\"; // c\r\n", "s = \"a\\\r\n/* b */\"; \r\n"},
            {"c = '\\\n\"'; // c\n", "c = '\\\n\"'; \n"},
            // The escaped backslash is spliced away first, so the quote is escaped.
            {"s = \"a\\\\\n\" // b\"; // c\n", "s = \"a\\\\\n\" // b\"; \n"},
            {"/* a *\\\n/ b = 1; /* c */\n", " b = 1; \n"},
            {"/\\\n/ a\nb\n", "\nb\n"},
            {"/\\\n* a */b\n", "b\n"},
        },
        kAll);
}

// Mend 5: a line break ends an unfinished literal, as in the compiler.
TEST_F(ProcessTest, ApostropheInDirectiveNoLongerSwallowsTheLinesAfterIt) {
    CheckRows(
        {
            {"#error can't\n// x\nint a;\n", "#error can't\n\nint a;\n"},
            {"#if 0\nit's \"odd\nnot \"here\n#endif\n/* x */a\n",
             "#if 0\nit's \"odd\nnot \"here\n#endif\na\n"},
            {"s = \"abc\r\n/* x */ d\r\n", "s = \"abc\r\n d\r\n"},
            {"c = 'x\r/* x */ d\r", "c = 'x\r d\r"},
        },
        kAll);
    EXPECT_TRUE(messages_.empty());
}

// Mend 6: a removed comment never joins its neighbours into one token.
TEST_F(ProcessTest, RemovedCommentNoLongerFusesItsNeighbours) {
    CheckRows(
        {
            {"int/**/x;", "int x;"},
            {"a-/**/-b", "a- -b"},
            {"u8/**/\"s\"", "u8 \"s\""},
            {"\"a\"/**/_x", "\"a\" _x"},
            {"R/**/\"(x)\"", "R \"(x)\""},
            {"1/**/'2'", "1 '2'"},
            {"1e/**/+5", "1e +5"},
            {"a</**/<=b", "a< <=b"},
            {"a:/**/:b", "a: :b"},
            {".../**/.", "... ."},
            {"int/**//**/x", "int x"},
            {"int\\\n/**/x", "int\\\n x"},
            // Nothing to keep apart: nothing is added.
            {"f(/*x*/a)", "f(a)"},
            {"a; /* x */ b", "a;  b"},
            {"/* x */a", "a"},
            {"a/* x */", "a"},
            {"a/**/+b", "a+b"},
        },
        kAll);
    CheckRows({{"int/* REMOVE */x;\n", "int x;\n"}}, kRemove);
}

// Mend 7: the line after a continuation line is never taken away whole.
TEST_F(ProcessTest, CommentLineAfterContinuationNoLongerSplicesTheNextLineIntoTheMacro) {
    CheckRows(
        {
            {"#define A \\\n  // REMOVE\nint b;\n", "#define A \\\n  \nint b;\n"},
            {"#define A \\\r\n  /* REMOVE */\r\nint b;\r\n", "#define A \\\r\n  \r\nint b;\r\n"},
            {"#define A \\ \t\n// REMOVE\n", "#define A \\ \t\n\n"},
            {"#define A \\\n1\n// REMOVE\nint b;\n", "#define A \\\n1\nint b;\n"},
        },
        kRemove);
}

// Mend 8: the bytes of an unfinished block comment stay in the output.
TEST_F(ProcessTest, UnfinishedBlockCommentIsNoLongerDropped) {
    CheckRows({{"int a; /* REMOVE but never closed\nint b;\n",
                "int a; /* REMOVE but never closed\nint b;\n"},
               {"a = b /", "a = b /"}},
              kRemove);
    EXPECT_EQ(messages_.size(), 2u);
}

// Taking the comment away would leave the backslash at the end of its line and
// splice the next line on.
TEST_F(ProcessTest, CommentBetweenBackslashAndLineEndStaysSoNoSpliceAppears) {
    CheckRows(
        {
            {"#define A 1 \\ /* x */\nint b;\n", "#define A 1 \\ /* x */\nint b;\n"},
            {"#define A 1 \\// x\r\nint b;\r\n", "#define A 1 \\// x\r\nint b;\r\n"},
            {"a \\ /* x */ /* y */\nb\n", "a \\  /* y */\nb\n"},
            {"a \\ /* x */ b\n", "a \\  b\n"},
        },
        kAll);
    CheckRows({{"a \\ // REMOVE\nb\n", "a \\ // REMOVE\nb\n"}}, kRemove);
}

}  // namespace
