// Properties of the codec and the framer on any text:
// - decoding an encoded text gives the text back;
// - coded messages that share one read are framed apart and come back whole;
// - any bytes, cut into reads anywhere, are framed and decoded without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "link/framer.h"
#include "link/wire_codec.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // Texts separated by 0x0A, each a message of its own.
  std::vector<std::string> texts;
  std::string read;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = input.find('\n', start);
    std::string text(input.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    // A message that begins with character 0, 1 or 2 (coded 0x00 and a second
    // byte) is read as character 255 of the message before it: the one
    // ambiguity of the framing (real messages begin with a digit or a blank),
    // kept out of the framing property.
    if (!texts.empty() && !text.empty() && static_cast<unsigned char>(text[0]) < 3) text[0] = '0';
    std::string coded = text;
    ov::EncodeText(coded);
    check(coded.size() == 1 + 2 * text.size());
    std::string decoded = coded;
    check(ov::DecodeText(decoded) && decoded == text);
    read += coded;
    texts.push_back(std::move(text));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  ov::Framer framer;
  std::vector<ov::Frame> frames;
  framer.feed(read, frames);
  // A read that ends on a lone multiplier leaves the last (empty) message
  // undecided until the next read: send one more.
  std::string last = "!";
  ov::EncodeText(last);
  framer.feed(last, frames);
  texts.emplace_back("!");
  framer.flush(frames);  // the quiet time after the last read
  check(frames.size() == texts.size() && !framer.hasPending());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    check(ov::DecodeText(frames[i].coded) && frames[i].coded == texts[i]);
  }

  // Raw bytes cut into reads: the first byte gives the read length.
  if (size > 1) {
    ov::Framer raw(64);
    std::size_t step = data[0] % 17 + 1, total = 0;
    std::vector<ov::Frame> out;
    for (std::size_t i = 1; i < size; i += step) {
      raw.feed(input.substr(i, step), out);
      if (data[i] & 1) raw.flush(out);  // a quiet time between some reads
    }
    for (auto& f : out) {
      total += f.coded.size();
      check(f.coded.size() <= 64);
      ov::DecodeText(f.coded);
    }
    check(total <= size - 1);
  }
  return 0;
}
