/*
 * Holds the one application object and sends every exception that escapes event dispatch, or a
 * handler wrapped by RunHandler, to a single modal error box. CreateForm records each window with
 * a callback that nulls its global reference. DestroyForms, which the destructor also runs, pops
 * the windows last created first, clears each reference and deletes the window. The settings and
 * log file names come from the executable path, taken from the live application object when there
 * is one.
 */
#include "ui/Application.h"

#include <QMessageBox>
#include <exception>

#include "log/LogUnit.h"
#include "platform/ExePath.h"

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), exeName_(ExecutablePath()) {
    Application = this;
}

TApplication::~TApplication() {
    DestroyForms();
    Application = nullptr;
}

void TApplication::SetTitle(const QString& title) {
    setApplicationDisplayName(title);
}

QString TApplication::Title() const {
    return applicationDisplayName();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        // A non-standard exception carries no text, so the box shows an empty message.
        ShowException(QString());
    }
    // Reached only after an exception: the event counts as not handled, and the program goes on.
    return false;
}

void TApplication::RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowException(QString());
    }
}

void TApplication::ShowException(const QString& message) {
    QMessageBox box(QMessageBox::Critical, Title(), message, QMessageBox::Ok, activeWindow());
    box.setObjectName("errorBox");
    box.exec();
}

void TApplication::FormCreated(QWidget* form) {
    if (auto* log = qobject_cast<TfrmLog*>(form)) {
        log->logFileName = [] { return LogFileName(); };
    }
}

void TApplication::DestroyForms() {
    while (!forms_.empty()) {
        // Copied out because pop_back destroys the record that holds the callback.
        const FormRecord record = forms_.back();
        forms_.pop_back();
        // The global reference is nulled before the delete, so no global points at a window that
        // is being destroyed.
        record.clearReference();
        delete record.form;
    }
}

std::string SettingsFileName() {
    return ChangeFileExt(Application != nullptr ? Application->ExeName() : ExecutablePath(),
                         ".json");
}

std::string LogFileName() {
    return ChangeFileExt(Application != nullptr ? Application->ExeName() : ExecutablePath(),
                         ".log");
}
