/*
 * Tests the main window, frmMain, through the ProgramTest fixture: Start opens the program and
 * Stop closes it, and what Stop writes to SettingsFile is read back by the next Start. Tests drive
 * the controls with QTest clicks and keys, and they answer each warning, error or folder dialog
 * with a ModalAnswer set up before the action that opens it. Files in the fixture's dir_ are
 * prepared and checked with WriteAll and ReadAll. Where only the call matters, processDirectory is
 * replaced by a lambda, so the walk can be watched or made to fail without touching files. The log
 * form frmLog shows queued lines only when its timer runs.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <stdexcept>

#include "UiTestSupport.h"

namespace uitest {
namespace {

class FormMainTest : public ProgramTest {
  protected:
    // Changes the mode by keyboard, as a user would; one Up or Down step reaches index 0 or 1 only
    // from the other, and the assert stops the helper if the step lands elsewhere.
    void ChooseMode(int index) {
        frmMain->cbMode->setFocus();
        QTest::keyClick(frmMain->cbMode, index == 0 ? Qt::Key_Up : Qt::Key_Down);
        ASSERT_EQ(frmMain->cbMode->currentIndex(), index);
    }

    // Puts the text into the test area's input, presses Test, and returns what the output memo
    // then holds.
    std::string RunTest(const std::string& input) {
        frmMain->memoIn->setPlainText(QString::fromStdString(input));
        QTest::mouseClick(frmMain->btnTest, Qt::LeftButton);
        return frmMain->memoOut->toPlainText().toStdString();
    }

    QString LogText() { return frmLog->redMain->toPlainText(); }
};

// With no settings file yet, every control must show its built-in value; *.* is the only unticked
// mask, and no log file is opened.
TEST_F(FormMainTest, FirstStartWithoutSettingsFileShowsEveryDefault) {
    ASSERT_FALSE(fs::exists(SettingsFile()));
    Start();
    EXPECT_EQ(frmMain->windowTitle(), "Velmarin");
    EXPECT_EQ(frmMain->frameGeometry().topLeft(), QPoint(30, 30));
    EXPECT_FALSE(frmMain->isMaximized());
    EXPECT_FALSE(frmMain->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(frmMain->edProjectDir->text(), "");
    EXPECT_EQ(frmMain->memoText->toPlainText(), "$Id:");
    EXPECT_EQ(frmMain->cbMode->currentIndex(), 0);
    EXPECT_FALSE(frmMain->memoText->isHidden());
    EXPECT_FALSE(frmMain->chbSkipLongComments->isChecked());
    EXPECT_EQ(frmMain->edMaxCommentLength->text(), "200");
    ASSERT_EQ(frmMain->chlboxFiles->count(), 5);
    const char* masks[] = {"*.*", "*.h", "*.hpp", "*.c", "*.cpp"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(masks[i]);
        EXPECT_EQ(frmMain->chlboxFiles->item(i)->text(), masks[i]);
        EXPECT_EQ(frmMain->chlboxFiles->item(i)->checkState(),
                  i == 0 ? Qt::Unchecked : Qt::Checked);
    }
    EXPECT_EQ(CSingleton<CLog>::Instance()->GetFileName(), "");
    EXPECT_FALSE(fs::exists(LogFile()));
    EXPECT_EQ(frmLog->maxLines, 5000u);
}

TEST_F(FormMainTest, MenuOffersItsFourEntriesWithTheirActions) {
    Start();
    QStringList titles;
    // Collects the top-level menu titles in their order on the menu bar.
    for (QAction* menu : frmMain->MainMenu->actions()) {
        titles << menu->text();
    }
    EXPECT_EQ(titles, QStringList({"File", "View", "Configuration", "Help"}));
    EXPECT_EQ(frmMain->Exit1->text(), "E&xit");
    EXPECT_EQ(frmMain->miViewLog->text(), "Log");
    EXPECT_EQ(frmMain->miCommonSettings->text(), "Settings");
    EXPECT_EQ(frmMain->miAbout->text(), "About");
    EXPECT_EQ(frmMain->actFileExit->statusTip(), "Quits the application");

    // Triggering the Log entry must make the log form visible.
    frmMain->miViewLog->trigger();
    EXPECT_TRUE(frmLog->isVisible());
}

TEST_F(FormMainTest, ClosingAndRestartingRestoresOptionsButNotMaskTicks) {
    Start();
    frmMain->edProjectDir->setText("/some/project");
    frmMain->memoText->setPlainText("$Id:\n$Log:\nauthor");
    ChooseMode(1);
    frmMain->chbSkipLongComments->setChecked(true);
    frmMain->edMaxCommentLength->setText("75");
    // Both ticks are changed so the restart can show they are not saved: item 0 returns to
    // unticked and item 2 to ticked.
    frmMain->chlboxFiles->item(0)->setCheckState(Qt::Checked);
    frmMain->chlboxFiles->item(2)->setCheckState(Qt::Unchecked);
    Stop();

    const std::string saved = ReadAll(SettingsFile());
    // The file stores the memo's line breaks as \r\n, written as JSON escapes; after the restart
    // they read back as plain \n.
    EXPECT_NE(saved.find("\"TextToRemove\" : \"$Id:\\r\\n$Log:\\r\\nauthor\""), std::string::npos)
        << saved;

    Start();
    EXPECT_EQ(frmMain->edProjectDir->text(), "/some/project");
    EXPECT_EQ(frmMain->memoText->toPlainText(), "$Id:\n$Log:\nauthor");
    EXPECT_EQ(frmMain->cbMode->currentIndex(), 1);
    EXPECT_TRUE(frmMain->memoText->isHidden());
    EXPECT_TRUE(frmMain->chbSkipLongComments->isChecked());
    EXPECT_EQ(frmMain->edMaxCommentLength->text(), "75");
    EXPECT_EQ(frmMain->chlboxFiles->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(frmMain->chlboxFiles->item(2)->checkState(), Qt::Checked);
}

TEST_F(FormMainTest, LettersInLengthBoxKeepThePreviousLength) {
    Start();
    frmMain->edMaxCommentLength->setText("120");
    Stop();
    Start();
    frmMain->edMaxCommentLength->clear();
    // Typing 12ab into the emptied box gives a length that is not a number, so after the next
    // start the last valid length, 120, is still shown.
    QTest::keyClicks(frmMain->edMaxCommentLength, "12ab");
    Stop();
    Start();
    EXPECT_EQ(frmMain->edMaxCommentLength->text(), "120");
}

TEST_F(FormMainTest, ClosingWhileMaximisedKeepsTheNormalPlace) {
    Start();
    frmMain->move(100, 120);
    // Processing events lets the move take effect before Stop records the place.
    QCoreApplication::processEvents();
    Stop();
    Start();
    EXPECT_EQ(frmMain->frameGeometry().topLeft(), QPoint(100, 120));
    frmMain->showMaximized();
    QCoreApplication::processEvents();
    Stop();
    // While maximised, the saved position is still the normal one, 100,120, beside a Maximized
    // flag that makes the next start open maximised.
    EXPECT_TRUE(appSettings.frmMain.Maximized);
    EXPECT_EQ(appSettings.frmMain.AppPositionX, 100);
    EXPECT_EQ(appSettings.frmMain.AppPositionY, 120);

    Start();
    QCoreApplication::processEvents();
    EXPECT_TRUE(frmMain->isMaximized());
}

TEST_F(FormMainTest, MaximisedWindowShowsTheTestAreaAndNormalOneDoesNot) {
    Start();
    QCoreApplication::processEvents();
    // True when the control's whole rectangle, mapped into the window's coordinates, lies inside
    // the window.
    const auto inView = [](QWidget* control) {
        const QRect inWindow(control->mapTo(frmMain, QPoint(0, 0)), control->size());
        return frmMain->rect().contains(inWindow);
    };
    EXPECT_TRUE(frmMain->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // At the designed size the test area lies outside the visible window, while the Delete button
    // is inside.
    EXPECT_FALSE(inView(frmMain->memoIn));
    EXPECT_TRUE(inView(frmMain->btnDeleteComments));
    frmMain->showMaximized();
    QCoreApplication::processEvents();
    for (QWidget* control :
         {static_cast<QWidget*>(frmMain->memoIn), static_cast<QWidget*>(frmMain->memoOut),
          static_cast<QWidget*>(frmMain->btnTest)}) {
        EXPECT_TRUE(inView(control)) << control->objectName().toStdString();
    }
    EXPECT_TRUE(inView(frmMain->btnDeleteComments));
    frmMain->showNormal();
    QCoreApplication::processEvents();
    // Going back to normal restores the designed size, not a size left over from maximising.
    EXPECT_EQ(frmMain->size(), frmMain->DesignedSize());
}

TEST_F(FormMainTest, WarningAnsweredNoChangesNothing) {
    WriteAll(dir_ / "project/a.c", "int a; // $Id: a.c 1 $\n");
    Start();
    frmMain->edProjectDir->setText(QString::fromStdString((dir_ / "project").string()));
    BoxSeen seen;
    // Answering No must leave the file untouched and the button usable.
    ModalAnswer answer(PressInBox(QMessageBox::No, seen));
    QTest::mouseClick(frmMain->btnDeleteComments, Qt::LeftButton);

    ASSERT_EQ(answer.answered(), 1);
    EXPECT_EQ(seen.title, "Velmarin");
    EXPECT_EQ(seen.text,
              "Files would be processed in place (overwritten).\n"
              "Things can happen - make sure you have backup or working on copy.\n"
              "Are you sure you want to continue?");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    // The box offers Yes and No with No as the default, so pressing Enter does not start the run.
    EXPECT_EQ(seen.defaultButton, QMessageBox::No);
    EXPECT_EQ(ReadAll(dir_ / "project/a.c"), "int a; // $Id: a.c 1 $\n");
    EXPECT_TRUE(frmMain->btnDeleteComments->isEnabled());
}

TEST_F(FormMainTest, WarningAnsweredYesRunsAndLogShowsTheRunAfterTheNextTick) {
    WriteAll(dir_ / "project/a.c", "int a; // $Id: a.c 1 $\nint b; // other\n");
    WriteAll(dir_ / "project/sub/b.h", "/* $Id: b.h 2 $ */\nint c;\n");
    // notes.txt matches only the *.* mask, which is unticked by default, so it must stay as
    // written.
    WriteAll(dir_ / "project/notes.txt", "// $Id: notes 3 $\n");
    Start();
    const std::string project = (dir_ / "project").string();
    frmMain->edProjectDir->setText(QString::fromStdString(project));
    QTest::qWait(600);  // the start-up message is shown by now
    ASSERT_TRUE(LogText().startsWith("Application started\n"));

    BoxSeen seen;
    ModalAnswer answer(PressInBox(QMessageBox::Yes, seen));
    QTest::mouseClick(frmMain->btnDeleteComments, Qt::LeftButton);
    ASSERT_EQ(answer.answered(), 1);

    // Only the comment holding $Id: is removed; in a.c the line break after it stays, while in b.h
    // the comment's whole line goes.
    EXPECT_EQ(ReadAll(dir_ / "project/a.c"), "int a; \nint b; // other\n");
    EXPECT_EQ(ReadAll(dir_ / "project/sub/b.h"), "int c;\n");
    EXPECT_EQ(ReadAll(dir_ / "project/notes.txt"), "// $Id: notes 3 $\n");
    EXPECT_EQ(frmMain->btnDeleteComments->text(), "Delete comments");
    EXPECT_TRUE(frmMain->btnDeleteComments->isEnabled());

    // The run's lines are queued, not shown, until the timer fires again.
    EXPECT_FALSE(LogText().contains("Process directory"));
    // Waits up to two seconds for the timer to show the last processed file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return LogText().contains("b.h"); }, 2000));
    const QString log = LogText();
    EXPECT_TRUE(log.contains(QString::fromStdString("Process directory: " + project + "/*.*")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QString::fromStdString("    Process: " + project + "/a.c")))
        << log.toStdString();
    EXPECT_FALSE(log.contains("notes.txt")) << log.toStdString();
}

