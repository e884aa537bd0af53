// No text is cut off and no controls overlap with the fonts this machine
// really has: each window's controls grew where the design was too small.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

#include "UiTestSupport.h"

namespace uitest {
namespace {

class LayoutTest : public ProgramTest {
  protected:
    // Every text control of `window` shows its whole text, and no two
    // controls that share a parent overlap.
    static void ExpectNothingCutOffOrOverlapping(QWidget* window) {
        // findChildren searches recursively, so controls inside tab pages and other containers are
        // checked too.
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        // Dialogs owned by the window are windows of their own.
        widgets.removeIf([window](QWidget* widget) { return widget->window() != window; });
        for (QWidget* widget : widgets) {
            const std::string name = widget->objectName().toStdString();
            // Empty labels are skipped. For the rest, a width at least the size hint means the
            // whole text fits, and the height must hold one line of the font.
            if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << name;
                EXPECT_GE(label->height(), label->fontMetrics().height()) << name;
            } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
                EXPECT_GE(box->width(), box->sizeHint().width()) << name;
                EXPECT_GE(box->height(), box->fontMetrics().height()) << name;
            } else if (auto* button = qobject_cast<QPushButton*>(widget);
                       button && !button->objectName().isEmpty()) {
                // Only named buttons are checked; each needs its text width plus 4 pixels, so a
                // 60-pixel caption needs a width of at least 64.
                EXPECT_GE(button->width(),
                          button->fontMetrics().horizontalAdvance(button->text()) + 4)
                    << name;
                EXPECT_GE(button->height(), button->fontMetrics().height() + 4) << name;
            } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
                EXPECT_GE(list->width(), list->sizeHint().width()) << name;
            }
        }
        for (QWidget* a : widgets) {
            for (QWidget* b : widgets) {
                // `a < b` checks each pair once and never a widget against itself. Only siblings
                // are compared, because geometry is relative to the parent. Hidden widgets are
                // skipped, such as tab pages that are not current and share the same area.
                if (a < b && a->parentWidget() == b->parentWidget() && !a->objectName().isEmpty() &&
                    !b->objectName().isEmpty() && !a->isHidden() && !b->isHidden()) {
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                        << a->objectName().toStdString() << " overlaps "
                        << b->objectName().toStdString();
                }
            }
        }
    }
};

TEST_F(LayoutTest, MainWindowShowsEveryTextAndEveryMask) {
    Start();
    // Lets pending layout and resize events run before anything is measured.
    QCoreApplication::processEvents();
    ExpectNothingCutOffOrOverlapping(frmMain);
    // Every mask must fit without scrolling: item 4, taken as the last mask, has to lie inside the
    // viewport.
    EXPECT_FALSE(frmMain->chlboxFiles->verticalScrollBar()->isVisible());
    const QRect lastMask = frmMain->chlboxFiles->visualItemRect(frmMain->chlboxFiles->item(4));
    EXPECT_TRUE(frmMain->chlboxFiles->viewport()->rect().contains(lastMask));
}

TEST_F(LayoutTest, SettingsDialogShowsEveryText) {
    // The main window stays hidden; the dialog is given a record with defaults and shown directly,
    // not modally.
    Start(false);
    appSettings.SetDefaults();
    frmSettings->settings = &appSettings;
    frmSettings->show();
    // Only the current page is visible, and hidden widgets are skipped by the checks, so each page
    // is measured in turn.
    for (int page = 0; page < frmSettings->pcGeneral->count(); ++page) {
        frmSettings->pcGeneral->setCurrentIndex(page);
        QCoreApplication::processEvents();
        ExpectNothingCutOffOrOverlapping(frmSettings);
    }
    frmSettings->hide();
}

TEST_F(LayoutTest, AboutBoxAndLogWindowShowEveryText) {
    Start(false);
    frmAbout->show();
    QCoreApplication::processEvents();
    ExpectNothingCutOffOrOverlapping(frmAbout);
    frmAbout->hide();
    frmLog->show();
    QCoreApplication::processEvents();
    ExpectNothingCutOffOrOverlapping(frmLog);
}

}  // namespace
}  // namespace uitest
