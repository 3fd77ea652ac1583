// SNP columns held as .bed records until settled: settling writes what a
// reader writing at once would, the allele counts taken from the records
// equal those taken from the written columns, and the code counts and
// calls of a record match its codes one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "checks/dataset_summaries.hpp"
#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/frequency_listings.hpp"
#include "dataset/matrix_class.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/ped_class.hpp"
#include "expressions/recoding.hpp"
#include "foundations/basics.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"

namespace {

constexpr std::int32_t X = basics::missing;
constexpr std::int32_t snps = 3;

// Pedigrees of 5, 40 and 26 members (71: records end in a part byte, and
// runs of members cross the 32 samples of a word), sexes alternating; the
// second pedigree inactive when asked.
ped_class::Ped_data members(bool second_inactive, std::int32_t nsnps = snps,
                            const std::vector<int>& sizes = {5, 40, 26}) {
  ped_class::Ped_data ped;
  pedbuilder::snp_members(ped, sizes, nsnps, second_inactive ? std::vector<int>{2} : std::vector<int>{});
  return ped;
}

// Records of the given samples with codes that run through 0..3 in a
// different order for each SNP, a few missing.
std::vector<unsigned char> records(std::size_t samples, std::size_t reclen, std::size_t nsnps = snps) {
  std::vector<unsigned char> r(nsnps * reclen, 0);
  for (std::size_t k = 0; k < nsnps; ++k)
    for (std::size_t j = 0; j < samples; ++j) {
      const unsigned code = (j * (k + 2) + j / 7 + k) % 4;
      r[k * reclen + j / 4] = static_cast<unsigned char>(r[k * reclen + j / 4] | code << (2 * (j % 4)));
    }
  return r;
}

// SNP k's palette from its .bim alleles: A G; G A (the heterozygote then
// A/G all the same); 1 2.
ped_class::Geno_palette palette(std::int32_t k) {
  std::int32_t a = 10065, b = 10071;
  if (k % 3 == 2) a = 10071, b = 10065;
  if (k % 3 == 0) a = 1, b = 2;
  ped_class::Geno_palette p;
  p.a1 = {a, X, std::min(a, b), b};
  p.a2 = {a, X, std::max(a, b), b};
  return p;
}

struct Fileset {
  std::vector<std::int32_t> sample;  // [1..samples]
  bool in_order = false;
};

// The samples as the individuals in turn, or shuffled with two samples
// that name nobody and one individual that no sample names.
Fileset samples(std::int32_t nobs, bool in_order) {
  Fileset f;
  f.in_order = in_order;
  f.sample.assign(1, 0);
  if (in_order) {
    for (std::int32_t i = 1; i <= nobs; ++i) f.sample.push_back(i);
    return f;
  }
  for (std::int32_t i = nobs; i >= 1; --i) {
    if (i == 9) continue;
    f.sample.push_back(i);
    if (i == 30 || i == 3) f.sample.push_back(0);
  }
  return f;
}

// Writes the records into ped at once, or keeps them pending (all but the
// SNP written_at_once, when one is named).
void read_into(ped_class::Ped_data& ped, const Fileset& f, bool pending, std::int32_t nsnps = snps,
               std::int32_t written_at_once = 0) {
  const std::size_t reclen = (f.sample.size() - 1 + 3) / 4;
  const std::vector<unsigned char> recs = records(f.sample.size() - 1, reclen, static_cast<std::size_t>(nsnps));
  std::vector<std::uint8_t> codes(static_cast<std::size_t>(ped.nobs), ped_class::keep_genotype);
  std::vector<std::int8_t> work;
  if (pending) {
    ASSERT_EQ(pending_snps::begin(ped, reclen, f.sample, f.in_order, 1), 0);
  }
  for (std::int32_t k = 1; k <= nsnps; ++k) {
    const std::int32_t q = -(2 * k - 1);
    const std::span<const unsigned char> rec(recs.data() + static_cast<std::size_t>(k - 1) * reclen, reclen);
    if (pending && k != written_at_once) {
      // Past the one record room was asked for, the room grows.
      std::copy(rec.begin(), rec.end(), pending_snps::next_record(ped));
      pending_snps::keep(ped, q, palette(k).a1, palette(k).a2);
      continue;
    }
    (void)pending_snps::decode_record(rec, f.sample, f.in_order, codes);
    ASSERT_EQ(ped_class::set_geno_column(q, 1 - q, codes, palette(k), ped, work), 0);
  }
}

// The same members and records twice: kept pending, and written at once.
struct Both_ways {
  ped_class::Ped_data pending, written;
};
Both_ways both_ways(bool in_order, bool inactive) {
  Both_ways b{members(inactive), members(inactive)};
  const Fileset f = samples(b.pending.nobs, in_order);
  read_into(b.pending, f, true);
  read_into(b.written, f, false);
  return b;
}

std::vector<std::int8_t> store_bytes(const ped_class::Ped_data& ped) { return pedbuilder::store_bytes(ped.slocus); }

}  // namespace

