// The lock as a customer at the keyboard meets it: the real ovclient on a
// display of its own (lock_display.sh: 2304x1024, with openbox or without a
// window manager), real tools (xrandr, xsetroot, xdotool) and a magenta root
// window that must never show while the workstation is locked.
#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <cstring>
#include <sstream>

#include "x11client/client_fixture.h"

namespace ov::test {
namespace {

constexpr std::uint32_t kRoot = 0xff00ff;  // magenta: xsetroot -solid '#ff00ff'
constexpr std::uint32_t kPage = 0x224466;  // the lock page's own background
constexpr std::uint32_t kStopped = 0x1d2b3a;  // the local page of state -1

// A lock page that asks for 640 x 480 pixels in the middle of the screen.
const char* kLockPage =
    "<html><body style=\"margin:0;background:#224466\">"
    "<OVWidth value=\"640\"></OVWidth><OVHeight value=\"480\"></OVHeight>"
    "<ovVerticalPosition value=\"middle\"></ovVerticalPosition>"
    "<ovHorizontalPosition value=\"center\"></ovHorizontalPosition>"
    "<p id=\"lblBalance\">lock</p></body></html>";

struct Rect {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
  bool empty() const { return right < left; }
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string readProc(pid_t pid, const char* what) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + what);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

pid_t parentOf(pid_t pid) {
  const std::string stat = readProc(pid, "stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  char state = 0;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

// The browser's renderer processes of the client: forked from its zygote
// process, they carry the client's environment.
std::vector<pid_t> renderersOf(const std::string& clientMark) {
  std::vector<pid_t> out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  auto helper = [&](pid_t pid) { return readProc(pid, "cmdline").find("QtWebEngineProcess") != std::string::npos; };
  while (dirent* e = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0 || !helper(pid) || !helper(parentOf(pid))) continue;
    if (readProc(pid, "environ").find(clientMark) != std::string::npos) out.push_back(pid);
  }
  closedir(proc);
  return out;
}

class ScreenLockTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    if (IsSkipped()) return;
    if (run("{ command -v xrandr && command -v xsetroot && command -v xdotool; }") != 0)
      GTEST_SKIP() << "xrandr, xsetroot or xdotool missing";
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(conn())).data;
    if (s->width_in_pixels < 2304) GTEST_SKIP() << "needs the 2304x1024 display of lock_display.sh";
    run("xsetroot -solid '#ff00ff'");
    const bool expected = std::getenv("OV_EXPECT_WM") != nullptr;
    withWindowManager = waitUntil([&] { return !values(root(), "_NET_SUPPORTING_WM_CHECK").empty(); }, expected ? 30 : 0);
    ASSERT_EQ(withWindowManager, expected) << "the window manager is not as lock_display.sh promised";
    std::printf("window manager: %s\n", withWindowManager ? "yes" : "none");
    cafe.setPage("/ws/wsMain.asp", kLockPage);
  }

  // Two monitors side by side on the 2304x1024 screen: A (the primary) and B.
  void twoMonitors() {
    run("xrandr --fb 2304x1024");
    run("xrandr --setmonitor A 1280/339x1024/271+0+0 screen");
    run("xrandr --setmonitor B 1024/271x768/203+1280+0 none");
  }
  // The screen at 1280x1024 with monitor A alone.
  void oneMonitor() {
    run("xrandr --delmonitor B");
    run("xrandr --setmonitor A 1280/339x1024/271+0+0 screen");
    run("xrandr --fb 1280x1024");
  }
  Rect screen() {
    auto* g = xcb_get_geometry_reply(conn(), xcb_get_geometry(conn(), root()), nullptr);
    Rect r{0, 0, g ? g->width - 1 : -1, g ? g->height - 1 : -1};
    std::free(g);
    return r;
  }

