// Throughput of the link's hot paths, each as a ratio to a baseline measured
// in the same run: encoding and decoding against memcpy of the same coded
// bytes, and splitting plus dispatching a state message against a bare split.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "link/command_processor.h"
#include "link/message_fields.h"
#include "link/wire_codec.h"
#include "platform/fake/fake_system.h"

namespace {

// 64 KiB of text, so its coded form is 1 + 2 * 65536 = 131073 bytes, the size that the memcpy
// baseline copies and that encode and decode report.
constexpr std::size_t kTextLength = 64 * 1024;

// Gives the same bytes on every run, so ratios from different runs compare; byte 0 is a zero byte,
// and byte 8, for example, is (248 + 1) % 256 = 249.
std::string sampleText(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + i / 7) % 256);
  return s;
}

// Seventeen fields, then a final bar. Split and dispatch both take this same text, so the ratio
// between them leaves only the dispatch's own cost.
const std::string kStateMessage = "0|ana.k|secret|90|12.5|10:00|0:15|2.4|0.60|1|1|0|1:15|3.00|5.00|6.00|-1.00|";

void BM_Memcpy(benchmark::State& state) {
  // The copy is as long as the coded text, so bytes per second line up with encode and decode for
  // the ratio.
  std::string src = sampleText(1 + 2 * kTextLength), dst(src.size(), '\0');
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    // Together with DoNotOptimize, this keeps the compiler from dropping a copy whose result is
    // never read.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<long long>(state.iterations() * src.size()));
}

void BM_Encode(benchmark::State& state) {
  const std::string text = sampleText(kTextLength);
  std::string out;
  for (auto _ : state) {
    ov::EncodeText(text, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Counts the coded bytes written, not the 64 KiB read, so encode is reported on the same byte
  // count as memcpy.
  state.SetBytesProcessed(static_cast<long long>(state.iterations() * (1 + 2 * kTextLength)));
}

void BM_Decode(benchmark::State& state) {
  std::string coded;
  // Encoding happens once, before the loop, so only decoding is timed.
  ov::EncodeText(sampleText(kTextLength), coded);
  std::string out;
  for (auto _ : state) {
    bool ok = ov::DecodeText(coded, out);
    // Keeping the result stops the call from being discarded as unused.
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<long long>(state.iterations() * coded.size()));
}

void BM_SplitStateMessage(benchmark::State& state) {
  for (auto _ : state) {
    // Building the fields is the whole split; reading count() keeps it alive.
    ov::MessageFields f(kStateMessage);
    benchmark::DoNotOptimize(f.count());
  }
  state.SetItemsProcessed(static_cast<long long>(state.iterations()));
}

// Every operation is empty, so the dispatch benchmark times the processor itself; session() hands
// out a record for the state message to write into.
class NullTarget : public ov::CommandTarget {
 public:
  ov::SessionRecord& session() override { return record; }
  void updateState() override {}
  void SendPing() override {}
  void ShutDown() override {}
  void EnableCtrlAltDel(std::int16_t) override {}
  void ShowMessage(const std::string&, const std::string&) override {}
  void CleanUpApplications() override {}
  void CloseAndKillWindow(std::int32_t) override {}
  void CloseForeignWindow(std::int32_t) override {}
  void CloseClientAsked() override {}
  void ReceiveLanguage(const ov::MessageFields&) override {}
  void ReceiveCharset(const ov::MessageFields&) override {}
  void Restart() override {}
  void ApplyPolicy() override {}
  void ReceiveDisallowedUrls(const ov::MessageFields&) override {}
  void SaveAdProfile(const ov::MessageFields&) override {}
  void ShowTimeoutMessage() override {}
  void PlaySound(const std::string&) override {}
  void SaveSecurityOptions(std::int16_t, const std::string&) override {}
  void SetDefaultPolicyOnExit(std::int16_t) override {}
  ov::SessionRecord record;
};

void BM_DispatchStateMessage(benchmark::State& state) {
  NullTarget target;
  ov::fake::FakeSystemInfo system;
  ov::fake::FakeLog log;
  ov::CommandProcessor processor(target, log);
  for (auto _ : state) {
    processor.process(kStateMessage);
    // Reading the state the message wrote keeps the dispatch from being optimised away.
    benchmark::DoNotOptimize(target.record.wsState);
  }
  state.SetItemsProcessed(static_cast<long long>(state.iterations()));
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Encode);
BENCHMARK(BM_Decode);
BENCHMARK(BM_SplitStateMessage);
BENCHMARK(BM_DispatchStateMessage);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Runs after the console line is printed; a later run with the same name overwrites the stored
    // time.
    for (const auto& r : runs) seconds[r.benchmark_name()] = r.GetAdjustedCPUTime();
  }
  std::map<std::string, double> seconds;  // CPU time per iteration: steadier on a shared machine
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& t = reporter.seconds;
  auto ratio = [&](const char* a, const char* b) {
    // Gives 0.0 when either benchmark did not run (for instance, filtered out) or the baseline
    // time is zero. Because count is checked first, a missing name is never inserted by
    // operator[].
    return t.count(a) && t.count(b) && t[b] > 0 ? t[a] / t[b] : 0.0;
  };
  std::printf("\nencode / memcpy of the coded bytes: %.2fx (goal <= 4)\n", ratio("BM_Encode", "BM_Memcpy"));
  std::printf("decode / memcpy of the coded bytes: %.2fx (goal <= 4)\n", ratio("BM_Decode", "BM_Memcpy"));
  std::printf("state message split+dispatch / bare split: %.2fx\n",
              ratio("BM_DispatchStateMessage", "BM_SplitStateMessage"));
  if (t.count("BM_DispatchStateMessage") && t["BM_DispatchStateMessage"] > 0)
    std::printf("state messages per second: %.0f (goal >= 1000000)\n", 1e9 / t["BM_DispatchStateMessage"]);
  benchmark::Shutdown();
  return 0;
}