TEST(PendingSnps, SettlingWritesWhatAWriterAtOnceWrites) {
  for (const bool in_order : {true, false}) {
    ped_class::Ped_data now = members(false), later = members(false);
    const Fileset f = samples(now.nobs, in_order);
    read_into(now, f, false);
    read_into(later, f, true);
    EXPECT_EQ(later.pending.count, snps);
    EXPECT_EQ(pending_snps::record_at(-3, later), 2);
    EXPECT_EQ(pending_snps::record_at(-7, later), 0);
    EXPECT_EQ(pending_snps::record_at(1, later), 0);
    EXPECT_EQ(std::count(later.slocus.b.data(), later.slocus.b.data() + later.slocus.b.size(), 0),
              static_cast<std::ptrdiff_t>(later.slocus.b.size()))
        << "nothing written before settling";
    ASSERT_EQ(pending_snps::settle(later), 0);
    EXPECT_EQ(later.pending.count, 0);
    EXPECT_EQ(pending_snps::record_at(-3, later), 0);
    EXPECT_EQ(store_bytes(later), store_bytes(now)) << "in order " << in_order;
    // The individual no sample names keeps missing.
    if (!in_order) {
      EXPECT_FALSE(ped_class::observed(9, -1, later));
    }
    ASSERT_EQ(pending_snps::settle(later), 0);  // nothing left: nothing changes
    EXPECT_EQ(store_bytes(later), store_bytes(now));
  }
}

// Room handed over with records read into it already: those records are
// taken in turn without being copied again, the rest are read as usual
// (past the room, which then grows), and settling writes what a writer at
// once writes.  No room is refused with nothing held.
TEST(PendingSnps, RoomReadBeforehandSettlesAsRecordsReadOneByOne) {
  for (const bool in_order : {true, false}) {
    for (const std::size_t ahead : {std::size_t{0}, std::size_t{2}, std::size_t{3}}) {
      SCOPED_TRACE(std::to_string(ahead) + (in_order ? " in order" : " shuffled"));
      ped_class::Ped_data now = members(false), later = members(false);
      const Fileset f = samples(now.nobs, in_order);
      read_into(now, f, false);
      const std::size_t reclen = (f.sample.size() - 1 + 3) / 4;
      const std::vector<unsigned char> recs = records(f.sample.size() - 1, reclen);
      // Room for two records, the first `ahead` of them (at most two) in place.
      const std::size_t room = 2 * reclen;
      std::unique_ptr<unsigned char[], ped_class::Free_room> held(static_cast<unsigned char*>(std::malloc(room)));
      ASSERT_TRUE(held);
      std::memcpy(held.get(), recs.data(), std::min<std::size_t>(ahead, 2) * reclen);
      ASSERT_EQ(pending_snps::begin(later, reclen, f.sample, f.in_order, std::move(held), room), 0);
      for (std::int32_t k = 1; k <= snps; ++k) {
        unsigned char* const into = pending_snps::next_record(later);
        if (static_cast<std::size_t>(k) > std::min<std::size_t>(ahead, 2))
          std::memcpy(into, recs.data() + static_cast<std::size_t>(k - 1) * reclen, reclen);
        pending_snps::keep(later, -(2 * k - 1), palette(k).a1, palette(k).a2);
      }
      EXPECT_EQ(later.pending.count, snps);
      EXPECT_GE(later.pending.room, snps * reclen);
      ASSERT_EQ(pending_snps::settle(later), 0);
      EXPECT_EQ(store_bytes(later), store_bytes(now));
    }
  }
  ped_class::Ped_data ped = members(false);
  const Fileset f = samples(ped.nobs, true);
  EXPECT_EQ(pending_snps::begin(ped, 1, f.sample, true, nullptr, 8), status::nomem);
  EXPECT_EQ(ped.pending.count, 0);
  EXPECT_FALSE(ped.pending.records);
}

