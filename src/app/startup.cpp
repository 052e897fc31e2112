#include "app/startup.h"

#include "app/exit_codes.h"
#include "app/platform_helpers.h"
#include "app/url.h"

namespace ov {

void Main(StartupContext& c) {
  Platform& p = c.platform;
  Globals& g = c.globals;
  try {
    p.hooks.P95();
  } catch (const HookLibraryError& e) {
    // The lock that follows reports the missing library to the customer.
    p.log.write("start-up", e.what());
  }
  g.SendReady = true;

  if (!p.system.claimSingleInstance()) {
    c.messageDialog.ShowForm("ShowMessage", "A second instance of OV Client not allowed!", "1000", "");
    p.loop.endProgram(kExitSecondInstance);
  }

  g.PreventUnload = true;
  g.ServerName = c.settings.GetConfigValue("NetConfig", "Server", "");
  g.HttpPort = c.settings.GetConfigValue("NetConfig", "HttpPort", "");
  p.ui.setServerAddress(serverPageUrl(g, ""));
  // Secured unless the café's security options say otherwise: a fresh
  // installation asks for the password before the client closes.
  g.SecureWorkstation = toInt16(c.settings.GetConfigValue("NetConfig", "Left", kSecuredByDefault)).value_or(kTrue);
  // The security password is not read here: the guard service keeps it.

  g.HooksSet = false;
  g.WorkstationLocked = false;
  g.DefaultPolicyOnExit = kFalse;

  p.system.setScreenSaverRunning(true);
  c.showMainWindow();
  g.CtrlAltDelEnabled = false;
  if (!IsWindowsNT(p.system)) p.system.registerServiceProcess(p.system.processId(), 1);
  c.lockWorkstation();
}

}  // namespace ov
