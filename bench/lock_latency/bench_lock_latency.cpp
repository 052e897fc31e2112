// Lock latency: from the state message leaving the café server (loopback, so
// arriving on the client's socket at once) to the lock window mapped, on top
// and active, over 50 locks (state 1 and state 0 alternate). The baseline is
// a bare Qt program that raises a top-most window on a TCP message, measured
// the same way in the same run. Prints median, p95 and the ratios.
// Run on a display with a window manager: bench_lock_latency
#include <algorithm>
#include <cstdio>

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
      if (!baseWindow) for (Hwnd w : x->clientWindows()) if (x->windowProcess(w) == static_cast<ProcessId>(baseline.pid())) baseWindow = w;
      return baseWindow && up(baseWindow);
    }));
    base.push_back(since(t));
    baseServer.sendRaw("0");
    ASSERT_TRUE(pumpBase([&] { return !viewable(baseWindow); }));
  }

  cafe.greetState = 1;
  startConnectedClient();
  ASSERT_TRUE(waitUntil([&] { return cafe.requested("/ws/wsLogonProfile.asp"); }));
  std::vector<double> client;
  for (int i = 0; i < kLocks; ++i) {
    ASSERT_TRUE(waitUntil([&] { return !hasState(mainWindow, "_NET_WM_STATE_ABOVE"); }));
    auto t = cafe.sendState(0);
    ASSERT_TRUE(waitUntil([&] { return up(mainWindow) && hasState(mainWindow, "_NET_WM_STATE_ABOVE"); }));
    client.push_back(since(t));
    cafe.sendState(1);
  }
  Figures b = figures(base), c = figures(client);
  std::printf("lock latency over %d locks (ms)\n", kLocks);
  std::printf("  bare Qt raise:  median %7.2f  p95 %7.2f\n", b.median, b.p95);
  std::printf("  ovclient lock:  median %7.2f  p95 %7.2f\n", c.median, c.p95);
  std::printf("  ratio:          median %7.2f  p95 %7.2f   (goal: p95 <= 50 ms, ratio <= 2)\n",
              c.median / b.median, c.p95 / b.p95);
}

}  // namespace
}  // namespace ov::test