TEST(PendingSnps, AlleleCountsFromTheRecordsAreThoseOfTheWrittenColumns) {
  for (const bool in_order : {true, false})
    for (const bool inactive : {false, true})
      for (const std::int32_t loctyp : {33, 34}) {  // autosomal, X-linked
        ped_class::Ped_data pending = members(inactive), written = members(inactive);
        const Fileset f = samples(pending.nobs, in_order);
        read_into(pending, f, true);
        read_into(written, f, false);
        for (std::int32_t k = 1; k <= snps; ++k) {
          const std::int32_t q = -(2 * k - 1);
          alleles_class::Allele_data a, b;
          freq(q, loctyp, allele_frequencies::freq_unweighted, pending, a);
          freq(q, loctyp, allele_frequencies::freq_unweighted, written, b);
          const std::string what = "in order " + std::to_string(in_order) + ", inactive " +
                                   std::to_string(inactive) + ", type " + std::to_string(loctyp) +
                                   ", SNP " + std::to_string(k);
          ASSERT_EQ(a.nall, b.nall) << what;
          EXPECT_EQ(a.nall, 2) << what;
          for (std::int32_t m = 1; m <= a.nall; ++m) {
            EXPECT_EQ(a.alleles[static_cast<std::size_t>(m)], b.alleles[static_cast<std::size_t>(m)]) << what;
            EXPECT_EQ(a.freqs[static_cast<std::size_t>(m)], b.freqs[static_cast<std::size_t>(m)]) << what;
          }
          EXPECT_EQ(a.ntyped, b.ntyped) << what;
          EXPECT_EQ(a.nuntyped, b.nuntyped) << what;
          EXPECT_EQ(a.ncopies, b.ncopies) << what;
          EXPECT_EQ(a.minall, b.minall) << what;
          EXPECT_EQ(a.maxall, b.maxall) << what;
          EXPECT_GT(a.nuntyped, 0) << what;  // missing codes and an unnamed individual count
        }
      }
}

// The summaries counted a block of loci at once on the threads are those
// of the marker-by-marker walk: for each active autosomal SNP still held
// as a record, freq_from_codes over the runs of active members and the
// line wrfreq prints; every other locus (X-linked, haploid, dropped, a SNP
// written at once, a trait) is left alone.  Pieces of a few loci, as a scan
// shares them among threads.
TEST(PendingSnps, RecordSummariesAreThoseOfTheWalkMarkerByMarker) {
  constexpr std::int32_t nsnps = 40, written = 10;
  for (const bool inactive : {false, true}) {
    ped_class::Ped_data ped = members(inactive, nsnps);
    const Fileset f = samples(ped.nobs, false);
    read_into(ped, f, true, nsnps, written);
    std::vector<std::int32_t> runs;
    dataset_summaries::active_runs(ped, runs);
    // Loci 1..nsnps the SNPs, nsnps + 1 a trait; listed in an order of
    // their own, one of them twice.
    std::vector<std::int32_t> loctyp(nsnps + 2, 33), locpos(nsnps + 2, 0);
    std::vector<std::string> loc(nsnps + 2), locnotes(nsnps + 2);
    for (std::int32_t k = 1; k <= nsnps; ++k) {
      const auto u = static_cast<std::size_t>(k);
      locpos[u] = -(2 * k - 1);
      if (k % 7 == 3) loctyp[u] = 34;       // X-linked
      if (k % 13 == 6) loctyp[u] = 36;      // haploid
      if (k % 11 == 5) loctyp[u] = 33 | 16;  // dropped
      loc[u] = k % 5 == 0 ? "a_snp_name_of_more_than_twenty_" + std::to_string(k) : "rs" + std::to_string(k);
      locnotes[u] = k % 4 == 0 ? "" : std::to_string(1000 * k) + " (chr 1) A/G";
    }
    loctyp[nsnps + 1] = 9;
    locpos[nsnps + 1] = 1;
    loc[nsnps + 1] = "trait";
    std::vector<std::int32_t> order;
    for (std::int32_t k = nsnps + 1; k >= 1; k -= 2) order.push_back(k);
    for (std::int32_t k = 2; k <= nsnps; k += 2) order.push_back(k);
    order.push_back(12);
    for (const bool lines : {true, false}) {
      std::vector<frequency_listings::Record_summary> out(order.size());
      // Pieces of three loci, each with a room of its own; twice with the
      // same rooms: the room kept from the first call serves.
      constexpr std::size_t piece = 3;
      std::vector<frequency_listings::Summary_room> rooms(order.size() / piece + 1);
      for (int call = 0; call < 2; ++call)
        for (std::size_t from = 0; from < order.size(); from += piece) {
          const std::size_t n = std::min(piece, order.size() - from);
          frequency_listings::record_summaries(ped, runs, std::span(order).subspan(from, n), loctyp, locpos, loc,
                                               locnotes, lines, ' ', rooms[from / piece],
                                               std::span(out).subspan(from, n));
        }
      std::int32_t counted = 0;
      for (std::size_t m = 0; m < order.size(); ++m) {
        const std::int32_t k = order[m];
        const auto u = static_cast<std::size_t>(k);
        const frequency_listings::Record_summary& s = out[m];
        const bool autosomal_record = k <= nsnps && k != written && loctyp[u] == 33;
        if (!autosomal_record) {
          EXPECT_EQ(s.rec, 0) << "locus " << k;
          EXPECT_TRUE(s.line.empty()) << "locus " << k;
          continue;
        }
        ++counted;
        ASSERT_EQ(s.rec, pending_snps::record_at(locpos[u], ped)) << "locus " << k;
        std::array<std::int64_t, 5> codes{};
        for (std::size_t r = 0; r < runs.size(); r += 2)
          pending_snps::add_code_counts(ped, s.rec, runs[r] - 1, runs[r + 1] - runs[r] + 1, codes);
        alleles_class::Allele_data buf;
        allele_frequencies::freq_from_codes(ped, s.rec, loctyp[u], codes, buf);
        ASSERT_TRUE(s.rarest) << "locus " << k;
        EXPECT_EQ(s.minor, buf.freqs[static_cast<std::size_t>(buf.minall)]) << "locus " << k;
        const std::string printed = kvtest::capture([&] {
          frequency_listings::wrfreq(6, loc[u], "  ", basics::missing_real, locnotes[u], buf,
                                     frequency_listings::wrfreq_summary);
        });
        EXPECT_EQ(std::string(s.line), lines ? printed : "") << "locus " << k;
      }
      EXPECT_EQ(counted, 29);  // 28 loci, one listed twice
    }
  }
}

