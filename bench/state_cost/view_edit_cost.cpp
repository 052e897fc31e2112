// What the Qt view spends when the session bar's eight figures and its
// caption are written again with the values they have, as every repeated
// state message of a session did before the main window learned to skip
// them. A lock window shows a local page; under callgrind only the repeats
// are counted, each followed by one turn of the event loop so that the
// page scripts are handed on to the renderer.
//
//   view_edit_cost <page file> [repeats]     (QT_QPA_PLATFORM=offscreen works)
#include <valgrind/callgrind.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_screen.h"
#include "platform/qt/qt_ui.h"

namespace {

struct Loaded : ov::FormEvents {
  bool done = false;
  void onDocumentComplete(bool topLevel, const std::string&) override { done = done || topLevel; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: view_edit_cost <page file> [repeats]\n");
    return 2;
  }
  const std::string page = argv[1];
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 50;
  ov::qt::prepareApplication();
  QApplication app(argc, argv);
  ov::qt::QtScreen screen;
  ov::qt::QtUi ui(screen, page.substr(0, page.rfind('/')));
  auto view = ui.createForm(ov::FormKind::Logon);
  Loaded loaded;
  view->setEvents(&loaded);
  view->setVisible(true);
  view->navigate(page, ov::kNavNoHistory);
  QElapsedTimer waited;
  waited.start();
  while (!loaded.done && waited.elapsed() < 600000) app.processEvents(QEventLoop::WaitForMoreEvents, 100);
  if (!loaded.done) {
    std::fprintf(stderr, "the page never loaded\n");
    return 1;
  }
  const char* labels[] = {"lblLogonTime",      "lblElapsedTime", "lblAmount",       "lblRemainingTime",
                          "lblRemainingAmount", "lblTotalBilled", "lblTotalPayment", "lblBalance"};
  CALLGRIND_ZERO_STATS;
  CALLGRIND_TOGGLE_COLLECT;
  for (int i = 0; i < repeats; ++i) {
    for (const char* id : labels) view->setElementText(id, "1.25");
    view->setCaption("OV  <0.25> <0:05>");
    app.processEvents();
  }
  CALLGRIND_TOGGLE_COLLECT;
  std::printf("view: %d repeats of eight figures and the caption\n", repeats);
  view.reset();
  return 0;
}
