// Drives the client on the fake platform into a state (locked, or in a
// customer's session), then sends that same state message again and again,
// as the café server does every few seconds. Under callgrind only the
// repeats are counted (the collection is switched on around them); the
// program prints how many there were and what reached the platform meanwhile,
// so that a count per message and the work behind it can be read off.
//
//   state_message_cost locked|session [repeats]
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "link/wire_codec.h"
#include "platform/fake/fake_platform.h"

namespace {

const char* kLocked = "0|||0|0|||0||0|0|0||||||";
const char* kSession = "0|1001|pw|60|2.5|10:00|0:05|3|0.25|1|0|1|55|2.25|0.25|2.5|2.25|";

struct Client {
  Client() {
    ov::Settings s(fp.registry, fp.log);
    s.SaveConfigValue("NetConfig", "Server", "cafe.local");
    s.SaveConfigValue("NetConfig", "HttpPort", "8080");
    s.SaveConfigValue("NetConfig", "WorkstationName", "PC-01");
    app.Main();
    mainView().events()->onActivate();
    fp.socket.acceptConnection();
  }
  ov::fake::FakeFormView& mainView() { return *fp.ui.view(ov::FormKind::Logon); }
  void receive(const std::string& coded) {
    fp.socket.receive(coded);
    fp.loop.advance(ov::Connection::kQuietMs);
    while (sendsDone < fp.socket.sent.size()) {
      fp.socket.completeSend();
      ++sendsDone;
    }
  }
  ov::fake::FakePlatform fp;
  ov::App app{fp.platform()};
  std::size_t sendsDone = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "locked";
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 100;
  if ((which != "locked" && which != "session") || repeats < 1) {
    std::fprintf(stderr, "usage: state_message_cost locked|session [repeats]\n");
    return 2;
  }
  std::string coded = which == "locked" ? kLocked : kSession;
  ov::EncodeText(coded);

  Client client;
  // The first message changes the state, the second settles what follows
  // from it (the page's labels): only what comes after is a repeat.
  client.receive(coded);
  client.mainView().completeNavigation();
  client.receive(coded);

  const auto edits = client.mainView().edits, captions = client.mainView().captions;
  const auto windowCalls = client.fp.windows.calls.size(), hookCalls = client.fp.hooks.calls.size();
  const auto sends = client.fp.socket.sent.size();
  CALLGRIND_ZERO_STATS;
  CALLGRIND_TOGGLE_COLLECT;
  for (int i = 0; i < repeats; ++i) client.receive(coded);
  CALLGRIND_TOGGLE_COLLECT;

  std::printf("state %s: %d repeats; page edits %zu, captions set %zu, window calls %zu, hook calls %zu, "
              "messages sent %zu\n",
              which.c_str(), repeats, client.mainView().edits - edits, client.mainView().captions - captions,
              client.fp.windows.calls.size() - windowCalls, client.fp.hooks.calls.size() - hookCalls,
              client.fp.socket.sent.size() - sends);
  return 0;
}
