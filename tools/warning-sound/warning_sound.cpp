// Writes the short warning sound that the client plays when the server asks
// (two soft beeps), as a 16-bit mono PCM WAV file.
//   warning-sound <output file>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kFrequency = 880.0;  // A5
constexpr double kBeepSeconds = 0.15;
constexpr double kGapSeconds = 0.08;
constexpr double kFadeSeconds = 0.01;  // no click at either end of a beep
constexpr double kLevel = 0.5;

void appendBeep(std::vector<std::int16_t>& samples) {
  const int n = static_cast<int>(kBeepSeconds * kRate);
  const int fade = static_cast<int>(kFadeSeconds * kRate);
  for (int i = 0; i < n; ++i) {
    const int edge = std::min(i, n - 1 - i);
    const double envelope = edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * edge / fade);
    const double v = kLevel * envelope * std::sin(2 * std::numbers::pi * kFrequency * i / kRate);
    samples.push_back(static_cast<std::int16_t>(std::lround(v * 32767)));
  }
}

void appendSilence(std::vector<std::int16_t>& samples, double seconds) {
  samples.insert(samples.end(), static_cast<std::size_t>(seconds * kRate), 0);
}

// Little-endian, whatever the machine that builds.
void put(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string wav(const std::vector<std::int16_t>& samples) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  put(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  put(out, 16, 4);         // format chunk size
  put(out, 1, 2);          // PCM
  put(out, 1, 2);          // mono
  put(out, kRate, 4);
  put(out, kRate * 2, 4);  // bytes per second
  put(out, 2, 2);          // bytes per frame
  put(out, 16, 2);         // bits per sample
  out += "data";
  put(out, dataBytes, 4);
  for (std::int16_t s : samples) put(out, static_cast<std::uint16_t>(s), 2);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: warning-sound <output file>\n");
    return 2;
  }
  std::vector<std::int16_t> samples;
  appendBeep(samples);
  appendSilence(samples, kGapSeconds);
  appendBeep(samples);
  appendSilence(samples, 0.02);
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  const std::string bytes = wav(samples);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file.good()) {
    std::fprintf(stderr, "warning-sound: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
