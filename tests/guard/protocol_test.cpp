// The guard socket's frames: what goes out comes back the same, in any cut,
// and anything malformed fails the connection instead of being guessed at.
#include "guard/protocol.h"

#include <gtest/gtest.h>

namespace ov::guard {
namespace {

// Equal only when type, id and the fields all match, field order included.
bool same(const Message& a, const Message& b) { return a.type == b.type && a.id == b.id && a.fields == b.fields; }

TEST(GuardProtocol, MessagesSurviveEveryCutOfTheStream) {
  // The fields include an embedded NUL, a bar and a 0xff byte, one message has no fields and one
  // id is near the top of 32 bits, so the round trip checks that such values pass unchanged.
  const std::vector<Message> sent{{MessageType::SaveMachineValue, 1, {"NetConfig", "left", "-1"}},
                                  {MessageType::CheckPassword, 2, {std::string("p\0w|\xff", 5)}},
                                  {MessageType::SetDisallowedUrls, 3, {}},
                                  {MessageType::CheckPassword, 4, {"pw", kCheckForSettings}},
                                  {MessageType::CloseAsked, 5, {}},
                                  {MessageType::CoverWindows, 0, {"4194305", "4194307"}},
                                  {MessageType::TakeGrabs, 0, {}},
                                  {MessageType::Reply, 0xfffffffe, {"1"}}};
  std::string stream;
  for (const auto& m : sent) stream += encode(m);
  // Step 1 feeds a byte at a time; 3 and 7 cut the length header and fields at uneven places; 1000
  // hands over large chunks.
  for (std::size_t step : {1u, 3u, 7u, 1000u}) {
    FrameReader reader;
    std::vector<Message> got;
    // Every message complete so far is drained after each chunk, so a message split across chunks
    // must wait for its rest.
    for (std::size_t at = 0; at < stream.size(); at += step) {
      reader.feed(std::string_view(stream).substr(at, step));
      while (auto m = reader.next()) got.push_back(*m);
    }
    ASSERT_EQ(got.size(), sent.size()) << "step " << step;
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(same(got[i], sent[i])) << i;
    EXPECT_FALSE(reader.failed());
  }
}

TEST(GuardProtocol, MalformedFramesFailTheReader) {
  // After the 4-byte length header, payload byte 0 is the version and byte 1 the type; byte 9 ends
  // the field count and byte 13 the first field's length, as the case names below show.
  const std::string good = encode({MessageType::LockShown, 9, {"x"}});
  auto withPayloadByte = [&](std::size_t at, char value) {
    std::string f = good;
    f[4 + at] = value;
    return f;
  };
  struct Case {
    const char* what;
    std::string frame;
  };
  const std::vector<Case> cases{
      {"another version", withPayloadByte(0, 2)},
      {"an unknown type", withPayloadByte(1, 99)},
      {"type zero", withPayloadByte(1, 0)},
      {"the type after the last", withPayloadByte(1, 12)},
      {"a field longer than the frame", withPayloadByte(13, 50)},
      {"more fields than the frame holds", withPayloadByte(9, 2)},
      {"trailing bytes", [&] {
         // One byte is added and the header's last length byte raised by one, so the length agrees
         // with the frame and the reader sees one byte past the last field.
         std::string f = good + "z";
         f[3] = static_cast<char>(f[3] + 1);
         return f;
       }()},
      {"a frame over the limit", std::string("\x00\x01\x00\x01", 4) + std::string(10, '\0')},
      {"a frame too short for a header", std::string("\x00\x00\x00\x02\x01\x07", 6)},
  };
  for (const auto& c : cases) {
    FrameReader reader;
    reader.feed(c.frame);
    EXPECT_FALSE(reader.next().has_value()) << c.what;
    EXPECT_TRUE(reader.failed()) << c.what;
    reader.feed(good);  // nothing more is read from a failed stream
    EXPECT_FALSE(reader.next().has_value()) << c.what;
  }
}

}  // namespace
}  // namespace ov::guard
