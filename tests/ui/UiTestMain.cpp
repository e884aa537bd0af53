// Runs the window tests inside one application object on the offscreen
// platform (unless QT_QPA_PLATFORM says otherwise).
#include <gtest/gtest.h>

#include <QScreen>
#include <cstdlib>

#include "platform/Screen.h"
#include "ui/Application.h"

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", VELMARIN_OFFSCREEN, 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    application.SetTitle("Velmarin");
    // Closing a test's main window must not end anything.
    application.setQuitOnLastWindowClosed(false);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        SetScreenSize({screen->geometry().width(), screen->geometry().height()});
    }
    return RUN_ALL_TESTS();
}
