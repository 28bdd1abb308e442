// Loading key files of 25 k to 200 k lines into the key list: the time per line should stay the
// same as the file grows (counter "per_line", in seconds). Files that long are refused by the key dialog
// (no controller's table holds them); the bench loads them to show the loading itself is linear.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/windows1251.h"
#include "keys/key_file.h"

namespace {

std::string KeyLines(int count) {
  const std::string level = tvm::Utf8ToWindows1251("Вход").value();
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(1000 + i) + ";" + level + ";;;;\r\n";
  return text;
}

// Every key of the file is new to the list.
void BM_LoadNewKeys(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const std::string text = KeyLines(lines);
  for (auto _ : state) {
    std::vector<tvm::KeyRow> rows;
    const tvm::KeyFileLoad load = tvm::LoadKeyFile(text, rows, nullptr);
    benchmark::DoNotOptimize(load.appended);
  }
  state.counters["per_line"] = benchmark::Counter(
      static_cast<double>(lines) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_LoadNewKeys)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(
    benchmark::kMillisecond);

// The same file loaded a second time: every key is already in the list and is replaced.
void BM_LoadKnownKeys(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const std::string text = KeyLines(lines);
  std::vector<tvm::KeyRow> loaded;
  tvm::LoadKeyFile(text, loaded, nullptr);
  for (auto _ : state) {
    std::vector<tvm::KeyRow> rows = loaded;
    const tvm::KeyFileLoad load =
        tvm::LoadKeyFile(text, rows, [](const std::string&) { return true; });
    benchmark::DoNotOptimize(load.replaced);
  }
  state.counters["per_line"] = benchmark::Counter(
      static_cast<double>(lines) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_LoadKnownKeys)->Arg(25000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
