#include "platform/guard_link/guard_protocol_client.h"

#include <chrono>

namespace ov {

using guard::Message;
using guard::MessageType;

void GuardProtocolClient::dispatch(const Message& m) {
  if (m.type != MessageType::Reply) return;
  const bool yes = m.fields.size() == 1 && m.fields[0] == "1";
  auto check = checks_.find(m.id);
  if (check == checks_.end()) {
    answers_[m.id] = yes;
    return;
  }
  auto done = std::move(check->second);
  checks_.erase(check);
  loop_.post([done, yes] { done(yes); });
}

void GuardProtocolClient::failPendingChecks() {
  auto checks = std::move(checks_);
  checks_.clear();
  for (auto& [id, done] : checks) loop_.post([done] { done(false); });
}

std::uint32_t GuardProtocolClient::send(MessageType type, std::vector<std::string> fields) {
  if (!channelOpen()) return 0;
  const std::uint32_t id = nextId_++;
  if (!sendFrame(guard::encode({type, id, std::move(fields)}))) return 0;
  return id;
}

bool GuardProtocolClient::request(MessageType type, std::vector<std::string> fields, const char* what) {
  const std::uint32_t id = send(type, std::move(fields));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
  while (id != 0) {
    if (auto it = answers_.find(id); it != answers_.end()) {
      const bool yes = it->second;
      answers_.erase(it);
      if (!yes) log_.write("Guard", std::string("the guard service refused: ") + what);
      return yes;
    }
    if (!channelOpen()) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      log_.write("Guard", std::string("no answer from the guard service: ") + what);
      return false;
    }
    if (!awaitIncoming(static_cast<int>(left.count()))) break;
  }
  log_.write("Guard", std::string("not done without the guard service: ") + what);
  return false;
}

bool GuardProtocolClient::saveMachineValue(const std::string& section, const std::string& name,
                                           const std::string& value) {
  const std::string what = "machine setting " + name;
  return request(MessageType::SaveMachineValue, {section, name, value}, what.c_str());
}

bool GuardProtocolClient::setSecurityPassword(const std::string& password) {
  return request(MessageType::SetPassword, {password}, "security password");
}

void GuardProtocolClient::checkSecurityPassword(const std::string& typed, StaffAction action,
                                                std::function<void(bool)> done) {
  const char* purpose = action == StaffAction::Close ? guard::kCheckForClose : guard::kCheckForSettings;
  const std::uint32_t id = send(MessageType::CheckPassword, {typed, purpose});
  if (id == 0) {
    loop_.post([done] { done(false); });
    return;
  }
  checks_[id] = std::move(done);
}

void GuardProtocolClient::closeAsked() { request(MessageType::CloseAsked, {}, "the café's close"); }

void GuardProtocolClient::setDisallowedUrls(const std::vector<std::string>& fragments) {
  request(MessageType::SetDisallowedUrls, fragments, "disallowed URLs");
}

void GuardProtocolClient::setShutdownBlocked(bool blocked) {
  request(MessageType::SetShutdownBlocked, {blocked ? "1" : "0"}, "shutdown inhibitor");
}

void GuardProtocolClient::reportLock(int wsState, bool holds) {
  send(MessageType::LockStatus, {std::to_string(wsState), holds ? "1" : "0"});
}

}  // namespace ov
