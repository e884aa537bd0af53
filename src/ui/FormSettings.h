// The settings dialog: always-on-top, the warning before a run, keeping file
// times, the log file and the log window's capacity. It edits a working copy of
// a settings record; "Apply" copies it back, "Cancel" and the close box drop it.
#pragma once

#include <QDialog>

#include "settings/Settings.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

class TfrmSettings : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmSettings(QWidget* parent = nullptr);

    QFrame* pnlBottom;
    QPushButton* btnCancel;
    QPushButton* btnApply;
    QTabWidget* pcGeneral;
    QWidget* TabSheet1;
    QWidget* pcLogging;
    QCheckBox* chbAlwaysOnTop;
    QLabel* lblUiCapacity;
    QComboBox* cmbMaxUiLogLines;
    QCheckBox* chbLogToFile;
    QCheckBox* chbRemoverDisableWarning;
    QCheckBox* chbRemoverPreserveTimestamps;

    void FormShow();
    void btnCancelClick();
    void btnApplyClick();
    void chbAlwaysOnTopClick();
    void cmbMaxUiLogLinesChange();

    // The record edited; set by the caller before every showing. Not owned.
    Settings* settings = nullptr;
    // The working copy the controls edit.
    Settings tmpSettings;

  protected:
    void showEvent(QShowEvent* event) override;
};

extern TfrmSettings* frmSettings;
