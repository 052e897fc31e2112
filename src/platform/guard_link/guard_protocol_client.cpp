/*
 * Implements the Guard port as numbered request frames to the guard service, leaving transport to
 * a subclass through channelOpen, sendFrame and awaitIncoming. A blocking request sends a frame
 * and pumps awaitIncoming until dispatch stores a reply under its id in answers_, the channel
 * closes or kAnswerTimeoutMs passes. A password check instead parks its callback in checks_, and
 * dispatch posts it to the event loop when the reply arrives. failPendingChecks answers any checks
 * still waiting with false. Cover-window lists and take-grabs notices from the service also become
 * posted handler calls.
 */
#include "platform/guard_link/guard_protocol_client.h"

#include <charconv>
#include <chrono>
#include <optional>

namespace ov {

using guard::Message;
using guard::MessageType;

namespace {

// Window ids in decimal; nullopt when one is not.
std::optional<std::vector<std::uint32_t>> windowIds(const std::vector<std::string>& fields) {
  std::vector<std::uint32_t> ids;
  for (const auto& f : fields) {
    std::uint32_t id = 0;
    const auto [at, error] = std::from_chars(f.data(), f.data() + f.size(), id);
    // Rejects empty fields, trailing characters, values past the uint32 range and 0: "12" gives
    // 12, but "12a" or "0" makes the whole list nullopt.
    if (f.empty() || error != std::errc() || at != f.data() + f.size() || id == 0) return std::nullopt;
    ids.push_back(id);
  }
  return ids;
}

}  // namespace

void GuardProtocolClient::dispatch(const Message& m) {
  if (m.type == MessageType::CoverWindows) {
    const auto ids = windowIds(m.fields);
    if (!ids) return log_.write("Guard", "the guard service named its cover's windows in a form not understood");
    // Kept so that a handler set later through onCoverWindows still receives the latest list.
    namedWindows_ = *ids;
    // The task carries copies of the handler and the ids, so replacing either later does not
    // change what this call delivers.
    if (coverWindows_) loop_.post([handler = coverWindows_, ids = *ids] { handler(ids); });
    return;
  }
  if (m.type == MessageType::TakeGrabs) {
    if (takeGrabs_) loop_.post(takeGrabs_);
    return;
  }
  if (m.type != MessageType::Reply) return;
  // Any reply other than exactly one field "1" counts as a refusal.
  const bool yes = m.fields.size() == 1 && m.fields[0] == "1";
  auto check = checks_.find(m.id);
  if (check == checks_.end()) {
    // No check waits on this id, so the answer is stored for request to pick up.
    answers_[m.id] = yes;
    return;
  }
  auto done = std::move(check->second);
  checks_.erase(check);
  // The callback runs later on the event loop, never inside dispatch.
  loop_.post([done, yes] { done(yes); });
}

void GuardProtocolClient::onCoverWindows(std::function<void(const std::vector<std::uint32_t>&)> handler) {
  coverWindows_ = std::move(handler);
  if (coverWindows_ && namedWindows_) loop_.post([handler = coverWindows_, ids = *namedWindows_] { handler(ids); });
}

void GuardProtocolClient::failPendingChecks() {
  // Moving the map out first means a callback posted here finds checks_ already empty.
  auto checks = std::move(checks_);
  checks_.clear();
  for (auto& [id, done] : checks) loop_.post([done] { done(false); });
}

std::uint32_t GuardProtocolClient::send(MessageType type, std::vector<std::string> fields) {
  if (!channelOpen()) return 0;
  // Ids start at 1 and 0 means not sent; the counter only advances when the channel is open.
  const std::uint32_t id = nextId_++;
  if (!sendFrame(guard::encode({type, id, std::move(fields)}))) return 0;
  return id;
}

bool GuardProtocolClient::request(MessageType type, std::vector<std::string> fields, const char* what) {
  const std::uint32_t id = send(type, std::move(fields));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
  // A failed send gives id 0, which skips the loop and goes straight to the failure log.
  while (id != 0) {
    if (auto it = answers_.find(id); it != answers_.end()) {
      const bool yes = it->second;
      answers_.erase(it);
      if (!yes) log_.write("Guard", std::string("the guard service refused: ") + what);
      return yes;
    }
    // Checked before waiting, so a closed channel ends the request at once rather than after the
    // timeout.
    if (!channelOpen()) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      log_.write("Guard", std::string("no answer from the guard service: ") + what);
      return false;
    }
    // Waits at most the time left; awaitIncoming runs dispatch, so the answer is looked for again
    // on the next pass.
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
  // An unsent check is still answered on the event loop, false, so callers see a single path.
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

void GuardProtocolClient::reportLock(int wsState, LockReport report) {
  const char* lock = report == LockReport::Holds             ? guard::kLockHolds
                     : report == LockReport::WaitingForGrabs ? guard::kLockWaiting
                                                             : guard::kLockNotHeld;
  // No answer is awaited, and a failed send is ignored.
  send(MessageType::LockStatus, {std::to_string(wsState), lock});
}

}  // namespace ov
