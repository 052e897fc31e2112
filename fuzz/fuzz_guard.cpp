// Whatever a process sends to the guard service's socket: the frame reader
// either yields well-formed messages, which encode back to the same bytes,
// or fails and stays failed. Cuts the bytes into reads as the first byte says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "guard/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  ov::guard::FrameReader reader;
  std::string echoed;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    reader.feed(bytes.substr(at, step));
    while (auto m = reader.next()) echoed += ov::guard::encode(*m);
  }
  // What was read is exactly a prefix of the input, frame by frame.
  if (bytes.substr(0, echoed.size()) != echoed) std::abort();
  if (reader.failed() && reader.next()) std::abort();
  return 0;
}