TEST(PendingSnps, CodeCountsAndCallsMatchTheCodesOneByOne) {
  for (const bool in_order : {true, false}) {
    ped_class::Ped_data ped = members(false);
    const Fileset f = samples(ped.nobs, in_order);
    read_into(ped, f, true);
    const std::size_t reclen = ped.pending.reclen;
    const std::vector<unsigned char> recs = records(f.sample.size() - 1, reclen);
    for (std::int32_t r = 1; r <= snps; ++r) {
      const std::span<const unsigned char> rec(recs.data() + static_cast<std::size_t>(r - 1) * reclen, reclen);
      std::int64_t calls = 0;
      for (std::int32_t i = 1; i <= ped.nobs; ++i) {
        const unsigned c = pending_snps::member_code(ped, r, i);
        calls += c != 1 && c != 4 ? 1 : 0;
      }
      EXPECT_EQ(pending_snps::record_calls(rec, f.sample, f.in_order), calls);
      std::vector<std::uint8_t> codes(static_cast<std::size_t>(ped.nobs), ped_class::keep_genotype);
      EXPECT_EQ(pending_snps::decode_record(rec, f.sample, f.in_order, codes), calls);
      for (std::int32_t i = 1; i <= ped.nobs; ++i) {
        const unsigned c = pending_snps::member_code(ped, r, i);
        EXPECT_EQ(codes[static_cast<std::size_t>(i - 1)], c == 4 ? ped_class::keep_genotype : c) << i;
      }
      // Every range of members, across words and the part byte at the end.
      for (std::int32_t from = 0; from < ped.nobs; from += 3)
        for (const std::int32_t n : {0, 1, 7, 31, 32, 33, 64, ped.nobs - from}) {
          if (from + n > ped.nobs) continue;
          std::array<std::int64_t, 5> got{}, want{};
          pending_snps::add_code_counts(ped, r, from, n, got);
          for (std::int32_t i = from + 1; i <= from + n; ++i) ++want[pending_snps::member_code(ped, r, i)];
          EXPECT_EQ(got, want) << "from " << from << " n " << n;
        }
    }
  }
}

// Long records are counted many bytes at a time: every length, around the
// word and block sizes and past the point where byte counts are summed,
// must give the count taken code by code.
TEST(PendingSnps, CallsOfLongRecordsAreThoseCountedOneByOne) {
  std::uint64_t x = 0x2545F4914F6CDD1Dull;
  for (const std::size_t n : {std::size_t{1}, std::size_t{4}, std::size_t{127}, std::size_t{128}, std::size_t{129},
                              std::size_t{1000}, std::size_t{8064}, std::size_t{8065}, std::size_t{16131},
                              std::size_t{20000}, std::size_t{100003}}) {
    std::vector<std::int32_t> sample(n + 1);
    for (std::size_t j = 0; j <= n; ++j) sample[j] = static_cast<std::int32_t>(j);
    std::vector<unsigned char> rec((n + 3) / 4);
    for (auto& b : rec) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      b = static_cast<unsigned char>(x);
    }
    // Runs of all missing and of no missing codes as well.
    for (std::size_t b = 0; b < rec.size() / 3; ++b) rec[b] = 0x55;
    for (std::size_t b = rec.size() / 3; b < rec.size() / 2; ++b) rec[b] = 0xff;
    std::int64_t calls = 0;
    for (std::size_t j = 0; j < n; ++j) calls += ((rec[j / 4] >> (2 * (j % 4))) & 3u) != 1 ? 1 : 0;
    EXPECT_EQ(pending_snps::record_calls(rec, sample, true), calls) << n;
  }
}

