// Tfile's search and range copy over 1 GiB in the page cache, beside a baseline of
// 128 KiB read() calls and memchr over the same file, so that each figure is a ratio
// measured in the same run; and the window scan alone, each filter against the one the
// search picks. Run with repetitions, interleaved, for stable medians:
//   tfile_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "bench_data.h"
#include "platform/file_system.h"
#include "tfile/search_plan.h"
#include "tfile/tfile.h"

namespace {

const char* const kBaselineName = "Baseline_Read128KiB_Memchr";

// Reads the whole file once so that it is in the page cache.
void warm(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::unique_ptr<char[]> buffer(new char[1 << 20]);
  while (::read(fd, buffer.get(), 1 << 20) > 0) {
  }
  ::close(fd);
}

const std::string& data() {
  static const std::string path = [] {
    std::string p = bench::binaryData();
    warm(p);
    return p;
  }();
  return path;
}

double peakRssMiB() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// What a plain tool does: 128 KiB reads into an aligned buffer, memchr on the pattern's
// rarest byte, memcmp at each candidate (hits across a buffer border are not counted).
void Baseline_Read128KiB_Memchr(benchmark::State& state) {
  const std::string& pattern = bench::kRarePattern;
  const tfile::SearchPlan plan = tfile::makeSearchPlan(pattern, 0, false);
  const std::size_t rare = static_cast<std::size_t>(plan.first);
  const char rareByte = pattern[rare];
  constexpr std::size_t kBlock = 128 * 1024;
  auto* buffer = static_cast<char*>(std::aligned_alloc(4096, kBlock));
  int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    const int fd = ::open(data().c_str(), O_RDONLY);
    ssize_t n;
    while ((n = ::read(fd, buffer, kBlock)) > 0) {
      const char* p = buffer;
      const char* end = buffer + n;
      while ((p = static_cast<const char*>(std::memchr(p, rareByte, end - p))) != nullptr) {
        const char* start = p - rare;
        if (start >= buffer && start + pattern.size() <= end &&
            std::memcmp(start, pattern.data(), pattern.size()) == 0)
          ++hits;
        ++p;
      }
    }
    ::close(fd);
  }
  std::free(buffer);
  state.counters["hits"] = static_cast<double>(hits);
  state.SetBytesProcessed(state.iterations() * bench::kDataSize);
}

// The per-file step's loop: search, then search again from behind the hit.
void searchFile(benchmark::State& state, const std::string& path, const std::string& pattern,
                uint8_t joker, bool ignoreCase) {
  tfile::Tfile file(8192);
  int64_t hits = 0;
  int64_t size = 0;
  uint64_t linearBytes = 0;
  for (auto _ : state) {
    hits = 0;
    if (!file.open(path)) state.SkipWithError("cannot open the data");
    size = file.fileSize();
    int64_t start = 0;
    int64_t hit = 0;
    while (file.search(start, file.fileSize() - start, pattern, hit, joker, ignoreCase)) {
      ++hits;
      start = hit + static_cast<int64_t>(pattern.size());
    }
    linearBytes = file.scanGuard().linearBytes;
    (void)file.close();
  }
  state.counters["hits"] = static_cast<double>(hits);
  if (linearBytes != 0) state.counters["linear_bytes"] = static_cast<double>(linearBytes);
  state.SetBytesProcessed(state.iterations() * size);
}

void searchAll(benchmark::State& state, const std::string& pattern, uint8_t joker,
               bool ignoreCase) {
  searchFile(state, data(), pattern, joker, ignoreCase);
}

