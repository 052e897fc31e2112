/*
 * Holds one instance of each fake. platform() bundles references to them, so a Platform must not
 * outlive its FakePlatform.
 */
#pragma once
// Every fake port together, with the Platform bundle that the core takes.
#include "platform/fake/fake_event_loop.h"
#include "platform/fake/fake_guard.h"
#include "platform/fake/fake_socket.h"
#include "platform/fake/fake_system.h"
#include "platform/fake/fake_ui.h"
#include "platform/fake/fake_window_system.h"
#include "platform/fake/memory_registry.h"
#include "platform/ports/platform.h"

namespace ov::fake {

struct FakePlatform {
  FakeEventLoop loop;
  FakeSocket socket;
  MemoryRegistry registry;
  FakeWindowSystem windows;
  // Declared after windows because it is built from it; moving it above would pass an
  // unconstructed member.
  FakeUi ui{windows};
  FakeShellWindowsFactory shellWindows;
  FakeXmlLoader xml;
  FakeProcesses processes;
  FakePower power;
  FakeHookLibrary hooks;
  FakeSystemInfo system;
  FakeLog log;
  FakeGuard guard;

  Platform platform() {
    return Platform{loop, socket, registry, windows, ui, shellWindows, xml,
                    processes, power, hooks, system, log, guard};
  }
};

}  // namespace ov::fake
