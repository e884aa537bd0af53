/*
 * Builds the main window in code, places each control at its designed coordinates (widening it
 * where the font needs more room), and wires the buttons, menu entries and actions to the handler
 * methods. Construction creates the menu and then the controls, then runs FormCreate, which reads
 * the settings file into appSettings and pushes the values into the controls and the log. Closing
 * runs FormCloseQuery, which pulls the controls back into appSettings and writes the file. In
 * between, the window is the ProcessingOptions object: its accessors read the controls live
 * whenever the directory walk or the Test button asks. Text crosses between QString and
 * std::string through the local 8-bit encoding.
 */
#include "ui/FormMain.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>
#include <algorithm>

#include "log/Log.h"
#include "log/LogUnit.h"
#include "processing/Processing.h"
#include "settings/Settings.h"
#include "ui/Application.h"
#include "ui/FormAbout.h"
#include "ui/FormSettings.h"
#include "ui/Pictures.h"

// Starts null; nothing in this file assigns it.
TfrmMain* frmMain = nullptr;

namespace {

// The designed client area in pixels; the status bar's designed height is taken off it to get the
// central widget's height (359 - 19 = 340).
constexpr int kClientWidth = 378;
constexpr int kClientHeight = 359;
constexpr int kStatusBarHeight = 19;
// Height of the strip holding the Delete comments button, pinned to the client's bottom edge.
constexpr int kBottomPanelHeight = 37;

const char* const kWarning =
    "Files would be processed in place (overwritten).\n"
    "Things can happen - make sure you have backup or working on copy.\n"
    "Are you sure you want to continue?";

QString FromBytes(const std::string& bytes) {
    // The explicit size makes the conversion read exactly bytes.size() bytes, with no need for a
    // terminator.
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToBytes(const QString& text) {
    // Uses the same local 8-bit codec as FromBytes, so stored and shown text pass through one
    // encoding.
    return text.toLocal8Bit().toStdString();
}

// The stored search strings separate their lines with CR LF; the memo with LF.
QString MemoTextFromSetting(const std::string& stored) {
    QString text = FromBytes(stored);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

// Joins every block of the memo's document with CR LF, including an empty last block. So a memo
// holding "a\nb\n" stores "a\r\nb\r\n", and MemoTextFromSetting gives back the final line break.
std::string SettingFromMemoText(const QPlainTextEdit* memo) {
    QStringList lines;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        lines << block.text();
    }
    return ToBytes(lines.join(QLatin1String("\r\n")));
}

// Lays out a control at its designed place, wider where its text needs it.
void Place(QWidget* widget, int left, int top, int width, int height) {
    // Example: a label designed 80 wide whose text needs 95 pixels becomes 95 wide. The height
    // uses the minimum size hint, so it never drops below what the widget can draw.
    widget->setGeometry(left, top, std::max(width, widget->sizeHint().width()),
                        std::max(height, widget->minimumSizeHint().height()));
}

}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName("frmMain");
    setWindowTitle("Velmarin");
    setFont(QFont("Tahoma", 8));
    setWindowIcon(QIcon(ProgramPicture()));
    // The default walk forwards to ProcessDirectory; btnDeleteCommentsClick only ever calls this
    // member.
    processDirectory = [](const std::string& pattern, const ProcessingOptions& options) {
        ProcessDirectory(pattern, options);
    };

    // Menu first: CreateControls reads the size hints of MainMenu and StatusBar to compute the
    // window size.
    CreateMenu();
    CreateControls();

    // FormCreate writes into the controls, so it must run after they all exist. It goes through
    // the application's RunHandler when an Application object exists, and is called directly
    // otherwise.
    if (Application != nullptr) {
        Application->RunHandler([this] { FormCreate(); });
    } else {
        FormCreate();
    }
}

TfrmMain::~TfrmMain() {
    // Releases the log singleton on the way out.
    FormDestroy();
}

