#include "link/framer.h"

namespace ov {
namespace {
constexpr char kMarker = static_cast<char>(kWireMultiplier);
}

void Framer::reset() {
  state_ = State::Idle;
  current_ = Frame{};
}

void Framer::start(unsigned char multiplier) {
  current_ = Frame{};
  append(std::string_view(reinterpret_cast<const char*>(&multiplier), 1));
}

void Framer::append(std::string_view bytes) {
  if (current_.oversize) return;
  if (current_.coded.size() + bytes.size() > maxCoded_) {
    current_.oversize = true;
    std::string().swap(current_.coded);
    return;
  }
  current_.coded.append(bytes);
}

void Framer::finish(std::vector<Frame>& out) {
  if (!releasedOnly()) out.push_back(std::move(current_));
  current_ = Frame{};
  state_ = State::Idle;
}

void Framer::feed(std::string_view b, std::vector<Frame>& out) {
  const std::size_t n = b.size();
  std::size_t i = 0;
  if (n == 0) return;

  // A 0x7F that begins the read after a released message starts the next
  // message, even alone (the empty message is its multiplier alone): taking
  // it as the first half of a character 255 that continues the released
  // message would hold the next message until more bytes came.
  if (releasedOnly() && state_ == State::AtPairStart && b[0] == kMarker && (n == 1 || b[1] != '\0')) {
    current_ = Frame{};
    state_ = State::Idle;
  }

  // What the previous read left open.
  if (state_ == State::MidPair) {
    append(b.substr(0, 1));
    i = 1;
    state_ = State::AtPairStart;
  } else if (state_ == State::MarkerPending) {
    if (b[0] == '\0') {
      append(std::string_view("\x7f\0", 2));  // character 255
      i = 1;
      state_ = State::AtPairStart;
    } else {
      finish(out);
      start(kWireMultiplier);  // the 0x7F was the next message's multiplier
      state_ = State::AtPairStart;
    }
  }

  while (i < n) {
    if (state_ == State::Idle) {
      const auto multiplier = static_cast<unsigned char>(b[i++]);
      start(multiplier);
      if (multiplier != kWireMultiplier) {
        // No boundary can be seen inside it: it runs to the end of the read.
        append(b.substr(i));
        finish(out);
        return;
      }
      state_ = State::AtPairStart;
      continue;
    }
    // Inside a 127-message at a pair start (perhaps one held from the last
    // read): take whole pairs up to the next message's multiplier or the end
    // of the read.
    std::size_t j = i;
    while (j + 1 < n && !(b[j] == kMarker && b[j + 1] != '\0')) j += 2;
    append(b.substr(i, j - i));
    i = j;
    if (i == n) break;  // ended on a whole pair
    if (i + 1 < n) {    // b[i] is the next message's multiplier
      finish(out);
      continue;
    }
    // One byte left at a pair start.
    state_ = b[i] == kMarker ? State::MarkerPending : State::MidPair;
    if (state_ == State::MidPair) append(b.substr(i, 1));
    return;
  }
  // Ended on a pair boundary: held (AtPairStart) until more bytes or a flush.
}

bool Framer::flush(std::vector<Frame>& out) {
  if (state_ != State::AtPairStart) return false;
  const bool appended = !releasedOnly();
  finish(out);
  return appended;
}

void Framer::release(std::vector<Frame>& out) {
  if (!holding()) return;
  out.push_back(std::move(current_));
  current_ = Frame{};
  current_.continuation = true;
}

}  // namespace ov
