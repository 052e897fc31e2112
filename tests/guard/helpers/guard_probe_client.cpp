// Stands in for the client that the guard service starts, to try the
// service's rules the way a customer's own program would: it speaks the
// client's side of the channel directly and ends with the exit code it is
// told, without anything the real client would do first.
//
// OV_PROBE_SCRIPT names a file with one line per start of the client (the
// last line serves every later start); a line is steps separated by ";":
//   setpw WORD | check close|settings WORD | closeasked | save NAME VALUE |
//   hold | exit CODE | wait
// The heartbeat says "locked" and, after "hold", that the lock holds.
// Each start and each answer is appended to the file OV_PROBE_OUT:
//   "start N", "check settings 1", "save Server 0", "closeasked".
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/guard_client.h"

namespace {

// Just enough of an event loop: the guard client posts its answers.
class PostLoop : public ov::EventLoop {
 public:
  std::unique_ptr<ov::Timer> createTimer(int, std::function<void()>) override { return nullptr; }
  void processEvents() override {
    auto tasks = std::move(posted_);
    posted_.clear();
    for (auto& t : tasks) t();
  }
  void post(std::function<void()> task) override { posted_.push_back(std::move(task)); }
  long long nowMs() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  [[noreturn]] void endProgram(int code) override { std::_Exit(code); }

 private:
  std::vector<std::function<void()>> posted_;
};

struct StderrLog : ov::Log {
  void write(const std::string& where, const std::string& what) override {
    std::cerr << "probe: " << where << ": " << what << "\n";
  }
};

std::vector<std::string> lines(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

class Probe {
 public:
  Probe(int channel, std::string out) : guard_(channel, loop_, log_), out_(std::move(out)) {}

  void say(const std::string& line) { std::ofstream(out_, std::ios::app) << line << "\n"; }

  // The heartbeat of a locked client; a lock that holds keeps the service's
  // liveness watch from replacing the probe while it tries the rules.
  void beat() { guard_.reportLock(0, holds_); }

  bool check(const std::string& purpose, const std::string& typed) {
    const auto action = purpose == "close" ? ov::StaffAction::Close : ov::StaffAction::NetworkSettings;
    int answer = -1;
    guard_.checkSecurityPassword(typed, action, [&](bool right) { answer = right ? 1 : 0; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (answer < 0 && std::chrono::steady_clock::now() < deadline) {
      beat();
      pollfd p{guard_.fileDescriptor(), POLLIN, 0};
      if (p.fd >= 0 && poll(&p, 1, 100) > 0) guard_.processIncoming();
      loop_.processEvents();
    }
    return answer == 1;
  }

  int run(const std::string& line) {
    std::istringstream steps(line);
    for (std::string step; std::getline(steps, step, ';');) {
      std::istringstream words(step);
      std::string verb, a, b;
      words >> verb >> a >> b;
      beat();
      if (verb == "hold") {
        holds_ = true;
      } else if (verb == "setpw") {
        say("setpw " + std::string(guard_.setSecurityPassword(a) ? "1" : "0"));
      } else if (verb == "check") {
        say("check " + a + " " + (check(a, b) ? "1" : "0"));
      } else if (verb == "closeasked") {
        guard_.closeAsked();
        say("closeasked");
      } else if (verb == "save") {
        say("save " + a + " " + (guard_.saveMachineValue("NetConfig", a, b) ? "1" : "0"));
      } else if (verb == "exit") {
        return std::atoi(a.c_str());
      } else if (verb == "wait") {
        for (;;) {
          beat();
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      }
    }
    return 0;
  }

 private:
  PostLoop loop_;
  StderrLog log_;
  ov::GuardClient guard_;
  std::string out_;
  bool holds_ = false;
};

}  // namespace

int main() {
  const int channel = ov::GuardClient::takeChannelFromEnvironment();
  const char* script = std::getenv("OV_PROBE_SCRIPT");
  const char* out = std::getenv("OV_PROBE_OUT");
  if (channel < 0 || !script || !out) return 2;
  const auto runs = lines(script);
  int started = 0;
  for (const auto& line : lines(out))
    if (line.rfind("start ", 0) == 0) ++started;
  Probe probe(channel, out);
  probe.say("start " + std::to_string(started + 1));
  if (runs.empty()) return 2;
  const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(started), runs.size() - 1);
  return probe.run(runs[index]);
}