TEST(PendingSnps, CodeCountsOverLongRangesMatchTheCodesOneByOne) {
  // 9,300 members: ranges of whole blocks of 128 samples and more than the
  // 63 blocks whose counts a byte holds, from starts inside a word.
  ped_class::Ped_data ped = members(false, snps, {9000, 300});
  const Fileset f = samples(ped.nobs, true);
  read_into(ped, f, true);
  for (std::int32_t r = 1; r <= snps; ++r)
    for (const std::int32_t from : {0, 1, 5, 64, 100, 127, 4000})
      for (const std::int32_t n : {127, 128, 129, 255, 256, 1000, 8064, 8065, 8191, ped.nobs - from}) {
        if (from + n > ped.nobs) continue;
        std::array<std::int64_t, 5> got{}, want{};
        pending_snps::add_code_counts(ped, r, from, n, got);
        for (std::int32_t i = from + 1; i <= from + n; ++i) ++want[pending_snps::member_code(ped, r, i)];
        EXPECT_EQ(got, want) << "snp " << r << " from " << from << " n " << n;
      }
}

TEST(PendingSnps, OneColumnWrittenAheadIsTheSettledColumnAndStaysKept) {
  for (const bool in_order : {true, false}) {
    ped_class::Ped_data now = members(false), later = members(false);
    const Fileset f = samples(now.nobs, in_order);
    read_into(now, f, false);
    read_into(later, f, true);
    std::vector<std::uint8_t> codes;
    std::vector<std::int8_t> work;
    ASSERT_EQ(pending_snps::write_column(later, -3, codes, work), 0);
    EXPECT_EQ(pending_snps::record_at(-3, later), 2) << "the record stays kept";
    const auto rows = static_cast<std::size_t>(later.slocus.nrows);
    const std::vector<std::int8_t> all = store_bytes(later), want = store_bytes(now);
    for (std::size_t b = 0; b < all.size(); ++b) {
      const bool second_snp = b >= 2 * rows && b < 4 * rows;
      EXPECT_EQ(all[b], second_snp ? want[b] : 0) << "byte " << b << " in order " << in_order;
    }
    // Nothing kept for a SNP: nothing written.
    ASSERT_EQ(pending_snps::write_column(later, -7, codes, work), 0);
    ASSERT_EQ(pending_snps::settle(later), 0);
    EXPECT_EQ(store_bytes(later), store_bytes(now));
  }
}

// Columns written one by one while every SNP is still a record fill a
// coded store (2-bit codes, not two bytes a genotype) of the bytes a writer
// at once writes; a store that holds a SNP written otherwise stays in
// memory.  Either way the records stay kept and settle as ever.
TEST(PendingSnps, ColumnsWrittenOneByOneFillACodedStore) {
  for (const bool in_order : {true, false}) {
    for (const std::int32_t at_once : {0, 2}) {
      SCOPED_TRACE(std::to_string(in_order) + " " + std::to_string(at_once));
      ped_class::Ped_data now = members(false), later = members(false);
      const Fileset f = samples(now.nobs, in_order);
      read_into(now, f, false);
      read_into(later, f, true, snps, at_once);
      std::vector<std::uint8_t> codes;
      std::vector<std::int8_t> work;
      for (std::int32_t k = 1; k <= snps; ++k) ASSERT_EQ(pending_snps::write_column(later, 1 - 2 * k, codes, work), 0);
      EXPECT_EQ(later.slocus.storage_type, at_once == 0 ? matrix_class::storage_coded : matrix_class::storage_memory);
      if (at_once == 0) {
        EXPECT_EQ(later.slocus.code_bits, 2);
      }
      EXPECT_EQ(later.pending.count, at_once == 0 ? snps : snps - 1) << "the records stay kept";
      EXPECT_EQ(store_bytes(later), store_bytes(now));
      ASSERT_EQ(pending_snps::settle(later), 0);
      EXPECT_EQ(store_bytes(later), store_bytes(now));
    }
  }
}

TEST(PendingSnps, CodeBytesAreThoseThePaletteWrites) {
  ped_class::Ped_data ped = members(false);
  read_into(ped, samples(ped.nobs, true), true);
  std::array<std::int8_t, 5> first{}, second{};
  pending_snps::code_bytes(ped, 1, first, second);
  EXPECT_EQ(first, (std::array<std::int8_t, 5>{65, 0, 65, 71, 0}));
  EXPECT_EQ(second, (std::array<std::int8_t, 5>{65, 0, 71, 71, 0}));
  pending_snps::code_bytes(ped, 2, first, second);
  EXPECT_EQ(first, (std::array<std::int8_t, 5>{71, 0, 65, 65, 0}));
  EXPECT_EQ(second, (std::array<std::int8_t, 5>{71, 0, 71, 65, 0}));
}

