#pragma once
// A café server on the loopback interface, small enough to read in one go:
// the command link (scrambled as on the real link) and the web pages the
// client asks for. It runs on the caller's thread: pump() handles whatever
// is waiting on its sockets, so a test's wait loop drives it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "link/framer.h"
#include "link/wire_codec.h"

namespace ov::test {

class CafeLoopback {
 public:
  using Clock = std::chrono::steady_clock;

  CafeLoopback() : link_(listenOn()), http_(listenOn()) {}
  ~CafeLoopback() {
    for (int fd : {client_, link_, http_}) if (fd >= 0) ::close(fd);
    for (auto& [fd, req] : httpClients_) ::close(fd);
  }
  CafeLoopback(const CafeLoopback&) = delete;
  CafeLoopback& operator=(const CafeLoopback&) = delete;

  std::uint16_t linkPort() const { return portOf(link_); }
  std::uint16_t httpPort() const { return portOf(http_); }
  bool connected() const { return client_ >= 0; }

  // The page served for a path (the part before "?"); the defaults cover the
  // main page, the logon profile and the message page.
  void setPage(const std::string& path, const std::string& body) { pages_[path] = body; }
  // The logon profile with these disallowed programs.
  void setDisallowed(const std::vector<std::string>& exeNames) {
    std::string xml = "<?xml version=\"1.0\"?>\n<LogonProfile><Policies/><DisallowedApplications>";
    for (const auto& n : exeNames) xml += "<Application>" + n + "</Application>";
    setPage("/ws/wsLogonProfile.asp", xml + "</DisallowedApplications><DisallowedUrls/></LogonProfile>");
  }

  // Sends one message text to the connected client; the time it left.
  Clock::time_point send(std::string text) {
    EncodeText(text);
    auto at = Clock::now();
    if (client_ >= 0) [[maybe_unused]] auto n = ::send(client_, text.data(), text.size(), MSG_NOSIGNAL);
    return at;
  }
  // Bytes as they are, unscrambled (for programs other than the client).
  Clock::time_point sendRaw(const std::string& bytes) {
    auto at = Clock::now();
    if (client_ >= 0) [[maybe_unused]] auto n = ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return at;
  }
  // A state message with the given state and otherwise empty session fields.
  Clock::time_point sendState(int state) {
    return send("0|||0|0|||0||" + std::to_string(state) + "|0|0|||||");
  }

  // Closes the link, as a server going down does; while `refuse` holds, a
  // new link is closed at once.
  void dropClient(bool refuse) {
    refuse_ = refuse;
    if (client_ >= 0) ::close(client_);
    client_ = -1;
  }

  // Every message text the client sent, in order, and every page path with query it asked for.
  const std::vector<std::string>& received() const { return received_; }
  const std::vector<std::string>& requests() const { return requests_; }
  bool receivedStartingWith(const std::string& prefix) const {
    for (const auto& m : received_) if (m.rfind(prefix, 0) == 0) return true;
    return false;
  }
  bool requested(const std::string& prefix) const {
    for (const auto& r : requests_) if (r.rfind(prefix, 0) == 0) return true;
    return false;
  }

  // Handles what is waiting, waiting at most `ms` for something to arrive.
  void pump(int ms) {
    std::vector<pollfd> fds{{link_, POLLIN, 0}, {http_, POLLIN, 0}};
    if (client_ >= 0) fds.push_back({client_, POLLIN, 0});
    for (auto& [fd, req] : httpClients_) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), ms) <= 0) return;
    for (const pollfd& p : fds) {
      if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (p.fd == link_) acceptLink();
      else if (p.fd == http_) acceptHttp();
      else if (p.fd == client_) readLink();
      else readHttp(p.fd);
    }
  }

 private:
  static int listenOn() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  static std::uint16_t portOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }

  void acceptLink() {
    int fd = ::accept4(link_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (refuse_) {
      ::close(fd);
      return;
    }
    if (client_ >= 0) ::close(client_);  // a reconnection replaces the old link
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    client_ = fd;
    framer_.reset();
  }
  void readLink() {
    char buf[65536];
    ssize_t n = ::recv(client_, buf, sizeof buf, 0);
    if (n <= 0) {
      ::close(client_);
      client_ = -1;
      return;
    }
    std::vector<Frame> frames;
    framer_.feed(std::string_view(buf, static_cast<std::size_t>(n)), frames);
    framer_.flush(frames);  // the client writes whole messages
    for (Frame& f : frames) {
      if (f.oversize || !DecodeText(f.coded)) continue;
      received_.push_back(f.coded);
      // The greeting is answered with the state, as the café server does.
      if (f.coded.rfind("5|", 0) == 0) sendState(greetState);
    }
  }

  void acceptHttp() {
    int fd = ::accept4(http_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) httpClients_[fd];
  }
  void readHttp(int fd) {
    char buf[8192];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    std::string& req = httpClients_[fd];
    if (n > 0) req.append(buf, static_cast<std::size_t>(n));
    if (n > 0 && req.find("\r\n\r\n") == std::string::npos) return;
    if (n > 0) answer(fd, req);
    ::close(fd);
    httpClients_.erase(fd);
  }
  void answer(int fd, const std::string& req) {
    auto sp1 = req.find(' '), sp2 = req.find(' ', sp1 + 1);
    std::string target = req.substr(sp1 + 1, sp2 - sp1 - 1);
    requests_.push_back(target);
    std::string path = target.substr(0, target.find('?'));
    std::string body, type = "text/html";
    if (auto it = pages_.find(path); it != pages_.end()) body = it->second;
    else if (path == "/ws/wsLogonProfile.asp") body = "<LogonProfile/>";
    else body = "<html><body style=\"background:#246\"><p id=\"lblBalance\">page</p></body></html>";
    if (path == "/ws/wsLogonProfile.asp") type = "text/xml";
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    std::string all = head + body;
    [[maybe_unused]] auto w = ::send(fd, all.data(), all.size(), MSG_NOSIGNAL);
  }

 public:
  int greetState = 0;  // the state answered to the greeting

 private:
  bool refuse_ = false;
  int link_, http_, client_ = -1;
  Framer framer_;
  std::map<int, std::string> httpClients_;
  std::map<std::string, std::string> pages_;
  std::vector<std::string> received_, requests_;
};

}  // namespace ov::test
