// Whatever the server sends, through the whole receive path on the fake
// platform: framing, decoding, splitting, dispatching, the state message and
// the language store. Cuts the bytes into reads as the first byte says.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/language.h"
#include "link/command_processor.h"
#include "link/connection.h"
#include "link/message_fields.h"
#include "platform/fake/fake_platform.h"

namespace {

// One object plays both roles: the connection hands decoded text to process(), which passes it to
// the processor, which calls back into this same object.
class Target : public ov::CommandTarget, public ov::ConnectionEvents {
 public:
  // The language store gets the real settings and the fake UI, so language and charset messages
  // reach working code.
  Target(ov::fake::FakePlatform& fake, ov::Settings& settings)
      : language_(settings, fake.ui, fake.log), processor_(*this, fake.log) {}

  // ConnectionEvents.
  void process(const std::string& text) override { processor_.process(text); }
  void updateState() override {}
  void DeactivateAdvertisements() override {}

  // CommandTarget: touch what each operation gets.
  ov::SessionRecord& session() override { return record_; }
  void SendPing() override {}
  void ShutDown() override {}
  void EnableCtrlAltDel(std::int16_t) override {}
  // Adding up the sizes forces the strings to be read.
  void ShowMessage(const std::string& a, const std::string& b) override { sink_ += a.size() + b.size(); }
  void CleanUpApplications() override {}
  void CloseAndKillWindow(std::int32_t) override {}
  void CloseForeignWindow(std::int32_t) override {}
  void CloseClientAsked() override {}
  void ReceiveLanguage(const ov::MessageFields& f) override { language_.ReceiveLanguage(f); }
  void ReceiveCharset(const ov::MessageFields& f) override { language_.ReceiveCharset(f); }
  void Restart() override {}
  void ApplyPolicy() override {}
  void ReceiveDisallowedUrls(const ov::MessageFields& f) override { touch(f); }
  void SaveAdProfile(const ov::MessageFields& f) override { touch(f); }
  void ShowTimeoutMessage() override {}
  void PlaySound(const std::string&) override {}
  void SaveSecurityOptions(std::int16_t, const std::string& pw) override { sink_ += pw.size(); }
  void SetDefaultPolicyOnExit(std::int16_t) override {}

 private:
  // Reads indices 0 through count() + 1, so a message with 3 fields looks up 0 to 4.
  void touch(const ov::MessageFields& f) {
    for (std::size_t i = 0; i <= f.count() + 1; ++i) sink_ += f[i].size();
  }
  ov::Language language_;
  ov::CommandProcessor processor_;
  ov::SessionRecord record_;
  std::size_t sink_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ov::fake::FakePlatform fake;
  ov::Globals globals;
  ov::Settings settings(fake.registry, fake.log);
  Target target(fake, settings);
  ov::SessionRecord session;
  // The connection keeps its own session record, apart from the target's record_ that the
  // processor writes.
  ov::Connection link(fake.platform(), globals, session, settings, target);
  link.Reconnect();
  // The socket is accepted before any bytes arrive, so every read goes through a connected link.
  fake.socket.acceptConnection();

  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  // An odd first byte sends everything in one read. An even one gives reads of data[0] / 2 + 1
  // bytes, from 1 to 128; for example, 10 gives 6.
  const std::size_t step = data[0] % 2 ? bytes.size() + 1 : data[0] / 2 + 1;
  for (std::size_t i = 0; i < bytes.size(); i += step) {
    fake.socket.receive(std::string(bytes.substr(i, step)));
    // On some reads a pending send is completed, so replies the client queued can drain.
    if (i % 3 == 2) fake.socket.completeSend();
    // A quiet time lets a message without a final bar be taken as finished.
    if (bytes[i] & 1) fake.loop.advance(ov::Connection::kQuietMs);  // a quiet time
  }
  // Ends with the server closing, so the close path runs on every input.
  fake.socket.peerClose();
  return 0;
}