void TfrmMain::CreateMenu() {
    // A plain QObject parents the four actions, so they are deleted with the window.
    ActionList = new QObject(this);
    ActionList->setObjectName("ActionList");
    // The only icon in the list; actFileExit takes it as index 0.
    imglistActions.push_back(QIcon(ExitPicture()));

    actShowAbout = new QAction("About", ActionList);
    actShowAbout->setObjectName("actShowAbout");
    actShowSettings = new QAction("Settings", ActionList);
    actShowSettings->setObjectName("actShowSettings");
    actShowLog = new QAction("Log", ActionList);
    actShowLog->setObjectName("actShowLog");
    actFileExit = new QAction("E&xit", ActionList);
    actFileExit->setObjectName("actFileExit");
    actFileExit->setProperty("category", "File");
    actFileExit->setToolTip("Exit");
    actFileExit->setStatusTip("Quits the application");
    actFileExit->setIcon(imglistActions[0]);

    connect(actShowAbout, &QAction::triggered, this, Handler(this, &TfrmMain::actShowAboutExecute));
    connect(actShowSettings, &QAction::triggered, this,
            Handler(this, &TfrmMain::actShowSettingsExecute));
    connect(actShowLog, &QAction::triggered, this, Handler(this, &TfrmMain::actShowLogExecute));
    // Exit goes through close(), so closeEvent and FormCloseQuery still save the settings.
    connect(actFileExit, &QAction::triggered, this, [this] { close(); });

    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName("MainMenu");
    setMenuBar(MainMenu);

    // Each menu entry stands for its action: same caption, icon and hints.
    auto entry = [](QMenu* menu, const char* name, QAction* action) {
        auto* item = new QAction(action->icon(), action->text(), menu);
        item->setObjectName(name);
        item->setToolTip(action->toolTip());
        item->setStatusTip(action->statusTip());
        // Triggering the item triggers the action, so the menu and the action reach one handler.
        // The caption, icon and hints are copied once, here.
        QObject::connect(item, &QAction::triggered, action, &QAction::trigger);
        menu->addAction(item);
        return item;
    };
    miFile = MainMenu->addMenu("File");
    miFile->setObjectName("miFile");
    Exit1 = entry(miFile, "Exit1", actFileExit);
    miView = MainMenu->addMenu("View");
    miView->setObjectName("miView");
    miViewLog = entry(miView, "miViewLog", actShowLog);
    miSettings = MainMenu->addMenu("Configuration");
    miSettings->setObjectName("miSettings");
    miCommonSettings = entry(miSettings, "miCommonSettings", actShowSettings);
    miHelp = MainMenu->addMenu("Help");
    miHelp->setObjectName("miHelp");
    miAbout = entry(miHelp, "miAbout", actShowAbout);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName("StatusBar");
    // No size grip on the status bar.
    StatusBar->setSizeGripEnabled(false);
    setStatusBar(StatusBar);
}

