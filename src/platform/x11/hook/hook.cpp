// hook.so: the hook library of the X11 desktop. It keeps its own X connection
// and one background thread that reads that connection's events while any of
// its hooks is set. Every function may be called any number of times, in any
// order, from the program's user-interface thread. Window notifications go to
// the callback the loader registers (platform/posix/hook_notify.h), never
// over the X server.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/posix/hook_notify.h"
#include "platform/x11/hook/desktop_watch.h"
#include "platform/x11/hook/key_guard.h"

#define OV_HOOK_API extern "C" __attribute__((visibility("default")))

namespace ov::x11 {
namespace {

// Without the screen-saver extension the saver's timer is reset this often.
constexpr int kSaverResetMs = 30000;

class Hook {
 public:
  ~Hook() { close(); }

  bool setWatchTarget(bool shell, std::uint32_t window) {
    std::unique_lock lock(m_);
    if (!open(lock)) return false;
    (shell ? shellTarget_ : cbtTarget_) = window;
    watch_->setTargets({shellTarget_, cbtTarget_});
    watch_->start();
    syncAndWake();
    return true;
  }

  void unsetWatchTarget(bool shell) {
    std::unique_lock lock(m_);
    (shell ? shellTarget_ : cbtTarget_) = 0;
    if (!conn_) return;
    watch_->setTargets({shellTarget_, cbtTarget_});
    if (!shellTarget_ && !cbtTarget_) watch_->stop();
    closeIfIdle(lock);
  }

  bool setKeyboard(bool on) {
    std::unique_lock lock(m_);
    if (on) {
      if (!open(lock)) return false;
      keys_->grab();
      syncAndWake();  // the grabs are in force when the call returns
    } else if (conn_) {
      keys_->ungrab();
      closeIfIdle(lock);
    }
    return true;
  }

  void setNotify(ov::HookNotifyFn fn, void* context) {
    std::lock_guard lock(m_);  // the watch thread calls it under the same lock
    notify_ = fn;
    notifyContext_ = context;
  }

  bool setSaver(bool on) {
    std::unique_lock lock(m_);
    if (on) {
      if (!open(lock)) return false;
      saver_ = true;
      if (saverExtension_) xcb_screensaver_suspend(conn_, 1);
      xcb_force_screen_saver(conn_, XCB_SCREEN_SAVER_RESET);
      lastReset_ = std::chrono::steady_clock::now();
      syncAndWake();
    } else if (conn_) {
      saver_ = false;
      if (saverExtension_) xcb_screensaver_suspend(conn_, 0);
      closeIfIdle(lock);
    }
    return true;
  }

 private:
  // Opens the connection and starts the thread on first use.
  bool open(std::unique_lock<std::mutex>& lock) {
    if (conn_ && !xcb_connection_has_error(conn_)) return true;
    stopWorker(lock);  // the display went away: start over
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      return false;
    }
    conn_ = c;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    watch_ = std::make_unique<DesktopWatch>(conn_, root, [this](xcb_window_t target, std::uint32_t message,
                                                                 xcb_window_t window) {
      if (notify_) notify_(notifyContext_, target, message, window);
    });
    keys_ = std::make_unique<KeyGuard>(conn_, root);
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_screensaver_id);
    saverExtension_ = ext && ext->present;
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stop_ = false;
    worker_ = std::thread([this] { run(); });
    return true;
  }

  // A round trip, so the server has done what we asked; then the thread
  // looks at events that the round trip may have queued.
  void syncAndWake() {
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    wake();
  }

  void wake() {
    if (wake_ >= 0) {
      std::uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
    }
  }

  bool idle() const { return !watch_->active() && !keys_->active() && !saver_; }

  void closeIfIdle(std::unique_lock<std::mutex>& lock) {
    if (idle())
      stopWorker(lock);
    else
      syncAndWake();
  }

