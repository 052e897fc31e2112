// Lock latency: from the state message leaving the café server (loopback, so
// arriving on the client's socket at once) to the lock's cover mapped, above
// every other program's window, spanning the whole screen (every monitor),
// with the keyboard and pointer grabbed, over 50 locks (state 1 and state 0
// alternate) for each form of the state message on the wire (closed by a
// final bar, and without it). The baseline is a bare Qt program that raises a top-most window
// on a TCP message, measured the same way in the same run. Prints median,
// p95, the ratios and the load average. Then, on a screen that can grow
// (Xvfb), the time from a second monitor added while locked to the lock
// covering it.
// Run on a display with a window manager: bench_lock_latency, or with the
// monitor part: tests/x11client/lock_display.sh openbox bench_lock_latency
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "x11client/client_fixture.h"

namespace ov::test {
namespace {

constexpr int kLocks = 50;

struct Figures {
  double median, p95;
};

Figures figures(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// "met" or "NOT met", or none at all for figures taken while the one-minute
// load average, before or after, was above the number of cores: those
// measure the machine.
std::string verdict(bool met, const std::string& loadBefore) {
  const double load = std::max(std::atof(loadBefore.c_str()), std::atof(loadAverage().c_str()));
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  if (load > cores) {
    char refusal[80];
    std::snprintf(refusal, sizeof refusal, "no verdict: load %.2f > %u cores", load, cores);
    return refusal;
  }
  return met ? "met" : "NOT met";
}

double since(CafeLoopback::Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(CafeLoopback::Clock::now() - t).count();
}

class LockLatency : public ClientTest {
 protected:
  bool onTop(xcb_window_t w) {
    auto v = values(root(), "_NET_CLIENT_LIST_STACKING");
    return !v.empty() && v.back() == w;
  }
  bool up(xcb_window_t w) { return viewable(w) && activeWindow() == w && onTop(w); }
  // The window spans the whole root window, so every monitor.
  bool coversScreen(xcb_window_t w) {
    auto* g = xcb_get_geometry_reply(conn(), xcb_get_geometry(conn(), w), nullptr);
    auto* r = xcb_get_geometry_reply(conn(), xcb_get_geometry(conn(), root()), nullptr);
    auto* t = xcb_translate_coordinates_reply(conn(), xcb_translate_coordinates(conn(), w, root(), 0, 0), nullptr);
    const bool covers = g && r && t && t->dst_x <= 0 && t->dst_y <= 0 && t->dst_x + g->width >= r->width &&
                        t->dst_y + g->height >= r->height;
    std::free(g), std::free(r), std::free(t);
    return covers;
  }
  // The process's viewable top-level window, framed or not.
  xcb_window_t windowOf(pid_t pid) {
    auto* t = xcb_query_tree_reply(conn(), xcb_query_tree(conn(), root()), nullptr);
    xcb_window_t found = 0;
    if (t) {
      const xcb_window_t* kids = xcb_query_tree_children(t);
      for (int i = 0; i < xcb_query_tree_children_length(t) && !found; ++i) {
        std::vector<xcb_window_t> candidates{kids[i]};
        auto* inner = xcb_query_tree_reply(conn(), xcb_query_tree(conn(), kids[i]), nullptr);
        if (inner)
          candidates.insert(candidates.end(), xcb_query_tree_children(inner),
                            xcb_query_tree_children(inner) + xcb_query_tree_children_length(inner));
        std::free(inner);
        for (xcb_window_t w : candidates)
          if (!found && viewable(w) && x->windowProcess(w) == static_cast<ProcessId>(pid) && !values(w, "_NET_WM_PID").empty())
            found = w;
      }
    }
    std::free(t);
    return found;
  }
  // The window's top-level ancestor is the highest viewable child of the root.
  bool topmost(xcb_window_t w) {
    const int at = rootStacking(w);
    auto* t = xcb_query_tree_reply(conn(), xcb_query_tree(conn(), root()), nullptr);
    if (!t || at < 0) return std::free(t), false;
    const xcb_window_t* kids = xcb_query_tree_children(t);
    bool top = true;
    for (int i = at + 1; i < xcb_query_tree_children_length(t); ++i)
      if (viewable(kids[i]) && onScreen(kids[i])) top = false;
    std::free(t);
    return top;
  }
  // Some of it lies on the screen (a window manager keeps a window of its own off it).
  bool onScreen(xcb_window_t w) {
    auto* g = xcb_get_geometry_reply(conn(), xcb_get_geometry(conn(), w), nullptr);
    const bool on = g && g->x + g->width > 0 && g->y + g->height > 0;
    std::free(g);
    return on;
  }
  // Nothing but the client's own windows above the window, on the root (or it is in the overlay window).
  bool coverOnTop(xcb_window_t w) {
    auto* t = xcb_query_tree_reply(conn(), xcb_query_tree(conn(), root()), nullptr);
    if (!t) return false;
    const xcb_window_t* kids = xcb_query_tree_children(t);
    const int n = xcb_query_tree_children_length(t);
    const int at = static_cast<int>(std::find(kids, kids + n, w) - kids);
    bool top = true;
    for (int i = at + 1; i < n && at < n; ++i)
      if (viewable(kids[i]) && onScreen(kids[i]) && !ownedByClient(kids[i])) top = false;
    std::free(t);
    return top;
  }
  bool lockUp() {
    const xcb_window_t c = coverWindow();
    return c && viewable(c) && coversScreen(c) && coverOnTop(c) && keyboardHeld() && pointerHeld();
  }
  bool pointerHeld() {
    auto* g = xcb_grab_pointer_reply(conn(), xcb_grab_pointer(conn(), 0, root(), 0, XCB_GRAB_MODE_ASYNC,
                                                              XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                                              XCB_CURRENT_TIME),
                                     nullptr);
    const bool held = g && g->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    if (g && g->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_pointer(conn(), XCB_CURRENT_TIME);
    xcb_flush(conn());
    std::free(g);
    return held;
  }
  // Someone holds the keyboard: our own grab is refused.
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
  std::uint16_t screenWidth() {
    auto* r = xcb_get_geometry_reply(conn(), xcb_get_geometry(conn(), root()), nullptr);
    const std::uint16_t w = r ? r->width : 0;
    std::free(r);
    return w;
  }
};

TEST_F(LockLatency, ClientAgainstBareQt) {
  // The baseline first.
  CafeLoopback baseServer;
  Program baseline({OV_BASELINE_RAISER, std::to_string(baseServer.linkPort())});
  auto pumpBase = [&](const std::function<bool()>& done) {
    return waitUntil([&] {
      baseServer.pump(0);
      return done();
    });
  };
  ASSERT_TRUE(pumpBase([&] { return baseServer.connected(); }));
  xcb_window_t baseWindow = 0;
  std::vector<double> base;
  for (int i = 0; i < kLocks; ++i) {
    auto t = baseServer.sendRaw("1");
    ASSERT_TRUE(pumpBase([&] {
      if (!baseWindow) baseWindow = windowOf(baseline.pid());
      return baseWindow && viewable(baseWindow) && topmost(baseWindow);
    }));
    base.push_back(since(t));
    baseServer.sendRaw("0");
    ASSERT_TRUE(pumpBase([&] { return !viewable(baseWindow); }));
  }

  cafe.greetState = 1;
  startConnectedClient();
  ASSERT_TRUE(waitUntil([&] { return cafe.requested("/ws/wsLogonProfile.asp"); }));
  // Both forms a state message takes on the wire: closed by a final bar (the
  // client knows it whole at once), and without it (its last field may still
  // grow, so the message waits for the link's quiet time; its lock must not).
  struct Form {
    const char* name;
    const char* end;
  };
  const Form forms[] = {{"final bar", "|"}, {"no final bar", ""}};
  const std::string loadBefore = loadAverage();
  std::vector<Figures> measured;
  for (const Form& form : forms) {
    std::vector<double> client;
    auto sendState = [&](int state) {
      return cafe.send("0|||0|0|||0||" + std::to_string(state) + "|0|0|||||" + form.end);
    };
    for (int i = 0; i < kLocks; ++i) {
      ASSERT_TRUE(waitUntil([&] { return !viewable(coverWindow()) && !keyboardHeld(); }));
      auto t = sendState(0);
      ASSERT_TRUE(waitUntil([&] { return lockUp(); }));
      client.push_back(since(t));
      sendState(1);
    }
    measured.push_back(figures(client));
  }
  Figures b = figures(base);
  std::printf("load average before: %s; after: %s (%u cores)\n", loadBefore.c_str(), loadAverage().c_str(),
              std::thread::hardware_concurrency());
  std::printf("lock latency over %d locks (ms)\n", kLocks);
  std::printf("  bare Qt raise:                median %7.2f  p95 %7.2f\n", b.median, b.p95);
  bool met = true;
  for (std::size_t i = 0; i < measured.size(); ++i) {
    const Figures& c = measured[i];
    std::printf("  ovclient lock, %-12s  median %7.2f  p95 %7.2f   ratio: median %5.2f  p95 %5.2f\n", forms[i].name,
                c.median, c.p95, c.median / b.median, c.p95 / b.p95);
    met = met && c.p95 <= 25 && c.p95 <= 2 * b.p95 && c.median <= 1.5 * b.median;
  }
  std::printf("  goal (each form: p95 <= 25 ms and <= 2x, median <= 1.5x): %s\n", verdict(met, loadBefore).c_str());
}

TEST_F(LockLatency, CoverOfAMonitorAddedWhileLocked) {
  if (screenWidth() < 2304 || std::system("xrandr --fb 1280x1024 >/dev/null 2>&1; xrandr --fb 2304x1024 >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs a screen that grows to 2304x1024 (tests/x11client/lock_display.sh)";
  auto sh = [](const char* command) { return std::system(command); };
  auto shrink = [&] { sh("xrandr --delmonitor B >/dev/null 2>&1; xrandr --fb 1280x1024 >/dev/null 2>&1"); };
  shrink();
  cafe.greetState = 0;
  startConnectedClient();
  ASSERT_TRUE(waitUntil([&] { return lockUp(); }));
  std::vector<double> grown;
  const std::string loadBefore = loadAverage();
  for (int i = 0; i < 10; ++i) {
    shrink();
    ASSERT_TRUE(waitUntil([&] { return screenWidth() == 1280 && coversScreen(coverWindow()); }));
    auto t = CafeLoopback::Clock::now();
    sh("xrandr --fb 2304x1024 >/dev/null 2>&1; xrandr --setmonitor B 1024/271x768/203+1280+0 none >/dev/null 2>&1");
    ASSERT_TRUE(waitUntil([&] { return screenWidth() == 2304 && coversScreen(coverWindow()); }));
    grown.push_back(since(t));
  }
  Figures g = figures(grown);
  std::printf("monitor added while locked, to covered, over %zu runs (ms; includes running xrandr twice)\n",
              grown.size());
  std::printf("  median %7.2f  p95 %7.2f   (goal: <= 1000 ms): %s; load average %s\n", g.median, g.p95,
              verdict(g.p95 <= 1000, loadBefore).c_str(), loadAverage().c_str());
}

}  // namespace
}  // namespace ov::test
