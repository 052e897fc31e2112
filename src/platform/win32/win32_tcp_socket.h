#pragma once
// The client socket on Winsock. Its notifications reach the event loop's
// window through WSAAsyncSelect, so every event runs on the UI thread.
#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>

#include "platform/ports/tcp_socket.h"
#include "platform/win32/ansi_text.h"
#include "platform/win32/win32_event_loop.h"

namespace ov::win32 {

class Win32TcpSocket : public TcpSocket {
 public:
  Win32TcpSocket(Win32EventLoop& loop, const AnsiText& text);
  ~Win32TcpSocket() override;
  Win32TcpSocket(const Win32TcpSocket&) = delete;
  Win32TcpSocket& operator=(const Win32TcpSocket&) = delete;

  void setEvents(TcpSocketEvents* events) override { events_ = events; }
  void connect(const std::string& host, std::uint16_t port) override;
  void close() override;
  bool send(std::string_view bytes) override;
  bool isOpen() const override { return connected_; }
  std::string localHostName() const override;
  std::string localIp() const override;

 private:
  void onSelect(WPARAM socket, LPARAM event);
  void readAll();
  // Hands pending bytes to Winsock; false after a failure was reported.
  bool flush();
  void fail(int error);
  std::string describe(int error) const;

  Win32EventLoop& loop_;
  const AnsiText& text_;
  UINT message_;
  SOCKET socket_ = INVALID_SOCKET;
  bool connected_ = false;
  std::string pending_;
  TcpSocketEvents* events_ = nullptr;
  bool winsock_ = false;
  // Tasks this socket posted to the loop check it before they run.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ov::win32
