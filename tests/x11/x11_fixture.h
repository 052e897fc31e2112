#pragma once
// A connection to the test display, or a skipped test when there is none.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/x11/x11_window_system.h"

namespace ov::x11::test {

inline bool displayReachable() {
  if (!std::getenv("DISPLAY")) return false;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  bool ok = !xcb_connection_has_error(c);
  xcb_disconnect(c);
  return ok;
}

class X11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!displayReachable()) GTEST_SKIP() << "no X display reachable";
    ws = std::make_unique<X11WindowSystem>();
  }

  // Lets events arrive until `done` holds; generous, so a slow machine only waits longer.
  bool waitUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ws->waitForEvents(20);
    }
    return true;
  }

  bool listed(xcb_window_t w) {
    for (Hwnd c : ws->clientWindows())
      if (c == w) return true;
    return false;
  }

  std::unique_ptr<X11WindowSystem> ws;
};

}  // namespace ov::x11::test
