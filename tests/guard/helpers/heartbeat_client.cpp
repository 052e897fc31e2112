// A stand-in for the client in the guard service's tests: it reports the
// workstation state written in $OV_HEARTBEAT_DIR/state (a number; -1 when
// the file is missing) to the guard every 100 ms, as the client's
// heartbeat does, and tells the guard that its lock is up once the file
// $OV_HEARTBEAT_DIR/lock-up exists.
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
  const char* socket = std::getenv("OV_GUARD_SOCKET");
  const char* dir = std::getenv("OV_HEARTBEAT_DIR");
  if (!socket || !dir) return 2;
  PlainLoop loop;
  StderrLog log;
  ov::GuardClient guard(socket, loop, log);
  bool lockUp = false;
  for (;;) {
    const int state = stateIn(dir);
    if (!lockUp && access((std::string(dir) + "/lock-up").c_str(), F_OK) == 0) {
      guard.lockShown();
      lockUp = true;
    }
    guard.reportLock(state, state != 1);
    guard.processIncoming();
    usleep(100 * 1000);
  }
}
