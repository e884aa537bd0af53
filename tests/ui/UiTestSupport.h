// Shared pieces of the window tests: a fixture that starts the program's four
// windows as the program does, in a folder of their own (the settings and log
// files are kept beside the "executable" there), and a way to answer modal
// boxes without hanging.
#pragma once
#include "support/FileBytes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "log/Log.h"
#include "log/LogUnit.h"
#include "settings/Settings.h"
#include "ui/Application.h"
#include "ui/FormAbout.h"
#include "ui/FormMain.h"
#include "ui/FormSettings.h"

namespace uitest {

namespace fs = std::filesystem;

// Calls `answer` with the next modal window that opens (message box or
// dialog) once it runs its own loop. The answer must close it.
class ModalAnswer {
  public:
    explicit ModalAnswer(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                timer_.stop();
                ++answered_;
                answer_(modal);
            }
        });
        timer_.start();
    }
    int answered() const { return answered_; }

  private:
    std::function<void(QWidget*)> answer_;
    QTimer timer_;
    int answered_ = 0;
};

// What a message box showed, and which button the answer pressed.
struct BoxSeen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButtons buttons;
};

// Answers the next message box with `press`, recording what it showed in `seen`.
inline std::function<void(QWidget*)> PressInBox(QMessageBox::StandardButton press, BoxSeen& seen) {
    return [press, &seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            modal->close();
            return;
        }
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.defaultButton = box->defaultButton() != nullptr
                                 ? box->standardButton(box->defaultButton())
                                 : QMessageBox::NoButton;
        box->button(press)->click();
    };
}

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("velmarin-ui-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Application->SetExeName((dir_ / "velmarin").string());
        appSettings = Settings{};
    }

    void TearDown() override {
        Application->DestroyForms();
        CSingleton<CLog>::Instance()->SetFile("");
        CSingleton<CLog>::Release();
        fs::remove_all(dir_);
    }

    // Start-up as the program does it: the four windows in order, the main one shown.
    void Start(bool show = true) {
        appSettings = Settings{};
        Application->CreateForm(frmMain);
        Application->CreateForm(frmSettings);
        Application->CreateForm(frmAbout);
        Application->CreateForm(frmLog);
        if (show) {
            frmMain->show();
        }
    }

    // Closing the main window and ending the program, as far as the files go.
    void Stop() {
        frmMain->close();
        Application->DestroyForms();
    }

    fs::path SettingsFile() const { return dir_ / "velmarin.json"; }
    fs::path LogFile() const { return dir_ / "velmarin.log"; }

    fs::path dir_;
};

}  // namespace uitest
