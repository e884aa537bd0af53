// The application object: owns the program's windows, knows the executable's
// path (from which the settings and log file names are formed), and is the
// standard error display: an exception that escapes an event handler is shown
// in a message box with its message, and the program goes on.
#pragma once

#include <QApplication>
#include <functional>
#include <string>
#include <vector>

class TApplication : public QApplication {
    Q_OBJECT

  public:
    TApplication(int& argc, char** argv);
    // Destroys the windows still owned, last created first.
    ~TApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Sets the title that the task bar shows and the About box copies.
    void SetTitle(const QString& title);
    QString Title() const;

    // Full path of the running executable. Tests place it in a folder of their own.
    const std::string& ExeName() const { return exeName_; }
    void SetExeName(std::string exeName) { exeName_ = std::move(exeName); }

    // Creates a window owned by the application and sets its global reference.
    template <class Form>
    void CreateForm(Form*& reference) {
        reference = new Form();
        forms_.push_back(FormRecord{reference, [&reference] { reference = nullptr; }});
        FormCreated(reference);
    }

    // Destroys every owned window, last created first, and clears the references.
    void DestroyForms();

    // Shows `message` as the standard error display does.
    void ShowException(const QString& message);

    // Runs a handler; an exception that escapes it goes to ShowException.
    void RunHandler(const std::function<void()>& handler);

  private:
    struct FormRecord {
        QWidget* form;
        std::function<void()> clearReference;
    };

    void FormCreated(QWidget* form);

    std::string exeName_;
    std::vector<FormRecord> forms_;
};

// The one application object, set while it exists.
extern TApplication* Application;

// The settings file and the log file beside the executable.
std::string SettingsFileName();
std::string LogFileName();

// A slot that runs `method` of `object` through Application->RunHandler.
template <class Object>
std::function<void()> Handler(Object* object, void (Object::*method)()) {
    return [object, method] {
        if (Application != nullptr) {
            Application->RunHandler([object, method] { (object->*method)(); });
        } else {
            (object->*method)();
        }
    };
}
