// Writing and reading the binary dataset image of 2,000 individuals by
// 50,000 SNPs in the packed store (25,000 byte columns, 50 MB), plain and
// gzip compressed.  The counter MB_per_s is the image size over the time of
// one write or one read.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dataset/locus_data.hpp"
#include "dataset/matrix_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/text.hpp"
#include "input/binary_image.hpp"
#include "scripting/scheme/scheme_lang.hpp"

namespace {

// Times binary_image::writebin and readbin on one in-memory dataset, which is built on first use
// and then shared by both benchmarks. Argument 0 gives a plain file name and 1 a .gz name; nothing
// else differs between the two variants. The read benchmark first writes its own image, untimed,
// so it can run alone, and deletes the file when done. Rates count the 2,000 x 25,000 = 50 million
// genotype bytes, whichever form is on disk.
constexpr std::int32_t nobs = 2000;
constexpr std::int32_t nsnps = 50000;
constexpr int unit = 41;

ped_class::Ped_data& dataset() {
  static ped_class::Ped_data p;
  static bool made = false;
  if (made) return p;
  made = true;
  scheme_lang::init_scheme();
  ped_class::snpstorage = 2;
  matrix_class::mthresh = 0;
  int status = 0;
  const std::array<std::int32_t, 4> cols{0, nsnps / 2, 0, 0};
  ped_class::setup_peds(nobs, nobs, cols, cols, p, status, 0);
  if (status != 0) std::abort();
  // Each individual is a pedigree of its own: record k is the single founder of pedigree k, with
  // both parents missing (-9999). So num, which takes the pedigree's last record, is k, and the
  // largest pedigree size is 1.
  for (std::int32_t k = 1; k <= nobs; ++k) {
    p.pedigree[static_cast<std::size_t>(k)] = text::pad("p" + std::to_string(k), 25);
    p.num[static_cast<std::size_t>(k)] = k;
    p.nfound[static_cast<std::size_t>(k)] = 1;
    p.actset[static_cast<std::size_t>(k)] = 1;
    p.pedno[static_cast<std::size_t>(k)] = k;
    p.id[static_cast<std::size_t>(k)] = text::pad("1", 25);
    p.fa[static_cast<std::size_t>(k)] = -9999;
    p.mo[static_cast<std::size_t>(k)] = -9999;
    p.sex[static_cast<std::size_t>(k)] = 1 + k % 2;
    p.imztwin[static_cast<std::size_t>(k)] = -9999;
  }
  p.maxsiz = p.maxact = 1;
  std::uint64_t x = 88172645463325252ull;
  // A xorshift generator with a fixed seed gives the same bytes on every run. The mask 0x77 clears
  // the top bit of each half byte, leaving two values from 0 to 7; 0xFF, for example, would be
  // stored as 0x77.
  for (auto& byte : p.slocus.b) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    byte = static_cast<std::int8_t>(x & 0x77);
  }
  locus_data::setup_loci(nsnps + 40);
  locus_data::nloci = 0;
  locus_data::setup_auto();
  for (std::int32_t s = 1; s <= nsnps; ++s) {
    const auto k = static_cast<std::size_t>(++locus_data::nloci);
    locus_data::loc[k] = text::pad("rs" + std::to_string(s), 20);
    locus_data::loctyp[k] = 33;
    // SNPs of the packed store are located by their negated number, counted per SNP and not per
    // byte column.
    locus_data::locpos[k] = -s;
  }
  p.numloc = {0, nsnps, 0, 0, nsnps};
  return p;
}

double image_mb(const std::string& name) {
  return static_cast<double>(std::filesystem::file_size(name)) / 1e6;
}

void BM_WriteImage(benchmark::State& state) {
  ped_class::Ped_data& p = dataset();
  const bool gz = state.range(0) != 0;
  std::string file;
  for (auto _ : state) {
    file = text::pad(gz ? "kv-bench.img.gz" : "kv-bench.img", 256);
    binary_image::writebin(unit, 1, file, p, -1);
  }
  const double mb = static_cast<double>(nobs) * (nsnps / 2) / 1e6;
  state.counters["MB_per_s"] = benchmark::Counter(mb * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // The blanks that pad the name to 256 characters must go, or the file system would take them as
  // part of it.
  state.counters["file_MB"] = image_mb(std::string(text::rtrim(file)));
}

void BM_ReadImage(benchmark::State& state) {
  ped_class::Ped_data& p = dataset();
  const bool gz = state.range(0) != 0;
  std::string file = text::pad(gz ? "kv-bench.img.gz" : "kv-bench.img", 256);
  binary_image::writebin(unit, 1, file, p, -1);
  const std::string name(text::rtrim(file));
  ped_class::Ped_data target;
  std::array<std::int32_t, 5> numloc{};
  std::string scratch(256, ' ');
  for (auto _ : state) {
    std::int32_t ok = 0;
    binary_image::readbin(unit, name, scratch, 1, numloc, target, ok, -1);
    if (ok != 1) state.SkipWithError("image not read");
  }
  const double mb = static_cast<double>(nobs) * (nsnps / 2) / 1e6;
  state.counters["MB_per_s"] = benchmark::Counter(mb * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  std::remove(name.c_str());
}

}  // namespace

BENCHMARK(BM_WriteImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
