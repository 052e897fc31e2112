// The client's lockdown on a real desktop: the ovclient program, its hook
// library and real foreign programs on the test display, driven over a
// loopback link by a small café server.
#include <algorithm>
#include <clocale>
#include <fstream>
#include <iterator>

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

std::string sentText(const CafeLoopback& cafe) {
  std::string out;
  for (const auto& m : cafe.received()) out += "[" + m + "] ";
  return out;
}

// A window id can come back for a new window, and a report of a window that
// has gone carries no class: name the class to wait for one window's report.
bool reported(const CafeLoopback& cafe, xcb_window_t w, const std::string& windowClass = {}) {
  auto reports = windowReports(cafe);
  return std::any_of(reports.begin(), reports.end(), [&](const auto& f) {
    return f.size() == 5 && f[4] == std::to_string(w) && (windowClass.empty() || f[1] == windowClass);
  });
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
    // While locked the first window shown may be the lock's stand-in, hidden
    // once the page is there: the session's main window is the one managed now.
    ASSERT_TRUE(waitUntil([&] { return (mainWindow = ownWindow()) != 0 && viewable(mainWindow); }));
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
  ASSERT_TRUE(waitUntil([&] { return reported(cafe, later.window(), "OvLater"); }));
  cafe.sendState(1);
  ASSERT_TRUE(waitUntil([&] { return !locked(); }));
  cafe.sendState(0);
  ASSERT_TRUE(waitUntil([&] { return locked(); }));
  // X hands a new program the ids of one that went, so a record kept for the
  // destroyed window would now hide this one.
  if (later.window() != gone) std::printf("note: the window id was not reused; the stale-record check is weaker\n");
  EXPECT_TRUE(viewable(later.window())) << "window " << later.window() << "; the client sent: " << sentText(cafe);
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

TEST_F(ClientLockdownTest, Command20ClosesPolitelyThenKillsAndCommand21SparesOwnWindows) {
  startInSession();
  auto polite = open({"--class", "OvPolite"});
  auto stubborn = open({"--class", "OvStubborn", "--ignore-delete"});

  cafe.send("20|" + std::to_string(polite->window()) + "|");
  ASSERT_TRUE(waitUntil([&] { return !polite->program->running(); }));
  EXPECT_TRUE(polite->program->exitedNormally())
      << "a program that closes its window was killed: status " << polite->program->status();

  cafe.send("20|" + std::to_string(stubborn->window()) + "|");
  ASSERT_TRUE(waitUntil([&] { return !stubborn->program->running(); })) << "the stubborn program survived";
  EXPECT_TRUE(stubborn->program->killedBySignal());

  // Without WM_DELETE_WINDOW the window manager is asked to close it, which
  // ends the program's connection; either way the program is gone.
  auto mute = open({"--class", "OvMute", "--no-protocols"});
  cafe.send("20|" + std::to_string(mute->window()) + "|");
  EXPECT_TRUE(waitUntil([&] { return !mute->program->running(); })) << "the program without close protocol survived";

  // Command 21 closes a foreign window, but never one of the client's own.
  auto other = open({"--class", "OvOther"});
  cafe.send("21|" + std::to_string(mainWindow) + "|");
  cafe.send("21|" + std::to_string(other->window()) + "|");
  ASSERT_TRUE(waitUntil([&] { return !other->program->running(); }));
  EXPECT_TRUE(client->running());
  EXPECT_TRUE(x->isWindow(mainWindow));
  EXPECT_TRUE(viewable(mainWindow));
}

TEST_F(ClientLockdownTest, DisallowedProgramIsClosedWhenItsWindowAppears) {
  // The same program under a name the café has disallowed (in capitals: the
  // comparison ignores letter case).
  const fs::path game = dir / "ovgame";
  fs::copy_file(OV_FOREIGN_WINDOW, game);
  cafe.setDisallowed({"OVGAME"});
  startInSession();
  auto allowed = open({"--class", "OvAllowed"});
  ForeignWindow disallowed({"--class", "OvGame"}, game.string());
  ASSERT_TRUE(waitUntil([&] { return !disallowed.program->running(); })) << "the disallowed program kept running";
  EXPECT_TRUE(waitUntil([&] { return reported(cafe, disallowed.window(), "OvGame"); }));
  EXPECT_TRUE(allowed->program->running());
  EXPECT_TRUE(viewable(allowed->window()));
}

TEST_F(ClientLockdownTest, AWindowWithoutAProcessIdIsReportedByItsProgramAndClosedWhenDisallowed) {
  if (access("/usr/bin/xmessage", X_OK) != 0) GTEST_SKIP() << "no xmessage";
  // xmessage sets no _NET_WM_PID: only the X server knows whose window it is.
  cafe.setDisallowed({"xmessage"});
  startInSession();
  Program xmessage({"/usr/bin/xmessage", "-name", "ovnote", "hello"});
  EXPECT_TRUE(waitUntil([&] {
    auto reports = windowReports(cafe);
    return std::any_of(reports.begin(), reports.end(),
                       [](const auto& f) { return f.size() == 5 && f[1] == "Xmessage" && f[3] == "xmessage"; });
  })) << sentText(cafe);
  EXPECT_TRUE(waitUntil([&] { return !xmessage.running(); })) << "xmessage kept running";
}

TEST_F(ClientLockdownTest, AWindowClaimingTheClientsProcessNeverGetsTheClientKilled) {
  startInSession();
  const std::string clientPid = std::to_string(client->pid());
  auto liar = open({"--class", "OvLiar", "--ignore-delete", "--claim-pid", clientPid});
  auto reports = windowReports(cafe);
  auto it = std::find_if(reports.begin(), reports.end(),
                         [&](auto& f) { return f.back() == std::to_string(liar->window()); });
  ASSERT_NE(it, reports.end());
  EXPECT_EQ((*it)[3], "ov_foreign_window");  // the program behind the window, not the one it names

  cafe.send("20|" + std::to_string(liar->window()) + "|");
  EXPECT_TRUE(waitUntil([&] { return !liar->program->running(); })) << "the window's own program survived";
  // Command 20 for the client's own window closes nothing and ends nobody.
  const auto pings = [&] { return std::count(cafe.received().begin(), cafe.received().end(), std::string(" 25|")); };
  const auto before = pings();
  cafe.send("20|" + std::to_string(mainWindow) + "|");
  cafe.sendState(1);
  ASSERT_TRUE(waitUntil([&] { return pings() > before || !client->running(); }));
  EXPECT_TRUE(client->running());
  EXPECT_TRUE(x->isWindow(mainWindow));
}

TEST_F(ClientLockdownTest, NotificationsForgedByAnotherProgramChangeNothing) {
  startInSession();
  auto notes = open({"--class", "OvForgeTarget"});
  const xcb_window_t w = notes->window();
  const auto reportsOf = [&](xcb_window_t window) {
    auto r = windowReports(cafe);
    return std::count_if(r.begin(), r.end(), [&](auto& f) { return f.back() == std::to_string(window); });
  };
  // The window manager gives it the focus (one more report); a window opened
  // after that and reported shows that all about it has been reported.
  ASSERT_TRUE(waitUntil([&] { return activeWindow() == w; }));
  auto settled = open({"--class", "OvSettled"});
  const auto reportsBefore = reportsOf(w);
  // Another program sends what once was the hook library's message format:
  // a flood of "created" and a "destroyed" for the session's window.
  xcb_client_message_event_t cm{};
  cm.response_type = XCB_CLIENT_MESSAGE;
  cm.format = 32;
  cm.window = mainWindow;
  cm.type = atom("_OV_HOOK");
  cm.data.data32[1] = w;
  cm.data.data32[0] = 0x403;
  for (int i = 0; i < 2000; ++i)
    xcb_send_event(conn(), 0, mainWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&cm));
  cm.data.data32[0] = 0x408;
  xcb_send_event(conn(), 0, mainWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&cm));
  xcb_flush(conn());
  // Reports go out in order: one about a window opened afterwards comes after
  // any the forgery could have caused.
  auto later = open({"--class", "OvAfterForgery"});
  EXPECT_EQ(reportsOf(w), reportsBefore) << "forged notifications were reported";

  // The window is still the session's: the lock hides it, the unlock shows it.
  cafe.sendState(0);
  EXPECT_TRUE(waitUntil([&] { return !viewable(w) && locked(); })) << "the session window escaped the lock";
  cafe.sendState(1);
  EXPECT_TRUE(waitUntil([&] { return viewable(w); }));
  EXPECT_TRUE(client->running());
}

