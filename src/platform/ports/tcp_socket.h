#pragma once
// The client TCP socket with its five events.
#include <cstdint>
#include <string>
#include <string_view>

namespace ov {

class TcpSocketEvents {
 public:
  virtual ~TcpSocketEvents() = default;
  virtual void onConnect() = 0;
  virtual void onDataArrival(std::string bytes) = 0;  // all bytes that arrived
  virtual void onClose() = 0;                         // the peer closed
  virtual void onError(int number, const std::string& description) = 0;
  virtual void onSendComplete() = 0;
};

class TcpSocket {
 public:
  virtual ~TcpSocket() = default;
  virtual void setEvents(TcpSocketEvents* events) = 0;
  // Starts connecting; the outcome arrives as onConnect or onError.
  virtual void connect(const std::string& host, std::uint16_t port) = 0;
  virtual void close() = 0;  // harmless when closed already
  // Hands bytes to the socket; false when it cannot take them (not connected).
  virtual bool send(std::string_view bytes) = 0;
  virtual bool isOpen() const = 0;
  virtual std::string localHostName() const = 0;
  virtual std::string localIp() const = 0;  // dotted form; empty when not connected
};

}  // namespace ov
