/*
 * Speaks the guard protocol over an inherited socket. sendFrame writes whole frames, and readSome
 * feeds the bytes it receives to the frame reader and dispatches each complete answer. disconnect
 * closes the socket, reports -1 to the watcher and fails the checks still pending. Any send or
 * receive failure, or a malformed answer, ends the connection for good.
 */
#include "platform/posix/guard_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ov {

GuardClient::GuardClient(int channel, EventLoop& loop, Log& log) : GuardProtocolClient(loop, log), fd_(channel) {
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
  // Rejects descriptors 0 to 2, trailing text such as "12x", and any descriptor that is not a
  // socket. The variable is already gone in every case.
  if (end == text || *end || fd < 3 || fd > 1023 || fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode))
    return -1;
  // Close-on-exec keeps programs started later from inheriting the channel.
  fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  return static_cast<int>(fd);
}

void GuardClient::disconnect() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  if (onSocketChanged_) onSocketChanged_(-1);
  failPendingChecks();
}

bool GuardClient::sendFrame(const std::string& frame) {
  std::size_t sent = 0;
  while (sent < frame.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. A partial send
    // continues from the offset it reached.
    const ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      log_.write("Guard", "the guard service went away");
      disconnect();
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool GuardClient::readSome(int timeoutMs) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  const int ready = poll(&p, 1, timeoutMs);
  // A timeout counts as success: the channel is still open, just quiet.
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

// Timeout 0, because the event loop has already seen the descriptor readable.
void GuardClient::processIncoming() { readSome(0); }

}  // namespace ov
