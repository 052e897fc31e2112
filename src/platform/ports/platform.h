#pragma once
// Every port the core uses, passed to it in one bundle. Only main picks the
// adapters.
#include "platform/ports/event_loop.h"
#include "platform/ports/guard.h"
#include "platform/ports/hook_library.h"
#include "platform/ports/log.h"
#include "platform/ports/power.h"
#include "platform/ports/processes.h"
#include "platform/ports/registry.h"
#include "platform/ports/shell_windows.h"
#include "platform/ports/system_info.h"
#include "platform/ports/tcp_socket.h"
#include "platform/ports/ui.h"
#include "platform/ports/window_system.h"
#include "platform/ports/xml_loader.h"

namespace ov {

struct Platform {
  EventLoop& loop;
  TcpSocket& socket;
  Registry& registry;
  WindowSystem& windows;
  Ui& ui;
  ShellWindowsFactory& shellWindows;
  XmlLoader& xml;
  Processes& processes;
  Power& power;
  HookLibrary& hooks;
  SystemInfo& system;
  Log& log;
  Guard& guard;
};

}  // namespace ov