void Search_Rare(benchmark::State& state) { searchAll(state, bench::kRarePattern, 0, false); }
void Search_FirstByte00(benchmark::State& state) {
  searchAll(state, bench::kZeroFirstPattern, 0, false);
}
void Search_IgnoreCase(benchmark::State& state) { searchAll(state, "qzxjvkwy", 0, true); }
void Search_Joker(benchmark::State& state) { searchAll(state, "qZx?vKwY", '?', false); }
void Search_FirstByte00_IgnoreCaseJoker(benchmark::State& state) {
  searchAll(state, std::string("\0PvN?tRS", 8), '?', true);
}
// Millions of hits of eight zero bytes, one call each, among candidates that a filter on
// two of the pattern's positions finds in one start of nine.
void Search_DenseZeros(benchmark::State& state) {
  searchAll(state, std::string(8, '\0'), 0, false);
}

// A pattern longer than the scan compares in one go, on the binaries: 200 bytes of the
// data from the middle of the file.
void Search_Long200(benchmark::State& state) {
  static const std::string pattern = [] {
    std::string bytes(200, '\0');
    const int fd = ::open(data().c_str(), O_RDONLY);
    if (::pread(fd, bytes.data(), bytes.size(), bench::kDataSize / 2 + 12345) != 200) bytes.clear();
    ::close(fd);
    return bytes;
  }();
  if (pattern.empty()) state.SkipWithError("cannot read the pattern");
  searchAll(state, pattern, 0, false);
}