TEST_F(ClientLockdownTest, LockWindowRisesAboveAnAboveWindowAndTakesTheFocus) {
  cafe.greetState = 0;
  startConnectedClient();
  ASSERT_TRUE(waitUntil([&] { return locked(); }));
  // A program started outside a session that wants to stay on top and has the focus.
  ForeignWindow pushy({"--class", "OvPushy", "--above"});
  ASSERT_TRUE(waitUntil([&] { return pushy.window() != 0 && viewable(pushy.window()); }));
  ASSERT_TRUE(waitUntil([&] { return reported(cafe, pushy.window(), "OvPushy"); }));
  cafe.sendState(1);
  ASSERT_TRUE(waitUntil([&] { return activeWindow() != mainWindow || !hasState(mainWindow, "_NET_WM_STATE_ABOVE"); }));
  x->setForegroundWindow(pushy.window());
  ASSERT_TRUE(waitUntil([&] { return activeWindow() == pushy.window(); }));
  ASSERT_TRUE(hasState(pushy.window(), "_NET_WM_STATE_ABOVE"));

  cafe.sendState(0);
  // The lock's cover above it, the lock page above the cover, the keyboard on the client.
  EXPECT_TRUE(waitUntil([&] {
    return locked() && rootStacking(coverWindow()) > rootStacking(pushy.window()) &&
           rootStacking(mainWindow) > rootStacking(coverWindow());
  })) << "focus on the client " << locked() << "; stacking: cover " << rootStacking(coverWindow()) << ", page "
      << rootStacking(mainWindow) << ", other " << rootStacking(pushy.window());
  EXPECT_TRUE(viewable(pushy.window()));  // not part of the session: left alone, but below
}

