/*
 * Builds the modal About dialog by hand. A sunken panel holds the program picture, the product
 * name, the version read back from the running executable, the build time and a clickable README
 * line, and an OK button accepts the dialog. Labels start at fixed design positions and widen to
 * their text. Once the texts are set, the panel, the button and the dialog grow to fit the widest
 * and lowest label. The dialog's event filter catches a click on the link label and opens the file
 * beside the executable, else the one in the source folder, else the bare caption.
 */
#include "ui/FormAbout.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <algorithm>

#include "platform/ExePath.h"
#include "ui/Application.h"
#include "ui/FileVersion.h"
#include "ui/Pictures.h"

#ifndef VELMARIN_SOURCE_DIR
// With no source folder given by the build, the second candidate becomes the caption under the
// root folder, "/README.md".
#define VELMARIN_SOURCE_DIR ""
#endif

TfrmAbout* frmAbout = nullptr;

namespace {

constexpr int kClientWidth = 298;
constexpr int kClientHeight = 213;

// The design width and height are raised to the label's size hint when its text needs more, so a
// width of 0 means exactly the text's width.
QLabel* NewLabel(const char* name, const QString& text, QWidget* parent, int left, int top,
                 int width, int height) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(left, top, std::max(width, label->sizeHint().width()),
                       std::max(height, label->sizeHint().height()));
    return label;
}

// Labels size themselves to their text, as the design's labels do.
void FitLabel(QLabel* label) {
    // Never shrinks, so calling it again after a text change only lets the label grow to the new
    // hint.
    label->resize(std::max(label->width(), label->sizeHint().width()),
                  std::max(label->height(), label->sizeHint().height()));
}

}  // namespace

// The compile time of this file, from the preprocessor, as its date, a comma and its time.
std::string BuildTimestamp() {
    return std::string(__DATE__) + ", " + __TIME__;
}

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName("frmAbout");
    setWindowTitle("About");
    setFont(QFont("MS Sans Serif", 8));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    // Closing a dialog never ends the program; closing the main window does.
    setAttribute(Qt::WA_QuitOnClose, false);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setGeometry(8, 8, 65, 57);
    ProgramIcon->setPixmap(ProgramPicture());
    ProgramIcon->setScaledContents(true);

    ProductName = NewLabel("ProductName", "Product Name", Panel1, 88, 8, 77, 13);
    QFont bold = ProductName->font();
    bold.setBold(true);
    ProductName->setFont(bold);
    Version = NewLabel("Version", "Version", Panel1, 88, 27, 35, 13);
    lblBuilt = NewLabel("lblBuilt", "Built", Panel1, 88, 46, 20, 13);
    // Values start at column 146, or 8 pixels past the longer of the two captions when that is
    // further right.
    const int valueLeft =
        std::max(146, std::max(Version->geometry().right(), lblBuilt->geometry().right()) + 8);
    lblVersion = NewLabel("lblVersion", "", Panel1, valueLeft, 27, 45, 13);
    lblBuildTimestamp = NewLabel("lblBuildTimestamp", "", Panel1, valueLeft, 46, 84, 13);
    Copyright =
        NewLabel("Copyright", "Copyright (C) 2026 the Velmarin developers", Panel1, 8, 80, 172, 13);

    lblInfo1 = NewLabel("lblInfo1", "Visit", Panel1, 8, 136, 19, 13);
    lblInfo2 =
        NewLabel("lblInfo2", "README.md", Panel1, lblInfo1->geometry().right() + 6, 136, 0, 13);
    QFont link = lblInfo2->font();
    link.setUnderline(true);
    lblInfo2->setFont(link);
    lblInfo2->setStyleSheet("color: blue;");
    lblInfo2->setCursor(Qt::PointingHandCursor);
    // Clicks reach lblInfo2Click through eventFilter below.
    lblInfo2->installEventFilter(this);
    FitLabel(lblInfo2);
    lblInfo3 = NewLabel("lblInfo3", "for updates and documentation.", Panel1,
                        std::max(123, lblInfo2->geometry().right() + 6), 136, 150, 13);

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // The texts that depend on this program: the version of the running file itself.
    lblVersion->setText(QString::fromStdString(GetFileVersionString(ExecutablePath())));
    lblBuildTimestamp->setText(QString::fromStdString(BuildTimestamp()));
    ProductName->setText(Application != nullptr ? Application->Title()
                                                : QGuiApplication::applicationDisplayName());
    for (QLabel* label : {lblVersion, lblBuildTimestamp, ProductName}) {
        FitLabel(label);
    }

    // The panel and the box grow where this platform's font made a line longer.
    int panelWidth = 281;
    // Every label counts, the icon included. right() is the last pixel column, so +9 leaves a
    // margin.
    for (QLabel* label : Panel1->findChildren<QLabel*>()) {
        panelWidth = std::max(panelWidth, label->geometry().right() + 9);
    }
    const int panelHeight = std::max(161, lblInfo3->geometry().bottom() + 12);
    Panel1->setGeometry(8, 8, panelWidth, panelHeight);
    // The panel sits at x 8, so this leaves 8 pixels left and 9 right: a panel of 281 gives the
    // design width 298.
    const int width = std::max(kClientWidth, panelWidth + 17);
    const int buttonHeight = std::max(25, OKButton->sizeHint().height());
    const int buttonTop = std::max(180, Panel1->geometry().bottom() + 11);
    // Centred: with width 298, the 75-pixel button starts at x (298 - 75) / 2 = 111.
    OKButton->setGeometry((width - 75) / 2, buttonTop, 75, buttonHeight);
    // 8 pixels below the button, but never less than the design height of 213.
    setFixedSize(width, std::max(kClientHeight, buttonTop + buttonHeight + 8));
}

QString TfrmAbout::LinkTarget() const {
    const QString caption = lblInfo2->text();
    // An empty caption gives an empty target and no file checks.
    if (caption.isEmpty()) {
        return caption;
    }
    const std::string exeName = Application != nullptr ? Application->ExeName() : ExecutablePath();
    const QString beside = QString::fromLocal8Bit(ExtractFilePath(exeName)) + caption;
    if (QFileInfo::exists(beside)) {
        return beside;
    }
    // String literal concatenation adds the separator to the source folder at compile time.
    const QString source = QString::fromLocal8Bit(VELMARIN_SOURCE_DIR "/") + caption;
    // The bare caption is the last resort; fromUserInput treats it as a local file name.
    return QFileInfo::exists(source) ? source : caption;
}

void TfrmAbout::lblInfo2Click() {
    // The outcome is not examined: nothing is shown when no program opens it.
    QDesktopServices::openUrl(QUrl::fromUserInput(LinkTarget(), QString(), QUrl::AssumeLocalFile));
}

// Acts on the left-button release alone; the press is not checked.
bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblInfo2 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        lblInfo2Click();
        // The release is consumed, so the label gets no further handling of it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
