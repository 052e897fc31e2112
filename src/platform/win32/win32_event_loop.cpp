/*
 * Runs timers, posted tasks and registered message handlers on one message-only window. The
 * constructor creates the window and stores the loop's pointer in its user data, and windowProc
 * reads that pointer back to hand each message to dispatch. Each timer registers itself in timers_
 * under its SetTimer id, and WM_TIMER looks that id up. post queues a task and posts one
 * kPostedTask message for it. addHandler gives out message numbers above WM_APP, and dispatch
 * routes those numbers to the stored handler.
 */
#include "platform/win32/win32_event_loop.h"

namespace ov::win32 {
namespace {

constexpr const wchar_t* kClassName = L"OrvaneEventLoop";
// Posted tasks use WM_APP itself, and addHandler numbers start at WM_APP + 1, so the two never
// share a number.
constexpr UINT kPostedTask = WM_APP;

}  // namespace

// Interval 0 never fires; setting the interval restarts the count; enabling a
// disabled timer restarts it; enabling an enabled one changes nothing.
class Win32Timer : public Timer {
 public:
  // A new timer is registered but starts disabled: nothing is scheduled until setEnabled(true)
  // calls restart.
  Win32Timer(Win32EventLoop& loop, int intervalMs, std::function<void()> onTick)
      : loop_(loop), id_(loop.nextTimerId_++), interval_(intervalMs), onTick_(std::move(onTick)) {
    loop_.timers_[id_] = this;
  }
  ~Win32Timer() override {
    KillTimer(loop_.window_, id_);
    loop_.timers_.erase(id_);  // a WM_TIMER already queued finds no timer
  }
  void setInterval(int ms) override {
    interval_ = ms;
    restart();
  }
  int interval() const override { return interval_; }
  void setEnabled(bool enabled) override {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    restart();
  }
  bool enabled() const override { return enabled_; }

  void tick() {
    // A WM_TIMER already queued before the timer was disabled, or before setInterval(0), is
    // ignored here.
    if (!enabled_ || interval_ <= 0) return;
    auto task = onTick_;  // the handler may destroy this timer
    task();
  }

 private:
  // SetTimer on a running id replaces it: the count starts again.
  void restart() {
    if (enabled_ && interval_ > 0)
      SetTimer(loop_.window_, id_, static_cast<UINT>(interval_), nullptr);
    else
      KillTimer(loop_.window_, id_);
  }

  Win32EventLoop& loop_;
  UINT_PTR id_;
  int interval_;
  bool enabled_ = false;
  std::function<void()> onTick_;
};

Win32EventLoop::Win32EventLoop() : nextMessage_(WM_APP + 1) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);  // fails harmlessly for a second loop: the class exists
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  // Messages sent during CreateWindowExW, before this line, find no loop pointer and go to
  // DefWindowProcW.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32EventLoop::~Win32EventLoop() {
  // Clearing the pointer first means messages sent while the window is destroyed are no longer
  // dispatched into this loop.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

std::unique_ptr<Timer> Win32EventLoop::createTimer(int intervalMs, std::function<void()> onTick) {
  return std::make_unique<Win32Timer>(*this, intervalMs, std::move(onTick));
}

void Win32EventLoop::processEvents() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the pump that runs the program
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Win32EventLoop::post(std::function<void()> task) {
  posted_.push_back(std::move(task));
  // One message per task: three posts queue three messages, and each message runs the front task,
  // so tasks run in FIFO order.
  PostMessageW(window_, kPostedTask, 0, 0);
}

void Win32EventLoop::endProgram(int code) { ExitProcess(static_cast<UINT>(code)); }

int Win32EventLoop::run() {
  MSG msg;
  // GetMessageW returns 0 on WM_QUIT and -1 on error, and either ends the loop; after WM_QUIT,
  // msg.wParam holds the code given to quit.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

UINT Win32EventLoop::addHandler(MessageHandler handler) {
  // Numbers only grow, so a removed handler's number is never given out again.
  const UINT message = nextMessage_++;
  handlers_[message] = std::move(handler);
  return message;
}

void Win32EventLoop::removeHandler(UINT message) { handlers_.erase(message); }

void Win32EventLoop::runPosted() {
  if (posted_.empty()) return;
  // The task is moved out and popped before it runs, so it can post more tasks or pump messages
  // without touching its own queue slot.
  auto task = std::move(posted_.front());
  posted_.pop_front();
  task();
}

bool Win32EventLoop::dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    if (auto it = timers_.find(wParam); it != timers_.end()) it->second->tick();
    // A WM_TIMER for an unknown id, such as one from a destroyed timer, still counts as handled
    // and never reaches DefWindowProcW.
    return true;
  }
  if (message == kPostedTask) {
    runPosted();
    return true;
  }
  if (auto it = handlers_.find(message); it != handlers_.end()) {
    auto handler = it->second;  // the handler may remove itself
    handler(wParam, lParam);
    return true;
  }
  return false;
}

LRESULT CALLBACK Win32EventLoop::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* loop = reinterpret_cast<Win32EventLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (loop && loop->dispatch(message, wParam, lParam)) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace ov::win32
