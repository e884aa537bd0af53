/*
 * Implements the log window. Messages arrive through OnLog and are queued under mutex; every 500
 * ms tmrUpdateTimer moves the queue into the read-only text edit as coloured monospace text. Both
 * the queue and the shown text are held to maxLines, the text counted in wrapped display lines,
 * which is why the vertical bar is always on and a hidden layout is given a width first. The
 * context menu copies the selection as plain text or saves the whole document as RTF built by
 * DocumentToRtf. The check box stores its choice in appSettings and switches the logger's file on
 * or off.
 */
#include "log/LogUnit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

#include "platform/ExePath.h"
#include "settings/Settings.h"

TfrmLog* frmLog = nullptr;

namespace {

// Display lines of one block; the layout must be done.
int BlockLines(const QTextBlock& block) {
    const QTextLayout* layout = block.layout();
    return layout == nullptr ? 0 : layout->lineCount();
}

// The empty block after a final line feed is not a line of its own.
bool IsTrailingEmptyBlock(const QTextBlock& block) {
    return !block.next().isValid() && block.length() <= 1;
}

}  // namespace

TfrmLog::TfrmLog(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("frmLog");
    setWindowTitle("Log");
    setFont(QFont("Tahoma", 8));
    setMinimumSize(200, 80);
    // A secondary window: closing it only hides it, and it keeps no program alive.
    setAttribute(Qt::WA_QuitOnClose, false);

    redMain = new QTextEdit(this);
    redMain->setObjectName("redMain");
    redMain->setReadOnly(true);
    redMain->setUndoRedoEnabled(false);
    redMain->setLineWrapMode(QTextEdit::WidgetWidth);
    redMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so that the wrap width (and with it the line count) does not
    // depend on whether the text happens to need the bar.
    redMain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    redMain->setContextMenuPolicy(Qt::CustomContextMenu);

    pnlBottom = new QFrame(this);
    pnlBottom->setObjectName("pnlBottom");
    pnlBottom->setFrameShape(QFrame::NoFrame);
    pnlBottom->setFixedHeight(30);

    btnClear = new QPushButton("Clear", pnlBottom);
    btnClear->setObjectName("btnClear");
    btnClear->setGeometry(8, 6, 73, 20);

    chbAutoScroll = new QCheckBox("Auto Scroll", pnlBottom);
    chbAutoScroll->setObjectName("chbAutoScroll");
    chbAutoScroll->setChecked(true);

    chbLogToFile = new QCheckBox("Log to file", pnlBottom);
    chbLogToFile->setObjectName("chbLogToFile");

    // Designed boxes, grown where this platform's font needs more room.
    const int autoScrollWidth = std::max(97, chbAutoScroll->sizeHint().width());
    // A hint of 17 or less keeps the designed height, centred in the 30-pixel panel at (30 - 17) /
    // 2 = 6.
    const int boxHeight = std::max(17, chbAutoScroll->sizeHint().height());
    chbAutoScroll->setGeometry(103, (30 - boxHeight) / 2, autoScrollWidth, boxHeight);
    // The second box starts at its designed 206 or 6 pixels after the first box, whichever lies
    // further right: a first box 110 wide puts it at 103 + 110 + 6 = 219.
    const int logToFileLeft = std::max(206, 103 + autoScrollWidth + 6);
    chbLogToFile->setGeometry(logToFileLeft, (30 - boxHeight) / 2,
                              std::max(251, chbLogToFile->sizeHint().width()), boxHeight);
    // The button moves only when its hint outgrows 73 by 20. Its height is then held between 20
    // and 24, so it still fits and stays centred in the 30-pixel panel.
    if (btnClear->sizeHint().height() > 20 || btnClear->sizeHint().width() > 73) {
        const int height = std::min(24, std::max(20, btnClear->sizeHint().height()));
        btnClear->setGeometry(8, (30 - height) / 2, std::max(73, btnClear->sizeHint().width()),
                              height);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(redMain);
    layout->addWidget(pnlBottom);

    pmenuRichEdit = new QMenu(this);
    pmenuRichEdit->setObjectName("pmenuRichEdit");
    miCopy = pmenuRichEdit->addAction("&Copy");
    miCopy->setObjectName("miCopy");
    miSaveToFile = pmenuRichEdit->addAction("Save to file");
    miSaveToFile->setObjectName("miSaveToFile");

    saveDialog = new QFileDialog(this);
    saveDialog->setObjectName("saveDialog");
    saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    saveDialog->setFileMode(QFileDialog::AnyFile);
    saveDialog->setDefaultSuffix("log");
    saveDialog->setNameFilters({"Log files (*.log)", "Text files (*.txt)", "Any files (*)"});
    saveDialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    saveDialog->setSizeGripEnabled(true);

    tmrUpdate = new QTimer(this);
    tmrUpdate->setObjectName("tmrUpdate");
    tmrUpdate->setInterval(500);

    connect(btnClear, &QPushButton::clicked, this, &TfrmLog::btnClearClick);
    // toggled, not clicked: a change made by FormShow runs the handler as a click would.
    connect(chbLogToFile, &QCheckBox::toggled, this, &TfrmLog::chbLogToFileClick);
    connect(tmrUpdate, &QTimer::timeout, this, &TfrmLog::tmrUpdateTimer);
    connect(miCopy, &QAction::triggered, this, &TfrmLog::miCopyClick);
    connect(miSaveToFile, &QAction::triggered, this, &TfrmLog::miSaveToFileClick);
    connect(redMain, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        pmenuRichEdit->popup(redMain->viewport()->mapToGlobal(pos));
    });

    resize(635, 294);
    layout->activate();
    // The frame is centred with the size just set; with no primary screen the window keeps its
    // default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    // Read once from the palette here; every queued entry is drawn in this colour.
    windowText_ = palette().color(QPalette::WindowText);
    // The executable's path with its extension changed to .log. It is called each time Log to file
    // is ticked.
    logFileName = [] { return ChangeFileExt(ExecutablePath(), ".log"); };
    // Started at construction, so the queue is drained every 500 ms even while the window is
    // hidden.
    tmrUpdate->start();
}