// The typed counts of the locus summaries come from the records as from the
// written columns, with an inactive pedigree, missing calls and an
// individual that no sample names.
TEST(PendingSnps, TypedCountsFromTheRecordsAreThoseOfTheWrittenColumns) {
  for (const bool in_order : {true, false})
    for (const bool inactive : {false, true}) {
      Both_ways b = both_ways(in_order, inactive);
      ped_class::Ped_data &now = b.written, &later = b.pending;
      const std::vector<std::int32_t> loctyp(snps + 1, 1), locpos{0, -1, -3, -5};
      std::vector<std::int32_t> want, got;
      std::int32_t nact_now = 0, nact_later = 0;
      dataset_summaries::coutyp(snps, loctyp, locpos, now, nact_now, want);
      dataset_summaries::coutyp(snps, loctyp, locpos, later, nact_later, got);
      EXPECT_EQ(later.pending.count, snps) << "counted without settling";
      EXPECT_EQ(nact_later, nact_now);
      EXPECT_EQ(got, want) << "in order " << in_order << " inactive " << inactive;
      EXPECT_GT(want[1], 0);
      EXPECT_LT(want[1], nact_now) << "some calls missing";
    }
}

// ---------------------------------------------------------------------------
// Records moved and palettes swapped while the SNPs are still records: once
// settled, the store holds what moving or swapping its written columns
// gives.
// ---------------------------------------------------------------------------

namespace {

using basics::ix;

// The store of `written` after its SNP columns are moved as packing moves
// them: new column c takes old column from[c], the columns after the kept
// ones up to `used` become zero.
std::vector<std::int8_t> moved_columns(const ped_class::Ped_data& written, const std::vector<std::int32_t>& from) {
  const std::vector<std::int8_t> old = store_bytes(written);
  std::vector<std::int8_t> moved(old.size(), 0);
  const auto rows = static_cast<std::size_t>(written.slocus.nrows);
  for (std::size_t c = 1; c < from.size(); ++c)
    std::copy_n(old.begin() + static_cast<std::ptrdiff_t>(ix(from[c] - 1) * rows), rows,
                moved.begin() + static_cast<std::ptrdiff_t>((c - 1) * rows));
  return moved;
}

// The kept SNPs' old columns, two a SNP: old SNP k at columns 2k-1, 2k.
std::vector<std::int32_t> columns_of(const std::vector<std::int32_t>& old_snps) {
  std::vector<std::int32_t> from{0};
  for (const std::int32_t k : old_snps) {
    from.push_back(2 * k - 1);
    from.push_back(2 * k);
  }
  return from;
}

bool all_zero(const std::vector<std::int8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::int8_t b) { return b == 0; });
}

void expect_same_frequencies(std::int32_t q_pending, const ped_class::Ped_data& pending, std::int32_t q_written,
                             const ped_class::Ped_data& written, const std::string& what) {
  alleles_class::Allele_data a, b;
  freq(q_pending, 33, allele_frequencies::freq_unweighted, pending, a);
  freq(q_written, 33, allele_frequencies::freq_unweighted, written, b);
  ASSERT_EQ(a.nall, b.nall) << what;
  for (std::int32_t m = 1; m <= a.nall; ++m) {
    EXPECT_EQ(a.alleles[ix(m)], b.alleles[ix(m)]) << what;
    EXPECT_EQ(a.freqs[ix(m)], b.freqs[ix(m)]) << what;
  }
  EXPECT_EQ(a.ntyped, b.ntyped) << what;
  EXPECT_EQ(a.nuntyped, b.nuntyped) << what;
}

}  // namespace

TEST(PendingSnps, RenumberedRecordsSettleAsTheMovedColumns) {
  // The old SNPs that the new SNPs 1, 2, ... were.
  const std::vector<std::vector<std::int32_t>> cases = {{1, 3}, {2, 3}, {3, 1, 2}, {1, 3, 2}, {}, {1, 2, 3}};
  for (const auto& kept : cases)
    for (const bool in_order : {true, false})
      for (const bool written_ahead : {false, true}) {
        std::string what = "kept";
        for (const std::int32_t k : kept) what += " " + std::to_string(k);
        what += ", in order " + std::to_string(in_order) + ", written ahead " + std::to_string(written_ahead);
        ped_class::Ped_data now = members(false), later = members(false);
        const Fileset f = samples(now.nobs, in_order);
        read_into(now, f, false);
        read_into(later, f, true);
        if (written_ahead) {
          // A column written from its record before the move (as a test of
          // the last marker of a scan writes it) is no longer its SNP's.
          std::vector<std::uint8_t> codes;
          std::vector<std::int8_t> work;
          ASSERT_EQ(pending_snps::write_column(later, -3, codes, work), 0);
        }
        const std::vector<std::int32_t> from = columns_of(kept);
        ASSERT_TRUE(pending_snps::renumber(later, 2 * snps, from)) << what;
        EXPECT_EQ(later.pending.count, static_cast<std::int32_t>(kept.size())) << what;
        EXPECT_TRUE(all_zero(store_bytes(later))) << "nothing written, the store cleared: " << what;
        for (std::int32_t m = 1; m <= snps; ++m) {
          const std::int32_t q = 1 - 2 * m;
          if (m > static_cast<std::int32_t>(kept.size())) {
            EXPECT_EQ(pending_snps::record_at(q, later), 0) << what;
            continue;
          }
          EXPECT_GT(pending_snps::record_at(q, later), 0) << what;
          expect_same_frequencies(q, later, 1 - 2 * kept[ix(m - 1)], now, what + ", new SNP " + std::to_string(m));
        }
        ASSERT_EQ(pending_snps::settle(later), 0);
        EXPECT_EQ(store_bytes(later), moved_columns(now, from)) << what;
        // The individual no sample names keeps missing.
        if (!in_order && !kept.empty()) {
          EXPECT_FALSE(ped_class::observed(9, -1, later)) << what;
        }
      }
}

