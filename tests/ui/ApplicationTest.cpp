#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include "UiTestSupport.h"

namespace uitest {
namespace {

// A widget whose event handler fails, as any handler of the program may.
class FailingButton : public QPushButton {
  public:
    int clicks = 0;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QPushButton::mouseReleaseEvent(event);
        if (++clicks == 1) {
            throw std::runtime_error("disk on fire");
        }
    }
};

TEST(ApplicationTest, ErrorEscapingAnEventHandlerIsShownAndTheProgramGoesOn) {
    FailingButton button;
    button.show();
    BoxSeen seen;
    ModalAnswer answer(PressInBox(QMessageBox::Ok, seen));
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(answer.answered(), 1);
    EXPECT_EQ(seen.text, "disk on fire");
    EXPECT_EQ(seen.title, "Velmarin");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(button.clicks, 2);
}

TEST(ApplicationTest, FormsAreDestroyedLastCreatedFirstAndReferencesCleared) {
    QWidget* first = nullptr;
    QWidget* second = nullptr;
    Application->CreateForm(first);
    Application->CreateForm(second);
    QWidget* const firstWindow = first;
    QWidget* const secondWindow = second;
    std::vector<QWidget*> order;
    QObject::connect(first, &QObject::destroyed, [&] { order.push_back(firstWindow); });
    QObject::connect(second, &QObject::destroyed, [&] { order.push_back(secondWindow); });
    Application->DestroyForms();
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(order, (std::vector<QWidget*>{secondWindow, firstWindow}));
}

}  // namespace
}  // namespace uitest
