#pragma once
// How the client's process ends. Whatever starts the client (the supervisor,
// a systemd unit) restarts it after every end except a close that was asked
// for, so the codes must tell the two apart.
namespace ov {

// A close asked for: the server's close command, the security password, the
// system's own shutdown.
inline constexpr int kExitClosed = 0;
// The hook library is missing; the customer was told to run setup again.
inline constexpr int kExitMissingHookLibrary = 1;
// Another copy already guards this user's display.
inline constexpr int kExitSecondInstance = 3;
// A signal asked the client to close: 128 + the signal's number, as a shell
// reports it. The desktop is restored first, but the close was not asked for
// by the café.
inline constexpr int kExitSignalBase = 128;

}  // namespace ov