TEST(PendingSnps, RenumberingRefusesWhatTheRecordsCannotSay) {
  struct Case {
    std::string what;
    std::vector<std::int32_t> from;
    std::int32_t used = 2 * snps;
    std::int32_t written_at_once = 0;
  };
  const std::vector<Case> cases = {
      {"a SNP taken twice", {0, 1, 2, 1, 2}},
      {"columns that are not one SNP's", {0, 2, 3}},
      {"half a SNP", {0, 1}},
      {"a column past those in use", {0, 1, 2}, 2},
      {"a SNP in use without a record", {0, 1, 2}, 2 * snps + 2},
      {"a SNP written at once", {0, 1, 2, 5, 6}, 2 * snps, 2},
  };
  for (const Case& c : cases) {
    ped_class::Ped_data later = members(false);
    read_into(later, samples(later.nobs, true), true, snps, c.written_at_once);
    const std::vector<std::int8_t> store = store_bytes(later);
    const std::vector<std::int32_t> column = later.pending.column, record_of = later.pending.record_of;
    const std::int32_t count = later.pending.count;
    EXPECT_FALSE(pending_snps::renumber(later, c.used, c.from)) << c.what;
    EXPECT_EQ(later.pending.count, count) << c.what;
    EXPECT_EQ(later.pending.column, column) << c.what;
    EXPECT_EQ(later.pending.record_of, record_of) << c.what;
    EXPECT_EQ(store_bytes(later), store) << c.what;
  }
  EXPECT_TRUE(pending_snps::holds_every_snp(members(false), 0));
  ped_class::Ped_data held = members(false);
  read_into(held, samples(held.nobs, true), true);
  EXPECT_TRUE(pending_snps::holds_every_snp(held, 2 * snps));
  EXPECT_FALSE(pending_snps::holds_every_snp(held, 2 * snps - 1));
  EXPECT_FALSE(pending_snps::holds_every_snp(held, 2 * snps + 2));
}

// A store of many pages, many of its columns written from their records:
// the pages are cleared without being written, and what settles is every
// other SNP moved down.
TEST(PendingSnps, RenumberingClearsAStoreOfManyPages) {
  constexpr std::int32_t many = 200;
  ped_class::Ped_data now = members(false, many), later = members(false, many);
  const Fileset f = samples(now.nobs, false);
  read_into(now, f, false, many);
  read_into(later, f, true, many);
  ASSERT_GT(later.slocus.b.size(), std::size_t{4 * 4096});
  std::vector<std::uint8_t> codes;
  std::vector<std::int8_t> work;
  for (std::int32_t k = 1; k <= many; k += 3) ASSERT_EQ(pending_snps::write_column(later, 1 - 2 * k, codes, work), 0);
  std::vector<std::int32_t> kept;
  for (std::int32_t k = 2; k <= many; k += 2) kept.push_back(k);
  const std::vector<std::int32_t> from = columns_of(kept);
  ASSERT_TRUE(pending_snps::renumber(later, 2 * many, from));
  EXPECT_EQ(later.pending.count, many / 2);
  EXPECT_TRUE(all_zero(store_bytes(later)));
  ASSERT_EQ(pending_snps::settle(later), 0);
  EXPECT_EQ(store_bytes(later), moved_columns(now, from));
}

