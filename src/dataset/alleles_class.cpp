/*
 * Manages the storage of allele frequency records and derives genotype frequencies and standard
 * errors from them. Allocation and growth of the three main arrays go through size_main, which
 * keeps them equal in length. Positions run from 1, so callers must have room for nall alleles
 * before filling or reading slots. A failed allocation caught here goes to out_of_memory.
 */
#include "dataset/alleles_class.hpp"

#include <cmath>
#include <cstdlib>
#include <new>

#include "foundations/outstream.hpp"
#include "foundations/units.hpp"

namespace alleles_class {

// The four records start unallocated, with capacity 0, until setup_freq or another sizing call
// gives them room.
Allele_data allele_buffer;
Allele_data allele_buffer2;
Allele_data fixfreq_buffer;
Allele_data mcmc_buffer;

namespace {

using units::out_of_memory;

// Adds the unused slot 0 and treats a negative n as 0. The result is at least 1, so a sized array
// is never empty and cannot be mistaken for an unallocated one.
std::size_t slots(std::int32_t n) { return static_cast<std::size_t>(n < 0 ? 0 : n) + 1; }

// Sizes the three main arrays to room for n alleles; slots 1..keep keep
// their alleles and frequencies, the cumulative frequencies restart at 0.
void size_main(Allele_data& buf, std::int32_t n, std::int32_t keep) {
  try {
    std::vector<std::int32_t> a(slots(n), 0);
    std::vector<double> f(slots(n), 0.0);
    std::vector<double> c(slots(n), 0.0);
    for (std::int32_t k = 1; k <= keep && k <= n && k <= capacity(buf); ++k) {
      a[static_cast<std::size_t>(k)] = buf.alleles[static_cast<std::size_t>(k)];
      f[static_cast<std::size_t>(k)] = buf.freqs[static_cast<std::size_t>(k)];
    }
    // The swaps come after all three allocations, so a failure part way leaves the record as it
    // was.
    buf.alleles.swap(a);
    buf.freqs.swap(f);
    buf.cumfreqs.swap(c);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}

}  // namespace

void setup_freq(std::int32_t n, Allele_data& buf) {
  if (buf.alleles.empty()) {
    size_main(buf, n, 0);
    return;
  }
  // Already allocated: never lose what it holds.
  if (capacity(buf) < n) {
    const std::int32_t keep = capacity(buf);
    // size_main zeroes the cumulative frequencies, so they are saved here and put back after the
    // growth.
    std::vector<double> cum(buf.cumfreqs);
    size_main(buf, n, keep);
    for (std::int32_t k = 1; k <= keep; ++k)
      buf.cumfreqs[static_cast<std::size_t>(k)] = cum[static_cast<std::size_t>(k)];
  }
}

void cleanup_alleles(Allele_data& buf) {
  buf = Allele_data{};
}

// The new capacity is exactly nall + increment, whatever it was before: 3 alleles and an increment
// of 2 give room for 5. A negative increment is cut to room for nall.
void expand_alleles(Allele_data& buf, std::int32_t increment) {
  std::int32_t n = buf.nall + increment;
  if (n < buf.nall) n = buf.nall;
  size_main(buf, n, buf.nall);
}

void copyfreq(const Allele_data& src, Allele_data& dst) {
  // Nothing is kept, since the loop overwrites each listed slot. The capacity test covers a dst
  // whose nall exceeds its room.
  if (dst.nall < src.nall || capacity(dst) < src.nall) size_main(dst, src.nall, 0);
  for (std::int32_t k = 1; k <= src.nall; ++k) {
    const auto s = static_cast<std::size_t>(k);
    dst.alleles[s] = src.alleles[s];
    dst.freqs[s] = src.freqs[s];
    dst.cumfreqs[s] = src.cumfreqs[s];
  }
  dst.nall = src.nall;
  dst.ngtp = src.ngtp;
  dst.minall = src.minall;
  dst.maxall = src.maxall;
  dst.xlinked = src.xlinked;
  dst.packed = src.packed;
}

void genot(const Allele_data& buf, std::vector<double>& values) {
  const std::int32_t full = buf.nall * (buf.nall + 1) / 2;
  const std::int32_t n = full > buf.ngtp ? full : buf.ngtp;
  if (values.size() < slots(n)) {
    try {
      values.resize(slots(n), 0.0);
    } catch (const std::bad_alloc&) {
      out_of_memory();
    }
  }
  for (std::int32_t i = 1; i <= buf.nall; ++i) {
    const double pi = buf.freqs[static_cast<std::size_t>(i)];
    for (std::int32_t j = 1; j <= i; ++j) {
      const double v = j == i ? pi * pi : 2.0 * pi * buf.freqs[static_cast<std::size_t>(j)];
      // The lower triangle is stored row by row: i = 3, j = 2 goes to 3 + 2 = 5. Frequencies 0.6
      // and 0.4 give 0.36, 0.48 and 0.16.
      values[static_cast<std::size_t>(i * (i - 1) / 2 + j)] = v;
    }
  }
}

void calc_gtp_freqs(Allele_data& buf) {
  // Clearing first makes genot resize from nothing, so no entry of an earlier, larger table
  // survives.
  buf.gtpfreqs.clear();
  genot(buf, buf.gtpfreqs);
}

void calc_naive_freq_ase(Allele_data& buf) {
  try {
    buf.freqse.assign(slots(buf.nall), 0.0);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  for (std::int32_t k = 1; k <= buf.nall; ++k) {
    const double p = buf.freqs[static_cast<std::size_t>(k)];
    // With 50 typed individuals and p = 0.5 this is sqrt(0.01 * 0.25) = 0.05.
    buf.freqse[static_cast<std::size_t>(k)] =
        std::sqrt(0.5 / static_cast<double>(buf.ntyped) * p * (1.0 - p));
  }
}

// Existing slots are replaced, so records held by an array that is set up again are lost.
void setup_allele_array(std::int32_t n, Allele_array& arr) {
  try {
    arr.loci.assign(slots(n), 0);
    arr.records.assign(slots(n), Allele_data{});
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  arr.n = n < 0 ? 0 : n;
}

void cleanup_allele_array(Allele_array& arr) {
  arr.records.clear();
  arr.records.shrink_to_fit();
  arr.loci.clear();
  arr.loci.shrink_to_fit();
  arr.n = 0;
}

}  // namespace alleles_class