TfrmLog::~TfrmLog() {
    // The logger outlives this window; it must not call into it any more.
    CSingleton<CLog>::Instance()->callback = nullptr;
}

void TfrmLog::OnLog(const char* text) {
    ScopedLock<Mutex> lock(mutex);
    // No widget is touched here; the text reaches the text edit only in tmrUpdateTimer.
    AddEntry(windowText_, std::string(text));
}

void TfrmLog::AddEntry(QColor color, std::string text) {
    logEntries.push_back(LogEntry{color, std::move(text)});
    // Entries are counted, not lines. With maxLines 1000, a 1001st entry queued before a tick
    // pushes out the oldest one.
    if (logEntries.size() > maxLines) {
        logEntries.pop_front();
    }
}

std::size_t TfrmLog::QueuedCount() {
    ScopedLock<Mutex> lock(mutex);
    return logEntries.size();
}

void TfrmLog::tmrUpdateTimer() {
    ScopedLock<Mutex> lock(mutex);
    if (logEntries.empty()) {
        return;
    }

    // Selection and first visible line are taken before anything is inserted, because insertion
    // and trimming shift both.
    const QTextCursor selection = redMain->textCursor();
    const int selStart = selection.selectionStart();
    const int selLength = selection.selectionEnd() - selection.selectionStart();
    const int firstVisible = FirstVisibleLine();

    // Updates stay off while text is inserted and trimmed, so the window repaints once per tick.
    redMain->setUpdatesEnabled(false);
    QTextCursor end(redMain->document());
    for (const LogEntry& entry : logEntries) {
        end.movePosition(QTextCursor::End);
        // Colour and font name change; size and style stay as they are here.
        QTextCharFormat format = end.charFormat();
        format.setForeground(entry.color);
        format.setFontFamilies({QStringLiteral("Courier New")});
        format.setFontStyleHint(QFont::Monospace);
        end.insertText(QString::fromLocal8Bit(entry.text), format);
    }
    // The mutex is held throughout, so OnLog waits for the whole tick and no entry arrives between
    // drawing the queue and clearing it.
    logEntries.clear();

    const int lines = LineCount();
    // Counted in wrapped display lines: with maxLines 1000 and 1003 lines after insertion, the
    // first three display lines go.
    if (static_cast<std::uint32_t>(lines) > maxLines) {
        DeleteFirstLines(lines - static_cast<int>(maxLines));
    }

    // The remembered numbers are not adjusted for what was added or removed.
    const int length = redMain->document()->characterCount() - 1;
    QTextCursor restored(redMain->document());
    // Clamping both ends to the last position keeps a selection that lay past the new end valid.
    restored.setPosition(std::min(selStart, length));
    restored.setPosition(std::min(selStart + selLength, length), QTextCursor::KeepAnchor);
    redMain->setTextCursor(restored);

    // Auto scroll puts the caret at the end, replacing the restored selection. Otherwise the view
    // returns to the line that was first visible before the tick.
    if (chbAutoScroll->isChecked()) {
        QTextCursor caret(redMain->document());
        caret.movePosition(QTextCursor::End);
        redMain->setTextCursor(caret);
        redMain->ensureCursorVisible();
    } else {
        ScrollToLine(firstVisible);
    }
    redMain->setUpdatesEnabled(true);
}

