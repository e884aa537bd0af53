// The log window: shows the logger's messages. OnLog, the logger's receiver,
// only queues a message (on any thread); a 500 ms timer on the GUI thread moves
// the queue into the text, trims the text to `maxLines` display lines and keeps
// either the end or the user's scroll position in view.
#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "log/Log.h"

class QCheckBox;
class QFileDialog;
class QFrame;
class QMenu;
class QAction;
class QPushButton;
class QTextDocument;
class QTextEdit;
class QTimer;

class TfrmLog : public QWidget {
    Q_OBJECT

  public:
    struct LogEntry {
        QColor color;
        std::string text;
    };

    explicit TfrmLog(QWidget* parent = nullptr);
    ~TfrmLog() override;

    // The logger's receiver: queues `text`, touches no control.
    void OnLog(const char* text);
    // Appends one entry, with `mutex` held; drops the oldest when the queue is over capacity.
    void AddEntry(QColor color, std::string text);

    // Writes the whole text as RTF to `fileName`; throws std::runtime_error when
    // the file cannot be written.
    void SaveToFile(const QString& fileName);

    // The default name the save dialog offers: the local time as yyyymmdd_hhnnss.
    QString DefaultSaveName() const;

    // Display lines of redMain, as the capacity counts them.
    int LineCount();
    // Index of the display line at the top of redMain's view.
    int FirstVisibleLine();
    // Number of queued entries not shown yet.
    std::size_t QueuedCount();

    QTextEdit* redMain;
    QFrame* pnlBottom;
    QPushButton* btnClear;
    QCheckBox* chbAutoScroll;
    QCheckBox* chbLogToFile;
    QTimer* tmrUpdate;
    QMenu* pmenuRichEdit;
    QAction* miCopy;
    QAction* miSaveToFile;
    QFileDialog* saveDialog;

    Mutex mutex;
    std::deque<LogEntry> logEntries;
    // Capacity: the most queued entries and the most display lines kept.
    std::uint32_t maxLines = 1000;

    // The log file that "Log to file" opens: the executable's path with ".log".
    std::function<std::string()> logFileName;

    // Handlers.
    void FormShow();
    void FormResize();
    void btnClearClick();
    void chbLogToFileClick();
    void tmrUpdateTimer();
    void miCopyClick();
    void miSaveToFileClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // The colour every message is shown in: the system's window-text colour.
    QColor windowText_;
    // The save dialog's initial directory; never set, as the default name shows.
    QString saveDirectory_;

    void EnsureLayoutWidth();
    void ScrollToLine(int line);
    void DeleteFirstLines(int count);
};

extern TfrmLog* frmLog;

// The RTF text of `document`: a header, a font table and a colour table built
// from the fonts and colours used, then the text with `\`, `{` and `}` escaped,
// paragraphs as \par and 8-bit bytes as \'hh.
std::string DocumentToRtf(const QTextDocument& document);