void TfrmMain::CreateControls() {
    client_ = new QWidget(this);
    client_->setObjectName("client");
    setCentralWidget(client_);
    // Height of the central widget: the designed client height less the status bar, 340.
    const int clientHeight = kClientHeight - kStatusBarHeight;

    lblDir = new QLabel("Project directory", client_);
    lblDir->setObjectName("lblDir");
    lblFilesToProcess = new QLabel("Files to process", client_);
    lblFilesToProcess->setObjectName("lblFilesToProcess");
    lblBytes = new QLabel("bytes", client_);
    lblBytes->setObjectName("lblBytes");

    edProjectDir = new QLineEdit(client_);
    edProjectDir->setObjectName("edProjectDir");
    btnBrowseDir = new QPushButton("...", client_);
    btnBrowseDir->setObjectName("btnBrowseDir");

    pnlBottom = new QFrame(client_);
    pnlBottom->setObjectName("pnlBottom");
    pnlBottom->setFrameShape(QFrame::NoFrame);
    btnDeleteComments = new QPushButton("Delete comments", pnlBottom);
    btnDeleteComments->setObjectName("btnDeleteComments");

    chlboxFiles = new QListWidget(client_);
    chlboxFiles->setObjectName("chlboxFiles");
    // Index 0 is the catch-all mask; FormCreate ticks every entry except that one.
    for (const char* mask : {"*.*", "*.h", "*.hpp", "*.c", "*.cpp"}) {
        auto* item = new QListWidgetItem(mask, chlboxFiles);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }

    const QFont courier("Courier New", 8);
    auto memo = [this, &courier](const char* name) {
        auto* edit = new QPlainTextEdit(client_);
        edit->setObjectName(name);
        edit->setFont(courier);
        // Tab moves the focus out of the memo instead of inserting a tab character.
        edit->setTabChangesFocus(true);
        return edit;
    };
    memoText = memo("memoText");
    memoText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memoText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoIn = memo("memoIn");
    memoOut = memo("memoOut");

    btnTest = new QPushButton("Test", client_);
    btnTest->setObjectName("btnTest");

    cbMode = new QComboBox(client_);
    cbMode->setObjectName("cbMode");
    cbMode->setEditable(false);
    cbMode->addItems(
        {"Remove comments with text containing (one string per line):", "Remove all comments"});
    // Index 0 is the search-string mode: cbModeChange shows memoText only at index 0, and
    // RemoveAll() is true only at index 1.
    cbMode->setCurrentIndex(0);

    chbSkipLongComments = new QCheckBox("Do not remove comments longer than ", client_);
    chbSkipLongComments->setObjectName("chbSkipLongComments");
    // The value shown until FormCreate replaces it with the stored length.
    edMaxCommentLength = new QLineEdit("200", client_);
    edMaxCommentLength->setObjectName("edMaxCommentLength");

    browseDialog = new QFileDialog(this, "Project dir:");
    browseDialog->setObjectName("browseDialog");
    browseDialog->setFileMode(QFileDialog::Directory);
    browseDialog->setOption(QFileDialog::ShowDirsOnly, true);
    // A read-only model offers no button for making new folders.
    browseDialog->setOption(QFileDialog::ReadOnly, true);

    // Designed places; a control grows (never shrinks) where this platform's
    // font needs more room than the design gave it, and what sits to its right
    // moves along.
    Place(lblDir, 8, 8, 80, 13);
    Place(lblFilesToProcess, 8, 32, 74, 13);
    // With the designed label widths, the right edge of lblDir is 87 (8 + 80 - 1), and 87 + 7
    // gives exactly 94. Only a wider label pushes the column right.
    const int column = std::max(
        94, std::max(lblDir->geometry().right(), lblFilesToProcess->geometry().right()) + 7);
    const int right = kClientWidth - 6;  // the designed right margin of the controls
    const int editHeight = std::max(21, edProjectDir->sizeHint().height());
    // Example with column 94 and right 372: the edit is 251 wide and ends at 345, leaving a 6
    // pixel gap before the 21 pixel button at 351.
    edProjectDir->setGeometry(column, 5, right - 27 - column, editHeight);
    btnBrowseDir->setGeometry(right - 21, 5, 21, editHeight);
    chlboxFiles->setGeometry(column, 32, right - column, 73);

    const int modeHeight = std::max(21, cbMode->sizeHint().height());
    cbMode->setGeometry(8, 116, std::max(362, cbMode->sizeHint().width()), modeHeight);
    // The combo's designed bottom is 116 + 21 - 1 = 136, and 136 + 6 = 142, so 143 holds. A taller
    // combo moves memoText down and shortens it by the same amount, keeping its bottom edge at
    // 274.
    const int memoTop = std::max(143, cbMode->geometry().bottom() + 6);
    memoText->setGeometry(column, memoTop, right - column, 132 - (memoTop - 143));
    // Both test memos start past the designed client width of 378. They and btnTest show only when
    // the window is wider than designed, as when it is maximized.
    memoIn->setGeometry(387, 8, 472, 129);
    memoOut->setGeometry(387, 143, 472, 129);
    // Designed at 856, which overlaps the right edges of both memos by 3 pixels.
    btnTest->setGeometry(865, 117, 63, 49);

    const int lengthTop = 278;
    const int lengthHeight = std::max(21, edMaxCommentLength->sizeHint().height());
    // Centres the 17 pixel check box on the edit: (21 - 17) / 2 = 2, so with the designed heights
    // it sits at 280.
    Place(chbSkipLongComments, 8, lengthTop + (lengthHeight - 17) / 2, 209, 17);
    // The designed check box ends at 216 (8 + 209 - 1), and 216 + 4 = 220, so 223 stands unless
    // the caption widens the box.
    const int lengthLeft = std::max(223, chbSkipLongComments->geometry().right() + 4);
    edMaxCommentLength->setGeometry(lengthLeft, lengthTop, 50, lengthHeight);
    Place(lblBytes, lengthLeft + 50 + 18, lengthTop + (lengthHeight - 13) / 2, 27, 13);

    const int buttonHeight = std::max(25, btnDeleteComments->sizeHint().height());
    // Designed numbers: (37 - 25) / 2 + 2 = 8 pixels from the panel's top.
    btnDeleteComments->setGeometry(197, (kBottomPanelHeight - buttonHeight) / 2 + 2, 175,
                                   buttonHeight);

    client_->setMinimumSize(kClientWidth, clientHeight);
    // The filter re-aligns pnlBottom whenever the client area is resized.
    client_->installEventFilter(this);
    // The initial place of the panel; later places come from eventFilter.
    pnlBottom->setGeometry(0, clientHeight - kBottomPanelHeight, kClientWidth, kBottomPanelHeight);

    // Chains the tab order from the directory edit through to the length edit.
    setTabOrder(edProjectDir, btnBrowseDir);
    setTabOrder(btnBrowseDir, btnDeleteComments);
    setTabOrder(btnDeleteComments, chlboxFiles);
    setTabOrder(chlboxFiles, memoText);
    setTabOrder(memoText, memoIn);
    setTabOrder(memoIn, memoOut);
    setTabOrder(memoOut, btnTest);
    setTabOrder(btnTest, cbMode);
    setTabOrder(cbMode, chbSkipLongComments);
    setTabOrder(chbSkipLongComments, edMaxCommentLength);
    edProjectDir->setFocus();

    connect(btnBrowseDir, &QPushButton::clicked, this, Handler(this, &TfrmMain::btnBrowseDirClick));
    connect(btnDeleteComments, &QPushButton::clicked, this,
            Handler(this, &TfrmMain::btnDeleteCommentsClick));
    connect(btnTest, &QPushButton::clicked, this, Handler(this, &TfrmMain::btnTestClick));
    // activated: the user's choice only, as the handler is run explicitly at creation.
    connect(cbMode, &QComboBox::activated, this, Handler(this, &TfrmMain::cbModeChange));

    // The window's size: the client area as designed, with the menu bar above it.
    designedSize_ = QSize(kClientWidth, MainMenu->sizeHint().height() + clientHeight +
                                            StatusBar->sizeHint().height());
    setMinimumSize(designedSize_);
    resize(designedSize_);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize) {
        // Aligned to the bottom, full width; the button keeps its place in it.
        pnlBottom->setGeometry(0, client_->height() - kBottomPanelHeight, client_->width(),
                               kBottomPanelHeight);
    }
    // Every event is passed on, so the filter only observes and never consumes.
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Restoring from minimized also passes this test, so it resets the size as well.
    if (event->type() == QEvent::WindowStateChange &&
        (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) == 0) {
        // Back to normal: the designed size again.
        resize(designedSize_);
    }
}

