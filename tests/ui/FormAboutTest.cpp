/*
 * Tests the About box, TfrmAbout, as opened by the ProgramTest fixture. It checks the fixed texts,
 * the OK button as the default, a build timestamp equal to BuildTimestamp(), and a link label
 * leading to the README.md that exists on disk. It also opens the box modally from the main menu's
 * About action, with a ModalAnswer callback that reads the box and closes it with OK.
 */
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "UiTestSupport.h"
#include "ui/FileVersion.h"

namespace uitest {
namespace {

class FormAboutTest : public ProgramTest {};

TEST_F(FormAboutTest, ShowsTitleBuildTimeAndTheVersionOfTheRunningFile) {
    Start(false);
    EXPECT_EQ(frmAbout->windowTitle(), "About");
    EXPECT_EQ(frmAbout->ProductName->text(), "Velmarin");
    EXPECT_EQ(frmAbout->Version->text(), "Version");
    EXPECT_EQ(frmAbout->lblBuilt->text(), "Built");
    EXPECT_EQ(frmAbout->lblInfo1->text(), "Visit");
    EXPECT_EQ(frmAbout->lblInfo3->text(), "for updates and documentation.");
    EXPECT_EQ(frmAbout->OKButton->text(), "OK");
    EXPECT_TRUE(frmAbout->OKButton->isDefault());
    // This test program carries no version record: the label stays empty.
    EXPECT_EQ(frmAbout->lblVersion->text(), "");
    // Expects a month abbreviation, a day padded with a space when it has one digit, a four-digit
    // year, a comma and a 24-hour time with seconds.
    const QRegularExpression stamp(
        "^(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\\d \\d{4}, "
        "\\d\\d:\\d\\d:\\d\\d$");
    EXPECT_TRUE(stamp.match(frmAbout->lblBuildTimestamp->text()).hasMatch())
        << frmAbout->lblBuildTimestamp->text().toStdString();
    // The label must show exactly what BuildTimestamp() gives, not only text of the same shape.
    EXPECT_EQ(frmAbout->lblBuildTimestamp->text().toStdString(), BuildTimestamp());
}

TEST_F(FormAboutTest, LinkOpensTheReadmeThatShipsWithTheProgram) {
    Start(false);
    EXPECT_EQ(frmAbout->lblInfo2->text(), "README.md");
    // The pointing-hand cursor and the underline make the label look like a link.
    EXPECT_EQ(frmAbout->lblInfo2->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(frmAbout->lblInfo2->font().underline());
    const QString target = frmAbout->LinkTarget();
    EXPECT_TRUE(target.endsWith("/README.md")) << target.toStdString();
    // The target must exist, so the link leads to a real file and not just a name ending in
    // README.md.
    EXPECT_TRUE(QFileInfo::exists(target)) << target.toStdString();
}

TEST_F(FormAboutTest, AboutActionShowsTheBoxModallyWithTheSameTexts) {
    Start();
    QString first;
    QString second;
    // Opens the box twice to check that it shows the same texts each time, not a state left from
    // the first opening.
    for (QString* seen : {&first, &second}) {
        ModalAnswer answer([seen](QWidget* modal) {
            auto* about = qobject_cast<TfrmAbout*>(modal);
            // A failing ASSERT inside the callback returns only from the callback, not from the
            // test.
            ASSERT_NE(about, nullptr);
            *seen = about->ProductName->text() + '|' + about->lblBuildTimestamp->text();
            about->OKButton->click();
        });
        frmMain->miAbout->trigger();
        // Exactly one modal window must be handled for each trigger.
        ASSERT_EQ(answer.answered(), 1);
    }
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace uitest
