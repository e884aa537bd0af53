/*
 * Tests the log window on its own: SetUp creates only frmLog with default settings and no Start,
 * and log_ points to it. Messages passed to OnLog are queued; most tests call tmrUpdateTimer
 * directly to flush them instead of waiting for the timer. Lines reads the shown text back as a
 * list of lines. maxLines caps both the queue and the shown text, as the capacity tests trace with
 * small numbers.
 */
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include "UiTestSupport.h"

namespace uitest {
namespace {

class LogUnitTest : public ProgramTest {
  protected:
    void SetUp() override {
        // The base SetUp must run first: it makes the test folder and sets the exe name that the
        // log file is placed beside.
        ProgramTest::SetUp();
        appSettings.SetDefaults();
        Application->CreateForm(frmLog);
        log_ = frmLog;
    }

    void Messages(int first, int count) {
        for (int i = first; i < first + count; ++i) {
            // Each message ends in a newline, so Messages(5, 1) adds the single line "message 5".
            log_->OnLog(("message " + std::to_string(i) + "\n").c_str());
        }
    }

    QStringList Lines() {
        QString text = log_->redMain->toPlainText();
        // Without the chop, "a\nb\n" would split into three items, the last one empty; an empty
        // text gives an empty list rather than one empty string.
        if (text.endsWith('\n')) {
            text.chop(1);
        }
        return text.isEmpty() ? QStringList() : text.split('\n');
    }

