#pragma once
// Cuts the received byte stream into coded messages. The wire has no length
// and no terminator, so the codec's own shape marks the boundaries: a message
// begins with its multiplier byte, and in a message coded with 127 every pair
// is (hi, lo) where hi is 127 only for character 255, whose lo is 0. So a 0x7F
// at a pair start that is not followed by 0x00 begins the next message.
// A read that ends on a pair boundary says nothing about whether the message
// is complete (TCP may cut a burst anywhere): the message is held until the
// next bytes decide, until the caller flushes it after a quiet time, or until
// the caller, having read it, releases it as whole.
// Limits of telling messages apart without a terminator: a message that
// begins with character 0, 1 or 2 (first pair 0x00, x) joins the one before
// it (its multiplier and 0x00 read as character 255), and a message coded
// with another multiplier shows no boundary: it runs to the end of its read.
// The server's messages begin with a digit or a blank.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "link/wire_codec.h"

namespace ov {

struct Frame {
  std::string coded;      // multiplier byte and pairs, ready for DecodeText
  bool oversize = false;  // longer than the limit: its bytes were not kept
  // Bytes that continue a message already released whole (see release):
  // never a message of their own.
  bool continuation = false;
};

class Framer {
 public:
  // The default limit is the coded size of the longest accepted message.
  explicit Framer(std::size_t maxCoded = 1 + 2 * kMaxMessageLength) : maxCoded_(maxCoded) {}

  // The bytes of one receive event; appends every message that ends in them.
  // A message whose read ends inside a pair, on a 0x7F whose meaning the next
  // byte decides, or on a pair boundary, waits for the next read (or flush).
  void feed(std::string_view bytes, std::vector<Frame>& out);
  // No more bytes are coming for now (a quiet time passed, or the peer
  // closed): a message held at a pair boundary is complete. Data that ends
  // inside a pair or on an undecided 0x7F stays pending. True when a message
  // was appended.
  bool flush(std::vector<Frame>& out);
  // The held message is known to be whole (the caller read it): it is
  // appended at once. Pairs that still follow it, up to the next message, are
  // appended as one continuation frame.
  void release(std::vector<Frame>& out);
  // The connection closed: unfinished data is dropped.
  void reset();
  bool hasPending() const { return state_ != State::Idle && !releasedOnly(); }
  // A message is waiting at a pair boundary: only a flush or more bytes end it.
  bool holding() const { return state_ == State::AtPairStart && !releasedOnly(); }
  // The coded message held at a pair boundary (valid while holding()).
  const std::string& held() const { return current_.coded; }

 private:
  enum class State {
    Idle,           // between messages
    AtPairStart,    // inside a 127-message, at a pair boundary
    MidPair,        // inside a 127-message, one byte of a pair still to come
    MarkerPending,  // inside a 127-message, a 0x7F at a pair start ended the read
  };
  void start(unsigned char multiplier);
  void append(std::string_view bytes);
  void finish(std::vector<Frame>& out);
  // Right after a release, before any byte of a continuation.
  bool releasedOnly() const { return current_.continuation && current_.coded.empty() && !current_.oversize; }

  std::size_t maxCoded_;
  State state_ = State::Idle;
  Frame current_;
};

}  // namespace ov
