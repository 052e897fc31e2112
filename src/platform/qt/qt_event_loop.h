#pragma once
// The production event loop: Qt's, with form timers on QTimer.
#include <QElapsedTimer>
#include <QObject>
#include <functional>

#include "platform/ports/event_loop.h"

namespace ov::qt {

class QtEventLoop : public EventLoop {
 public:
  QtEventLoop();
  std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> onTick) override;
  void processEvents() override;
  void post(std::function<void()> task) override;
  long long nowMs() const override;
  [[noreturn]] void endProgram(int code) override;
  // Runs last, right before the program exits on its own.
  void setBeforeExit(std::function<void()> task) { beforeExit_ = std::move(task); }

 private:
  std::function<void()> beforeExit_;
  QElapsedTimer clock_;
  QObject context_;  // posted tasks die with the loop
};

// Sets what Qt needs before the application object exists (the embedded
// browser shares OpenGL contexts). Call first thing in main and in tests.
void prepareApplication();

// True once endProgram has begun: from then on no event reaches the core.
bool programEnding();
// Page loads asked for and not finished yet; endProgram lets them go out.
void pageLoadAsked();
void pageLoadDone();

}  // namespace ov::qt
