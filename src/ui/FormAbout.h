// The About box: the program's name, the file version read from its own file,
// the build time, the copyright line and a link to the program's documentation.
// Its texts are filled once, when it is created.
#pragma once

#include <QDialog>
#include <string>

class QFrame;
class QLabel;
class QPushButton;

class TfrmAbout : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;
    QPushButton* OKButton;
    QLabel* lblVersion;
    QLabel* lblInfo1;
    QLabel* lblInfo2;
    QLabel* lblInfo3;
    QLabel* lblBuilt;
    QLabel* lblBuildTimestamp;

    void lblInfo2Click();

    // The file that the link opens: its caption beside the executable, else the
    // copy in the source tree the program was built from.
    QString LinkTarget() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TfrmAbout* frmAbout;

// The build time as the compiler's date and time macros give it: "Mmm dd yyyy, hh:mm:ss".
std::string BuildTimestamp();
