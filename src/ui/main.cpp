// Velmarin, the desktop program: wires the application object and its four
// windows together and runs the message loop. It takes no arguments.
#include <QScreen>

#include "log/LogUnit.h"
#include "platform/Screen.h"
#include "ui/Application.h"
#include "ui/FormAbout.h"
#include "ui/FormMain.h"
#include "ui/FormSettings.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    application.SetTitle("Velmarin");
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        SetScreenSize({screen->geometry().width(), screen->geometry().height()});
    }
    application.RunHandler([&application] {
        application.CreateForm(frmMain);
        application.CreateForm(frmSettings);
        application.CreateForm(frmAbout);
        application.CreateForm(frmLog);
        frmMain->show();
        application.exec();
    });
    application.DestroyForms();
    return 0;
}