TEST(PendingSnps, SwappingExchangesThePalettesHomozygotes) {
  struct Case {
    std::array<std::int32_t, 4> a1, a2, want1, want2;
    std::int32_t a, b;
  };
  const std::vector<Case> cases = {
      // A/G: the homozygotes change places, the heterozygote and the
      // missing code stay.
      {{10065, X, 10065, 10071}, {10065, X, 10071, 10071}, {10071, X, 10065, 10065}, {10071, X, 10071, 10065},
       10065, 10071},
      // Filled-in homozygotes keep their sign, the first allele's where the
      // signs differ; an allele other than the two stays.
      {{-1, -2, 3, 1}, {-1, 2, 3, 2}, {-2, -1, 3, 1}, {-2, -1, 3, 2}, 1, 2},
  };
  for (const Case& c : cases) {
    ped_class::Ped_data ped = members(false);
    const Fileset f = samples(ped.nobs, true);
    ASSERT_EQ(pending_snps::begin(ped, (f.sample.size() - 1 + 3) / 4, f.sample, true, 1), 0);
    (void)pending_snps::next_record(ped);
    pending_snps::keep(ped, -1, c.a1, c.a2);
    pending_snps::swap_alleles(ped, 1, c.a, c.b);
    EXPECT_EQ(ped.pending.allele1[0], c.want1);
    EXPECT_EQ(ped.pending.allele2[0], c.want2);
  }
}

TEST(PendingSnps, SwappedRecordsSettleAsTheSwappedColumns) {
  for (const bool in_order : {true, false})
    for (const bool inactive : {false, true}) {
      const std::string what = "in order " + std::to_string(in_order) + ", inactive " + std::to_string(inactive);
      Both_ways b = both_ways(in_order, inactive);
      ped_class::Ped_data &now = b.written, &later = b.pending;
      for (const std::int32_t k : {1, 2, 3, 1}) {  // the first twice: back as it was
        const std::int32_t q = 1 - 2 * k;
        alleles_class::Allele_data buf;
        freq(q, 33, allele_frequencies::freq_unweighted, now, buf);
        ASSERT_EQ(buf.nall, 2) << what;
        const std::string said_now = kvtest::capture([&] { recoding::swapalleles("rs", q, buf, now, 0); });
        const std::string said_later = kvtest::capture([&] { recoding::swapalleles("rs", q, buf, later, 0); });
        EXPECT_EQ(said_later, said_now) << what;
        // Only the active members' genotypes change: the columns are then
        // written first.
        EXPECT_EQ(later.pending.count, inactive ? 0 : snps) << what;
        expect_same_frequencies(q, later, q, now, what + ", SNP " + std::to_string(k));
      }
      ASSERT_EQ(pending_snps::settle(later), 0);
      EXPECT_EQ(store_bytes(later), store_bytes(now)) << what;
    }
}

// A SNP still held as a record gives, from the record alone, the very codes
// named_codes gives once its columns are written: samples in turn or
// shuffled (an individual no sample names has none), an inactive pedigree
// among them.
TEST(PendingSnps, CodesFromTheRecordAreThoseOfTheWrittenColumns) {
  for (const bool in_order : {true, false})
    for (const bool inactive : {false, true}) {
      Both_ways b = both_ways(in_order, inactive);
      const ped_class::Ped_data &pending = b.pending, &written = b.written;
      for (std::int32_t k = 1; k <= snps; ++k) {
        const std::int32_t q = -(2 * k - 1);
        const std::int32_t r = pending_snps::record_at(q, pending);
        ASSERT_GT(r, 0);
        alleles_class::Allele_data fa, fb;
        freq(q, 33, allele_frequencies::freq_unweighted, pending, fa);
        freq(q, 33, allele_frequencies::freq_unweighted, written, fb);
        allele_frequencies::Named_column ca, cb;
        allele_frequencies::named_column(q, pending, fa, ca);
        allele_frequencies::named_column(q, written, fb, cb);
        // Room longer than the members, holding other codes: only 0..nobs
        // are written.
        std::vector<std::uint8_t> from_record(static_cast<std::size_t>(pending.nobs) + 5, 7), from_columns;
        allele_frequencies::record_named_codes(ca, pending, r, from_record);
        ASSERT_TRUE(allele_frequencies::named_codes(cb, written, fb, from_columns));
        const std::string what = "in order " + std::to_string(in_order) + ", inactive " +
                                 std::to_string(inactive) + ", SNP " + std::to_string(k);
        std::array<int, 4> seen{};
        for (std::int32_t i = 1; i <= pending.nobs; ++i) {
          const auto at = static_cast<std::size_t>(i);
          EXPECT_EQ(from_record[at], from_columns[at]) << what << ", member " << i;
          if (from_record[at] < 4) ++seen[from_record[at]];
        }
        EXPECT_EQ(from_record[static_cast<std::size_t>(pending.nobs) + 1], 7) << what;
        // Every genotype and a missing one are among them.
        for (const int n : seen) EXPECT_GT(n, 0) << what;
        if (!in_order) {
          EXPECT_EQ(from_record[9], 0) << what;
        }
      }
    }
}
