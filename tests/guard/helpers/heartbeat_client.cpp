// A stand-in for the client in the guard service's tests: it reports the
// workstation state written in $OV_HEARTBEAT_DIR/state (a number; -1 when
// the file is missing) to the guard every 100 ms on the channel the guard
// handed it, as the client's heartbeat does, and says that its lock holds
// while the file $OV_HEARTBEAT_DIR/lock-up exists (never in state 1).
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "platform/ports/event_loop.h"
#include "platform/posix/guard_client.h"

namespace {

class PlainLoop : public ov::EventLoop {
 public:
  std::unique_ptr<ov::Timer> createTimer(int, std::function<void()>) override { return nullptr; }
  void processEvents() override {}
  void post(std::function<void()> task) override { task(); }
  long long nowMs() const override { return 0; }
  [[noreturn]] void endProgram(int code) override { std::exit(code); }
};

class StderrLog : public ov::Log {
 public:
  void write(const std::string& where, const std::string& what) override {
    std::cerr << "heartbeat client: " << where << ": " << what << "\n";
  }
};

int stateIn(const std::string& dir) {
  std::ifstream in(dir + "/state");
  int state = -1;
  if (!(in >> state)) state = -1;
  return state;
}

}  // namespace

int main() {
  const int channel = ov::GuardClient::takeChannelFromEnvironment();
  const char* dir = std::getenv("OV_HEARTBEAT_DIR");
  if (channel < 0 || !dir) return 2;
  PlainLoop loop;
  StderrLog log;
  ov::GuardClient guard(channel, loop, log);
  for (;;) {
    const int state = stateIn(dir);
    const bool lockUp = access((std::string(dir) + "/lock-up").c_str(), F_OK) == 0;
    guard.reportLock(state, state != 1 && lockUp);
    guard.processIncoming();
    usleep(100 * 1000);
  }
}