// Self-similar data, where the candidates of a long pattern match far into it: 20 MB of
// one byte and 20 MB of a three-byte period, with a short pattern on the same data for
// the ratio. Comparing each candidate in full took file size times pattern length.
const std::string& selfSimilarData(const std::string& name, const std::string& period) {
  static std::map<std::string, std::string> paths;
  auto found = paths.find(name);
  if (found != paths.end()) return found->second;
  // A directory of this process's own, removed at its end: nothing another user planted
  // stands at the name.
  struct OwnDirectory {
    std::string path;
    ~OwnDirectory() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const OwnDirectory directory{[] {
    char made[] = "/tmp/qorvit-bench-XXXXXX";
    if (mkdtemp(made) == nullptr) throw std::runtime_error("cannot make a scratch directory");
    return std::string(made);
  }()};
  const std::string path = directory.path + "/" + name;
  std::string content;
  while (content.size() < 20'000'000) content += period;
  content.resize(20'000'000);
  std::FILE* out = std::fopen(path.c_str(), "wbx");
  const bool written =
      out != nullptr && std::fwrite(content.data(), 1, content.size(), out) == content.size();
  if (out == nullptr || std::fclose(out) != 0 || !written) {
    throw std::runtime_error("cannot write " + path);
  }
  warm(path);
  return paths[name] = path;
}

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

void Search_OneByte_Short(benchmark::State& state) {
  searchFile(state, selfSimilarData("a20m.dat", "A"), "AAAB", 0, false);
}
void Search_OneByte_A1000BA1000(benchmark::State& state) {
  searchFile(state, selfSimilarData("a20m.dat", "A"),
             std::string(1000, 'A') + "B" + std::string(1000, 'A'), 0, false);
}
void Search_OneByte_A120000(benchmark::State& state) {
  searchFile(state, selfSimilarData("a20m.dat", "A"), std::string(120'000, 'A'), 0, false);
}
void Search_Period3_Short(benchmark::State& state) {
  searchFile(state, selfSimilarData("abc20m.dat", "ABC"), "ABCC", 0, false);
}
// Every third start passes the filter and the first 64 bytes, and fails at byte 999.
void Search_Period3_PhaseChange(benchmark::State& state) {
  searchFile(state, selfSimilarData("abc20m.dat", "ABC"),
             repeated("ABC", 333) + repeated("ACB", 333), 0, false);
}
void Search_Period3_PhaseChange_IgnoreCaseJokers(benchmark::State& state) {
  searchFile(state, selfSimilarData("abc20m.dat", "ABC"),
             repeated("abc", 100) + "?" + repeated("bca", 232) + "?" + repeated("acb", 333), '?',
             true);
}

// The scan alone, as the search meets it: every 256 KiB block of the file just read (so
// it sits in the L2 cache) and then scanned window by window, hit by hit, from behind
// each hit. Only the scanning is timed. `adjust` forces a filter on the plan.
void scanAll(benchmark::State& state, const std::string& pattern, uint8_t joker, bool ignoreCase,
             void (*adjust)(tfile::SearchPlan&) = nullptr,
             tfile::ScanInstructions set = tfile::bestScanInstructions()) {
  tfile::SearchPlan plan = tfile::makeSearchPlan(pattern, joker, ignoreCase);
  if (adjust != nullptr) adjust(plan);
  if (tfile::limitScanInstructions(set) != set) state.SkipWithError("the processor lacks the set");
  constexpr int64_t kBlock = 256 * 1024, kWindow = 8192;
  auto* block = static_cast<uint8_t*>(std::aligned_alloc(64, kBlock + 64));
  std::memset(block, 0, kBlock + 64);
  const int64_t m = plan.length;
  int64_t hits = 0;
  uint64_t switches = 0;
  for (auto _ : state) {
    hits = 0;
    tfile::ScanGuard guard;
    std::chrono::duration<double> scanning{0};
    const int fd = ::open(data().c_str(), O_RDONLY);
    for (off_t at = 0;; at += kBlock) {
      const ssize_t got = ::pread(fd, block, kBlock, at);
      if (got <= 0) break;
      const auto start = std::chrono::steady_clock::now();
      for (int64_t window = 0; window < got; window += kWindow) {
        const int64_t to = std::min<int64_t>(kWindow, got - window) - m + 1;
        for (int64_t from = 0; from < to;) {
          const int64_t hit = tfile::findInBuffer(block + window, from, to, plan, guard);
          if (hit < 0) break;
          ++hits;
          from = hit + m;
        }
      }
      scanning += std::chrono::steady_clock::now() - start;
    }
    ::close(fd);
    state.SetIterationTime(scanning.count());
    switches = guard.switches;
  }
  tfile::limitScanInstructions(tfile::bestScanInstructions());
  std::free(block);
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["filter_changes"] = static_cast<double>(switches);
  state.SetBytesProcessed(state.iterations() * bench::kDataSize);
}

void usePair(tfile::SearchPlan& plan) {
  if (plan.thin == tfile::ThinFilter::kRareFirst) plan.thin = tfile::ThinFilter::kPair;
}
void noGuard(tfile::SearchPlan& plan) { plan.dense.usable = false; }

void Scan_Rare(benchmark::State& state) { scanAll(state, bench::kRarePattern, 0, false); }
void Scan_Rare_Pair(benchmark::State& state) {
  scanAll(state, bench::kRarePattern, 0, false, usePair);
}
void Scan_Rare_Sse2(benchmark::State& state) {
  scanAll(state, bench::kRarePattern, 0, false, nullptr, tfile::ScanInstructions::kSse2);
}
void Scan_FirstByte00(benchmark::State& state) {
  scanAll(state, bench::kZeroFirstPattern, 0, false);
}
void Scan_IgnoreCase(benchmark::State& state) { scanAll(state, "qzxjvkwy", 0, true); }
void Scan_Joker(benchmark::State& state) { scanAll(state, "qZx?vKwY", '?', false); }
void Scan_DenseZeros(benchmark::State& state) { scanAll(state, std::string(8, '\0'), 0, false); }
void Scan_DenseZeros_NoGuard(benchmark::State& state) {
  scanAll(state, std::string(8, '\0'), 0, false, noGuard);
}
void Scan_DenseZeros_Sse2(benchmark::State& state) {
  scanAll(state, std::string(8, '\0'), 0, false, nullptr, tfile::ScanInstructions::kSse2);
}

// An output of no kind the platform knows, which makes the copy take the portable path.
class ForwardingOutput : public platform::OutputFile {
 public:
  explicit ForwardingOutput(platform::OutputFile& target) : target_(target) {}
  platform::WriteResult write(const void* bytes, int32_t count) override {
    return target_.write(bytes, count);
  }
  int flushToStableStorage() override { return target_.flushToStableStorage(); }
  void close() override { target_.close(); }

 private:
  platform::OutputFile& target_;
};

void copyAll(benchmark::State& state, bool portable) {
  tfile::Tfile file(8192);
  const std::string target = "/tmp/qorvit-bench/copy.out";
  for (auto _ : state) {
    if (!file.open(data())) state.SkipWithError("cannot open the data");
    auto output = platform::realFileSystem().createOutput(target, data());
    ForwardingOutput forwarding(*output);
    if (!file.copyRange(0, file.fileSize(), portable ? forwarding : *output))
      state.SkipWithError("copy failed");
    output->close();
    (void)file.close();
    state.PauseTiming();
    std::remove(target.c_str());
    state.ResumeTiming();
  }
  state.counters["peak_rss_MiB"] = peakRssMiB();
  state.SetBytesProcessed(state.iterations() * bench::kDataSize);
}

void CopyRange_Kernel(benchmark::State& state) { copyAll(state, false); }
void CopyRange_Portable(benchmark::State& state) { copyAll(state, true); }

BENCHMARK(Baseline_Read128KiB_Memchr)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Search_Rare)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Search_FirstByte00)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Search_IgnoreCase)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Search_Joker)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Search_FirstByte00_IgnoreCaseJoker)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Search_DenseZeros)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Search_Long200)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Search_OneByte_Short)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(Search_OneByte_A1000BA1000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(Search_OneByte_A120000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(Search_Period3_Short)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(Search_Period3_PhaseChange)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(Search_Period3_PhaseChange_IgnoreCaseJokers)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(Scan_Rare)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Scan_Rare_Pair)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Scan_Rare_Sse2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Scan_FirstByte00)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Scan_IgnoreCase)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Scan_Joker)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Scan_DenseZeros)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Scan_DenseZeros_NoGuard)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Scan_DenseZeros_Sse2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(CopyRange_Kernel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CopyRange_Portable)->Unit(benchmark::kMillisecond)->Iterations(3);