TEST_F(FormMainTest, DisabledWarningStartsAtOnceAndButtonShowsProcessingMeanwhile) {
    Start();
    // With the warning turned off no box opens, so no ModalAnswer is needed.
    appSettings.Velmarin.DisableWarning = true;
    frmMain->edProjectDir->setText(QString::fromStdString(dir_.string()));
    QString captionDuring;
    bool enabledDuring = true;
    std::string pattern;
    // The replacement records the pattern and the button's state while the walk would run, without
    // touching any file.
    frmMain->processDirectory = [&](const std::string& p, const ProcessingOptions&) {
        pattern = p;
        captionDuring = frmMain->btnDeleteComments->text();
        enabledDuring = frmMain->btnDeleteComments->isEnabled();
    };
    QTest::mouseClick(frmMain->btnDeleteComments, Qt::LeftButton);
    EXPECT_EQ(pattern, dir_.string() + "/*.*");
    EXPECT_EQ(captionDuring, "Processing...");
    EXPECT_FALSE(enabledDuring);
    EXPECT_EQ(frmMain->btnDeleteComments->text(), "Delete comments");
    EXPECT_TRUE(frmMain->btnDeleteComments->isEnabled());

    // A trailing slash is kept as typed, so the pattern gets a double slash.
    frmMain->edProjectDir->setText(QString::fromStdString(dir_.string() + "/"));
    QTest::mouseClick(frmMain->btnDeleteComments, Qt::LeftButton);
    EXPECT_EQ(pattern, dir_.string() + "//*.*");
}

