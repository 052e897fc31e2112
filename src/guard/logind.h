#pragma once
// logind over sd-bus: the sessions of the seats, and the few calls the guard
// service makes (lock or end a session, take an inhibitor).
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ports/log.h"

struct sd_bus;
struct sd_bus_slot;

namespace ov::guard {

struct SessionInfo {
  std::string id;
  uid_t uid = 0;
  std::string user;
  std::string seat;
  std::string display;  // ":0"
  std::string type;     // "x11", "wayland", "tty"
  std::string sessionClass;  // "user", "greeter"
  std::string state;    // "online", "active", "closing"
  bool remote = false;
  pid_t leader = 0;

  // A customer's graphical X11 session on a seat of this PC.
  bool guarded() const;
};

class Logind {
 public:
  // address: another bus (a stand-in under test); the system bus when empty.
  Logind(const std::string& address, Log& log);
  ~Logind();
  Logind(const Logind&) = delete;
  Logind& operator=(const Logind&) = delete;

  bool connected() const { return bus_ != nullptr; }
  int fileDescriptor() const;
  // Handles what arrived; calls onChange after a session came or went.
  void process();
  void onChange(std::function<void()> callback) { onChange_ = std::move(callback); }
  // logind said a session came or went.
  void sessionsChanged() {
    if (onChange_) onChange_();
  }

  std::vector<SessionInfo> sessions();
  bool lockSession(const std::string& id);
  bool terminateSession(const std::string& id);
  // Switches lingering (the user's units running without a session) off.
  bool disableLinger(uid_t uid);
  // A "block" inhibitor for `what`; the descriptor holds it (-1 on failure).
  int inhibit(const std::string& what, const std::string& why);

 private:
  bool callSessionMethod(const char* method, const std::string& id);

  sd_bus* bus_ = nullptr;
  sd_bus_slot* match_ = nullptr;
  Log& log_;
  std::function<void()> onChange_;
};

}  // namespace ov::guard
