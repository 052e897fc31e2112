/*
 * Builds each subsystem as an App member, then the workstation and the command processor, which
 * need the others, and links them. Members are initialized in the order App declares them, not the
 * order written here. The subsystems receive proxy_ before it can forward anything; bind at the
 * end of the constructor gives it the client and processor, so the proxy must not be called while
 * constructing. Main passes the start-up steps two callbacks: one starts the connection and loads
 * the main window, the other locks the workstation.
 */
#include "app/app.h"

#include "app/startup.h"

namespace ov {

App::App(Platform platform)
    : platform_(platform),
      settings_(platform_.registry, platform_.log),
      language_(settings_, platform_.ui, platform_.log),
      security_(globals_, platform_.guard, platform_.log),
      connection_(platform_, globals_, record_, settings_, proxy_),
      ads_(platform_, forms_, globals_, record_),
      htmlMessage_(platform_, forms_, globals_, proxy_, security_, netConfig_),
      logonUser_(platform_, forms_, globals_, proxy_, ads_),
      changePassword_(platform_, forms_, globals_, proxy_, htmlMessage_),
      customerHistory_(platform_, forms_, globals_),
      serviceOrder_(platform_, forms_, globals_, proxy_, htmlMessage_),
      timeoutMessage_(platform_, forms_, globals_,
                      [this] {
                        // Reads workstation_, which is only set in the constructor body, so this
                        // must not run before construction ends; an unloaded main window gives
                        // width 0.
                        Form& main = workstation_->mainWindow;
                        return main.loaded() ? main.view().geometry().width : 0.0f;
                      }),
      netConfig_(platform_.ui, forms_, globals_, settings_, platform_.guard, connection_) {
  SessionServices services{htmlMessage_, logonUser_,     changePassword_, customerHistory_,
                           serviceOrder_, netConfig_,    timeoutMessage_, connection_,
                           ads_,          security_,     language_};
  workstation_ = std::make_unique<Workstation>(platform_, globals_, forms_, settings_, record_, services);
  processor_ = std::make_unique<CommandProcessor>(workstation_->Client, platform_.log);
  // processor_ is created on the line above, so the callback never sees it empty.
  workstation_->Client.setCommandProcessor([this](const std::string& text) { processor_->process(text); });
  // Last step: from here on the proxy forwards to a live client and processor.
  proxy_.bind(workstation_->Client, *processor_);
}

void App::Main() {
  language_.ApplyCodePage();  // the café's code page of the last run, until the server sends its own
  StartupContext context{platform_, globals_, settings_, htmlMessage_,
                         [this] {
                           connection_.start();
                           workstation_->mainWindow.load();
                         },
                         [this] { workstation_->Client.LockWorkstation(); }};
  ov::Main(context);
}

}  // namespace ov
