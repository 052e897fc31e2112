/*
 * Drives one non-blocking Winsock client connection whose notices arrive as window messages and
 * are dispatched to onSelect. connect resolves the host and starts the connection, onSelect turns
 * connect, read, write and close notices into TcpSocketEvents calls, and send queues bytes in
 * pending_ that flush drains as Winsock accepts them. Tasks posted to the loop carry the shared
 * alive_ flag, and some carry the socket of that moment, so they do nothing once the object is
 * gone or the socket has been replaced.
 */
#include "platform/win32/win32_tcp_socket.h"

#include <ws2tcpip.h>

namespace ov::win32 {

Win32TcpSocket::Win32TcpSocket(Win32EventLoop& loop, const AnsiText& text) : loop_(loop), text_(text) {
  WSADATA data;
  winsock_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  message_ = loop_.addHandler([this](WPARAM socket, LPARAM event) { onSelect(socket, event); });
}

Win32TcpSocket::~Win32TcpSocket() {
  *alive_ = false;
  events_ = nullptr;
  close();
  loop_.removeHandler(message_);
  if (winsock_) WSACleanup();
}

std::string Win32TcpSocket::describe(int error) const {
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring text = n && buf ? std::wstring(buf, n) : L"Winsock error " + std::to_wstring(error);
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) text.pop_back();
  return text_.fromWide(text);
}

void Win32TcpSocket::connect(const std::string& host, std::uint16_t port) {
  close();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  // The name is resolved here, on the UI thread, as the link always did.
  const int r = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (r != 0 || !found) {
    // The failure is posted rather than reported at once, so the caller hears of it only after
    // connect has returned; a zero result that found nothing becomes WSAHOST_NOT_FOUND.
    loop_.post([this, r, alive = alive_] {
      if (*alive) fail(r ? r : WSAHOST_NOT_FOUND);
    });
    return;
  }
  socket_ = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  int error = socket_ == INVALID_SOCKET ? WSAGetLastError() : 0;
  if (!error && WSAAsyncSelect(socket_, loop_.window(), message_, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0)
    error = WSAGetLastError();
  // WSAEWOULDBLOCK is the normal answer of a non-blocking connect; the outcome arrives later as
  // FD_CONNECT.
  if (!error && ::connect(socket_, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0 &&
      WSAGetLastError() != WSAEWOULDBLOCK)
    error = WSAGetLastError();
  freeaddrinfo(found);
  // The task also compares the socket, so an error from an earlier attempt is dropped if connect
  // was called again in the meantime.
  if (error) loop_.post([this, error, s = socket_, alive = alive_] {
      if (*alive && s == socket_) fail(error);
    });
}

void Win32TcpSocket::close() {
  // Our own close raises no event.
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
  socket_ = INVALID_SOCKET;
  connected_ = false;
  pending_.clear();
}

void Win32TcpSocket::fail(int error) {
  close();
  if (events_) events_->onError(error, describe(error));
}

bool Win32TcpSocket::send(std::string_view bytes) {
  if (!connected_) return false;
  // Only a send that finds the queue empty writes at once; otherwise the bytes wait behind earlier
  // ones.
  const bool idle = pending_.empty();
  pending_.append(bytes);
  if (!idle) return true;  // FD_WRITE hands on the rest
  if (!flush()) return true;
  // When everything went out at once, completion is posted, so onSendComplete never runs inside
  // send; the task checks again that nothing new was queued since.
  if (pending_.empty()) loop_.post([this, s = socket_, alive = alive_] {
      if (*alive && s == socket_ && connected_ && pending_.empty() && events_) events_->onSendComplete();
    });
  return true;
}

bool Win32TcpSocket::flush() {
  while (!pending_.empty()) {
    const int n = ::send(socket_, pending_.data(), static_cast<int>(pending_.size()), 0);
    if (n > 0) {
      // A partial write keeps the rest: 3000 accepted out of 5000 leaves 2000 for the next pass.
      pending_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) return true;
    fail(error);
    return false;
  }
  return true;
}

void Win32TcpSocket::readAll() {
  std::string bytes;
  char buf[8192];
  for (;;) {
    // Reads until recv reports no data, an error or end of stream, then delivers all of it in one
    // onDataArrival.
    const int n = recv(socket_, buf, sizeof buf, 0);
    if (n <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  if (!bytes.empty() && events_) events_->onDataArrival(std::move(bytes));
}

void Win32TcpSocket::onSelect(WPARAM socket, LPARAM lParam) {
  if (socket_ == INVALID_SOCKET || static_cast<SOCKET>(socket) != socket_) return;  // a closed socket's news
  const int event = WSAGETSELECTEVENT(lParam);
  const int error = WSAGETSELECTERROR(lParam);
  switch (event) {
    case FD_CONNECT:
      if (error) return fail(error);
      connected_ = true;
      if (events_) events_->onConnect();
      break;
    case FD_READ:
      if (error) return fail(error);
      readAll();
      break;
    case FD_WRITE:
      if (error) return fail(error);
      // Completion is reported only when there was a queue and it is now fully drained.
      if (!pending_.empty() && flush() && pending_.empty() && events_) events_->onSendComplete();
      break;
    case FD_CLOSE: {
      if (error && error != WSAECONNRESET) return fail(error);
      readAll();  // what the peer sent before it closed
      if (static_cast<SOCKET>(socket) != socket_) return;  // closed by a handler meanwhile
      close();
      if (events_) events_->onClose();
      break;
    }
    default: break;
  }
}

std::string Win32TcpSocket::localHostName() const {
  char buf[256] = {};
  // The last byte stays zero, so the result is terminated even if gethostname fills the rest of
  // the buffer.
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

std::string Win32TcpSocket::localIp() const {
  if (!connected_) return {};
  sockaddr_in address{};
  int size = sizeof address;
  if (getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) return {};
  char buf[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &address.sin_addr, buf, sizeof buf) ? buf : "";
}

}  // namespace ov::win32
