/*
 * Builds the two-tab settings dialog in code and keeps its edits in tmpSettings until Apply. On
 * each non-spontaneous showing, FormShow copies the caller's record into tmpSettings and sets the
 * controls from it. The always-on-top box and the log-lines list write into tmpSettings as they
 * change. The other three boxes are read only when Apply is clicked, which then copies tmpSettings
 * over the caller's record. Cancel and the close box leave the record as it was.
 */
#include "ui/FormSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <algorithm>

#include "ui/Application.h"

// Starts null; nothing in this file assigns it.
TfrmSettings* frmSettings = nullptr;

namespace {

constexpr int kClientWidth = 341;
constexpr int kClientHeight = 251;
constexpr int kBottomPanelHeight = 37;

QCheckBox* NewCheckBox(const char* name, const char* caption, QWidget* parent, int left, int top) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    // At least 325 by 17 pixels, wider or taller where the caption needs it.
    box->setGeometry(left, top, std::max(325, box->sizeHint().width()),
                     std::max(17, box->sizeHint().height()));
    return box;
}

}  // namespace

TfrmSettings::TfrmSettings(QWidget* parent) : QDialog(parent) {
    setObjectName("frmSettings");
    setWindowTitle("Settings");
    setFont(QFont("Tahoma", 8));
    // A fixed-size dialog with only a title, system menu and close box.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    // Closing a dialog never ends the program; closing the main window does.
    setAttribute(Qt::WA_QuitOnClose, false);

    pcGeneral = new QTabWidget(this);
    pcGeneral->setObjectName("pcGeneral");
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName("TabSheet1");
    pcLogging = new QWidget;
    pcLogging->setObjectName("pcLogging");
    pcGeneral->addTab(TabSheet1, "General");
    pcGeneral->addTab(pcLogging, "Logging");
    pcGeneral->setCurrentWidget(TabSheet1);

    chbAlwaysOnTop = NewCheckBox("chbAlwaysOnTop", "Window always on top", TabSheet1, 3, 3);
    // With the designed 17 pixel height this is 23, so the rows land on the designed 26 and 49.
    const int rowHeight = chbAlwaysOnTop->height() + 6;
    chbRemoverDisableWarning =
        NewCheckBox("chbRemoverDisableWarning", "Disable warning when starting processing",
                    TabSheet1, 3, std::max(26, 3 + rowHeight));
    chbRemoverPreserveTimestamps =
        NewCheckBox("chbRemoverPreserveTimestamps", "Preserve timestamps of processed files",
                    TabSheet1, 3, std::max(49, 3 + 2 * rowHeight));

    chbLogToFile = NewCheckBox("chbLogToFile", "Log to file", pcLogging, 5, 3);
    lblUiCapacity = new QLabel("Visible (buffered) log lines in log window:", pcLogging);
    lblUiCapacity->setObjectName("lblUiCapacity");
    cmbMaxUiLogLines = new QComboBox(pcLogging);
    cmbMaxUiLogLines->setObjectName("cmbMaxUiLogLines");
    cmbMaxUiLogLines->setEditable(false);
    cmbMaxUiLogLines->addItems({"100", "200", "500", "1000", "2000", "5000", "10000"});
    // No selection until FormShow picks one.
    cmbMaxUiLogLines->setCurrentIndex(-1);
    // With the designed heights this is 26 (3 + 23), below the designed 23.
    const int listTop = std::max(23, 3 + rowHeight);
    const int listHeight = std::max(21, cmbMaxUiLogLines->sizeHint().height());
    const int labelWidth = std::max(194, lblUiCapacity->sizeHint().width());
    const int labelHeight = std::max(13, lblUiCapacity->sizeHint().height());
    lblUiCapacity->setGeometry(5, listTop + (listHeight - labelHeight) / 2, labelWidth,
                               labelHeight);
    // Designed label width: 5 + 194 + 8 = 207, so the list stays at 216 unless the label grows.
    const int listLeft = std::max(216, 5 + labelWidth + 8);
    cmbMaxUiLogLines->setGeometry(listLeft, listTop,
                                  std::max(111, cmbMaxUiLogLines->sizeHint().width()), listHeight);

    pnlBottom = new QFrame(this);
    pnlBottom->setObjectName("pnlBottom");
    pnlBottom->setFrameShape(QFrame::NoFrame);
    btnApply = new QPushButton("Apply", pnlBottom);
    btnApply->setObjectName("btnApply");
    btnCancel = new QPushButton("Cancel", pnlBottom);
    btnCancel->setObjectName("btnCancel");

    // The designed list ends at 326 (216 + 111 - 1), and 326 + 14 = 340, so the width stays at 341
    // unless the list moved or grew.
    const int width = std::max(kClientWidth, cmbMaxUiLogLines->geometry().right() + 14);
    const int buttonHeight = std::max(25, btnApply->sizeHint().height());
    pnlBottom->setGeometry(0, kClientHeight - kBottomPanelHeight, width, kBottomPanelHeight);
    btnCancel->setGeometry(width - 83, 6, 75, buttonHeight);
    // Cancel ends 8 pixels from the right edge, and Apply ends 6 pixels before Cancel starts.
    btnApply->setGeometry(width - 164, 6, 75, buttonHeight);
    pcGeneral->setGeometry(0, 0, width, kClientHeight - kBottomPanelHeight);
    setFixedSize(width, kClientHeight);

    connect(btnApply, &QPushButton::clicked, this, Handler(this, &TfrmSettings::btnApplyClick));
    connect(btnCancel, &QPushButton::clicked, this, Handler(this, &TfrmSettings::btnCancelClick));
    // toggled: a tick set by FormShow runs the handler as a click does.
    connect(chbAlwaysOnTop, &QCheckBox::toggled, this,
            Handler(this, &TfrmSettings::chbAlwaysOnTopClick));
    // activated: only the user's pick, not the selection made by FormShow.
    connect(cmbMaxUiLogLines, &QComboBox::activated, this,
            Handler(this, &TfrmSettings::cmbMaxUiLogLinesChange));
}