// Prints, after the usual table, each search's median (or the time of one run) against
// the baseline's, and each scan variant's (Scan_X_Variant) against the scan the search
// picks (Scan_X).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians_[name] = run.GetAdjustedRealTime();
      } else {
        singles_[name].push_back(run.GetAdjustedRealTime());
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto timeOf = [this](const std::string& name) {
      auto it = medians_.find(name);
      if (it != medians_.end()) return it->second;
      auto single = singles_.find(name);
      return single == singles_.end() || single->second.empty() ? 0.0 : single->second.front();
    };
    const double baseline = timeOf(kBaselineName);
    if (baseline > 0) {
      std::printf("\nratio to %s (%.1f ms):\n", kBaselineName, baseline);
      for (const auto& [name, times] : singles_) {
        if (name == kBaselineName || name.rfind("Search_", 0) != 0) continue;
        std::printf("  %-40s %.3f\n", name.c_str(), timeOf(name) / baseline);
      }
    }
    bool header = false;
    for (const auto& [name, times] : singles_) {
      const std::size_t cut = name.rfind('_');
      if (name.rfind("Scan_", 0) != 0 || cut <= 4) continue;
      const std::string base = name.substr(0, cut);
      if (singles_.count(base) == 0 || timeOf(base) <= 0) continue;
      if (!header) std::printf("\nscan variants, ratio to the scan the search picks:\n");
      header = true;
      std::printf("  %-40s %.3f\n", name.c_str(), timeOf(name) / timeOf(base));
    }
    std::printf("peak RSS of the process: %.1f MiB\n", peakRssMiB());
  }

 private:
  std::map<std::string, double> medians_;
  std::map<std::string, std::vector<double>> singles_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  (void)data();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