    TfrmLog* log_ = nullptr;
};

TEST_F(LogUnitTest, DesignedWindowAndTimer) {
    EXPECT_EQ(log_->windowTitle(), "Log");
    EXPECT_EQ(log_->size(), QSize(635, 294));
    EXPECT_EQ(log_->minimumSize(), QSize(200, 80));
    EXPECT_TRUE(log_->tmrUpdate->isActive());
    EXPECT_EQ(log_->tmrUpdate->interval(), 500);
    EXPECT_TRUE(log_->chbAutoScroll->isChecked());
    EXPECT_TRUE(log_->redMain->isReadOnly());
    EXPECT_EQ(log_->maxLines, 1000u);
    EXPECT_EQ(log_->miCopy->text(), "&Copy");
    EXPECT_EQ(log_->miSaveToFile->text(), "Save to file");
}

TEST_F(LogUnitTest, MessagesAppearOnlyAtTheNextTick) {
    // A message without a newline continues the same line, so "second, " and "continued\n" show as
    // one line.
    log_->OnLog("first\n");
    log_->OnLog("second, ");
    log_->OnLog("continued\n");
    EXPECT_EQ(log_->redMain->toPlainText(), "");
    // Waits up to 2 seconds, enough for the 500 ms timer to fire at least once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log_->redMain->toPlainText().isEmpty(); }, 2000));
    EXPECT_EQ(log_->redMain->toPlainText(), "first\nsecond, continued\n");
    const QTextCharFormat format =
        log_->redMain->document()->firstBlock().begin().fragment().charFormat();
    EXPECT_EQ(format.fontFamilies().toStringList().value(0), "Courier New");
}

// 250 messages against a capacity of 100: only the newest 100, "message 150" to "message 249",
// stay queued and are shown.
TEST_F(LogUnitTest, ManyMessagesBetweenTicksShowOnlyTheNewestCapacity) {
    log_->maxLines = 100;
    Messages(0, 250);
    EXPECT_EQ(log_->QueuedCount(), 100u);
    log_->tmrUpdateTimer();
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 100);
    EXPECT_EQ(lines.first(), "message 150");
    EXPECT_EQ(lines.last(), "message 249");
}

// The text is full with five lines, so one more line pushes out "message 0".
TEST_F(LogUnitTest, FullTextLosesItsFirstLineForOneMore) {
    log_->maxLines = 5;
    Messages(0, 5);
    log_->tmrUpdateTimer();
    Messages(5, 1);
    log_->tmrUpdateTimer();
    EXPECT_EQ(Lines(),
              QStringList({"message 1", "message 2", "message 3", "message 4", "message 5"}));
}

// Lowering the capacity from the default 1000 to 5 does nothing on a tick with an empty queue; the
// next tick with a message trims 21 lines to the last 5, "message 16" to "message 20".
TEST_F(LogUnitTest, LoweredCapacityCutsTheTextOnlyAtTheNextTickWithMessages) {
    Messages(0, 20);
    log_->tmrUpdateTimer();
    log_->maxLines = 5;
    log_->tmrUpdateTimer();  // nothing queued: nothing trimmed
    EXPECT_EQ(Lines().size(), 20);
    Messages(20, 1);
    log_->tmrUpdateTimer();
    EXPECT_EQ(Lines(),
              QStringList({"message 16", "message 17", "message 18", "message 19", "message 20"}));
}

// Ten entries are queued when the capacity drops to 3; each new message drops one old entry and
// adds itself, so the count stays at 10 instead of shrinking to 3.
TEST_F(LogUnitTest, LoweredCapacityDropsOneQueuedEntryPerMessage) {
    Messages(0, 10);
    log_->maxLines = 3;
    Messages(10, 2);
    EXPECT_EQ(log_->QueuedCount(), 10u);
}

// With capacity 0, new messages are dropped rather than queued, and the tick leaves the three
// lines already shown.
TEST_F(LogUnitTest, CapacityZeroDropsEveryMessageAndLeavesTheTextAlone) {
    Messages(0, 3);
    log_->tmrUpdateTimer();
    log_->maxLines = 0;
    Messages(3, 4);
    EXPECT_EQ(log_->QueuedCount(), 0u);
    log_->tmrUpdateTimer();
    EXPECT_EQ(Lines(), QStringList({"message 0", "message 1", "message 2"}));
}

// Clear empties only the shown text; "message 2" and "message 3" are still queued and appear at
// the next tick.
TEST_F(LogUnitTest, ClearEmptiesTheTextButKeepsQueuedMessages) {
    Messages(0, 2);
    log_->tmrUpdateTimer();
    Messages(2, 2);
    QTest::mouseClick(log_->btnClear, Qt::LeftButton);
    EXPECT_EQ(log_->redMain->toPlainText(), "");
    log_->tmrUpdateTimer();
    EXPECT_EQ(Lines(), QStringList({"message 2", "message 3"}));
}

// A 400-character line wraps, and LineCount counts wrapped lines whether or not the window has
// been shown.
TEST_F(LogUnitTest, WrappedMessageCountsAsSeveralLinesAlsoWhileHidden) {
    ASSERT_FALSE(log_->isVisible());
    log_->OnLog((std::string(400, 'w') + "\n").c_str());
    log_->tmrUpdateTimer();
    const int hiddenLines = log_->LineCount();
    EXPECT_GT(hiddenLines, 1);
    log_->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(log_->LineCount(), hiddenLines);

    // With the capacity equal to the wrapped count, one more message keeps the count unchanged, so
    // trimming works in wrapped lines, not in messages.
    log_->maxLines = static_cast<std::uint32_t>(hiddenLines);
    Messages(0, 1);
    log_->tmrUpdateTimer();
    EXPECT_EQ(log_->LineCount(), hiddenLines);
    EXPECT_TRUE(log_->redMain->toPlainText().endsWith("message 0\n"));
}

TEST_F(LogUnitTest, WithoutAutoScrollTheFirstVisibleLineKeepsItsIndex) {
    log_->show();
    log_->chbAutoScroll->setChecked(false);
    log_->maxLines = 200;
    Messages(0, 200);
    log_->tmrUpdateTimer();
    QCoreApplication::processEvents();
    log_->redMain->verticalScrollBar()->setValue(0);
    // Scroll to line 10 as the user would.
    for (int i = 0; i < 200 && log_->FirstVisibleLine() < 10; ++i) {
        log_->redMain->verticalScrollBar()->setValue(log_->redMain->verticalScrollBar()->value() +
                                                     1);
    }
    ASSERT_EQ(log_->FirstVisibleLine(), 10);
    Messages(200, 3);
    log_->tmrUpdateTimer();
    EXPECT_EQ(log_->FirstVisibleLine(), 10);
    EXPECT_EQ(Lines().first(), "message 3");
}

// A selection over the first five characters must give way to a caret at the end, with no
// selection, after the next tick.
TEST_F(LogUnitTest, AutoScrollMovesTheCaretToTheEndAndDropsTheSelection) {
    log_->show();
    Messages(0, 100);
    log_->tmrUpdateTimer();
    QTextCursor selection(log_->redMain->document());
    selection.setPosition(0);
    selection.setPosition(5, QTextCursor::KeepAnchor);
    log_->redMain->setTextCursor(selection);
    Messages(100, 1);
    log_->tmrUpdateTimer();
    const QTextCursor caret = log_->redMain->textCursor();
    EXPECT_FALSE(caret.hasSelection());
    EXPECT_TRUE(caret.atEnd());
}

TEST_F(LogUnitTest, CopyPutsTheSelectionOrAnEmptyTextOnTheClipboard) {
    Messages(0, 2);
    log_->tmrUpdateTimer();
    QTextCursor selection(log_->redMain->document());
    selection.setPosition(0);
    // characterCount counts the document's final paragraph separator, so subtracting one selects
    // exactly the text.
    selection.setPosition(log_->redMain->document()->characterCount() - 1, QTextCursor::KeepAnchor);
    log_->redMain->setTextCursor(selection);
    log_->miCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "message 0\nmessage 1\n");