// --- the keyboard ---------------------------------------------------------------

struct Combo {
  const char* name;
  std::vector<std::uint32_t> keys;  // keysyms, modifiers first
};

constexpr std::uint32_t kAlt = 0xffe9, kCtrl = 0xffe3, kShift = 0xffe1;
const Combo kEscapeCombos[] = {
    {"Alt+Tab", {kAlt, 0xff09}},           {"Alt+Shift+Tab", {kAlt, kShift, 0xff09}},
    {"Alt+F4", {kAlt, 0xffc1}},            {"Super_L", {0xffeb}},
    {"Ctrl+Alt+Delete", {kCtrl, kAlt, 0xffff}}, {"Ctrl+Alt+F3", {kCtrl, kAlt, 0xffc0}},
};

class ClientKeyboardTest : public ClientLockdownTest {
 protected:
  std::uint16_t modifiers(const Combo& c) {
    std::uint16_t m = 0;
    for (auto k : c.keys)
      m |= k == kAlt ? XCB_MOD_MASK_1 : k == kCtrl ? XCB_MOD_MASK_CONTROL : k == kShift ? XCB_MOD_MASK_SHIFT : 0;
    return m;
  }
  // Whether another client holds the combination on the root window (the
  // window manager's key bindings, or the lock's).
  bool heldByOthers(const Combo& c) {
    xcb_keycode_t key = keycode(c.keys.back());
    auto* err = xcb_request_check(conn(), xcb_grab_key_checked(conn(), 1, root(), modifiers(c), key,
                                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool held = err != nullptr;
    std::free(err);
    if (!held) xcb_ungrab_key(conn(), key, root(), modifiers(c));
    xcb_flush(conn());
    return held;
  }
  // Types the combination and then a plain "a" into the focused program;
  // the "a" arriving shows everything before it was delivered or taken.
  bool reaches(ForeignWindow& app, const Combo& c) {
    const xcb_keycode_t a = keycode('a');
    const std::size_t before = app.program->lines().size();
    press(c.keys);
    press({'a'});
    auto since = [&](xcb_keycode_t code) {
      auto& ls = app.program->lines();
      return std::count(ls.begin() + static_cast<long>(before), ls.end(), "key " + std::to_string(code)) > 0;
    };
    EXPECT_TRUE(waitUntil([&] { return since(a); }, 30)) << c.name << ": typing did not reach the program";
    return since(keycode(c.keys.back()));
  }
};

TEST_F(ClientKeyboardTest, EscapeKeysAreHeldWhileLockedAndFreeAfterUnlock) {
  // The window manager keeps what it binds itself (openbox: Alt+Tab, Alt+F4 by
  // default), and the server may act on some combinations itself (Ctrl+Alt+F3):
  // those never reach a program and are not the lock's to take.
  ForeignWindow app({"--class", "OvTyping"});
  ASSERT_TRUE(waitUntil([&] { return app.window() != 0 && viewable(app.window()); }));
  // The window manager hands the focus to a window it maps, and the lock
  // window is mapped anew on every lock and unlock: focus until it holds.
  auto focusApp = [&] {
    ASSERT_TRUE(waitUntil([&] {
      xcb_set_input_focus(conn(), XCB_INPUT_FOCUS_POINTER_ROOT, app.window(), XCB_CURRENT_TIME);
      xcb_flush(conn());
      usleep(50 * 1000);
      auto* focus = xcb_get_input_focus_reply(conn(), xcb_get_input_focus(conn()), nullptr);
      const bool held = focus && focus->focus == app.window();
      std::free(focus);
      return held;
    }));
  };
  auto pings = [&] {
    const auto& r = cafe.received();
    return std::count(r.begin(), r.end(), std::string(" 25|"));
  };
  focusApp();
  std::vector<const Combo*> free;
  for (const Combo& c : kEscapeCombos)
    if (!heldByOthers(c) && reaches(app, c)) free.push_back(&c);
  ASSERT_GE(free.size(), 2u);

  cafe.greetState = 0;
  startConnectedClient();
  ASSERT_TRUE(waitUntil([&] { return locked(); }));
  // Even should the program get the keyboard focus while locked (the lock
  // takes it back), no key reaches it, the combinations nor plain typing:
  // the lock holds the keyboard.
  xcb_set_input_focus(conn(), XCB_INPUT_FOCUS_POINTER_ROOT, app.window(), XCB_CURRENT_TIME);
  xcb_flush(conn());
  const std::size_t heard = app.program->lines().size();
  for (const Combo* c : free) {
    SCOPED_TRACE(c->name);
    EXPECT_TRUE(heldByOthers(*c)) << "no window manager could take it either while locked";
    press(c->keys);
    press({'a'});
  }
  waitUntil([] { return false; }, 2);  // time for a key to arrive, were it let through
  EXPECT_EQ(app.program->lines().size(), heard) << "keys reached the program while locked";

  const auto before = pings();
  cafe.sendState(1);
  ASSERT_TRUE(waitUntil([&] { return pings() > before; })) << "the unlock was not answered";
  ASSERT_TRUE(waitUntil([&] { return !hasState(mainWindow, "_NET_WM_STATE_ABOVE"); }));
  ASSERT_TRUE(waitUntil([&] { return !heldByOthers(*free.front()); })) << "the keys stayed held after unlock";
  focusApp();
  for (const Combo* c : free) {
    SCOPED_TRACE(c->name);
    EXPECT_FALSE(heldByOthers(*c));
    EXPECT_TRUE(reaches(app, *c));
  }
}

// --- power ------------------------------------------------------------------------

class ClientPowerTest : public ClientLockdownTest {
 protected:
  void startLogind(bool refuse) {
    if (access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "no dbus-daemon";
    bus = std::make_unique<Program>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address"});
    ASSERT_TRUE(waitUntil([&] { return !bus->lines().empty(); })) << "the private bus did not start";
    address = bus->lines().front();
    std::vector<std::string> argv{OV_FAKE_LOGIND, address, (dir / "logind.txt").string()};
    if (refuse) argv.push_back("refuse");
    logind = std::make_unique<Program>(argv);
    ASSERT_TRUE(waitUntil([&] { return !logind->lines().empty(); }));
  }
  std::string recorded() {
    std::ifstream in(dir / "logind.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void TearDown() override {
    ClientLockdownTest::TearDown();
    logind.reset();
    bus.reset();
  }
  std::unique_ptr<Program> bus, logind;
  std::string address;
};

TEST_F(ClientPowerTest, PowerCommandsAndStatesReachLogindAndARefusalLocksAndReconnects) {
  struct Case {
    const char* message;  // the server's command or state message
    const char* recorded;
    bool refuse;
  };
  const Case cases[] = {
      {"7|", "PowerOff interactive=0\n", false},
      {"28|", "Reboot interactive=0\n", true},
      {"0|||0|0|||0||6|0|0|||||", "PowerOff interactive=0\n", true},
      {"0|||0|0|||0||10|0|0|||||", "Reboot interactive=0\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    logind.reset();
    bus.reset();
    std::filesystem::remove(dir / "logind.txt");
    startLogind(c.refuse);
    cafe.greetState = 0;
    startClient(OV_PROGRAM_FOLDER, {"OV_LOGIND_BUS=" + address});
    ASSERT_TRUE(waitUntil([&] { return cafe.connected() && (mainWindow = ownWindow()) != 0; }));
    cafe.send(c.message);
    EXPECT_TRUE(waitUntil([&] { return recorded() == c.recorded; })) << recorded();
    // Switched off or not, the client goes on until the system ends it.
    EXPECT_TRUE(client->running());
    EXPECT_TRUE(x->isWindow(mainWindow));
    if (c.refuse) {
      // Refused: locked, and connected again on the reconnect timer's next tick.
      const auto greetings = [&] {
        const auto& r = cafe.received();
        return std::count_if(r.begin(), r.end(), [](const std::string& m) { return m.rfind("5|WS07|", 0) == 0; });
      };
      EXPECT_TRUE(waitUntil([&] { return greetings() >= 2; })) << "no reconnection: " << sentText(cafe);
      EXPECT_TRUE(waitUntil([&] { return locked(); }));
      EXPECT_TRUE(client->running());
    }
    client.reset();
  }
}

// The toolkit takes the C library's locale from the environment; under one
// that writes "7,5" the client still reads the server's numbers with a point.
TEST_F(ClientPowerTest, UnderAGermanLocaleNumbersStillTakeAPoint) {
  locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
  if (!german) GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/common.sh generates it)";
  freelocale(german);
  startLogind(false);
  cafe.greetState = 0;
  startClient(OV_PROGRAM_FOLDER, {"OV_LOGIND_BUS=" + address, "LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8"});
  ASSERT_TRUE(waitUntil([&] { return cafe.connected() && (mainWindow = ownWindow()) != 0; }));
  cafe.send("23|1|7|3|1.5|half|");  // the word's key is " 1.5"
  cafe.send("7.5|");                // no such command: read as 7 it would switch off
  cafe.send("28|");                 // processed after both
  EXPECT_TRUE(waitUntil([&] { return recorded() == "Reboot interactive=0\n"; })) << recorded();
  struct NoLog : Log {
    void write(const std::string&, const std::string&) override {}
  } log;
  SqliteRegistry reg((dir / "registry").string(), log);
  RegValue word;
  EXPECT_EQ(reg.queryValue(RegRoot::CurrentUser, R"(Software\VB and VBA Program Settings\OVLang\LangWords)",
                           " 1.5", &word),
            RegStatus::Ok);
  EXPECT_EQ(word.data, "half");
}

}  // namespace
}  // namespace ov::test