  // Stops the thread and closes the connection; its grabs and the saver's
  // suspension end with it.
  void stopWorker(std::unique_lock<std::mutex>& lock) {
    if (!conn_) return;
    stop_ = true;
    wake();
    std::thread t = std::move(worker_);
    lock.unlock();
    if (t.joinable()) t.join();
    lock.lock();
    watch_.reset();
    keys_.reset();
    xcb_disconnect(conn_);
    conn_ = nullptr;
    ::close(wake_);
    wake_ = -1;
    saver_ = false;
  }

  void close() {
    std::unique_lock lock(m_);
    stopWorker(lock);
  }

  void run() {
    for (;;) {
      pollfd fds[2] = {{xcb_get_file_descriptor(conn_), POLLIN, 0}, {wake_, POLLIN, 0}};
      poll(fds, 2, saver_ && !saverExtension_ ? kSaverResetMs : -1);
      std::lock_guard lock(m_);
      if (stop_) return;
      std::uint64_t n;
      [[maybe_unused]] auto r = ::read(wake_, &n, sizeof n);
      while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
        watch_->handle(ev);  // key presses caught by the grabs are dropped here
        std::free(ev);
      }
      if (xcb_connection_has_error(conn_)) return;  // the next set call reconnects
      resetSaverWhenDue();
    }
  }

  void resetSaverWhenDue() {
    if (!saver_ || saverExtension_) return;
    auto now = std::chrono::steady_clock::now();
    if (now - lastReset_ < std::chrono::milliseconds(kSaverResetMs)) return;
    xcb_force_screen_saver(conn_, XCB_SCREEN_SAVER_RESET);
    xcb_flush(conn_);
    lastReset_ = now;
  }

  std::mutex m_;
  xcb_connection_t* conn_ = nullptr;
  std::unique_ptr<DesktopWatch> watch_;
  std::unique_ptr<KeyGuard> keys_;
  std::thread worker_;
  int wake_ = -1;
  bool stop_ = false;
  bool saver_ = false;
  bool saverExtension_ = false;
  std::chrono::steady_clock::time_point lastReset_;
  std::uint32_t shellTarget_ = 0, cbtTarget_ = 0;
  ov::HookNotifyFn notify_ = nullptr;
  void* notifyContext_ = nullptr;
};

Hook& hook() {
  static Hook instance;  // stopped when the library is unloaded
  return instance;
}

}  // namespace
}  // namespace ov::x11

using ov::x11::hook;

OV_HOOK_API std::int32_t SetNotifyCallback(ov::HookNotifyFn fn, void* context) {
  hook().setNotify(fn, context);
  return 1;
}

// Nothing to prepare for older systems here.
OV_HOOK_API std::int32_t P95() { return 0; }
// Network access is not gated through this library on this platform.
OV_HOOK_API std::int32_t goOnline() { return 0; }

OV_HOOK_API std::int32_t SetShellHook(std::int32_t window) {
  return hook().setWatchTarget(true, static_cast<std::uint32_t>(window));
}
OV_HOOK_API std::int32_t SetCBTHook(std::int32_t window) {
  return hook().setWatchTarget(false, static_cast<std::uint32_t>(window));
}
OV_HOOK_API std::int32_t UnsetShellHook() {
  hook().unsetWatchTarget(true);
  return 1;
}
OV_HOOK_API std::int32_t UnsetCBTHook() {
  hook().unsetWatchTarget(false);
  return 1;
}
// The thread id does not matter on X: the grabs are per display.
OV_HOOK_API std::int32_t SetKeyboardHook(std::int32_t) { return hook().setKeyboard(true); }
OV_HOOK_API std::int32_t UnsetKeyboardHook() { return hook().setKeyboard(false); }
OV_HOOK_API std::int32_t SetSaverHook() { return hook().setSaver(true); }
OV_HOOK_API std::int32_t UnsetSaverHook() { return hook().setSaver(false); }
