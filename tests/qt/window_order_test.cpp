// The one order of the program's own windows above the lock's cover, and
// what QtUi makes of its live windows.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/qt/qt_form_view.h"
#include "platform/qt/qt_screen.h"
#include "platform/qt/qt_ui.h"
#include "platform/qt/screen_cover.h"
#include "platform/qt/window_order.h"
#include "wait.h"

namespace ov::qt {
namespace {

using test::waitUntil;

TEST(WindowOrder, LayersFirstThenTheWindowRaisedLast) {
  QWidget page, dialogA, dialogB, ad, box, popup;
  // Layer decides the order first, and the third field breaks ties within a layer. dialogB at 7
  // sorts above dialogA at 5, while page, despite its highest number 9, stays at the bottom
  // because its layer is lowest.
  const std::vector<QWidget*> order = stackingOrder({
      {&popup, WindowLayer::Popup, 0},
      {&box, WindowLayer::MessageBox, 1},
      {&ad, WindowLayer::Advertisement, 2},
      {&dialogB, WindowLayer::Dialog, 7},  // raised after A
      {&dialogA, WindowLayer::Dialog, 5},
      {&page, WindowLayer::LockPage, 9},  // raised last, still at the bottom
  });
  EXPECT_EQ(order, (std::vector<QWidget*>{&page, &dialogA, &dialogB, &ad, &box, &popup}));
  EXPECT_EQ(layerOf(FormKind::Logon), WindowLayer::LockPage);
  EXPECT_EQ(layerOf(FormKind::Advertisement), WindowLayer::Advertisement);
  // Every other form kind listed here shares the Dialog layer.
  for (FormKind k : {FormKind::LogonUser, FormKind::ChangePassword, FormKind::HtmlMessage, FormKind::CustomerHistory,
                     FormKind::ServiceOrder, FormKind::TimeoutMessage, FormKind::NetConfig})
    EXPECT_EQ(layerOf(k), WindowLayer::Dialog);
}

// Stands in for the X11 lock: records what the forms ask of it.
class RecordingCover : public ScreenCover {
 public:
  QRect desktop() const override { return {0, 0, 4000, 3000}; }
  void engage(QWidget* window) override { engaged = window; }
  void release() override { engaged = nullptr; }
  // Counts the notifications that the order changed; the test only needs a non-zero count.
  void orderChanged() override { ++changes; }
  // Exposes the base class's bottom-first list of the program's own windows, so the test can check
  // the order the UI keeps.
  std::vector<QWidget*> order() const { return ownWindowsBottomFirst(); }
  QWidget* engaged = nullptr;
  int changes = 0;
};

TEST(WindowOrder, UiOrdersItsFormsAndGivesAMessageBoxToTheDialogOnTop) {
  QtScreen screen;
  QtUi ui{screen, "/nonexistent"};
  RecordingCover cover;
  ui.setScreenCover(&cover);
  auto main = ui.createForm(FormKind::Logon);
  auto ad = ui.createForm(FormKind::Advertisement);
  auto first = ui.createForm(FormKind::HtmlMessage);
  auto second = ui.createForm(FormKind::LogonUser);
  auto* mainView = static_cast<QtFormView*>(main.get());
  // Reaches a form's top-level widget, so it can be compared with the entries in the cover's
  // order.
  auto window = [](const std::unique_ptr<FormView>& f) { return static_cast<QtFormView*>(f.get())->window(); };

  // With a native cover the lock page keeps its place, above the cover.
  main->setVisible(true);
  mainView->window()->setGeometry(100, 50, 320, 200);
  main->setCovering(true);
  EXPECT_EQ(cover.engaged, mainView->window());
  // Engaging the cover leaves the lock page's geometry as it was set.
  EXPECT_EQ(mainView->window()->geometry(), QRect(100, 50, 320, 200));

  ad->setVisible(true);
  second->setVisible(true);
  first->setVisible(true);  // shown last: the top dialog
  EXPECT_GT(cover.changes, 0);
  // Bottom first: the lock page, then the dialogs in the order they were shown, then the
  // advertisement, whose layer lies above every dialog.
  EXPECT_EQ(cover.order(), (std::vector<QWidget*>{window(main), window(second), window(first), window(ad)}));
  // Activating a dialog moves it to the top of the dialog layer, still below the advertisement.
  static_cast<QtFormView*>(second.get())->windowActivated();  // the customer picks the other dialog
  EXPECT_EQ(cover.order(), (std::vector<QWidget*>{window(main), window(first), window(second), window(ad)}));

  QWidget* owner = nullptr;
  bool boxOnTop = false;
  QTimer poll;
  // messageBox() blocks in a modal loop, so a timer polls for the box. It records the box's parent
  // and whether the box is last in the cover's order, then accepts it to end the loop.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    owner = box->parentWidget();
    boxOnTop = cover.order().back() == box;
    box->accept();
  });
  poll.start(20);
  ui.messageBox("Wrong password", "Orvane Workstation");
  EXPECT_EQ(owner, window(second)) << "the box belongs to the dialog on top";
  EXPECT_TRUE(boxOnTop);
  // Once the box has closed, the advertisement is again the highest window.
  EXPECT_EQ(cover.order().back(), window(ad)) << "the box is gone from the order";

  main->setCovering(false);
  EXPECT_EQ(cover.engaged, nullptr);
  // cover is destroyed before ui, so ui is detached from it first.
  ui.setScreenCover(nullptr);
}

}  // namespace
}  // namespace ov::qt
