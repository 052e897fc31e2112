#pragma once
// The program's entry: the start-up steps in order. The main window and the
// session object are reached through the callbacks, so the steps can be
// checked on their own.
#include <functional>

#include "app/globals.h"
#include "app/services.h"
#include "config/settings.h"
#include "platform/ports/platform.h"

namespace ov {

// The security flag `Left` when the machine settings have none: secured.
inline constexpr const char* kSecuredByDefault = "-1";

struct StartupContext {
  Platform& platform;
  Globals& globals;
  Settings& settings;
  MessageDialog& messageDialog;
  std::function<void()> showMainWindow;   // load and show frmLogon without waiting
  std::function<void()> lockWorkstation;  // Client.LockWorkstation
};

// Runs the start-up steps once. Returns normally when the program goes on;
// a second instance ends the program through the event loop.
void Main(StartupContext& context);

}  // namespace ov