void TfrmLog::EnsureLayoutWidth() {
    // A hidden text edit does not lay out its text; give it the width it will
    // have when shown, so that lines are counted as they will be displayed.
    if (!redMain->isVisible()) {
        const int width =
            redMain->contentsRect().width() - redMain->verticalScrollBar()->sizeHint().width();
        // The width is the frame's contents less the always-shown scroll bar. It is set only when
        // it differs, because setting it lays the document out again.
        if (width > 0 && redMain->document()->textWidth() != width) {
            redMain->document()->setTextWidth(width);
        }
    }
    // Asking for the size forces the layout to finish, so every block's layout has its lines.
    redMain->document()->documentLayout()->documentSize();
}

int TfrmLog::LineCount() {
    EnsureLayoutWidth();
    int lines = 0;
    for (QTextBlock block = redMain->document()->begin(); block.isValid(); block = block.next()) {
        if (!IsTrailingEmptyBlock(block)) {
            lines += BlockLines(block);
        }
    }
    return lines;
}

int TfrmLog::FirstVisibleLine() {
    EnsureLayoutWidth();
    QAbstractTextDocumentLayout* layout = redMain->document()->documentLayout();
    const qreal top = redMain->verticalScrollBar()->value() + redMain->document()->documentMargin();
    int index = 0;
    for (QTextBlock block = redMain->document()->begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        const QTextLayout* text = block.layout();
        for (int i = 0; i < BlockLines(block); ++i, ++index) {
            // A line counts as visible once its bottom lies below the top, so a line half scrolled
            // out is still the first visible one.
            if (rect.top() + text->lineAt(i).rect().bottom() > top) {
                return index;
            }
        }
    }
    // When no line reaches below the top, the count of all lines is returned; ScrollToLine finds
    // no such line and goes to the bottom.
    return index;
}

void TfrmLog::ScrollToLine(int line) {
    EnsureLayoutWidth();
    QAbstractTextDocumentLayout* layout = redMain->document()->documentLayout();
    int index = 0;
    for (QTextBlock block = redMain->document()->begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        const QTextLayout* text = block.layout();
        for (int i = 0; i < BlockLines(block); ++i, ++index) {
            if (index == line) {
                // The scroll value becomes the line's top less the document margin, undoing the
                // margin that FirstVisibleLine added.
                const qreal y = rect.top() + text->lineAt(i).rect().top() -
                                redMain->document()->documentMargin();
                redMain->verticalScrollBar()->setValue(static_cast<int>(std::lround(y)));
                return;
            }
        }
    }
    // A line number past the end, as after trimming, scrolls to the bottom.
    redMain->verticalScrollBar()->setValue(redMain->verticalScrollBar()->maximum());
}

