// Renders each window of the program to a PNG file, for looking at the forms
// without a desktop: velmarin_screenshots --output DIR. Meant for the offscreen
// platform (scripts/screenshots.sh); it writes no settings file.
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>

#include "log/LogUnit.h"
#include "platform/Screen.h"
#include "settings/Settings.h"
#include "ui/Application.h"
#include "ui/FormAbout.h"
#include "ui/FormMain.h"
#include "ui/FormSettings.h"

namespace {

// Pending events are processed first so that layout and paint requests reach the window before
// grab() renders it. The picture is saved as NAME.png in the output folder. On success its path
// goes to standard output; on failure the path goes to standard error and the function returns
// false.
bool Save(QWidget* window, const QDir& output, const char* name) {
    QCoreApplication::processEvents();
    const QString path = output.filePath(QString(name) + ".png");
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Binary mode writes the '\n' line ends as given. The stream is a temporary, so it is closed at
// the end of the statement.
void WriteFile(const QString& path, const char* text) {
    std::ofstream(path.toLocal8Bit().toStdString(), std::ios::binary) << text;
}

}  // namespace

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf("--output");
    // Exit status 2 when --output is absent, or when it is the last argument with no folder after
    // it.
    if (at < 0 || at + 1 >= arguments.size()) {
        std::fprintf(stderr, "usage: velmarin_screenshots --output DIR\n");
        return 2;
    }
    const QDir output(arguments[at + 1]);
    if (!QDir().mkpath(output.path())) {
        std::fprintf(stderr, "Cannot create %s\n", qPrintable(output.path()));
        return 1;
    }
    // A folder of its own: the settings and log files are looked for there.
    QTemporaryDir home;
    application.SetExeName(home.filePath("velmarin").toLocal8Bit().toStdString());
    application.SetTitle("Velmarin");
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        SetScreenSize({screen->geometry().width(), screen->geometry().height()});
    }

    application.CreateForm(frmMain);
    application.CreateForm(frmSettings);
    application.CreateForm(frmAbout);
    application.CreateForm(frmLog);

    bool ok = true;
    frmMain->show();
    // Each result is combined with &=, so every window is still saved after one fails, and the
    // combined result decides the exit status.
    ok &= Save(frmMain, output, "main");

    frmMain->showMaximized();
    QCoreApplication::processEvents();
    // The sample holds a "$Id:" line comment and a plain block comment, and it is passed to
    // btnTestClick before the maximized shot is taken.
    frmMain->memoIn->setPlainText("int a; // $Id: x.c 1 $\n/* keep */ int b;\n");
    frmMain->btnTestClick();
    ok &= Save(frmMain, output, "main-maximized");
    frmMain->showNormal();

    frmSettings->settings = &appSettings;
    frmSettings->show();
    ok &= Save(frmSettings, output, "settings-general");
    // Index 1 of pcGeneral gives the second picture of the settings form; index 0 is put back
    // after hiding, so the form is left as it was shown first.
    frmSettings->pcGeneral->setCurrentIndex(1);
    ok &= Save(frmSettings, output, "settings-logging");
    frmSettings->hide();
    frmSettings->pcGeneral->setCurrentIndex(0);

    frmAbout->show();
    ok &= Save(frmAbout, output, "about");
    frmAbout->hide();

    // A small project, processed from the main window, then the log after the next tick.
    QDir project(home.filePath("project"));
    project.mkpath("src");
    WriteFile(project.filePath("main.c"), "/* $Id: main.c 1 $ */\nint main(void) { return 0; }\n");
    WriteFile(project.filePath("src/util.h"), "// $Id: util.h 7 $\nint util(void);\n");
    WriteFile(project.filePath("src/util.cpp"), "int util() { return 1; } // plain\n");
    frmMain->edProjectDir->setText(project.path());
    appSettings.Velmarin.DisableWarning = true;
    frmMain->btnDeleteCommentsClick();
    frmLog->show();
    frmLog->tmrUpdateTimer();
    ok &= Save(frmLog, output, "log");

    application.DestroyForms();
    // Exit status 0 only when every Save succeeded, 1 otherwise.
    return ok ? 0 : 1;
}
