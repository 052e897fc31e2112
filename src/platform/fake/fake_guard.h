/*
 * Stands in for the privileged side during tests. Each call appends a short text to calls and
 * keeps what it was given. acceptWrites set to false makes saves and password setting fail.
 * Password checks wait in pendingChecks until answerChecks answers them.
 */
#pragma once
// The privileged side in memory: keeps what it is given and records calls.
#include <string>
#include <vector>

#include "platform/ports/guard.h"

namespace ov::fake {

class FakeGuard : public Guard {
 public:
  bool guarded() const override { return isGuarded; }
  bool saveMachineValue(const std::string& section, const std::string& name,
                        const std::string& value) override {
    calls.push_back("save " + section + " " + name + " " + value);
    // Records the save and reports acceptWrites, but keeps no value.
    return acceptWrites;
  }
  bool setSecurityPassword(const std::string& password) override {
    calls.push_back("password");
    if (!acceptWrites) return false;
    storedPassword = password;
    hasPassword = true;
    return true;
  }
  // The answer is held until answerChecks() (the real one comes later too).
  void checkSecurityPassword(const std::string& typed, StaffAction action,
                             std::function<void(bool)> done) override {
    calls.push_back(action == StaffAction::Close ? "check close" : "check settings");
    pendingChecks.push_back({typed, std::move(done)});
  }
  void closeAsked() override { calls.push_back("close asked"); }
  void answerChecks() {
    // The queue is taken before answering, so a done callback that starts a new check waits for
    // the next answerChecks.
    auto pending = std::move(pendingChecks);
    pendingChecks.clear();
    // True only when a password was set and the typed text equals it exactly; with no password,
    // every check fails.
    for (auto& [typed, done] : pending) done(hasPassword && typed == storedPassword);
  }
  void setDisallowedUrls(const std::vector<std::string>& fragments) override {
    calls.push_back("urls " + std::to_string(fragments.size()));
    disallowedUrls = fragments;
  }
  void setShutdownBlocked(bool blocked) override {
    calls.push_back(blocked ? "block shutdown" : "allow shutdown");
    shutdownBlocked = blocked;
  }
  void lockShown() override { calls.push_back("lock shown"); }

  std::vector<std::string> calls;
  bool isGuarded = true;
  bool acceptWrites = true;
  bool hasPassword = false;
  std::string storedPassword;
  std::vector<std::pair<std::string, std::function<void(bool)>>> pendingChecks;
  std::vector<std::string> disallowedUrls;
  bool shutdownBlocked = false;
};

}  // namespace ov::fake