TEST_F(FormMainTest, EmptyOrMissingDirectoryIsRefusedBeforeAnyWalk) {
    Start();
    appSettings.Velmarin.DisableWarning = true;
    int walks = 0;
    frmMain->processDirectory = [&](const std::string&, const ProcessingOptions&) { ++walks; };
    // An existing regular file is refused in the same way as a missing directory.
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"empty", "", "choose the project directory"},
        {"missing", (dir_ / "nowhere").string(), "does not exist"},
        {"a file", (dir_ / "file.c").string(), "does not exist"},
    };
    // The file is written after its path goes into the cases but before any click.
    WriteAll(dir_ / "file.c", "int a;\n");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        frmMain->edProjectDir->setText(QString::fromStdString(row.text));
        BoxSeen seen;
        ModalAnswer answer(PressInBox(QMessageBox::Ok, seen));
        QTest::mouseClick(frmMain->btnDeleteComments, Qt::LeftButton);
        EXPECT_EQ(answer.answered(), 1);
        EXPECT_TRUE(seen.text.contains(row.says)) << seen.text.toStdString();
        EXPECT_TRUE(frmMain->btnDeleteComments->isEnabled());
    }
    // No case may reach the walk, because each one is refused by a box first.
    EXPECT_EQ(walks, 0);
}

