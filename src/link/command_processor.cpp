#include "link/command_processor.h"

#include "app/convert.h"
#include "link/message_fields.h"
#include "link/wire_codec.h"

namespace ov {
namespace {

// The last field each command reads; field 1, the command number, counts.
struct FieldsRead {
  double code;
  std::size_t lastField;
};
constexpr FieldsRead kFieldsRead[] = {
    {0, 17},  {7, 1},   {13, 2},  {15, 3}, {16, 3}, {17, 1}, {19, 1}, {20, 2}, {21, 2},
    {22, 1},  {24, 2},  {27, 2},  {28, 1}, {29, 1}, {33, 1}, {34, 1}, {35, 4},
};
// Commands 23, 31 and 32 read as many fields as one of their fields counts.

}  // namespace

bool CommandProcessor::CarriesEveryFieldRead(std::string_view text) {
  const std::size_t bar = text.find('|');
  if (bar == std::string_view::npos) return false;  // not even the number is closed
  const auto number = toDouble(text.substr(0, bar));
  if (!number) return false;
  for (const FieldsRead& entry : kFieldsRead) {
    if (entry.code != *number) continue;
    // Field k is closed by the (k)th bar.
    std::size_t bars = 0;
    for (char c : text)
      if (c == '|' && ++bars == entry.lastField) return true;
    return false;
  }
  return false;
}

std::optional<std::int32_t> CommandProcessor::StateCarried(std::string_view text) {
  constexpr std::size_t kStateField = 10;
  std::size_t bars = 0, end = 0;
  while (bars < kStateField && (end = text.find('|', end)) != std::string_view::npos) ++bars, ++end;
  if (bars < kStateField) return std::nullopt;
  // Only the closed fields: the same conversions as StoreState.
  const MessageFields f(text.substr(0, end));
  const auto number = toDouble(f[1]);
  if (!number || *number != 0 || !toDouble(f[kStateField])) return std::nullopt;
  return valLong(f[kStateField]);
}

void CommandProcessor::rejected(const char* command, const char* field) {
  // Field values are never logged: messages carry passwords.
  log_.write("command", std::string("command ") + command + ": " + field +
                            " is not a number; rest of the message ignored");
}

void CommandProcessor::process(const std::string& text) {
  if (text.size() > kMaxMessageLength) {
    log_.write("command", "message of " + std::to_string(text.size()) + " characters dropped (limit " +
                              std::to_string(kMaxMessageLength) + ")");
    return;
  }
  const MessageFields f(text);
  // A message without a command number (the empty message, a first field
  // that is empty or no number) counts as a state message without its state:
  // a café server may send it as a keep-alive and count on the ping. It
  // changes nothing else: a short or garbled message must never lock the PC
  // or wipe a session.
  const auto number = toDouble(f[1]);
  if (!number) {
    if (!text.empty())
      log_.write("command", "message of " + std::to_string(text.size()) +
                                " characters without a command number: answered with the ping only");
    target_.SendPing();
    return;
  }
  const double code = *number;

  if (code == 20) {
    auto hwnd = toInt32(f[2]);
    if (!hwnd) return rejected("20", "window handle");
    target_.CloseAndKillWindow(*hwnd);
  } else if (code == 13) {
    auto state = toInt16(f[2]);
    if (!state) return rejected("13", "state");
    target_.EnableCtrlAltDel(*state);
  } else if (code == 15 || code == 16) {
    target_.ShowMessage(f[3], f[2]);
  } else if (code == 17) {
    // Field 2 has no use in this client.
  } else if (code == 31) {
    target_.ReceiveDisallowedUrls(f);
  } else if (code == 7) {
    target_.ShutDown();
  } else if (code == 19) {
    target_.CleanUpApplications();
  } else if (code == 21) {
    auto hwnd = toInt32(f[2]);
    if (!hwnd) return rejected("21", "window handle");
    target_.CloseForeignWindow(*hwnd);
  } else if (code == 22) {
    target_.CloseClientAsked();
  } else if (code == 23) {
    target_.ReceiveLanguage(f);
  } else if (code == 24) {
    target_.ReceiveCharset(f);
  } else if (code == 27) {
    target_.ShowMessage(f[2], std::string());
  } else if (code == 33) {
    target_.ShowTimeoutMessage();
  } else if (code == 34) {
    target_.PlaySound("TimeoutRemainder.wav");
  } else if (code == 28) {
    target_.Restart();
  } else if (code == 29) {
    target_.ApplyPolicy();
  } else if (code == 32) {
    target_.SaveAdProfile(f);
  } else if (code == 0) {
    if (!StoreState(f)) {
      log_.write("command", "state message without the state field (" + std::to_string(f.count()) +
                                " fields): answered with the ping only");
      target_.SendPing();
      return;
    }
    target_.updateState();
    target_.SendPing();
  } else if (code == 35) {
    auto secure = toInt16(f[2]);
    if (!secure) return rejected("35", "secure flag");
    target_.SaveSecurityOptions(*secure, f[3]);
    auto restore = toInt16(f[4]);
    if (!restore) return rejected("35", "restore flag");
    target_.SetDefaultPolicyOnExit(*restore);
  }
}

// Each assignment stands alone: a field that does not convert, or that the
// message does not carry, leaves its member as it was.
bool CommandProcessor::StoreState(const MessageFields& f) {
  const auto state = toDouble(f[10]) ? valLong(f[10]) : std::nullopt;
  if (f.count() < 10 || !state) return false;
  SessionRecord& s = target_.session();
  s.oldWsState = s.wsState;
  s.currentUser = f[2];
  s.Password = f[3];
  if (auto v = toInt16(f[4])) s.AllocatedTime = *v;
  if (auto v = toCurrency(f[5])) s.AllocatedAmount = *v;
  s.LogonTime = f[6];
  s.ElapsedTime = f[7];
  if (auto v = toCurrency(f[8])) s.BillingRate = *v;
  s.amount = f[9];
  s.wsState = *state;
  // The later fields only when the message carries them.
  const auto has = [&](std::size_t i) { return i <= f.count(); };
  if (auto v = valInt(f[11]); v && has(11)) s.InternetActive = *v;
  if (auto v = valInt(f[12]); v && has(12)) s.CanChangePassword = *v;
  if (has(13)) s.RemainingTime = f[13];
  if (has(14)) s.RemainingAmount = f[14];
  if (has(15)) s.TotalBilled = f[15];
  if (has(16)) s.TotalPayment = f[16];
  if (has(17)) s.Balance = f[17];
  return true;
}

}  // namespace ov
