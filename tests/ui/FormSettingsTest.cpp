/*
 * Drives the settings dialog through the main window's menu, as a user would, and checks what
 * Apply, Cancel and the close box do to the shared appSettings record, the main window and the log
 * window. OpenSettings arms a ModalAnswer before triggering the menu item, so the test's lambda
 * runs while the dialog's own modal loop is active. Pick moves a combo box one arrow key at a time
 * rather than setting its index. Each test calls Start first, which clears appSettings and creates
 * the four windows.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "UiTestSupport.h"

namespace uitest {
namespace {

class FormSettingsTest : public ProgramTest {
  protected:
    // Opens the dialog from the main window's menu; `inside` works the dialog and closes it.
    void OpenSettings(const std::function<void(TfrmSettings*)>& inside) {
        // The answer has to exist before the trigger below, because trigger() does not return
        // until the dialog's loop ends; its timer fires inside that loop.
        ModalAnswer answer([&](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmSettings*>(modal);
            ASSERT_NE(dialog, nullptr);
            inside(dialog);
            // The lambda may already have closed the dialog through Apply, Cancel or close(); an
            // open dialog would keep trigger() from returning.
            if (dialog->isVisible()) {
                dialog->close();
            }
        });
        frmMain->miCommonSettings->trigger();
        // Zero here means the menu item never showed a modal dialog.
        ASSERT_EQ(answer.answered(), 1);
    }

    void Pick(QComboBox* list, const QString& text) {
        list->setFocus();
        // `text` must be one of the items; the loop presses Down or Up until the current index
        // equals the one found.
        const int target = list->findText(text);
        while (list->currentIndex() != target) {
            QTest::keyClick(list, list->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        }
    }
};

// The list shows the first item at least as large as the stored number, capped at the largest
// item: 300 shows "500", 0 shows "100", and 10001 or 4000000000 shows "10000".
TEST_F(FormSettingsTest, CapacityListShowsTheFirstItemAtLeastTheStoredValue) {
    Start();
    const struct {
        std::uint32_t stored;
        const char* shown;
    } cases[] = {{5000, "5000"},        {300, "500"},     {0, "100"},
                 {100, "100"},          {10000, "10000"}, {10001, "10000"},
                 {4000000000u, "10000"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.stored);
        appSettings.Logging.MaxUiLogLines = row.stored;
        QString shown;
        OpenSettings([&](TfrmSettings* dialog) {
            shown = dialog->cmbMaxUiLogLines->currentText();
            // Apply without touching the list must not replace the stored number with the one
            // shown.
            QTest::mouseClick(dialog->btnApply, Qt::LeftButton);
        });
        EXPECT_EQ(shown, row.shown);
        // Not picked: the record keeps its own number.
        EXPECT_EQ(appSettings.Logging.MaxUiLogLines, row.stored);
        EXPECT_EQ(frmLog->maxLines, row.stored);
    }
}

// With 300 stored the list already shows "500", so picking "500" directly would press no key;
// going through "200" first makes "500" a real change.
TEST_F(FormSettingsTest, PickedCapacityIsStoredAndGivenToTheLogWindow) {
    Start();
    appSettings.Logging.MaxUiLogLines = 300;
    OpenSettings([&](TfrmSettings* dialog) {
        Pick(dialog->cmbMaxUiLogLines, "200");
        Pick(dialog->cmbMaxUiLogLines, "500");
        QTest::mouseClick(dialog->btnApply, Qt::LeftButton);
    });
    EXPECT_EQ(appSettings.Logging.MaxUiLogLines, 500u);
    EXPECT_EQ(frmLog->maxLines, 500u);
}

// Stop writes the record to the settings file, and the second Start clears appSettings, so the
// window can only be on top if it read the saved value back.
TEST_F(FormSettingsTest, ApplyStoresEveryOptionAndTakesEffectAtOnce) {
    Start();
    appSettings.frmMain.AlwaysOnTop = true;
    Stop();
    Start();
    ASSERT_TRUE(frmMain->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    OpenSettings([&](TfrmSettings* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Settings");
        EXPECT_TRUE(dialog->chbAlwaysOnTop->isChecked());
        EXPECT_FALSE(dialog->chbRemoverDisableWarning->isChecked());
        EXPECT_TRUE(dialog->chbRemoverPreserveTimestamps->isChecked());
        EXPECT_FALSE(dialog->chbLogToFile->isChecked());
        // Each box is flipped once, so each stored value must end up the opposite of what the
        // dialog showed.
        dialog->chbAlwaysOnTop->click();
        dialog->chbRemoverDisableWarning->click();
        dialog->chbRemoverPreserveTimestamps->click();
        dialog->chbLogToFile->click();
        QTest::mouseClick(dialog->btnApply, Qt::LeftButton);
    });
    EXPECT_FALSE(appSettings.frmMain.AlwaysOnTop);
    EXPECT_TRUE(appSettings.Velmarin.DisableWarning);
    EXPECT_FALSE(appSettings.Velmarin.PreserveTimestamps);
    EXPECT_TRUE(appSettings.Logging.LogToFile);
    EXPECT_FALSE(frmMain->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Changing a Qt window's flags hides it, so the dialog has to show the main window again.
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_EQ(CSingleton<CLog>::Instance()->GetFileName(), LogFile().string());
    // Only closing the main window writes the settings file.
    EXPECT_EQ(ReadAll(SettingsFile()).find("\"DisableWarning\" : true"), std::string::npos);
}

// Both Cancel and closing the dialog must discard every change, including the log-file option and
// the capacity list.
TEST_F(FormSettingsTest, CancelAndCloseBoxLeaveTheRecordAsItWas) {
    Start();
    appSettings.Logging.MaxUiLogLines = 300;
    const auto changeEverything = [this](TfrmSettings* dialog) {
        dialog->chbAlwaysOnTop->click();
        dialog->chbRemoverDisableWarning->click();
        dialog->chbLogToFile->click();
        Pick(dialog->cmbMaxUiLogLines, "2000");
    };
    OpenSettings([&](TfrmSettings* dialog) {
        changeEverything(dialog);
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    });
    OpenSettings([&](TfrmSettings* dialog) {
        // Refilled from the record: nothing of the cancelled showing survives.
        EXPECT_FALSE(dialog->chbAlwaysOnTop->isChecked());
        // 300 is stored, so the list shows "500", not the cancelled "2000".
        EXPECT_EQ(dialog->cmbMaxUiLogLines->currentText(), "500");
        changeEverything(dialog);
        dialog->close();
    });
    EXPECT_FALSE(appSettings.frmMain.AlwaysOnTop);
    EXPECT_FALSE(appSettings.Velmarin.DisableWarning);
    EXPECT_FALSE(appSettings.Logging.LogToFile);
    EXPECT_EQ(appSettings.Logging.MaxUiLogLines, 300u);
    EXPECT_FALSE(frmMain->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(CSingleton<CLog>::Instance()->GetFileName(), "");
}

// The first showing opens on TabSheet1; the second must still show the page left current, so the
// dialog is not reset between showings.
TEST_F(FormSettingsTest, KeepsItsPageBetweenShowings) {
    Start();
    OpenSettings([](TfrmSettings* dialog) {
        EXPECT_EQ(dialog->pcGeneral->currentWidget(), dialog->TabSheet1);
        dialog->pcGeneral->setCurrentWidget(dialog->pcLogging);
        dialog->close();
    });
    OpenSettings([](TfrmSettings* dialog) {
        EXPECT_EQ(dialog->pcGeneral->currentWidget(), dialog->pcLogging);
        dialog->close();
    });
}

}  // namespace
}  // namespace uitest
