// The locus, map and statistics file readers on a 500,000-line PLINK .bim:
// declaring the SNPs (`rea loc pli`), reading their positions back
// (`rea map`), renaming them by position (`ren map`) and loading one
// statistic per SNP (`rea sta`).  Each is one pass over the file with
// hashed look-ups; the counter s_per_file is the time of one pass.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "foundations/fileio.hpp"
#include "loci/locus_files.hpp"
#include "loci/map_files.hpp"
#include "loci/stats_file.hpp"

namespace {

// Times four readers of locus files against text files generated once per process in the working
// directory. The three files are written from the same line number, so line i of each concerns the
// same SNP, by name or by position. The readers work on the global locus table, which declare_all
// empties and refills from the .bim file. Declaring is itself the first benchmark and the untimed
// preparation of the other three.
constexpr int nlines = 500000;
const char* bim = "bench_loci.bim";
const char* renames = "bench_rename.bim";
const char* stats = "bench_stats.txt";

void write_files() {
  std::ofstream b(bim), r(renames), s(stats);
  for (int i = 1; i <= nlines; ++i) {
    const int chr = 1 + i % 22;
    b << chr << "\trs" << i << "\t0\t" << 1000 + i << "\tA\tG\n";
    r << chr << "\tnew" << i << "\t0\t" << 1000 + i << "\tA\tG\n";
    s << "rs" << i << " " << (i % 1000) / 1000.0 << "\n";
  }
}

fileio::Ioport open(const char* name) {
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(name, port, "r", ios);
  if (ios != 0) std::abort();
  return port;
}

void close(fileio::Ioport& port) {
  int ios = 0;
  fileio::close_port(port, ios);
}

// A fresh table holding the file's SNPs.
void declare_all() {
  locus_data::cleanup_loci();
  // The 100 spare entries leave room for the loci that setup_auto declares ahead of the SNPs.
  locus_data::setup_loci(nlines + 100);
  locus_data::nloci = 0;
  locus_data::setup_auto();
  lochash_class::make_lochash(locus_data::nloci, locus_data::loc, locus_data::lochash);
  fileio::Ioport port = open(bim);
  locus_files::Storage_counts numloc{};
  std::int32_t count = 0;
  if (locus_files::rdloci(port, locus_files::Rdloci_options{}, numloc, count) != 0) std::abort();
  close(port);
  // Built again because the table now holds the SNPs as well; the later look-ups by name depend on
  // it.
  lochash_class::make_lochash(locus_data::nloci, locus_data::loc, locus_data::lochash);
}

bool written = false;

void once() {
  if (written) return;
  write_files();
  written = true;
}

void BM_ReadLociPlink(benchmark::State& state) {
  once();
  // The time includes clearing the table and building the hash twice, besides reading the file.
  for (auto _ : state) declare_all();
  state.counters["s_per_file"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReadMap(benchmark::State& state) {
  once();
  declare_all();
  std::string line(20000, ' ');
  std::vector<std::string> words(1001, std::string(40, ' '));
  for (auto _ : state) {
    fileio::Ioport port = open(bim);
    map_files::readmap(port, 3, 0, line, words, -1);
    close(port);
  }
  state.counters["s_per_file"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RenameMap(benchmark::State& state) {
  once();
  for (auto _ : state) {
    state.PauseTiming();
    // A pass replaces the rs names with new ones, so the original table is restored, untimed,
    // before each pass.
    declare_all();
    state.ResumeTiming();
    fileio::Ioport port = open(renames);
    // In a .bim line, fields 1, 4 and 2 are the chromosome, the position and the name.
    map_files::renamer(port, {1, 4, 2}, -1);
    close(port);
  }
  state.counters["s_per_file"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReadStats(benchmark::State& state) {
  once();
  // The statistics are keyed by rs names, which an earlier rename benchmark would have replaced in
  // the shared table.
  declare_all();
  std::string line(20000, ' ');
  std::vector<std::string> words(1001, std::string(40, ' '));
  for (auto _ : state) {
    fileio::Ioport port = open(stats);
    stats_file::readstats(port, 0, line, words, -1);
    close(port);
  }
  state.counters["s_per_file"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ReadLociPlink)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenameMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStats)->Unit(benchmark::kMillisecond);