// Removes whole blocks while they fit into count, then the first lines of the next block. With
// blocks of 2 and 3 display lines and count 4, the first block goes with its paragraph break,
// leaving remaining at 2, and the cut ends at the start of the second block's third line.
void TfrmLog::DeleteFirstLines(int count) {
    int remaining = count;
    int cut = 0;
    for (QTextBlock block = redMain->document()->begin(); block.isValid() && remaining > 0;
         block = block.next()) {
        const int lines = BlockLines(block);
        if (lines <= remaining) {
            remaining -= lines;
            // Cutting up to the next block's start also removes this block's paragraph break. The
            // last block stops one short, before the document's final mark.
            cut = block.next().isValid() ? block.next().position()
                                         : block.position() + block.length() - 1;
        } else {
            cut = block.position() + block.layout()->lineAt(remaining).textStart();
            remaining = 0;
        }
    }
    // A fresh cursor sits at position 0, so the selection runs from the document start to cut.
    QTextCursor cursor(redMain->document());
    cursor.setPosition(cut, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void TfrmLog::FormShow() {
    // Runs on every show. Through the toggled connection, a changed value also opens or closes the
    // log file.
    chbLogToFile->setChecked(appSettings.Logging.LogToFile);
}

void TfrmLog::FormResize() {
    redMain->viewport()->update();
}

void TfrmLog::btnClearClick() {
    // Only the shown text goes; entries still queued appear at the next tick.
    redMain->clear();
}

void TfrmLog::chbLogToFileClick() {
    // The setting is stored before SetFile runs, so the choice is kept even when the file cannot
    // be opened; SetFile's result is not checked.
    appSettings.Logging.LogToFile = chbLogToFile->isChecked();
    CSingleton<CLog>::Instance()->SetFile(chbLogToFile->isChecked() ? logFileName()
                                                                    : std::string());
}

void TfrmLog::miCopyClick() {
    // selectedText marks breaks with U+2029 and U+2028; both become line feeds for the clipboard.
    QString text = redMain->textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QApplication::clipboard()->setText(text);
}

QString TfrmLog::DefaultSaveName() const {
    const QString directory = saveDirectory_;
    // A local timestamp such as yyyyMMdd_HHmmss, placed in saveDirectory_ when one is set; the
    // dialog's default suffix then adds .log.
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss");
    return directory.isEmpty() ? stamp : directory + '/' + stamp;
}

void TfrmLog::miSaveToFileClick() {
    saveDialog->selectFile(DefaultSaveName());
    // Cancelling, or accepting without a chosen file, does nothing.
    if (saveDialog->exec() != QDialog::Accepted || saveDialog->selectedFiles().isEmpty()) {
        return;
    }
    try {
        SaveToFile(saveDialog->selectedFiles().first());
    } catch (const std::exception& error) {
        QMessageBox::critical(this, QGuiApplication::applicationDisplayName(),
                              QString::fromLocal8Bit(error.what()));
    }
}

void TfrmLog::SaveToFile(const QString& fileName) {
    const std::string rtf = DocumentToRtf(*redMain->document());
    const QByteArray name = fileName.toLocal8Bit();
    // Binary mode keeps the RTF's \r\n line ends exactly as built.
    std::FILE* file = std::fopen(name.constData(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("Cannot create file \"" + name.toStdString() + "\". " +
                                 std::strerror(errno));
    }
    // errno is saved right after fwrite, because fclose may change it. When the write succeeded,
    // the close's own errno explains the failure.
    const bool written = std::fwrite(rtf.data(), 1, rtf.size(), file) == rtf.size();
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        throw std::runtime_error("Cannot write file \"" + name.toStdString() + "\". " +
                                 std::strerror(written ? errno : writeError));
    }
}

void TfrmLog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs after the base handler, on every show.
    FormShow();
}

void TfrmLog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

namespace {

// Appends text as local 8-bit bytes, escaped for RTF. Backslash and braces get a backslash, and
// tab becomes \tab. Every other byte below 0x20 or from 0x80 up becomes \'hh in lower-case hex, so
// 0x0A gives \'0a.
void AppendEscaped(std::string& out, const QString& text) {
    static const char kHex[] = "0123456789abcdef";
    for (const char signedByte : text.toLocal8Bit()) {
        const auto byte = static_cast<unsigned char>(signedByte);
        if (byte == '\\' || byte == '{' || byte == '}') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte == '\t') {
            out += "\\tab ";
        } else if (byte < 0x20 || byte >= 0x80) {
            out += "\\'";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        } else {
            out += static_cast<char>(byte);
        }
    }
}

}  // namespace

