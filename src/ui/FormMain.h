// The main window: the project directory, the file masks, the mode and the
// options of a run, the test area, and the menu that opens the other windows.
// It loads the settings file when it is created and writes it when it is asked
// to close; between the two the options live in its controls, which the
// directory walk reads at the moment of use (it is the walk's ProcessingOptions).
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <functional>
#include <string>
#include <vector>

#include "processing/Options.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

class TfrmMain : public QMainWindow, public ProcessingOptions {
    Q_OBJECT

  public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    QMenuBar* MainMenu;
    QMenu* miFile;
    QMenu* miSettings;
    QMenu* miHelp;
    QAction* miAbout;
    QAction* miCommonSettings;
    QObject* ActionList;
    std::vector<QIcon> imglistActions;
    QAction* actShowAbout;
    QAction* actShowSettings;
    QStatusBar* StatusBar;
    QMenu* miView;
    QAction* miViewLog;
    QAction* actShowLog;
    QAction* actFileExit;
    QAction* Exit1;
    QLabel* lblDir;
    QLineEdit* edProjectDir;
    QPushButton* btnBrowseDir;
    QFrame* pnlBottom;
    QPushButton* btnDeleteComments;
    QLabel* lblFilesToProcess;
    QListWidget* chlboxFiles;
    QPlainTextEdit* memoText;
    QPlainTextEdit* memoIn;
    QPlainTextEdit* memoOut;
    QPushButton* btnTest;
    QComboBox* cbMode;
    QCheckBox* chbSkipLongComments;
    QLineEdit* edMaxCommentLength;
    QLabel* lblBytes;
    QFileDialog* browseDialog;

    // Handlers.
    void FormCreate();
    void FormCloseQuery(bool& canClose);
    void actShowAboutExecute();
    void actShowSettingsExecute();
    void FormShow();
    void FormDestroy();
    void actShowLogExecute();
    void btnBrowseDirClick();
    void btnDeleteCommentsClick();
    void btnTestClick();
    void cbModeChange();

    // ProcessingOptions, read from the controls at the moment of use.
    int MaskCount() const override;
    std::string Mask(int index) const override;
    bool MaskTicked(int index) const override;
    SearchList SearchStrings() const override;
    bool RemoveAll() const override;
    bool SkipLong() const override;
    std::string MaxLengthText() const override;

    // The walk that "Delete comments" starts; tests put their own in its place.
    std::function<void(const std::string& pattern, const ProcessingOptions& options)>
        processDirectory;

    // The size of the window as designed (outer size in the normal state).
    QSize DesignedSize() const { return designedSize_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    void CreateMenu();
    void SetStayOnTop(bool stayOnTop);

    QWidget* client_ = nullptr;
    QSize designedSize_;
    bool shown_ = false;
    bool restyling_ = false;
};

extern TfrmMain* frmMain;