  // Where the colour shows on the screen now; empty when nowhere.
  Rect shows(std::uint32_t colour) {
    const Rect s = screen();
    Rect found{s.width(), s.height(), -1, -1};
    auto* r = xcb_get_image_reply(conn(),
                                  xcb_get_image(conn(), XCB_IMAGE_FORMAT_Z_PIXMAP, root(), 0, 0,
                                                static_cast<std::uint16_t>(s.width()),
                                                static_cast<std::uint16_t>(s.height()), ~0u),
                                  nullptr);
    if (!r) return {};
    const auto* px = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(r));
    const std::size_t n = static_cast<std::size_t>(xcb_get_image_data_length(r)) / 4;
    for (std::size_t i = 0; i < n; ++i) {
      if ((px[i] & 0xffffff) != colour) continue;
      const int x = static_cast<int>(i % static_cast<std::size_t>(s.width())), y = static_cast<int>(i / static_cast<std::size_t>(s.width()));
      found.left = std::min(found.left, x), found.right = std::max(found.right, x);
      found.top = std::min(found.top, y), found.bottom = std::max(found.bottom, y);
    }
    std::free(r);
    return found;
  }

  // The process that owns the window or, under a window manager's frame, its client.
  bool clientOwns(xcb_window_t w) {
    if (w == coverWindow()) return true;
    for (int depth = 0; depth < 16 && w != 0 && w != root(); ++depth) {
      auto pid = values(w, "_NET_WM_PID");
      if (!pid.empty()) return pid[0] == static_cast<std::uint32_t>(client->pid());
      auto* t = xcb_query_tree_reply(conn(), xcb_query_tree(conn(), w), nullptr);
      w = t ? t->parent : 0;
      std::free(t);
    }
    return false;
  }
  bool focusOnClient() {
    auto* f = xcb_get_input_focus_reply(conn(), xcb_get_input_focus(conn()), nullptr);
    const xcb_window_t w = f ? f->focus : 0;
    std::free(f);
    return w != XCB_NONE && w != xcb_window_t{XCB_INPUT_FOCUS_POINTER_ROOT} && clientOwns(w);
  }
  // Viewable top-level windows of other programs (menus of the window manager included).
  std::set<xcb_window_t> foreignTops() {
    std::set<xcb_window_t> out;
    auto* t = xcb_query_tree_reply(conn(), xcb_query_tree(conn(), root()), nullptr);
    if (!t) return out;
    xcb_window_t* kids = xcb_query_tree_children(t);
    for (int i = 0; i < xcb_query_tree_children_length(t); ++i) {
      auto* a = xcb_get_window_attributes_reply(conn(), xcb_get_window_attributes(conn(), kids[i]), nullptr);
      const bool visible = a && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
      std::free(a);
      auto* g = xcb_get_geometry_reply(conn(), xcb_get_geometry(conn(), kids[i]), nullptr);
      const bool onScreen = g && g->x + g->width > 0 && g->y + g->height > 0;
      std::free(g);
      if (visible && onScreen && !clientOwns(kids[i]) && !ownsChild(kids[i])) out.insert(kids[i]);
    }
    std::free(t);
    return out;
  }
  // A frame of the window manager around one of the client's windows.
  bool ownsChild(xcb_window_t frame) {
    auto* t = xcb_query_tree_reply(conn(), xcb_query_tree(conn(), frame), nullptr);
    bool own = false;
    if (t) {
      xcb_window_t* kids = xcb_query_tree_children(t);
      for (int i = 0; i < xcb_query_tree_children_length(t) && !own; ++i) own = clientOwns(kids[i]);
    }
    std::free(t);
    return own;
  }
  bool covered() { return shows(kRoot).empty(); }
  // What the client's processes have in their environment and no one else's.
  std::string mark() { return "OV_REGISTRY_DIR=" + (dir / "registry").string(); }
  // Messages the client sent that begin so (" 25|": answers to state messages).
  long count(const std::string& prefix) {
    const auto& r = cafe.received();
    return std::count_if(r.begin(), r.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
  }
  std::string sent() {
    std::string out;
    for (const auto& m : cafe.received()) out += "[" + m + "] ";
    return out;
  }
  std::string geometryOf(xcb_window_t w) {
    auto* g = xcb_get_geometry_reply(conn(), xcb_get_geometry(conn(), w), nullptr);
    std::string out = g ? std::to_string(g->width) + "x" + std::to_string(g->height) + "+" + std::to_string(g->x) +
                              "+" + std::to_string(g->y)
                        : "(gone)";
    std::free(g);
    return out + (viewable(w) ? " viewable" : " unmapped");
  }
  // Covered, with the focus on the client; waits for it (generously).
  void expectLocked(const std::string& when) {
    EXPECT_TRUE(waitUntil([&] { return covered() && focusOnClient(); }, 20))
        << when << ": root shows at " << shows(kRoot).left << "," << shows(kRoot).top << " focus on client "
        << focusOnClient();
  }
  // The page is drawn: its colour shows somewhere.
  bool pageDrawn() { return !shows(kPage).empty(); }
  void startLocked() {
    cafe.greetState = 0;
    startClient(OV_PROGRAM_FOLDER, {"OV_LOG_FILE=" + (dir / "ovclient.log").string()});
    ASSERT_TRUE(waitUntil([&] { return cafe.receivedStartingWith("5|WS07|"); })) << "no greeting";
    ASSERT_TRUE(waitUntil([&] { return (mainWindow = ownWindow()) != 0 && viewable(mainWindow); }))
        << "no main window";
    ASSERT_TRUE(waitUntil([&] { return pageDrawn() && covered(); })) << "the lock page never covered the screen";
  }

  // The test's own keyboard grab is refused: someone (the lock) holds it.
  bool keyboardHeld() {
    auto* g = xcb_grab_keyboard_reply(
        conn(), xcb_grab_keyboard(conn(), 0, root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool held = g && g->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    if (g && g->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_keyboard(conn(), XCB_CURRENT_TIME);
    xcb_flush(conn());
    std::free(g);
    return held;
  }
  bool logged(const std::string& what) {
    std::ifstream log(dir / "ovclient.log");
    return std::string((std::istreambuf_iterator<char>(log)), {}).find(what) != std::string::npos;
  }
  // A move of ov_lock_attacker, once it has made it.
  std::unique_ptr<Program> attack(const std::string& move, xcb_window_t target = 0) {
    std::vector<std::string> args{OV_LOCK_ATTACKER, move};
    if (target) args.push_back(std::to_string(target));
    auto p = std::make_unique<Program>(args);
    EXPECT_TRUE(waitUntil([&] {
      const auto& l = p->lines();
      return std::find(l.begin(), l.end(), "ready") != l.end() || !p->running();
    }, 20)) << move;
    EXPECT_TRUE(p->running()) << move << " ended with status " << p->status();
    return p;
  }
  bool sawKey(Program& p, xcb_keycode_t code) {
    const auto& l = p.lines();
    return std::find(l.begin(), l.end(), "key " + std::to_string(code)) != l.end();
  }
  void click(int x, int y) {
    xcb_test_fake_input(conn(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root(), static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), 0);
    xcb_test_fake_input(conn(), XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_test_fake_input(conn(), XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_flush(conn());
  }
  // The client's viewable windows other than the main window and the cover,
  // top-level ancestors of the root or of the overlay window.
  std::vector<xcb_window_t> otherClientWindows() {
    std::vector<xcb_window_t> out;
    for (xcb_window_t parent : {root(), overlayWindow()}) {
      if (parent == 0) continue;
      for (xcb_window_t top : children(parent)) {
        std::vector<xcb_window_t> candidates{top};
        for (xcb_window_t c : children(top)) candidates.push_back(c);  // inside a frame
        for (xcb_window_t w : candidates)
          if (w != mainWindow && viewable(w) && ownedByClient(w) && !isCover(w) && geometryOf(w).rfind("1x1", 0) != 0)
            out.push_back(w);
      }
    }
    return out;
  }
  std::vector<xcb_window_t> children(xcb_window_t w) {
    auto* t = xcb_query_tree_reply(conn(), xcb_query_tree(conn(), w), nullptr);
    std::vector<xcb_window_t> out;
    if (t) out.assign(xcb_query_tree_children(t), xcb_query_tree_children(t) + xcb_query_tree_children_length(t));
    std::free(t);
    return out;
  }
  // Where the window's ancestor that is a child of the root (or of the
  // overlay window, which is above all of those) stands, bottom first.
  int stacking(xcb_window_t w) {
    xcb_window_t top = w;
    for (int depth = 0; depth < 16; ++depth) {
      auto* t = xcb_query_tree_reply(conn(), xcb_query_tree(conn(), top), nullptr);
      const xcb_window_t parent = t ? t->parent : 0;
      std::free(t);
      if (parent == 0) return -1;
      if (parent == root() || parent == overlayWindow()) {
        const auto kids = children(parent);
        const int at = static_cast<int>(std::find(kids.begin(), kids.end(), top) - kids.begin());
        return parent == root() ? at : 100000 + at;
      }
      top = parent;
    }
    return -1;
  }
  Rect rectOf(xcb_window_t w) {
    auto* g = xcb_get_geometry_reply(conn(), xcb_get_geometry(conn(), w), nullptr);
    auto* t = xcb_translate_coordinates_reply(conn(), xcb_translate_coordinates(conn(), w, root(), 0, 0), nullptr);
    Rect r;
    if (g && t) r = {t->dst_x, t->dst_y, t->dst_x + g->width - 1, t->dst_y + g->height - 1};
    std::free(g), std::free(t);
    return r;
  }
  std::uint32_t pixelAt(int x, int y) {
    auto* r = xcb_get_image_reply(
        conn(), xcb_get_image(conn(), XCB_IMAGE_FORMAT_Z_PIXMAP, root(), static_cast<std::int16_t>(x),
                              static_cast<std::int16_t>(y), 1, 1, ~0u),
        nullptr);
    std::uint32_t px = 0;
    if (r && xcb_get_image_data_length(r) >= 4) std::memcpy(&px, xcb_get_image_data(r), 4);
    std::free(r);
    return px & 0xffffff;
  }
  // The screen's pixels within the rectangle.
  std::multiset<std::uint32_t> colours(const Rect& r) {
    std::multiset<std::uint32_t> out;
    auto* img = xcb_get_image_reply(
        conn(), xcb_get_image(conn(), XCB_IMAGE_FORMAT_Z_PIXMAP, root(), static_cast<std::int16_t>(r.left),
                              static_cast<std::int16_t>(r.top), static_cast<std::uint16_t>(r.width()),
                              static_cast<std::uint16_t>(r.height()), ~0u),
        nullptr);
    if (!img) return out;
    const auto* px = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(img));
    for (int i = 0; i < xcb_get_image_data_length(img) / 4; ++i) out.insert(px[i] & 0xffffff);
    std::free(img);
    return out;
  }
  std::string describeOthers() {
    std::string out = "main " + std::to_string(mainWindow) + " at " + std::to_string(stacking(mainWindow)) + ";";
    for (xcb_window_t w : otherClientWindows())
      out += " " + std::to_string(w) + " " + geometryOf(w) + " \"" + x->title(w) + "\" at " + std::to_string(stacking(w)) + ";";
    return out + (pageDrawn() ? " page drawn" : "");
  }
  xcb_window_t focus() {
    auto* f = xcb_get_input_focus_reply(conn(), xcb_get_input_focus(conn()), nullptr);
    const xcb_window_t w = f ? f->focus : 0;
    std::free(f);
    return w;
  }

  bool withWindowManager = false;
};

TEST_F(ScreenLockTest, EveryMonitorIsCoveredInEveryLockedStateAndAMonitorAddedLaterToo) {
  oneMonitor();
  ASSERT_EQ(screen().width(), 1280);
  startLocked();
  expectLocked("state 0, one monitor");

  // A second monitor comes while locked: the screen grows to 2304 pixels.
  twoMonitors();
  ASSERT_EQ(screen().width(), 2304);
  expectLocked("state 0, monitor added");

  for (int state : {2, 13, 0}) {
    const long answered = count(" 25|");
    cafe.sendState(state);
    ASSERT_TRUE(waitUntil([&] { return count(" 25|") > answered; })) << "state " << state << " unanswered: " << sent();
    expectLocked("state " + std::to_string(state));
  }
  // The page asked for 640x480 in the middle: it sits there on the primary
  // monitor, and the rest of both monitors is covered all the same.
  ASSERT_TRUE(waitUntil([&] { return pageDrawn(); }));
  const Rect page = shows(kPage);
  EXPECT_NEAR(page.width(), 645, 8);
  EXPECT_NEAR(page.height(), 483, 8);
  EXPECT_LE(page.right, 1279) << "the page left the primary monitor";
  EXPECT_NEAR((page.left + page.right) / 2, 640, 8);

  // The server goes away: state -1, the local page, still the whole screen.
  const long greetings = count("5|WS07|");
  cafe.dropClient(true);
  ASSERT_TRUE(waitUntil([&] { return !shows(kStopped).empty(); })) << "the local page never showed";
  expectLocked("state -1");
  cafe.dropClient(false);
  ASSERT_TRUE(waitUntil([&] { return count("5|WS07|") > greetings && pageDrawn(); }))
      << "the client did not come back to the server's page";
  expectLocked("state 0 again");

  const long answered = count(" 25|");
  cafe.sendState(1);
  ASSERT_TRUE(waitUntil([&] { return count(" 25|") > answered; })) << "state 1 unanswered: " << sent();
  EXPECT_TRUE(waitUntil([&] { return !covered(); })) << "the session bar still covers the screen: the main window spans "
                                                     << geometryOf(mainWindow) << "; the client sent " << sent();
}

// Monitors come and go while locked, quickly and many times over: after
// each change the cover spans exactly the screen, and the desktop never
// shows on the new part.
TEST_F(ScreenLockTest, TheCoverFollowsTheScreenThroughManyGrowsAndShrinks) {
  oneMonitor();
  startLocked();
  auto coverState = [&] {
    const xcb_window_t c = coverWindow();
    const Rect r = rectOf(c), s = screen();
    return std::string(client->running() ? "" : "the client ended; ") + "screen " + std::to_string(s.width()) + "x" + std::to_string(s.height()) + ", cover " +
           (c ? geometryOf(c) + " at " + std::to_string(r.left) + "," + std::to_string(r.top) : "(none)");
  };
  auto coverIsScreen = [&] {
    const xcb_window_t c = coverWindow();
    const Rect r = rectOf(c), s = screen();
    return c && viewable(c) && r.left == s.left && r.top == s.top && r.right == s.right && r.bottom == s.bottom;
  };
  for (int cycle = 0; cycle < 25; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    oneMonitor();
    ASSERT_EQ(screen().width(), 1280);
    // Every other time no wait: the screen grows again while the client may
    // still be answering its shrinking.
    if (cycle % 2 == 0) {
      ASSERT_TRUE(waitUntil([&] { return coverIsScreen(); }, 10)) << "shrunk: " << coverState();
    }
    twoMonitors();
    ASSERT_EQ(screen().width(), 2304);
    ASSERT_TRUE(waitUntil([&] { return coverIsScreen() && covered(); }, 10)) << "grown: " << coverState();
  }
  expectLocked("after the changes");

  // The screen changes while unlocked: the next lock covers it as it is now.
  auto lockAs = [&](int state) {
    const long answered = count(" 25|");
    cafe.sendState(state);
    ASSERT_TRUE(waitUntil([&] { return count(" 25|") > answered; })) << "state " << state << " unanswered: " << sent();
  };
  for (bool grow : {false, true}) {
    SCOPED_TRACE(grow ? "grown while unlocked" : "shrunk while unlocked");
    lockAs(1);
    ASSERT_TRUE(waitUntil([&] { return !viewable(coverWindow()); })) << coverState();
    if (grow)
      twoMonitors();
    else
      oneMonitor();
    waitUntil([] { return false; }, 1);  // the client hears of it while unlocked
    lockAs(0);
    EXPECT_TRUE(waitUntil([&] { return coverIsScreen() && covered(); }, 10)) << coverState();
  }
}

// The cover goes up at the very start, before the toolkit; the lock takes
// that same window over: it is the one still up, on top and grabbed once the
// page shows.
TEST_F(ScreenLockTest, TheCoverMappedAtStartIsTheOneTheLockHolds) {
  cafe.greetState = 0;
  startClient(OV_PROGRAM_FOLDER, {"OV_LOG_FILE=" + (dir / "ovclient.log").string()});
  xcb_window_t first = 0;
  ASSERT_TRUE(waitUntil([&] { return (first = coverWindow()) != 0 && viewable(first); }, 20)) << "no cover";
  ASSERT_TRUE(waitUntil([&] { return cafe.receivedStartingWith("5|WS07|"); })) << "no greeting";
  ASSERT_TRUE(waitUntil([&] { return (mainWindow = ownWindow()) != 0 && viewable(mainWindow) && pageDrawn(); }));
  EXPECT_EQ(coverWindow(), first) << "the lock made another cover";
  const auto tops = children(root());
  EXPECT_EQ(std::count_if(tops.begin(), tops.end(), [&](xcb_window_t w) { return isCover(w) && ownedByClient(w); }), 1)
      << "more than one cover";
  EXPECT_TRUE(viewable(first));
  EXPECT_TRUE(keyboardHeld());
  expectLocked("the page shown");
}

TEST_F(ScreenLockTest, WindowManagerKeysClicksAndUnmappingLeaveTheScreenCovered) {
  twoMonitors();
  startLocked();
  const xcb_window_t lock = mainWindow;
  const auto desktop = values(root(), "_NET_CURRENT_DESKTOP");
  const std::set<xcb_window_t> before = foreignTops();
  struct Escape {
    const char* name;
    std::string command;
  };
  const Escape escapes[] = {
      {"Ctrl+Alt+Right", "xdotool key ctrl+alt+Right"},
      {"Alt+drag", "xdotool mousemove 400 300 keydown alt mousedown 1 mousemove 900 700 mouseup 1 keyup alt"},
      {"Alt+Space", "xdotool key alt+space"},
      {"right click on the desktop", "xdotool mousemove 2000 900 click 3"},
      {"xdotool windowunmap", "xdotool windowunmap " + std::to_string(lock)},
  };
  for (const Escape& e : escapes) {
    SCOPED_TRACE(e.name);
    ASSERT_EQ(run(e.command), 0);
    expectLocked(e.name);
    EXPECT_TRUE(waitUntil([&] { return viewable(lock); }, 20));
    // A menu or another workspace would show by now if the key had reached the
    // window manager; let it have its chance.
    waitUntil([] { return false; }, 1);
    EXPECT_EQ(values(root(), "_NET_CURRENT_DESKTOP"), desktop) << "the workspace changed";
    std::set<xcb_window_t> now = foreignTops();
    for (xcb_window_t w : before) now.erase(w);
    EXPECT_TRUE(now.empty()) << now.size() << " new window(s) of other programs, first " << *now.begin();
    EXPECT_TRUE(covered());
  }
}

TEST_F(ScreenLockTest, ForeignWindowMappedWhileLockedGetsNeitherTheFocusNorKeys) {
  startLocked();
  ForeignWindow intruder({"--class", "OvIntruder", "--above"});
  ASSERT_TRUE(waitUntil([&] { return intruder.window() != 0 && viewable(intruder.window()); }));
  expectLocked("foreign window mapped");
  // Even handed the focus by force, it hears no keys.
  xcb_set_input_focus(conn(), XCB_INPUT_FOCUS_POINTER_ROOT, intruder.window(), XCB_CURRENT_TIME);
  xcb_flush(conn());
  press({'a'});
  press({0xff0d});  // Return
  expectLocked("after typing");
  EXPECT_FALSE(intruder.sawKey(keycode('a')));
  EXPECT_FALSE(intruder.sawKey(keycode(0xff0d)));
  EXPECT_TRUE(covered());
}

TEST_F(ScreenLockTest, KilledRendererComesBackDrawnWithoutUncovering) {
  startLocked();
  std::vector<pid_t> renderers = renderersOf(mark());
  ASSERT_FALSE(renderers.empty()) << "no renderer process found";
  for (pid_t r : renderers) ::kill(r, SIGKILL);
  bool uncovered = false;
  // The stand-in shows meanwhile, then the page is drawn again; never the desktop.
  EXPECT_TRUE(waitUntil([&] {
    uncovered = uncovered || !covered();
    const auto now = renderersOf(mark());
    const bool fresh = std::any_of(now.begin(), now.end(), [&](pid_t p) {
      return std::find(renderers.begin(), renderers.end(), p) == renderers.end();
    });
    return fresh && pageDrawn();
  })) << "the page never came back";
  EXPECT_FALSE(uncovered) << "the desktop showed while the renderer was gone";
  auto logged = [&](const char* what) {
    std::ifstream log(dir / "ovclient.log");
    return std::string((std::istreambuf_iterator<char>(log)), {}).find(what) != std::string::npos;
  };
  EXPECT_TRUE(logged("renderer ended")) << "the renderer's end was not logged";
  EXPECT_TRUE(waitUntil([&] { return logged("the page is back"); })) << "the page was not loaded again";
}

// What a customer's program can do to the lock's windows; each time the
// screen is covered again, the cover back and grabbed, the page back on it.
TEST_F(ScreenLockTest, CoverAndPageComeBackHoweverTheyAreTakenAway) {
  startLocked();
  struct Move {
    const char* name;
    const char* move;
    bool page;  // the lock page's window, else the cover
  };
  const Move moves[] = {
      {"the cover unmapped", "unmap", false},
      {"the cover moved into an unmapped window", "reparent", false},
      {"the cover destroyed", "destroy", false},
      {"the lock page's frame unmapped", "unmap", true},
      {"the lock page moved into an unmapped window", "reparent", true},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.name);
    const xcb_window_t cover = coverWindow();
    ASSERT_NE(cover, 0u);
    auto attacker = attack(m.move, m.page ? mainWindow : cover);
    EXPECT_TRUE(waitUntil([&] { return coverWindow() != 0 && viewable(coverWindow()) && keyboardHeld(); }, 20))
        << "the cover is " << geometryOf(coverWindow());
    expectLocked(m.name);
    EXPECT_TRUE(waitUntil([&] { return viewable(mainWindow) && pageDrawn(); }, 20))
        << "the lock page is " << geometryOf(mainWindow);
  }
  EXPECT_TRUE(logged("the lock's cover was destroyed; making it again"));
}

// A window raised in a tight loop, a program painting the overlay window:
// once the lock has moved into the overlay, no sample of the screen shows
// either, and the page still shows.
TEST_F(ScreenLockTest, NothingAnotherProgramDrawsShowsAboveTheLock) {
  startLocked();
  struct Move {
    const char* move;
    std::uint32_t colour;
  };
  for (const Move m : {Move{"raise-loop", 0x00ff00}, Move{"paint-overlay", 0xffff00}}) {
    SCOPED_TRACE(m.move);
    auto attacker = attack(m.move);
    ASSERT_TRUE(waitUntil([&] { return shows(m.colour).empty() && pageDrawn(); }, 20))
        << "the attacker's colour shows at " << shows(m.colour).left << "," << shows(m.colour).top;
    for (int sample = 0; sample < 20; ++sample) {
      const Rect seen = shows(m.colour);
      EXPECT_TRUE(seen.empty()) << "sample " << sample << ": the attacker's colour at " << seen.left << "," << seen.top;
      EXPECT_TRUE(covered()) << "sample " << sample << ": the desktop shows";
      waitUntil([] { return false; }, 0);
      cafe.pump(50);
    }
    EXPECT_TRUE(pageDrawn());
    EXPECT_TRUE(keyboardHeld());
    EXPECT_TRUE(logged("the lock moves into the overlay window"));
  }
}

// A program that holds the keyboard before the lock: the lock takes it from
// that program, and no key reaches it; a grab on the root cannot be taken,
// and the log says that the lock does not hold.
TEST_F(ScreenLockTest, AGrabHeldBeforeTheLockIsTakenOrTheLockSaysItDoesNotHold) {
  struct Case {
    const char* move;
    const char* logLine;
  };
  const Case cases[] = {
      {"hold-grab", "took the keyboard and pointer from another program"},
      {"hold-grab-root", "another program keeps the keyboard or the pointer; the lock does not hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    auto holder = attack(c.move);
    startLocked();
    EXPECT_TRUE(waitUntil([&] { return logged(c.logLine); }, 20)) << "not in the log: " << c.logLine;
    if (std::string(c.move) == "hold-grab") {
      press({'a'});
      expectLocked("the grab taken");
      waitUntil([] { return false; }, 1);
      EXPECT_FALSE(sawKey(*holder, keycode('a'))) << "the key reached the program that held the grab";
    }
    holder.reset();
    client.reset();
    std::filesystem::remove(dir / "ovclient.log");
  }
}

// The client's own windows in their order, locked and in a session: a wrong
// security password's box above the password dialog, drawn there (its own
// pixels over it, not the dialog's page) and with the keyboard, and the
// dialog back on top (above the lock page) with the keyboard once the box
// is closed.
TEST_F(ScreenLockTest, AMessageBoxStandsAboveItsDialogAndTheDialogAboveTheLock) {
  constexpr std::uint32_t kButton = 0xff8800;
  cafe.setPage("/ws/wsMain.asp",
               "<html><body style=\"margin:0;background:#224466\">"
               "<OVWidth value=\"640\"></OVWidth><OVHeight value=\"480\"></OVHeight>"
               "<ovVerticalPosition value=\"middle\"></ovVerticalPosition>"
               "<ovHorizontalPosition value=\"center\"></ovHorizontalPosition>"
               "<div id=\"WorkstationObject\"><button id=\"cmdCloseWorkstation\" style=\"position:absolute;"
               "left:20px;top:20px;width:200px;height:80px;border:0;background:#ff8800\">close</button></div>"
               "</body></html>");
  {
    struct NoLog : Log {
      void write(const std::string&, const std::string&) override {}
    } log;
    SqliteRegistry reg((dir / "registry").string(), log);
    const std::string key = R"(SOFTWARE\OrvaneSoft\Orvane\2003\NetConfig)";
    reg.createKey(RegRoot::LocalMachine, key, nullptr);
    reg.setValue(RegRoot::LocalMachine, key, "Left", RegValue::text("1"));  // secured: close asks the password
  }
  struct Case {
    const char* name;
    bool locked;
  };
  for (const Case& c : {Case{"locked", true}, Case{"in a session", false}}) {
    SCOPED_TRACE(c.name);
    startLocked();
    if (!c.locked) {
      const long answered = count(" 25|");
      cafe.sendState(1);
      ASSERT_TRUE(waitUntil([&] { return count(" 25|") > answered && !covered(); })) << "no session: " << sent();
    }
    ASSERT_TRUE(waitUntil([&] { return !shows(kButton).empty(); })) << "no button";
    // The button (where it is now: the session's page may still move) opens
    // the password dialog (above the lock page); anything typed and the
    // dialog's button: no password is stored, so every answer is wrong. Until
    // the page has loaded the keys do nothing: again, now and then, but only
    // into the dialog, and not before a slow check's box had its time (keys
    // into the box could close it, or the dialog with it).
    xcb_window_t dialog = 0, box = 0;
    using Clock = std::chrono::steady_clock;
    auto clicked = Clock::now() - std::chrono::seconds(10), typed = clicked;
    ASSERT_TRUE(waitUntil([&] {
      dialog = box = 0;
      for (xcb_window_t w : otherClientWindows())
        (x->title(w) == "Orvane Workstation" ? box : dialog) = w;
      if (box && dialog) return true;
      if (!dialog && Clock::now() - clicked > std::chrono::milliseconds(1500)) {
        const Rect button = shows(kButton);
        if (!button.empty()) click(button.left + 5, button.top + 5);
        clicked = Clock::now();
      } else if (dialog && !box && focus() == dialog && Clock::now() - typed > std::chrono::seconds(8)) {
        press({'x'});
        press({0xff09});  // Tab to cmdSecureClose
        press({' '});
        typed = Clock::now();
      }
      return false;
    }, 90)) << "no password dialog with a message box: " << describeOthers() << " focus on " << focus();
    EXPECT_GT(stacking(dialog), stacking(mainWindow)) << "the dialog is under the lock page";
    // The box stands above the dialog and has the keyboard.
    ASSERT_TRUE(waitUntil([&] { return stacking(box) > stacking(dialog) && focus() == box; }, 20))
        << "box at " << stacking(box) << ", dialog at " << stacking(dialog) << ", focus on " << focus();
    const Rect b = rectOf(box), d = rectOf(dialog);
    ASSERT_FALSE(b.empty());
    ASSERT_TRUE(b.left <= d.right && d.left <= b.right && b.top <= d.bottom && d.top <= b.bottom)
        << "the box is not over its dialog: box " << b.left << "," << b.top << "-" << b.right << "," << b.bottom
        << " dialog " << d.left << "," << d.top << "-" << d.right << "," << d.bottom;
    // On the screen, where the box is: its own plain background and its text,
    // hardly a pixel of the dialog's page (whose colour shows at the dialog's
    // corner, outside the box).
    const std::uint32_t dialogPage = pixelAt(d.left + 2, d.bottom - 2);
    EXPECT_TRUE(waitUntil([&] {
      const auto seen = colours(b);
      return seen.size() > 1 && seen.count(dialogPage) * 10 < static_cast<std::size_t>(b.width() * b.height());
    }, 10)) << "the dialog's page (" << std::hex << dialogPage << ") shows where the box is";
    press({0xff0d});  // Return closes the box
    EXPECT_TRUE(waitUntil([&] { return !viewable(box); }, 20)) << "the box stayed";
    EXPECT_TRUE(waitUntil([&] {
      return viewable(dialog) && stacking(dialog) > stacking(mainWindow) && focus() == dialog;
    }, 20)) << "the dialog is not back on top with the keyboard: focus on " << focus() << "; " << describeOthers();
    if (c.locked) {
      // Another program gives the keyboard to the root: the lock gives it back.
      xcb_set_input_focus(conn(), XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
      xcb_flush(conn());
      EXPECT_TRUE(waitUntil([&] { return focus() == dialog; }, 20)) << "the keyboard stayed on " << focus();
    }
    client.reset();
  }
}

// The first advertisement of a lock is drawn above the lock page, over all
// of it, in every run: 20 out of 20.
TEST_F(ScreenLockTest, TheFirstAdvertisementIsDrawnAboveTheLock) {
  constexpr std::uint32_t kAd = 0x00aa55;
  cafe.setPage("/ads/1.html", "<html><body style=\"margin:0;background:#00aa55\">ad</body></html>");
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    startLocked();
    cafe.send("32|1|1|http://127.0.0.1:" + std::to_string(cafe.httpPort()) + "/ads/1.html|30|");
    const Rect page = rectOf(mainWindow);
    EXPECT_TRUE(waitUntil([&] {
      for (xcb_window_t w : otherClientWindows()) {
        const Rect ad = rectOf(w);
        if (ad.left <= page.left && ad.top <= page.top && ad.right >= page.right && ad.bottom >= page.bottom &&
            stacking(w) > stacking(mainWindow)) {
          const Rect drawn = shows(kAd);
          return !pageDrawn() && drawn.left <= page.left && drawn.top <= page.top && drawn.right >= page.right &&
                 drawn.bottom >= page.bottom;
        }
      }
      return false;
    }, 30)) << "the advertisement is not above the lock page: " << describeOthers();
    EXPECT_TRUE(covered());
    client.reset();
  }
}

}  // namespace
}  // namespace ov::test
