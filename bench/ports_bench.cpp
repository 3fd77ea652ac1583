// Line-by-line reading of a large BGZF file through a port, the path every
// VCF and genotype reader takes.  The file (about 64 MiB of text) is made
// once with bgzip in the temporary folder and removed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "foundations/fileio.hpp"

namespace {

// Compares reading the same text line by line from a plain file and from its BGZF copy. The
// fixture generates both files when a benchmark first asks for a name, before timing starts, and
// deletes them at program exit. The process id in the names keeps concurrent runs apart. Unless
// every step of the preparation succeeds, ok stays false and both benchmarks are skipped.
struct Fixture {
  std::string text_name, bgzf_name;
  std::int64_t bytes = 0;
  bool ok = false;

  Fixture() {
    const auto dir = std::filesystem::temp_directory_path();
    const std::string stem = "kindrova-ports-bench-" + std::to_string(getpid());
    text_name = (dir / (stem + ".txt")).string();
    bgzf_name = (dir / (stem + ".bgz")).string();
    if (std::system("command -v bgzip >/dev/null 2>&1") != 0) return;
    FILE* f = std::fopen(text_name.c_str(), "wb");
    if (!f) return;
    // VCF-like lines of varying length.
    std::string line;
    unsigned x = 1;
    // Stops at the first line that reaches 64 MiB, so the text exceeds that size by less than one
    // line.
    for (int i = 1; bytes < (std::int64_t{64} << 20); ++i) {
      x = x * 1103515245u + 12345u;
      line = "chr1\t" + std::to_string(1000 + 37 * i) + "\trs" + std::to_string(i) + "\tA\tG\t.\tPASS\t";
      // Adds 20 to 219 copies of one digit. For i = 1, x is 1103527590, x >> 16 is 16838, and 38 +
      // 20 gives 58 ones.
      line.append(20 + (x >> 16) % 200, "0123456789"[i % 10]);
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), f);
      bytes += static_cast<std::int64_t>(line.size());
    }
    std::fclose(f);
    const std::string cmd = "bgzip -c '" + text_name + "' > '" + bgzf_name + "'";
    ok = std::system(cmd.c_str()) == 0;
  }
  ~Fixture() {
    std::remove(text_name.c_str());
    std::remove(bgzf_name.c_str());
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void read_port(benchmark::State& state, const std::string& name) {
  if (!fixture().ok) {
    state.SkipWithError("bgzip is not installed");
    return;
  }
  std::string line(1024, ' ');
  std::int64_t lines = 0;
  for (auto _ : state) {
    fileio::Ioport p;
    int ios = 0;
    fileio::open_port(name, p, "r", ios);
    for (;;) {
      fileio::readline(p, line, ios);
      // Any nonzero status ends the pass, whether end of file or an error.
      if (ios != 0) break;
      ++lines;
    }
    fileio::close_port(p, ios);
    benchmark::DoNotOptimize(line.data());
  }
  // Both variants count the uncompressed text, so their throughputs can be compared directly.
  state.SetBytesProcessed(state.iterations() * fixture().bytes);
  state.counters["lines"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

void BM_BgzfLines(benchmark::State& state) { read_port(state, fixture().bgzf_name); }
void BM_PlainLines(benchmark::State& state) { read_port(state, fixture().text_name); }

BENCHMARK(BM_BgzfLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLines)->Unit(benchmark::kMillisecond);

}  // namespace
