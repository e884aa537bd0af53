/*
 * Checks the program-wide Application object: an exception thrown from an event handler, or from a
 * handler run through RunHandler, is shown with its text in a critical message box, and the
 * program keeps going. Forms made by CreateForm are destroyed in reverse order of creation, and
 * the caller's pointers are set to null. Each box is answered by a ModalAnswer set up before the
 * action that opens it, and answered() reports how many boxes it handled.
 */
#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include "UiTestSupport.h"

namespace uitest {
namespace {

// An object whose event handler fails, as any handler of the program may.
class FailingHandler : public QObject {
  public:
    // A user event type that QObject does not handle itself, so only the override below reacts to
    // it.
    static inline const QEvent::Type kFail = static_cast<QEvent::Type>(QEvent::User + 1);
    int handled = 0;

  protected:
    bool event(QEvent* event) override {
        if (event->type() != kFail) {
            return QObject::event(event);
        }
        // The count rises before the throw, so the first, failing event counts too; reaching 2
        // shows the second event was still delivered after the exception.
        if (++handled == 1) {
            throw std::runtime_error("disk on fire");
        }
        return true;
    }
};

TEST(ApplicationTest, ErrorEscapingAnEventHandlerIsShownAndTheProgramGoesOn) {
    FailingHandler handler;
    BoxSeen seen;
    ModalAnswer answer(PressInBox(QMessageBox::Ok, seen));
    QCoreApplication::postEvent(&handler, new QEvent(FailingHandler::kFail));
    QCoreApplication::postEvent(&handler, new QEvent(FailingHandler::kFail));
    // Waits up to five seconds for both events, but only one box is expected, for the first event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler.handled == 2; }, 5000));
    ASSERT_EQ(answer.answered(), 1);
    EXPECT_EQ(seen.text, "disk on fire");
    EXPECT_EQ(seen.title, "Velmarin");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

TEST(ApplicationTest, HandlerErrorIsShownWithoutPassingThroughTheToolkit) {
    BoxSeen seen;
    ModalAnswer answer(PressInBox(QMessageBox::Ok, seen));
    bool after = false;
    // after is set only if RunHandler returns normally, so the check at the end shows the
    // exception did not leave the call.
    Application->RunHandler([] { throw std::runtime_error("cannot go on"); });
    after = true;
    ASSERT_EQ(answer.answered(), 1);
    EXPECT_EQ(seen.text, "cannot go on");
    EXPECT_TRUE(after);
}

TEST(ApplicationTest, FormsAreDestroyedLastCreatedFirstAndReferencesCleared) {
    QWidget* first = nullptr;
    QWidget* second = nullptr;
    Application->CreateForm(first);
    Application->CreateForm(second);
    // Copies are kept because DestroyForms is expected to set first and second to null, while the
    // destroyed slots still need to tell the windows apart.
    QWidget* const firstWindow = first;
    QWidget* const secondWindow = second;
    std::vector<QWidget*> order;
    QObject::connect(first, &QObject::destroyed, [&] { order.push_back(firstWindow); });
    QObject::connect(second, &QObject::destroyed, [&] { order.push_back(secondWindow); });
    Application->DestroyForms();
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    // second was created last, so it must be destroyed first.
    EXPECT_EQ(order, (std::vector<QWidget*>{secondWindow, firstWindow}));
}

}  // namespace
}  // namespace uitest
