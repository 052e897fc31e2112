#pragma once
// The event loop on a message-only window of the UI thread: form timers are
// SetTimer timers of that window, posted tasks are window messages, and the
// socket's notifications (WSAAsyncSelect) arrive there too.
#include <windows.h>

#include <deque>
#include <functional>
#include <map>

#include "platform/ports/event_loop.h"

namespace ov::win32 {

class Win32Timer;

class Win32EventLoop : public EventLoop {
 public:
  using MessageHandler = std::function<void(WPARAM, LPARAM)>;

  Win32EventLoop();
  ~Win32EventLoop() override;
  Win32EventLoop(const Win32EventLoop&) = delete;
  Win32EventLoop& operator=(const Win32EventLoop&) = delete;

  std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> onTick) override;
  void processEvents() override;
  void post(std::function<void()> task) override;
  long long nowMs() const override { return static_cast<long long>(GetTickCount64()); }
  [[noreturn]] void endProgram(int code) override;

  // Runs the message pump until quit(); returns its code.
  int run();
  void quit(int code) { PostQuitMessage(code); }

  HWND window() const { return window_; }
  // A message number of the loop's window whose arrivals `handler` gets.
  UINT addHandler(MessageHandler handler);
  void removeHandler(UINT message);

 private:
  friend class Win32Timer;
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  void runPosted();

  HWND window_ = nullptr;
  std::deque<std::function<void()>> posted_;
  std::map<UINT_PTR, Win32Timer*> timers_;
  UINT_PTR nextTimerId_ = 1;
  std::map<UINT, MessageHandler> handlers_;
  UINT nextMessage_;
};

}  // namespace ov::win32
