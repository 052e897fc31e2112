/*
 * Lets a test drive a socket by hand. connect only records the call and marks the socket as
 * connecting. acceptConnection, refuseConnection, receive, peerClose and completeSend raise events
 * on the handler given to setEvents, and do nothing when none is set.
 */
#include "platform/fake/fake_socket.h"

namespace ov::fake {

void FakeSocket::connect(const std::string& host, std::uint16_t port) {
  connects.push_back({host, port});
  connecting_ = true;
}

void FakeSocket::close() {
  ++closes;
  open_ = false;
  connecting_ = false;
}

bool FakeSocket::send(std::string_view bytes) {
  // Sending fails before acceptConnection, after close, or while refuseSends is set.
  if (!open_ || refuseSends) return false;
  sent.emplace_back(bytes);
  return true;
}

void FakeSocket::acceptConnection() {
  connecting_ = false;
  open_ = true;
  if (events_) events_->onConnect();
}

void FakeSocket::refuseConnection(int number) {
  connecting_ = false;
  open_ = false;
  if (events_) events_->onError(number, "connection refused");
}

void FakeSocket::receive(const std::string& bytes) {
  if (events_) events_->onDataArrival(bytes);
}

void FakeSocket::peerClose() {
  if (events_) events_->onClose();
}

void FakeSocket::completeSend() {
  if (events_) events_->onSendComplete();
}

}  // namespace ov::fake