void TfrmSettings::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs FormShow for every showing except those the window system makes.
    if (!event->spontaneous()) {
        Application != nullptr ? Application->RunHandler([this] { FormShow(); }) : FormShow();
    }
}

void TfrmSettings::FormShow() {
    // Without a record the controls keep whatever they last showed.
    if (settings == nullptr) {
        return;
    }
    // Any unapplied edits from an earlier showing are dropped here.
    tmpSettings = *settings;
    chbAlwaysOnTop->setChecked(tmpSettings.frmMain.AlwaysOnTop);
    chbRemoverDisableWarning->setChecked(tmpSettings.Velmarin.DisableWarning);
    chbRemoverPreserveTimestamps->setChecked(tmpSettings.Velmarin.PreserveTimestamps);
    chbLogToFile->setChecked(tmpSettings.Logging.LogToFile);

    cmbMaxUiLogLines->setCurrentIndex(-1);
    for (int i = 0; i < cmbMaxUiLogLines->count(); ++i) {
        const auto capacity = static_cast<std::uint32_t>(cmbMaxUiLogLines->itemText(i).toInt());
        // Picks the smallest capacity at or above the stored one: 300 shows 500. tmpSettings still
        // holds 300 until the user picks from the list.
        if (capacity >= tmpSettings.Logging.MaxUiLogLines) {
            cmbMaxUiLogLines->setCurrentIndex(i);
            return;
        }
    }
    // Stored values above 10000 show the last entry.
    cmbMaxUiLogLines->setCurrentIndex(cmbMaxUiLogLines->count() - 1);
}

void TfrmSettings::chbAlwaysOnTopClick() {
    tmpSettings.frmMain.AlwaysOnTop = chbAlwaysOnTop->isChecked();
}

void TfrmSettings::cmbMaxUiLogLinesChange() {
    tmpSettings.Logging.MaxUiLogLines =
        static_cast<std::uint32_t>(cmbMaxUiLogLines->currentText().toInt());
}

void TfrmSettings::btnApplyClick() {
    // These three boxes are read only here, not when they change.
    tmpSettings.Logging.LogToFile = chbLogToFile->isChecked();
    tmpSettings.Velmarin.DisableWarning = chbRemoverDisableWarning->isChecked();
    tmpSettings.Velmarin.PreserveTimestamps = chbRemoverPreserveTimestamps->isChecked();
    if (settings != nullptr) {
        *settings = tmpSettings;
    }
    close();
}

void TfrmSettings::btnCancelClick() {
    // The working copy is simply left behind; FormShow overwrites it on the next showing.
    close();
}
