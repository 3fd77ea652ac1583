// Making locus drops final with a dataset: a dropped trait's phenotype
// column is closed up; a SNP dropped from the one-byte store loses its two
// byte columns, while a packed SNP store keeps every SNP, dropped or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/ped_class.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/basics.hpp"
#include "foundations/text.hpp"
#include "dataset/matrix_class.hpp"
#include "input/ordvar.hpp"
#include "input/packer.hpp"
#include "input/restructure.hpp"

namespace {

using basics::ix;

constexpr std::int32_t nobs = 3;

// Automatic variables, then traits q1 (phenotype 1, dropped) and q2
// (phenotype 2), then SNPs rs1, rs2 (dropped) and rs3 in the given store.
ped_class::Ped_data dataset(std::int32_t store) {
  namespace ld = locus_data;
  if (!ld::allocated()) ld::setup_loci(100);
  ld::nloci = 0;
  ld::setup_auto();
  const auto add = [](const std::string& name, std::int32_t type, std::int32_t pos) {
    const auto k = ix(++ld::nloci);
    ld::loc[k] = text::pad(name, ld::name_length);
    ld::loctyp[k] = type;
    ld::locpos[k] = pos;
  };
  const std::int32_t snp = locus_types::marker + locus_types::snpstore_flag;
  const std::int32_t dropped = locus_types::dropped_flag;
  add("q1", locus_types::quantitative + dropped, 1);
  add("q2", locus_types::quantitative, 2);
  // Packed: q = -k; one-byte: q = -(2k-1).
  for (std::int32_t k = 1; k <= 3; ++k) add("rs" + std::to_string(k), snp + (k == 2 ? dropped : 0), store == 2 ? -k : 1 - 2 * k);
  const std::int32_t saved = ped_class::snpstorage;
  ped_class::snpstorage = store;
  ped_class::Ped_data w;
  const std::array<std::int32_t, 4> cols{0, store == 2 ? 2 : 6, 0, 2};
  int status = 1;
  ped_class::setup_peds(1, nobs, cols, cols, w, status, 0);
  ped_class::snpstorage = saved;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(w.hassnps, store);
  w.num[1] = nobs;
  w.nfound[1] = nobs;
  w.actset[1] = 1;
  for (std::int32_t i = 1; i <= nobs; ++i) {
    ped_class::plocus_el(w, i, 1) = 10.0 + i;
    ped_class::plocus_el(w, i, 2) = 20.0 + i;
    // rs1 1/1, rs2 1/2, rs3 2/2 for everyone.
    for (std::int32_t k = 1; k <= 3; ++k) {
      const std::int32_t q = ld::locpos[ix(18 + k)];
      EXPECT_EQ(ped_class::set_geno(i, q, q + 1, w, k == 3 ? 2 : 1, k == 1 ? 1 : 2), 0);
    }
  }
  return w;
}

std::pair<std::int32_t, std::int32_t> genotype(const ped_class::Ped_data& w, std::int32_t i, std::int32_t k) {
  const std::int32_t q = locus_data::locpos[ix(k)];
  std::int32_t a1 = 0, a2 = 0;
  ped_class::get_geno(i, q, q + 1, w, a1, a2);
  return {a1, a2};
}

std::string name(std::int32_t k) { return std::string(text::rtrim(locus_data::loc[ix(k)])); }

TEST(Packer, TheOneByteStoreLosesTheDroppedSnpsColumns) {
  auto w = dataset(1);
  std::array<std::int32_t, 5> numloc = w.numloc;
  int status = 0;
  const std::string out = kvtest::capture([&] { status = packer::packer(2, 0, 0, numloc, w, 0); });
  EXPECT_EQ(status, restructure::rebuilt);
  EXPECT_EQ(out, "Permanently deleted 2 loci.\n\n");
  ASSERT_EQ(locus_data::nloci, 19);
  EXPECT_EQ(name(17), "q2");
  EXPECT_EQ(locus_data::locpos[17], 1);
  EXPECT_EQ(name(18), "rs1");
  EXPECT_EQ(locus_data::locpos[18], -1);
  EXPECT_EQ(name(19), "rs3");
  EXPECT_EQ(locus_data::locpos[19], -3);
  EXPECT_EQ(numloc[1], 4);
  EXPECT_EQ(numloc[3], 1);
  EXPECT_EQ(w.numloc, numloc);
  for (std::int32_t i = 1; i <= nobs; ++i) {
    EXPECT_EQ(ped_class::plocus_el(w, i, 1), 20.0 + i);
    EXPECT_EQ(genotype(w, i, 18), std::make_pair(1, 1));
    EXPECT_EQ(genotype(w, i, 19), std::make_pair(2, 2));
  }
  ped_class::cleanup_peds(w);
}

// The same dataset with its SNPs still held as .bed records (everyone has
// code 0, whose palette genotype is the SNP's): packing moves the records,
// writes no column, and what settles is the packed store's.
ped_class::Ped_data pending_dataset() {
  ped_class::Ped_data w = dataset(1);
  std::fill(w.slocus.b.begin(), w.slocus.b.end(), std::int8_t{0});
  const std::vector<std::int32_t> sample{0, 1, 2, 3};
  EXPECT_EQ(pending_snps::begin(w, 1, sample, true, 3), 0);
  for (std::int32_t k = 1; k <= 3; ++k) {
    *pending_snps::next_record(w) = 0;
    const std::int32_t x = basics::missing;
    pending_snps::keep(w, 1 - 2 * k, {k == 3 ? 2 : 1, x, 1, 2}, {k == 1 ? 1 : 2, x, 2, 2});
  }
  return w;
}

TEST(Packer, SnpsHeldAsRecordsMoveAsRecords) {
  auto p = pending_dataset();
  std::array<std::int32_t, 5> numloc = p.numloc;
  int status = 0;
  const std::string said = kvtest::capture([&] { status = packer::packer(2, 0, 0, numloc, p, 0); });
  EXPECT_EQ(status, restructure::rebuilt);
  EXPECT_EQ(p.pending.count, 2) << "the dropped SNP's record is gone, the others still records";
  EXPECT_TRUE(std::all_of(p.slocus.b.begin(), p.slocus.b.end(), [](std::int8_t b) { return b == 0; }));
  EXPECT_EQ(pending_snps::record_at(-3, p), 2);
  EXPECT_EQ(pending_snps::record_at(-5, p), 0);
  ASSERT_EQ(pending_snps::settle(p), 0);
  auto w = dataset(1);
  numloc = w.numloc;
  const std::string said_written = kvtest::capture([&] { status = packer::packer(2, 0, 0, numloc, w, 0); });
  EXPECT_EQ(said, said_written);
  EXPECT_EQ(p.numloc, w.numloc);
  const std::vector<std::int8_t> settled = pedbuilder::store_bytes(p.slocus);
  const std::vector<std::int8_t> moved = pedbuilder::store_bytes(w.slocus);
  EXPECT_EQ(settled, moved);
  for (std::int32_t i = 1; i <= nobs; ++i) EXPECT_EQ(genotype(p, i, 19), std::make_pair(2, 2));
  ped_class::cleanup_peds(p);
  ped_class::cleanup_peds(w);
}

TEST(Packer, APackedStoreKeepsItsDroppedSnps) {
  auto w = dataset(2);
  std::array<std::int32_t, 5> numloc = w.numloc;
  int status = 0;
  const std::string out = kvtest::capture([&] { status = packer::packer(2, 0, 0, numloc, w, 0); });
  EXPECT_EQ(status, restructure::rebuilt);
  EXPECT_EQ(out, "Permanently deleted 1 loci.\n\n");
  ASSERT_EQ(locus_data::nloci, 20);
  EXPECT_EQ(name(17), "q2");
  EXPECT_EQ(locus_data::locpos[17], 1);
  for (std::int32_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(name(17 + k), "rs" + std::to_string(k));
    EXPECT_EQ(locus_data::locpos[ix(17 + k)], -k);
  }
  EXPECT_FALSE(locus_types::isactive(locus_data::loctyp[19]));
  EXPECT_EQ(numloc[1], 2);
  EXPECT_EQ(numloc[3], 1);
  for (std::int32_t i = 1; i <= nobs; ++i) {
    EXPECT_EQ(ped_class::plocus_el(w, i, 1), 20.0 + i);
    EXPECT_EQ(genotype(w, i, 18), std::make_pair(1, 1));
    EXPECT_EQ(genotype(w, i, 19), std::make_pair(1, 2));
    EXPECT_EQ(genotype(w, i, 20), std::make_pair(2, 2));
  }
  ped_class::cleanup_peds(w);
}

}  // namespace