TEST_F(FormMainTest, ButtonComesBackWhenTheWalkThrows) {
    Start();
    appSettings.Velmarin.DisableWarning = true;
    frmMain->edProjectDir->setText(QString::fromStdString(dir_.string()));
    // A walk that throws must still bring the button back and show the error text in a critical
    // box.
    frmMain->processDirectory = [](const std::string&, const ProcessingOptions&) {
        throw std::runtime_error("walk failed");
    };
    BoxSeen seen;
    ModalAnswer answer(PressInBox(QMessageBox::Ok, seen));
    QTest::mouseClick(frmMain->btnDeleteComments, Qt::LeftButton);
    ASSERT_EQ(answer.answered(), 1);
    EXPECT_EQ(seen.text, "walk failed");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(frmMain->btnDeleteComments->text(), "Delete comments");
    EXPECT_TRUE(frmMain->btnDeleteComments->isEnabled());
}

// Hiding the search strings in mode 1 keeps their text for when mode 0 is chosen again.
TEST_F(FormMainTest, ModeSwitchHidesAndShowsSearchStringsKeepingTheirText) {
    Start();
    frmMain->memoText->setPlainText("keep me");
    ChooseMode(1);
    EXPECT_TRUE(frmMain->memoText->isHidden());
    ChooseMode(0);
    EXPECT_FALSE(frmMain->memoText->isHidden());
    EXPECT_EQ(frmMain->memoText->toPlainText(), "keep me");
}

TEST_F(FormMainTest, TestAreaRunsTheEngineInBothModes) {
    Start();
    const std::string input = "int a; // $Id: x $\nint b; /* other */\n";
    frmMain->memoText->setPlainText("$Id:");
    // Mode 0 removes only the comments holding a search string, while mode 1 removes every
    // comment.
    EXPECT_EQ(RunTest(input), "int a; \nint b; /* other */\n");
    ChooseMode(1);
    EXPECT_EQ(RunTest(input), "int a; \nint b; \n");
    ChooseMode(0);
    frmMain->memoText->clear();
    // With no search strings in mode 0, the output stays empty.
    EXPECT_EQ(RunTest(input), "");
    // One empty line: a search string that matches nothing, so the engine runs.
    frmMain->memoText->setPlainText("\n");
    EXPECT_EQ(RunTest(input), input);
}

TEST_F(FormMainTest, TestAreaSkipsLongCommentsByTheLengthBox) {
    Start();
    ChooseMode(1);
    frmMain->chbSkipLongComments->setChecked(true);
    // The first comment has over 20 characters even without its delimiters and the second at most
    // 7 with them, so under a limit of 10 only the second is removed.
    frmMain->edMaxCommentLength->setText("10");
    EXPECT_EQ(RunTest("a; /* a rather long comment */\nb; /* s */\n"),
              "a; /* a rather long comment */\nb; \n");
}

