#include "platform/posix/guard_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace ov {

using guard::Message;
using guard::MessageType;

GuardClient::GuardClient(int channel, EventLoop& loop, Log& log) : loop_(loop), log_(log), fd_(channel) {
  if (fd_ < 0) log_.write("Guard", "no channel to the guard service");
}

GuardClient::~GuardClient() {
  if (fd_ >= 0) close(fd_);
}

int GuardClient::takeChannelFromEnvironment() {
  const char* text = std::getenv(kChannelVariable);
  if (!text) return -1;
  char* end = nullptr;
  const long fd = std::strtol(text, &end, 10);
  unsetenv(kChannelVariable);
  struct stat st {};
  if (end == text || *end || fd < 3 || fd > 1023 || fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode))
    return -1;
  fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  return static_cast<int>(fd);
}

void GuardClient::disconnect() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  if (onSocketChanged_) onSocketChanged_(-1);
  // Checks that will never be answered are false.
  auto checks = std::move(checks_);
  checks_.clear();
  for (auto& [id, done] : checks) loop_.post([done] { done(false); });
}

std::uint32_t GuardClient::send(MessageType type, std::vector<std::string> fields) {
  if (fd_ < 0) return 0;
  const std::uint32_t id = nextId_++;
  const std::string frame = guard::encode({type, id, std::move(fields)});
  std::size_t sent = 0;
  while (sent < frame.size()) {
    const ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      log_.write("Guard", "the guard service went away");
      disconnect();
      return 0;
    }
    sent += static_cast<std::size_t>(n);
  }
  return id;
}

bool GuardClient::readSome(int timeoutMs) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  const int ready = poll(&p, 1, timeoutMs);
  if (ready <= 0) return ready == 0 || errno == EINTR;
  char buf[4096];
  const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (n <= 0) {
    log_.write("Guard", "the guard service closed the connection");
    disconnect();
    return false;
  }
  reader_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
  while (auto m = reader_.next()) dispatch(*m);
  if (reader_.failed()) {
    log_.write("Guard", "a malformed answer from the guard service");
    disconnect();
    return false;
  }
  return true;
}

void GuardClient::dispatch(const Message& m) {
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

void GuardClient::processIncoming() { readSome(0); }

bool GuardClient::request(MessageType type, std::vector<std::string> fields, const char* what) {
  const std::uint32_t id = send(type, std::move(fields));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
  while (id != 0) {
    if (auto it = answers_.find(id); it != answers_.end()) {
      const bool yes = it->second;
      answers_.erase(it);
      if (!yes) log_.write("Guard", std::string("the guard service refused: ") + what);
      return yes;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      log_.write("Guard", std::string("no answer from the guard service: ") + what);
      return false;
    }
    if (!readSome(static_cast<int>(left.count()))) break;
  }
  log_.write("Guard", std::string("not done without the guard service: ") + what);
  return false;
}

bool GuardClient::saveMachineValue(const std::string& section, const std::string& name, const std::string& value) {
  const std::string what = "machine setting " + name;
  return request(MessageType::SaveMachineValue, {section, name, value}, what.c_str());
}

bool GuardClient::setSecurityPassword(const std::string& password) {
  return request(MessageType::SetPassword, {password}, "security password");
}

void GuardClient::checkSecurityPassword(const std::string& typed, StaffAction action,
                                        std::function<void(bool)> done) {
  const char* purpose = action == StaffAction::Close ? guard::kCheckForClose : guard::kCheckForSettings;
  const std::uint32_t id = send(MessageType::CheckPassword, {typed, purpose});
  if (id == 0) {
    loop_.post([done] { done(false); });
    return;
  }
  checks_[id] = std::move(done);
}

void GuardClient::closeAsked() { request(MessageType::CloseAsked, {}, "the café's close"); }

void GuardClient::setDisallowedUrls(const std::vector<std::string>& fragments) {
  request(MessageType::SetDisallowedUrls, fragments, "disallowed URLs");
}

void GuardClient::setShutdownBlocked(bool blocked) {
  request(MessageType::SetShutdownBlocked, {blocked ? "1" : "0"}, "shutdown inhibitor");
}

void GuardClient::reportLock(int wsState, bool holds) {
  send(MessageType::LockStatus, {std::to_string(wsState), holds ? "1" : "0"});
}

}  // namespace ov