    // A bare cursor at position 0 has no selection, so Copy puts an empty text on the clipboard.
    log_->redMain->setTextCursor(QTextCursor(log_->redMain->document()));
    log_->miCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "");
}

// Showing the window sets the check box from the record and opens the log file beside the exe;
// clicking the box clears both the setting and the log's file name.
TEST_F(LogUnitTest, ShowingTheWindowFollowsTheLogToFileSetting) {
    appSettings.Logging.LogToFile = true;
    log_->show();
    EXPECT_TRUE(log_->chbLogToFile->isChecked());
    EXPECT_EQ(CSingleton<CLog>::Instance()->GetFileName(), LogFile().string());
    EXPECT_TRUE(fs::exists(LogFile()));

    log_->chbLogToFile->click();
    EXPECT_FALSE(appSettings.Logging.LogToFile);
    EXPECT_EQ(CSingleton<CLog>::Instance()->GetFileName(), "");
}

// In RTF, each backslash is doubled, braces gain a backslash, a newline becomes \par and a tab
// becomes \tab.
TEST_F(LogUnitTest, SavedFileIsRtfWithHeaderTablesAndEscapedText) {
    log_->OnLog("Process: C:\\dir\\{a}.c\n");
    log_->OnLog("caf\xc3\xa9\tend\n");
    log_->tmrUpdateTimer();
    const fs::path file = dir_ / "saved.log";
    log_->SaveToFile(QString::fromStdString(file.string()));
    const std::string rtf = ReadAll(file);
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi", 0), 0u) << rtf;
    EXPECT_NE(rtf.find("{\\fonttbl"), std::string::npos);
    EXPECT_NE(rtf.find("Courier New;}"), std::string::npos);
    EXPECT_NE(rtf.find("{\\colortbl ;\\red"), std::string::npos);
    EXPECT_NE(rtf.find("Process: C:\\\\dir\\\\\\{a\\}.c\\par"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\tab end"), std::string::npos) << rtf;
    // Every byte above 127 is written as \'hh, so the file itself is plain 7-bit.
    for (const char c : rtf) {
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << rtf;
    }
    // The file ends with its closing brace followed by CR LF.
    EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n");
}

TEST_F(LogUnitTest, SaveToFileOffersTheTimeStampAndWritesTheAcceptedFile) {
    Messages(0, 1);
    log_->tmrUpdateTimer();
    const QRegularExpression stamp("^\\d{8}_\\d{6}$");
    // The offered name is eight digits, an underscore and six digits.
    EXPECT_TRUE(stamp.match(log_->DefaultSaveName()).hasMatch())
        << log_->DefaultSaveName().toStdString();

    // Points the dialog at the test folder, so the accepted file is written there.
    log_->saveDialog->setDirectory(QString::fromStdString(dir_.string()));
    QString offered;
    ModalAnswer answer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        offered = dialog->selectedFiles().value(0);
        // The answer runs inside the dialog's loop, so accept is invoked on it rather than called
        // after the dialog returns.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    log_->miSaveToFile->trigger();
    ASSERT_EQ(answer.answered(), 1);
    const QFileInfo chosen(offered);
    EXPECT_TRUE(stamp.match(chosen.completeBaseName()).hasMatch()) << offered.toStdString();
    EXPECT_EQ(chosen.suffix(), "log");
    const std::string rtf = ReadAll(offered.toStdString());
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(rtf.find("message 0"), std::string::npos);
}

TEST_F(LogUnitTest, FailedSaveIsShownAndTheTextStays) {
    Messages(0, 1);
    log_->tmrUpdateTimer();
    // Writing into a folder that does not exist throws runtime_error, and the shown text must stay
    // as it was.
    EXPECT_THROW(log_->SaveToFile(QString::fromStdString((dir_ / "no/such/dir/x.log").string())),
                 std::runtime_error);
    EXPECT_EQ(Lines(), QStringList({"message 0"}));
}

}  // namespace
}  // namespace uitest