TEST_F(FormMainTest, LongSearchStringIsNotCutWhereTheMemoWraps) {
    Start();
    const QString longLine(120, QLatin1Char('x'));
    frmMain->memoText->setPlainText(longLine + "\nsecond");
    // Events are processed so the memo lays out and wraps the long line before the strings are
    // read.
    QCoreApplication::processEvents();
    const SearchList strings = frmMain->SearchStrings();
    // The strings are split only at real line breaks: the 120 x's stay one string even though the
    // memo wraps them.
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(strings[0], longLine.toStdString());
    EXPECT_EQ(strings[1], "second");
}

TEST_F(FormMainTest, OptionsAreReadFromTheControlsAtTheMomentOfUse) {
    Start();
    frmMain->chlboxFiles->item(0)->setCheckState(Qt::Checked);
    frmMain->chlboxFiles->item(3)->setCheckState(Qt::Unchecked);
    frmMain->chbSkipLongComments->setChecked(true);
    frmMain->edMaxCommentLength->setText("abc");
    // The window itself serves as the ProcessingOptions; the reference is taken once and still
    // follows later changes to the controls.
    const ProcessingOptions& options = *frmMain;
    ASSERT_EQ(options.MaskCount(), 5);
    EXPECT_EQ(options.Mask(3), "*.c");
    EXPECT_TRUE(options.MaskTicked(0));
    EXPECT_FALSE(options.MaskTicked(3));
    EXPECT_TRUE(options.SkipLong());
    // The length box text comes through as typed, even when it is not a number.
    EXPECT_EQ(options.MaxLengthText(), "abc");
    EXPECT_FALSE(options.RemoveAll());
    ChooseMode(1);
    // RemoveAll follows the mode chosen after the reference was taken.
    EXPECT_TRUE(options.RemoveAll());
}

TEST_F(FormMainTest, ShownAgainLogsStartAgainWithoutSecondReceiver) {
    Start();
    frmMain->hide();
    // Showing the window again logs the start message a second time.
    frmMain->show();
    // Calling the timer slot directly moves queued lines into the view; exactly two lines show
    // that each message reached the view once.
    frmLog->tmrUpdateTimer();
    EXPECT_EQ(frmLog->redMain->toPlainText(), "Application started\nApplication started\n");
}

TEST_F(FormMainTest, StoredLogToFileOpensTheLogFileAtStart) {
    // Only the logging flag is stored, and it alone must make Start open the log file.
    WriteAll(SettingsFile(), R"({"Logging": {"LogToFile": true}})");
    Start();
    EXPECT_EQ(CSingleton<CLog>::Instance()->GetFileName(), LogFile().string());
    Stop();
    // The log is pointed away from the file before the file's contents are read.
    CSingleton<CLog>::Instance()->SetFile("");
    EXPECT_EQ(ReadAll(LogFile()), "Application started\n");
}

TEST_F(FormMainTest, SettingsFileWithWrongTypeIsShownAndWindowOpensAnyway) {
    // A string where MaxCommentLength expects a number makes reading the settings fail.
    WriteAll(SettingsFile(), R"({"Velmarin": {"Dir": "/kept", "MaxCommentLength": "many"}})");
    BoxSeen seen;
    // Set up before Start, since the error box opens during start-up.
    ModalAnswer answer(PressInBox(QMessageBox::Ok, seen));
    Start();
    EXPECT_EQ(answer.answered(), 1);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    // The error box does not keep the main window from opening.
    EXPECT_TRUE(frmMain->isVisible());
}

TEST_F(FormMainTest, BrowseStartsInAnExistingDirectoryOnlyAndCancelKeepsTheText) {
    fs::create_directories(dir_ / "project");
    Start();
    const struct {
        const char* name;
        std::string text;
        bool preselected;
    } cases[] = {
        {"existing", (dir_ / "project").string(), true},
        {"missing", (dir_ / "nowhere").string(), false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        frmMain->edProjectDir->setText(QString::fromStdString(row.text));
        QString caption;
        QString selected;
        // Records the dialog's caption and preselected path, then cancels the dialog.
        ModalAnswer answer([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            caption = dialog->windowTitle();
            selected = dialog->selectedFiles().value(0);
            dialog->reject();
        });
        QTest::mouseClick(frmMain->btnBrowseDir, Qt::LeftButton);
        ASSERT_EQ(answer.answered(), 1);
        EXPECT_EQ(caption, "Project dir:");
        // Only an existing directory is preselected in the dialog.
        EXPECT_EQ(selected == QString::fromStdString(row.text), row.preselected)
            << selected.toStdString();
        // Cancelling leaves the typed text as it was.
        EXPECT_EQ(frmMain->edProjectDir->text().toStdString(), row.text);
    }
}

}  // namespace
}  // namespace uitest
