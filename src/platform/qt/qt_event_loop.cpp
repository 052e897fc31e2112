#include "platform/qt/qt_event_loop.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace ov::qt {
namespace {

// How long an ending program waits for the pages it asked for (a message
// page telling why it ends) to be requested and loaded.
constexpr int kEndGraceMs = 3000;
std::atomic<bool> ending{false};
std::atomic<int> loadsInFlight{0};

// Interval 0 never fires; setting the interval restarts the count; enabling a
// disabled timer restarts it; enabling an enabled one changes nothing.
class QtTimer : public Timer {
 public:
  QtTimer(int intervalMs, std::function<void()> onTick)
      : interval_(intervalMs), onTick_(std::move(onTick)), timer_(new QTimer) {
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, [this, alive = alive_] { tick(alive); });
  }
  ~QtTimer() override {
    *alive_ = false;
    timer_->stop();
    // The tick may be the one destroying us: let Qt finish delivering it.
    timer_->disconnect();
    timer_->deleteLater();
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

 private:
  void restart() {
    if (enabled_ && interval_ > 0)
      timer_->start(interval_);
    else
      timer_->stop();
  }
  void tick(const std::shared_ptr<bool>& alive) {
    if (!*alive || !enabled_ || interval_ <= 0 || programEnding()) return;
    auto task = onTick_;  // the handler may destroy this timer
    task();
  }

  int interval_;
  bool enabled_ = false;
  std::function<void()> onTick_;
  QTimer* timer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

QtEventLoop::QtEventLoop() { clock_.start(); }

std::unique_ptr<Timer> QtEventLoop::createTimer(int intervalMs, std::function<void()> onTick) {
  return std::make_unique<QtTimer>(intervalMs, std::move(onTick));
}

void QtEventLoop::processEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtEventLoop::post(std::function<void()> task) {
  QMetaObject::invokeMethod(
      &context_, [task = std::move(task)] { if (!programEnding()) task(); }, Qt::QueuedConnection);
}

long long QtEventLoop::nowMs() const { return clock_.elapsed(); }

void QtEventLoop::endProgram(int code) {
  // No further event reaches the core and no window gets another message;
  // only a page just asked for (the message saying why the program ends)
  // is given a moment to be requested and shown.
  ending = true;
  QElapsedTimer grace;
  grace.start();
  while (loadsInFlight > 0 && grace.elapsed() < kEndGraceMs)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
  if (beforeExit_) beforeExit_();
  std::fflush(nullptr);
  std::_Exit(code);
}

bool programEnding() { return ending; }
void pageLoadAsked() { ++loadsInFlight; }
void pageLoadDone() {
  if (loadsInFlight > 0) --loadsInFlight;
}

void prepareApplication() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace ov::qt