void TfrmMain::SetStayOnTop(bool stayOnTop) {
    // Nothing to change: this avoids the hide and re-show that changing a window flag causes.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == stayOnTop) {
        return;
    }
    // Setting a window flag hides a Qt window, so its visibility and state are saved first and
    // restored after.
    const bool visible = isVisible();
    const Qt::WindowStates state = windowState();
    // Makes showEvent skip FormShow for the show() below.
    restyling_ = true;
    setWindowFlag(Qt::WindowStaysOnTopHint, stayOnTop);
    setWindowState(state);
    if (visible) {
        show();
    }
    restyling_ = false;
}

void TfrmMain::FormCreate() {
    const std::string settingsFile = SettingsFileName();
    appSettings.Read(settingsFile);
    // The border is the single fixed one, so the stored size is not applied.
    move(appSettings.frmMain.AppPositionX, appSettings.frmMain.AppPositionY);
    // Safe to call before the first showing: an invisible window is not shown again here.
    SetStayOnTop(appSettings.frmMain.AlwaysOnTop);
    if (appSettings.frmMain.Maximized) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    CLog* log = CSingleton<CLog>::Instance();
    // The same steps as after the Settings dialog: file limits first, then the file name, which is
    // empty when logging to a file is off.
    ApplyLogFileLimits(appSettings);
    log->SetFile(appSettings.Logging.LogToFile ? LogFileName() : std::string());

    edProjectDir->setText(FromBytes(appSettings.Velmarin.Dir));
    memoText->setPlainText(MemoTextFromSetting(appSettings.Velmarin.TextToRemove));
    // Starts at 1: every specific mask is ticked on each start, *.* is not, and no tick is read
    // from the settings.
    for (int i = 1; i < chlboxFiles->count(); ++i) {
        chlboxFiles->item(i)->setCheckState(Qt::Checked);
    }
    cbMode->setCurrentIndex(appSettings.Velmarin.Mode);
    // Called explicitly because a programmatic index change does not emit activated.
    cbModeChange();
    chbSkipLongComments->setChecked(appSettings.Velmarin.SkipLongComments);
    edMaxCommentLength->setText(QString::number(appSettings.Velmarin.MaxCommentLength));
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous shows come from the window system (restoring from the task
    // bar); re-showing after a change of style is not a new showing either.
    if (!event->spontaneous() && !restyling_) {
        Application != nullptr ? Application->RunHandler([this] { FormShow(); }) : FormShow();
    }
}

void TfrmMain::FormShow() {
    // The log window is hooked in only once. The "Application started" line is printed on every
    // non-spontaneous showing.
    if (!shown_) {
        shown_ = true;
        if (frmLog != nullptr) {
            frmLog->maxLines = appSettings.Logging.MaxUiLogLines;
            TfrmLog* log = frmLog;
            // The callback captures the log window pointer as it was at the first showing.
            CSingleton<CLog>::Instance()->callback = [log](const char* text) { log->OnLog(text); };
        }
    }
    CSingleton<CLog>::Instance()->Print("Application started\n");
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    if (Application != nullptr) {
        // canClose is captured by reference, so the handler's answer reaches the code below.
        Application->RunHandler([this, &canClose] { FormCloseQuery(canClose); });
    } else {
        FormCloseQuery(canClose);
    }
    if (canClose) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TfrmMain::FormCloseQuery(bool& canClose) {
    const std::string settingsFile = SettingsFileName();
    // Position and size are saved only in the normal state, so closing while maximized keeps the
    // last normal frame for the next start.
    const bool maximized = (windowState() & Qt::WindowMaximized) != 0;
    appSettings.frmMain.Maximized = maximized;
    if (!maximized) {
        const QRect frame = frameGeometry();
        appSettings.frmMain.AppWidth = frame.width();
        appSettings.frmMain.AppHeight = frame.height();
        appSettings.frmMain.AppPositionY = frame.top();
        appSettings.frmMain.AppPositionX = frame.left();
    }
    appSettings.Velmarin.Dir = ToBytes(edProjectDir->text());
    appSettings.Velmarin.TextToRemove = SettingFromMemoText(memoText);
    // Index 0 or 1 of the mode box, narrowed to the setting's 8-bit field.
    appSettings.Velmarin.Mode = static_cast<std::int8_t>(cbMode->currentIndex());
    appSettings.Velmarin.SkipLongComments = chbSkipLongComments->isChecked();
    // A text that is no integer leaves the stored length as it was.
    appSettings.Velmarin.MaxCommentLength = static_cast<std::uint32_t>(
        StrToIntDef(ToBytes(edMaxCommentLength->text()),
                    static_cast<std::int32_t>(appSettings.Velmarin.MaxCommentLength)));
    // Written on every close that goes through closeEvent, the Exit action included.
    appSettings.Write(settingsFile);
    canClose = true;
}

void TfrmMain::FormDestroy() {
    CSingleton<CLog>::Instance();
    CSingleton<CLog>::Release();
}

void TfrmMain::actShowAboutExecute() {
    if (frmAbout != nullptr) {
        // Modal; its texts were filled when it was created.
        frmAbout->exec();
    }
}

void TfrmMain::actShowSettingsExecute() {
    if (frmSettings == nullptr) {
        return;
    }
    // The dialog copies its working copy into appSettings only on Apply.
    frmSettings->settings = &appSettings;
    frmSettings->exec();
    // Re-applied whether the dialog was applied or cancelled; after a cancel the values are
    // unchanged.
    SetStayOnTop(appSettings.frmMain.AlwaysOnTop);
    CLog* log = CSingleton<CLog>::Instance();
    ApplyLogFileLimits(appSettings);
    log->SetFile(appSettings.Logging.LogToFile ? LogFileName() : std::string());
    if (frmLog != nullptr) {
        frmLog->maxLines = appSettings.Logging.MaxUiLogLines;
    }
}

void TfrmMain::actShowLogExecute() {
    if (frmLog == nullptr) {
        return;
    }
    if (!frmLog->isVisible()) {
        // Already visible: it is only raised and activated.
        frmLog->show();
    }
    frmLog->raise();
    frmLog->activateWindow();
}

void TfrmMain::btnBrowseDirClick() {
    const QString text = edProjectDir->text();
    // The dialog starts at the typed directory only if that directory exists; otherwise it is
    // given an empty path.
    const bool existing = !text.isEmpty() && QFileInfo(text).isDir();
    browseDialog->setDirectory(existing ? text : QString());
    if (existing) {
        browseDialog->selectFile(text);
    }
    if (browseDialog->exec() == QDialog::Accepted && !browseDialog->selectedFiles().isEmpty()) {
        // Native separators, so on Windows the edit shows backslashes.
        edProjectDir->setText(QDir::toNativeSeparators(browseDialog->selectedFiles().first()));
    }
}

void TfrmMain::btnDeleteCommentsClick() {
    const QString dir = edProjectDir->text();
    // An empty path and a path that is no directory get separate messages, and neither starts the
    // walk.
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        dir.isEmpty() ? QString("Please choose the project directory first.")
                                      : QString("The project directory \"%1\" does not exist.\n"
                                                "Nothing was processed.")
                                            .arg(dir),
                        QMessageBox::Ok, this);
        box.setObjectName("directoryBox");
        box.exec();
        return;
    }
    // The confirmation can be switched off in the Settings dialog.
    if (!appSettings.Velmarin.DisableWarning) {
        QMessageBox box(QMessageBox::Warning, windowTitle(), kWarning,
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName("warningBox");
        // No is the default, so pressing Enter does not start an in-place run.
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes) {
            return;
        }
    }

    const QString caption = btnDeleteComments->text();
    btnDeleteComments->setEnabled(false);
    btnDeleteComments->setText("Processing...");
    // The walk runs inside this handler before control returns to the event loop, so the new
    // caption is drawn now.
    btnDeleteComments->repaint();
    // The button comes back whatever happens in the walk.
    struct Restore {
        QPushButton* button;
        QString caption;
        ~Restore() {
            button->setEnabled(true);
            button->setText(caption);
        }
    } restore{btnDeleteComments, caption};

    processDirectory(ToBytes(dir) + "/*.*", *this);
}

