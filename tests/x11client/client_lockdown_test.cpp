// The client's lockdown on a real desktop: the ovclient program, its hook
// library and real foreign programs on the test display, driven over a
// loopback link by a small café server.
#include <algorithm>

#include "x11client/client_fixture.h"

namespace ov::test {
namespace {

// The fields of the client's window reports (" 20|class|handle|exe|window").
std::vector<std::vector<std::string>> windowReports(const CafeLoopback& cafe) {
  std::vector<std::vector<std::string>> out;
  for (const auto& m : cafe.received()) {
    if (m.rfind(" 20|", 0) != 0) continue;
    std::vector<std::string> f;
    for (std::size_t start = 0;;) {
      auto bar = m.find('|', start);
      f.push_back(m.substr(start, bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    out.push_back(f);
  }
  return out;
}

bool reported(const CafeLoopback& cafe, xcb_window_t w) {
  auto reports = windowReports(cafe);
  return std::any_of(reports.begin(), reports.end(),
                     [&](const auto& f) { return f.size() == 5 && f[4] == std::to_string(w); });
}

class ClientLockdownTest : public ClientTest {
 protected:
  // Starts the client in a customer session (the server answers its greeting
  // with state 1) and waits until it has unlocked.
  void startInSession() {
    cafe.greetState = 1;
    startConnectedClient();
    ASSERT_TRUE(waitUntil([&] { return cafe.requested("/ws/wsLogonProfile.asp?wsName=WS07"); }));
    ASSERT_TRUE(waitUntil([&] { return activeWindow() != mainWindow || !hasState(mainWindow, "_NET_WM_STATE_ABOVE"); }));
  }
  // Starts a foreign program and waits until its window is reported to the server.
  std::unique_ptr<ForeignWindow> open(std::vector<std::string> args, const std::string& exe = OV_FOREIGN_WINDOW) {
    auto f = std::make_unique<ForeignWindow>(std::move(args), exe);
    EXPECT_TRUE(waitUntil([&] { return f->window() != 0 && reported(cafe, f->window()); })) << "not reported";
    return f;
  }
};

TEST_F(ClientLockdownTest, SessionWindowIsReportedHiddenOnLockAndShownOnUnlock) {
  startInSession();
  auto notes = open({"--class", "OvNotes"});
  const xcb_window_t w = notes->window();
  ASSERT_NE(w, 0u);

  auto reports = windowReports(cafe);
  auto it = std::find_if(reports.begin(), reports.end(), [&](auto& f) { return f.back() == std::to_string(w); });
  ASSERT_NE(it, reports.end());
  ASSERT_EQ(it->size(), 5u);
  EXPECT_EQ((*it)[1], "OvNotes");            // WM_CLASS class
  EXPECT_EQ((*it)[3], "ov_foreign_window");  // the executable's name from /proc
  ASSERT_TRUE(waitUntil([&] { return viewable(w); }));

  cafe.sendState(0);
  EXPECT_TRUE(waitUntil([&] { return !viewable(w) && locked(); })) << "the session window stayed visible";
  EXPECT_TRUE(notes->program->running());

  cafe.sendState(1);
  EXPECT_TRUE(waitUntil([&] { return viewable(w); })) << "the session window was not shown again";
}

TEST_F(ClientLockdownTest, WindowDestroyedDuringTheSessionIsForgotten) {
  startInSession();
  xcb_window_t gone = 0;
  {
    auto first = open({"--class", "OvShortLived"});
    gone = first->window();
  }  // killed: its window goes while the workstation is unlocked
  ASSERT_TRUE(waitUntil([&] { return !x->isWindow(gone); }));

  cafe.sendState(0);
  ASSERT_TRUE(waitUntil([&] { return locked(); }));
  // Opened while locked: not part of the session, so no lock or unlock hides it.
  ForeignWindow later({"--class", "OvLater"});
  ASSERT_TRUE(waitUntil([&] { return later.window() != 0 && viewable(later.window()); }));
  cafe.sendState(1);
  ASSERT_TRUE(waitUntil([&] { return !locked(); }));
  cafe.sendState(0);
  ASSERT_TRUE(waitUntil([&] { return locked(); }));
  // X hands a new program the ids of one that went, so a record kept for the
  // destroyed window would now hide this one.
  if (later.window() != gone) std::printf("note: the window id was not reused; the stale-record check is weaker\n");
  EXPECT_TRUE(viewable(later.window()));
}

TEST_F(ClientLockdownTest, MissingHookLibraryShowsMessage1003AndEnds) {
  const fs::path folder = dir / "program";
  fs::create_directories(folder);
  fs::copy_file(fs::path(OV_PROGRAM_FOLDER) / "ovclient", folder / "ovclient");
  for (const char* page : {"wsStopped.htm", "wsPassword.htm", "wsSecurityOptions.htm"})
    fs::copy_file(fs::path(OV_PROGRAM_FOLDER) / page, folder / page);
  startClient(folder.string());
  ASSERT_TRUE(waitUntil([&] { return !client->running(); })) << "the client kept running";
  EXPECT_TRUE(client->exitedNormally());
  EXPECT_NE(WEXITSTATUS(client->status()), 0);
  EXPECT_TRUE(cafe.requested("/ws/wsMessage.asp?msgID=1003")) << "the message page was never asked for";
}

}  // namespace
}  // namespace ov::test
