#pragma once
// The session object, the main window and the lockdown parts built together
// and wired to each other. The other subsystems come in as SessionServices.
#include "app/form.h"
#include "app/globals.h"
#include "app/url.h"
#include "config/settings.h"
#include "lockdown/desktop_rules.h"
#include "lockdown/hook_module.h"
#include "lockdown/logon_profile.h"
#include "lockdown/policies.h"
#include "lockdown/process_control.h"
#include "lockdown/url_filter.h"
#include "platform/ports/platform.h"
#include "session/desktop.h"
#include "session/main_window.h"
#include "session/session_record.h"
#include "session/ws_client.h"

namespace ov {

class Workstation {
 public:
  Workstation(Platform& p, Globals& globals, FormRegistry& forms, Settings& settings, SessionRecord& session,
              SessionServices services)
      : forms_(forms), record(session),
        desktop(p.windows, p.system, globals, record),
        profile(p.xml, p.log),
        processControl(p.windows, p.processes, p.system, forms, profile, p.log),
        desktopRules(p.windows, processControl, p.guard, record, p.log),
        urlFilter(p.shellWindows, profile, services.messages, p.guard, p.log),
        policies(settings, p.registry, processControl, p.processes, p.system, p.loop, profile, record, urlFilter,
                 desktop, desktopRules, p.log),
        hookModule(p.windows, p.hooks, p.processes, globals, record, RunningApps, processControl, desktop,
                   desktopRules, services.link, p.log),
        Client(p, globals, forms, record, services,
               LockdownParts{desktop, profile, processControl, RunningApps, urlFilter, policies, hookModule}),
        mainWindow(p, globals, forms, settings, Client, hookModule, urlFilter, services) {
    Client.bindMainWindow(mainWindow);
    // The program's own windows refuse what the café's browsers refuse; its
    // own pages always pass, so an entry cannot take the lock page away.
    forms.setNavigationCheck([this, &p, &globals](const std::string& url, bool* cancel) {
      if (isOwnPage(globals, p.system.programFolder(), url) || !urlFilter.disallowedEntry(url)) return;
      *cancel = true;
      p.loop.post([this, url] { urlFilter.tellRefused(url); });  // not inside the window's own event
    });
  }
  ~Workstation() { forms_.setNavigationCheck(nullptr); }
  Workstation(const Workstation&) = delete;
  Workstation& operator=(const Workstation&) = delete;

  FormRegistry& forms_;
  SessionRecord& record;  // owned by the caller: the link and the adverts share it
  OVApplications RunningApps;
  Desktop desktop;
  LogonProfile profile;
  ProcessControl processControl;
  DesktopRules desktopRules;
  UrlFilter urlFilter;
  Policies policies;
  HookModule hookModule;
  wsClient Client;
  MainWindow mainWindow;  // frmLogon
};

}  // namespace ov