// Builds the body first while filling the font and colour tables, then writes the header with both
// tables ahead of the body that refers to them.
std::string DocumentToRtf(const QTextDocument& document) {
    std::vector<QString> fonts;
    std::vector<QColor> colors;
    // A linear search keeps first-seen order. The default font, added first, is therefore font 0,
    // the one \deff0 names.
    auto fontIndex = [&fonts](const QString& family) {
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            if (fonts[i] == family) {
                return static_cast<int>(i);
            }
        }
        fonts.push_back(family);
        return static_cast<int>(fonts.size() - 1);
    };
    auto colorIndex = [&colors](const QColor& color) {
        for (std::size_t i = 0; i < colors.size(); ++i) {
            if (colors[i] == color) {
                return static_cast<int>(i + 1);  // 0 is the reader's automatic colour
            }
        }
        colors.push_back(color);
        return static_cast<int>(colors.size());
    };

    const QFont defaultFont = document.defaultFont();
    fontIndex(defaultFont.family());

    std::string body;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) {
                continue;
            }
            const QTextCharFormat format = fragment.charFormat();
            const QStringList families = format.fontFamilies().toStringList();
            const QString family = families.isEmpty() ? defaultFont.family() : families.first();
            const qreal points =
                format.fontPointSize() > 0 ? format.fontPointSize() : defaultFont.pointSizeF();
            const QBrush brush = format.foreground();
            // A fragment without a foreground brush uses colour 0, the reader's own default.
            const int color = brush.style() == Qt::NoBrush ? 0 : colorIndex(brush.color());
            body += "\\f" + std::to_string(fontIndex(family)) + "\\cf" + std::to_string(color) +
                    "\\fs" + std::to_string(std::max(1L, std::lround(points * 2))) + ' ';
            QString text = fragment.text();
            text.replace(QChar::LineSeparator, QChar::ParagraphSeparator);
            // Line separators, and any paragraph separators left inside a fragment, become \line,
            // keeping those breaks within one RTF paragraph.
            const QStringList pieces = text.split(QChar::ParagraphSeparator);
            for (int i = 0; i < pieces.size(); ++i) {
                if (i > 0) {
                    body += "\\line ";
                }
                AppendEscaped(body, pieces[i]);
            }
        }
        // Blocks are separated by \par, and none follows the last block, so a trailing empty block
        // adds no extra paragraph.
        if (block.next().isValid()) {
            body += "\\par\r\n";
        }
    }

    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        rtf += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
        AppendEscaped(rtf, fonts[i]);
        rtf += ";}";
    }
    // The colour table opens with an empty entry, so listed colours start at 1, as colorIndex
    // numbers them.
    rtf += "}\r\n{\\colortbl ;";
    for (const QColor& color : colors) {
        rtf += "\\red" + std::to_string(color.red()) + "\\green" + std::to_string(color.green()) +
               "\\blue" + std::to_string(color.blue()) + ';';
    }
    rtf += "}\r\n\\pard ";
    rtf += body;
    rtf += "}\r\n";
    return rtf;
}