// ---------------------------------------------------------------------------
// Packing after reordering: every value of every kept locus stays with its
// locus, in every store, whatever order `ord` left the table in (the new
// columns of the kept loci then no longer come in the order of the old
// ones, so columns are moved onto columns still to be moved).
// ---------------------------------------------------------------------------

namespace {

enum class Store { alleles, onebyte_memory, onebyte_file, packed };

std::string store_name(Store s) {
  switch (s) {
    case Store::alleles: return "AlleleStore";
    case Store::onebyte_memory: return "OneByteInMemory";
    case Store::onebyte_file: return "OneByteInFile";
    case Store::packed: return "Packed";
  }
  return "";
}

// The loci after the automatic variables: markers a1..a4 always in the
// allele store, SNPs s1..s5 in the SNP store (the allele store when there
// is none), traits t1..t3, interleaved.
const std::vector<std::string> locus_names = {"a1", "s1", "t1", "a2", "s2", "s3",
                                              "t2", "a3", "s4", "t3", "a4", "s5"};

bool is_snp(const std::string& n) { return n[0] == 's'; }
bool is_trait(const std::string& n) { return n[0] == 't'; }
std::int32_t number(const std::string& n) { return std::stoi(n.substr(1)); }

// Member i (1..6) at a marker: distinct for every member and marker, one
// missing and one filled-in genotype among them; a packed store holds only
// 1/2 alleles, so there the genotypes run through its codes.
pedbuilder::Genotype genotype_of(Store store, const std::string& n, std::int32_t i) {
  const std::int32_t k = number(n);
  if (is_snp(n) && store == Store::packed) {
    switch ((k + i) % 5) {
      case 1: return {1, 1};
      case 2: return {1, 2};
      case 3: return {2, 2};
      case 4: return {-1, -2};
      default: return {pedbuilder::X, pedbuilder::X};
    }
  }
  const std::int32_t a = (is_snp(n) ? 30 : 0) + k, b = (is_snp(n) ? 40 : 10) + i;
  if (n == "a2" && i == 2) return {pedbuilder::X, pedbuilder::X};
  if (n == "s3" && i == 3) return {-a, -b};
  return {a, b};
}

// Sets up the locus table and the dataset: pedigrees P1 (members 11 12 13)
// and P2 (21 22 23, active or not).
void build_dataset(Store store, bool p2_active, const std::vector<std::string>& names, ped_class::Ped_data& w) {
  const bool snpstore = store != Store::alleles;
  std::vector<psfix::L> table;
  pedbuilder::Layout layout;
  std::int32_t acol = 1, pcol = 1, snp = 1;
  for (const std::string& n : names) {
    if (is_trait(n)) {
      table.push_back({n, locus_types::quantitative, pcol});
      layout.trait_cols.push_back(pcol++);
    } else if (is_snp(n) && snpstore) {
      const std::int32_t q = store == Store::packed ? -snp : 1 - 2 * snp;
      ++snp;
      table.push_back({n, locus_types::marker + locus_types::snpstore_flag, q});
      layout.marker_cols.push_back(q);
    } else {
      table.push_back({n, locus_types::marker, acol});
      layout.marker_cols.push_back(acol);
      acol += 2;
    }
  }
  psfix::loci(table);
  layout.allele_cols = acol - 1;
  layout.value_cols = pcol - 1;
  const std::int32_t nsnp = snp - 1;
  layout.snpbytes = !snpstore ? 0 : store == Store::packed ? (nsnp + 1) / 2 : 2 * nsnp;
  layout.onebyte = store == Store::onebyte_memory || store == Store::onebyte_file;
  std::vector<pedbuilder::Pedigree> peds;
  for (std::int32_t p = 1; p <= 2; ++p) {
    pedbuilder::Pedigree ped{"P" + std::to_string(p), {}, p == 2 && !p2_active ? 0 : 1};
    for (std::int32_t m = 1; m <= 3; ++m) {
      const std::int32_t i = 3 * (p - 1) + m;
      pedbuilder::Member member{std::to_string(10 * p + m), "", "", m == 2 ? 2 : 1};
      for (const std::string& n : names) {
        if (is_trait(n)) member.t.push_back(100.0 * number(n) + i + 0.25);
        else member.g.push_back(genotype_of(store, n, i));
      }
      ped.members.push_back(member);
    }
    peds.push_back(ped);
  }
  const std::int64_t keep = matrix_class::mthresh;
  if (store == Store::onebyte_file) matrix_class::mthresh = 1;
  pedbuilder::build(w, peds, layout);
  matrix_class::mthresh = keep;
  if (store == Store::onebyte_file) {
    EXPECT_EQ(w.slocus.storage_type, matrix_class::storage_file);
  } else if (store == Store::onebyte_memory) {
    EXPECT_EQ(w.slocus.storage_type, matrix_class::storage_memory);
  }
}

std::int32_t slot_of(const std::string& n) {
  for (std::int32_t k = 17; k <= locus_data::nloci; ++k)
    if (text::rtrim(locus_data::loc[ix(k)]) == n) return k;
  return 0;
}

// "<member id> <locus>" -> the stored value, over every member and every
// locus of the table.
std::map<std::string, std::string> stored_values(const ped_class::Ped_data& w) {
  std::map<std::string, std::string> v;
  for (std::int32_t k = 17; k <= locus_data::nloci; ++k) {
    const std::string n(text::rtrim(locus_data::loc[ix(k)]));
    const std::int32_t q = locus_data::locpos[ix(k)];
    for (std::int32_t i = 1; i <= w.nobs; ++i) {
      const std::string key = std::string(text::rtrim(w.id[ix(i)])) + " " + n;
      if (is_trait(n)) {
        v[key] = std::to_string(ped_class::plocus_el(w, i, q));
      } else {
        std::int32_t a1 = 0, a2 = 0;
        ped_class::get_geno(i, q, q + 1, w, a1, a2);
        v[key] = std::to_string(a1) + "/" + std::to_string(a2);
      }
    }
  }
  return v;
}

struct Pack_case {
  std::string name;
  std::vector<std::string> drops;  // dropped first
  std::vector<std::string> order;  // then `ord` with these (none: no `ord`)
  bool undrop = false;             // then `und` of every locus
  int mode = 2;                    // `pac loc` (2) or `pac` (3, P2 inactive)
};

const std::vector<Pack_case> pack_cases = {
    {"NothingMoves", {}, {}, false, 2},
    {"DropsOnly", {"a2", "s2", "t2"}, {}, false, 2},
    {"EveryLocusReversed",
     {},
     {"s5", "a4", "t3", "s4", "a3", "t2", "s3", "s2", "a2", "t1", "s1", "a1"},
     false,
     2},
    {"LastFirstThenUndrop", {}, {"s5", "a1"}, true, 2},
    {"ListedFewTheRestDropped", {}, {"s5", "t3", "a4", "s1", "a1"}, false, 2},
    {"RotatedWithDroppedListed",
     {"t1", "s3"},
     {"a2", "s2", "t2", "a3", "s4", "t3", "a4", "s5", "a1", "s1", "t1", "s3"},
     false,
     3},
    {"PairsSwappedThenUndropAndPedigreeRemoved", {}, {"a2", "a1", "s2", "s1", "t2", "t1"}, true, 3},
};

// Failures name the case, not its bytes.
void PrintTo(Store s, std::ostream* os) { *os << store_name(s); }
void PrintTo(const Pack_case& c, std::ostream* os) { *os << c.name; }

class PackAfterOrder : public testing::TestWithParam<std::tuple<Store, Pack_case>> {};

// Builds the dataset of the loci `names`, applies the case and packs; then
// compares every value of every kept locus with what it was before.
void check_pack(Store store, const std::vector<std::string>& names, const Pack_case& c) {
  namespace ld = locus_data;
  ped_class::Ped_data w;
  build_dataset(store, c.mode != 3, names, w);
  const std::map<std::string, std::string> before = stored_values(w);
  ASSERT_EQ(before.size(), 6u * names.size());
  for (const std::string& n : c.drops) ld::loctyp[ix(slot_of(n))] += locus_types::dropped_flag;
  if (!c.order.empty()) {
    std::vector<std::int32_t> order{0};
    for (const std::string& n : c.order) order.push_back(slot_of(n));
    ordvar::ordvar(static_cast<std::int32_t>(c.order.size()), order);
  }
  if (c.undrop)
    for (std::int32_t k = 17; k <= ld::nloci; ++k)
      if (!locus_types::isactive(ld::loctyp[ix(k)])) ld::loctyp[ix(k)] -= locus_types::dropped_flag;
  // What packing must keep, in table order: the active loci, and every SNP
  // of a packed store, where it is.
  std::vector<std::string> kept;
  std::map<std::string, std::int32_t> packed_at;
  for (std::int32_t k = 17; k <= ld::nloci; ++k) {
    const std::string n(text::rtrim(ld::loc[ix(k)]));
    const bool packed_snp = store == Store::packed && is_snp(n);
    if (packed_snp) packed_at[n] = ld::locpos[ix(k)];
    if (packed_snp || locus_types::isactive(ld::loctyp[ix(k)])) kept.push_back(n);
  }
  const std::array<std::int32_t, 5> used = w.numloc;
  std::array<std::int32_t, 5> numloc = w.numloc;
  int status = -1;
  const std::string out = kvtest::capture([&] { status = packer::packer(c.mode, 43, 44, numloc, w, 0); });
  ASSERT_EQ(status, restructure::rebuilt) << out;
  const auto removed = static_cast<std::int32_t>(names.size() - kept.size());
  if (removed > 0) {
    EXPECT_TRUE(psfix::has_line(out, "Permanently deleted " + std::to_string(removed) + " loci.")) << out;
  }

  ASSERT_EQ(ld::nloci, 16 + static_cast<std::int32_t>(kept.size()));
  std::int32_t acol = 1, pcol = 1, scol = 1;
  for (std::size_t j = 0; j < kept.size(); ++j) {
    const std::int32_t k = 17 + static_cast<std::int32_t>(j);
    const std::string& n = kept[j];
    ASSERT_EQ(text::rtrim(ld::loc[ix(k)]), n);
    const std::int32_t q = ld::locpos[ix(k)];
    if (is_trait(n)) {
      EXPECT_EQ(q, pcol++) << n;
    } else if (packed_at.count(n) != 0) {
      EXPECT_EQ(q, packed_at[n]) << n;
    } else if (is_snp(n) && store != Store::alleles) {
      EXPECT_EQ(q, -scol) << n;
      scol += 2;
    } else {
      EXPECT_EQ(q, acol) << n;
      acol += 2;
    }
  }
  EXPECT_EQ(numloc[1], store == Store::packed ? used[1] : scol - 1);
  EXPECT_EQ(numloc[2], acol - 1);
  EXPECT_EQ(numloc[3], pcol - 1);
  EXPECT_EQ(numloc[4], numloc[1] + numloc[2] + numloc[3]);
  EXPECT_EQ(w.numloc, numloc);

  const std::map<std::string, std::string> after = stored_values(w);
  EXPECT_EQ(after.size(), (c.mode == 3 ? 3u : 6u) * kept.size());
  for (const auto& [key, value] : after) {
    ASSERT_EQ(before.count(key), 1u) << key;
    EXPECT_EQ(value, before.at(key)) << key;
  }
  // The columns freed after the kept ones stay as blank spare columns.
  if (c.mode == 2) {
    for (std::int32_t i = 1; i <= w.nobs; ++i) {
      for (std::int32_t q = numloc[2] + 1; q <= used[2]; ++q)
        EXPECT_EQ(ped_class::glocus_el(w, i, q), basics::missing) << i << " " << q;
      for (std::int32_t q = numloc[3] + 1; q <= used[3]; ++q)
        EXPECT_EQ(ped_class::plocus_el(w, i, q), basics::missing_real) << i << " " << q;
      if (store == Store::onebyte_memory || store == Store::onebyte_file) {
        for (std::int32_t q = numloc[1] + 1; q <= used[1]; ++q)
          EXPECT_EQ(matrix_class::matrix_el(w.slocus, i, q), 0) << i << " " << q;
      }
    }
  }
  ped_class::cleanup_peds(w);
}

TEST_P(PackAfterOrder, EveryValueOfEveryKeptLocusStaysWithItsLocus) {
  const auto& [store, c] = GetParam();
  check_pack(store, locus_names, c);
}

INSTANTIATE_TEST_SUITE_P(
    StoresOrdersDrops, PackAfterOrder,
    testing::Combine(testing::Values(Store::alleles, Store::onebyte_memory, Store::onebyte_file, Store::packed),
                     testing::ValuesIn(pack_cases)),
    [](const testing::TestParamInfo<PackAfterOrder::ParamType>& info) {
      return store_name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

// Many loci in seeded random orders: random drops, `ord` with a random
// selection in random order, `und` or not, `pac loc` or `pac`.
TEST(PackAfterOrder, SeededRandomOrdersKeepEveryValueWithItsLocus) {
  std::vector<std::string> names;
  for (int k = 1; k <= 12; ++k)
    for (const char* c : {"a", "s", "t"}) names.push_back(c + std::to_string(k));
  std::mt19937 rng(20261228);
  for (int round = 1; round <= 24; ++round) {
    Pack_case c;
    c.name = "round " + std::to_string(round);
    for (const std::string& n : names)
      if (rng() % 5 == 0) c.drops.push_back(n);
    c.order = names;
    std::shuffle(c.order.begin(), c.order.end(), rng);
    c.order.resize(rng() % (names.size() + 1));
    c.undrop = rng() % 2 == 0;
    c.mode = rng() % 3 == 0 ? 3 : 2;
    for (Store store : {Store::alleles, Store::onebyte_memory, Store::onebyte_file, Store::packed}) {
      SCOPED_TRACE(c.name + " " + store_name(store));
      check_pack(store, names, c);
    }
  }
}

}  // namespace