void TfrmMain::btnTestClick() {
    // Parsed the same way as on close, falling back to the stored length when the text is no
    // integer.
    const std::int32_t maxLength =
        StrToIntDef(ToBytes(edMaxCommentLength->text()),
                    static_cast<std::int32_t>(appSettings.Velmarin.MaxCommentLength));
    std::string output;
    const int result = RemoveComments(ToBytes(memoIn->toPlainText()), SearchStrings(), RemoveAll(),
                                      SkipLong(), maxLength, output);
    // A nonzero result leaves the output memo empty, not partly filled.
    memoOut->setPlainText(result == 0 ? FromBytes(output) : QString());
}

void TfrmMain::cbModeChange() {
    // The search-string memo is visible only in mode 0.
    memoText->setVisible(cbMode->currentIndex() == 0);
}

int TfrmMain::MaskCount() const {
    return chlboxFiles->count();
}

std::string TfrmMain::Mask(int index) const {
    // The mask as shown, for example "*.cpp".
    return ToBytes(chlboxFiles->item(index)->text());
}

bool TfrmMain::MaskTicked(int index) const {
    // Only the check state counts; the selection does not.
    return chlboxFiles->item(index)->checkState() == Qt::Checked;
}

SearchList TfrmMain::SearchStrings() const {
    // The typed lines; a last line left empty by a final line break is none.
    SearchList lines;
    for (QTextBlock block = memoText->document()->begin(); block.isValid(); block = block.next()) {
        lines.push_back(ToBytes(block.text()));
    }
    if (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

bool TfrmMain::RemoveAll() const {
    // Index 1 is "Remove all comments".
    return cbMode->currentIndex() == 1;
}

bool TfrmMain::SkipLong() const {
    return chbSkipLongComments->isChecked();
}

std::string TfrmMain::MaxLengthText() const {
    // The raw text, unparsed; the caller decides what a non-number means.
    return ToBytes(edMaxCommentLength->text());
}
