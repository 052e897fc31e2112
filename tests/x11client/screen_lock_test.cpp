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

}  // namespace
}  // namespace ov::test
