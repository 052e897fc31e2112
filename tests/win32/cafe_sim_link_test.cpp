// The client's link code on the Win32 event loop and Winsock, against
// cafe-sim running natively on the Linux side. with_cafe_sim.sh starts it and
// passes its port in OV_CAFE_PORT; it also checks what cafe-sim received.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/app.h"
#include "platform/fake/fake_platform.h"
#include "platform/win32/win32_event_loop.h"
#include "platform/win32/win32_tcp_socket.h"

namespace ov::win32 {
namespace {

constexpr const char* kNetConfig = "SOFTWARE\\OrvaneSoft\\Orvane\\2003\\NetConfig";

bool pumpUntil(Win32EventLoop& loop, const std::function<bool()>& done, DWORD ms = 30000) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    loop.processEvents();
  }
  return true;
}

TEST(CafeSimLink, TheWindowsClientGreetsAndTakesTheStateMessage) {
  const char* port = std::getenv("OV_CAFE_PORT");
  if (!port || !*port) GTEST_SKIP() << "runs against cafe-sim from with_cafe_sim.sh (ctest: win32.cafe_sim_link)";
  fake::FakePlatform fake;
  Win32EventLoop loop;
  AnsiText text;
  Win32TcpSocket socket(loop, text);
  Platform platform{loop,     socket,         fake.registry, fake.windows, fake.ui,     fake.shellWindows,
                    fake.xml, fake.processes, fake.power,    fake.hooks,   fake.system, fake.log,
                    fake.guard};
  fake.registry.createKey(RegRoot::LocalMachine, kNetConfig, nullptr);
  auto set = [&](const char* name, const std::string& value) {
    fake.registry.setValue(RegRoot::LocalMachine, kNetConfig, name, RegValue::text(value));
  };
  set("Server", "127.0.0.1");
  set("Port", port);
  set("HttpPort", "28080");
  set("WorkstationName", "PC-WIN");
  auto app = std::make_unique<App>(platform);
  app->Main();
  app->connection().Reconnect();
  ASSERT_TRUE(pumpUntil(loop, [&] { return app->session().wsState == 0; })) << "no state message from cafe-sim";
  EXPECT_TRUE(app->session().SocketConnection);
  // Time for the answers to leave before the socket closes.
  pumpUntil(loop, [] { return false; }, 1000);
  app.reset();
}

}  // namespace
}  // namespace ov::win32
