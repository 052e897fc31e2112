#include "guard/client_liveness.h"

#include <charconv>

#include "guard/protocol.h"

namespace ov::guard {
namespace {

constexpr int kSessionState = 1;  // a customer session: the desktop is theirs

std::optional<int> number(const std::string& text) {
  int value = 0;
  const auto* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

}  // namespace

bool ClientLiveness::beat(Clock::time_point now, const std::string& state, const std::string& holds) {
  const auto ws = number(state);
  if (!ws || (holds != kLockNotHeld && holds != kLockHolds && holds != kLockWaiting)) return false;
  const bool good = *ws == kSessionState || holds == kLockHolds;
  if (!good) {
    // A bad stretch begins at the first bad beat after a good one; a gap of
    // silence before it counts as bad too.
    if (!lastBeat_) badSince_ = now;
    else if (lastGood_) badSince_ = msSince(*lastBeat_, now) > kSilenceMs ? *lastBeat_ : now;
  }
  lastBeat_ = now;
  lastGood_ = good;
  lastWaiting_ = !good && holds == kLockWaiting;
  everGood_ = everGood_ || good;
  return true;
}

bool ClientLiveness::silent(Clock::time_point now) const {
  return !lastBeat_ || msSince(*lastBeat_, now) > kSilenceMs;
}

CoverMode ClientLiveness::mode(Clock::time_point now) const {
  if (stopped_ || traced_ || closedAt_) return CoverMode::Covering;
  // Starting: its lock comes up above the cover (endReason bounds the wait).
  if (!lastBeat_) return CoverMode::Holding;
  if (silent(now)) return CoverMode::Covering;
  if (lastGood_) return CoverMode::Hidden;
  if (msSince(badSince_, now) > kGraceMs) return CoverMode::Covering;
  return lastWaiting_ ? CoverMode::Backdrop : CoverMode::Holding;
}

std::optional<std::string> ClientLiveness::endReason(Clock::time_point now) const {
  if (traced_) return "it is traced by another process";
  if (stopped_) return "it was stopped";
  if (closedAt_ && msSince(*closedAt_, now) > kEndAfterMs) return "its channel to the service was closed";
  if (!lastBeat_) {
    if (msSince(started_, now) > kFirstBeatMs) return "no report from it since its start";
    return std::nullopt;
  }
  if (msSince(*lastBeat_, now) > kSilenceMs + kEndAfterMs) return "no report from it for too long";
  if (!lastGood_ && msSince(badSince_, now) > kGraceMs + kEndAfterMs) return "its lock did not hold for too long";
  return std::nullopt;
}

}  // namespace ov::guard
