// The pedigree record: pedigrees, their members, and for every member the
// values of every locus of the locus table, in three stores:
//  - glocus, int16 alleles, two columns per marker (q and q+1);
//  - plocus, real(8) trait values, one column per trait;
//  - slocus, the SNP store (a byte matrix), packed (hassnps 2: a four-bit
//    group per genotype, SNP k in byte column (k-1)/2+1, odd k the low
//    group) or one byte per allele (hassnps 1: SNP k in byte columns 2k-1
//    and 2k).  A one-byte store of a PLINK fileset's SNPs is held coded
//    (matrix_class::storage_coded: each SNP's two columns as a code per
//    genotype); it reads and writes as the one-byte store it stands for,
//    through the accessors below and the byte matrix's own.
// A locus's locpos q says where it lives: q > 0 a glocus or plocus column;
// q <= 0 the SNP store (packed: q = -k for the k-th SNP; one-byte:
// q = -(2k-1), byte columns -q and 1-q).
//
// Value codes: basics::missing for missing; alleles are positive, letters 10000 + the
// character code; a negative allele is present but filled in (not observed).
// Packed group: bit 0 observed, bits 1-2 the code (0 missing, 1 = 1/1,
// 2 = 1/2, 3 = 2/2), bit 3 unused.  One-byte store: 0 missing, a numeric
// allele as itself (magnitude up to 64), a letter as its character code with
// the allele's sign; a byte of magnitude above 64 reads back as a letter.
// The SNP stores refuse (status and message) what they cannot represent:
// the packed store anything but 1/2 alleles of one sign, the one-byte store
// numeric alleles above 64 in magnitude and letters outside codes 65..127.
//
// Representation: 1-based arrays with slot 0 unused (num keeps slot 0 = 0);
// numloc and numcol are indexed 1..4.  pedigree and id are blank-padded
// 25-character strings.  glocus and plocus are column-major, element (i, q)
// at [(q-1)*nobs + (i-1)]; use glocus_el / plocus_el.  An empty vector of a
// one-dimensional array means "not allocated"; the two value matrices carry
// an explicit allocated flag and their allocated column count.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/matrix_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/status.hpp"
#include "foundations/units.hpp"

namespace ped_class {

inline constexpr std::size_t name_length = 25;  // pedigree names and IDs
inline constexpr std::int32_t missing_value = basics::missing;

// Genotypes of SNPs read from a SNP-major .bed whose one-byte store columns
// are not written yet: the records as read (two bits a sample, the first
// sample in the low bits of byte 0; 00 allele1/allele1, 01 missing, 10 the
// heterozygote, 11 allele2/allele2) and, per record, the store position q
// of its SNP and the palette its codes stand for.  The store is allocated
// (zero, its pages untouched) and every count of the record is as though
// the columns were written; pending_snps::settle writes them.  Readers that
// know this form (allele counting) read the records themselves; the
// interpreter settles the columns before any other command.
//   a record byte 0b11'10'01'00 for samples 1..4: 1/1, missing, 1/2, 2/2
// Frees room that pending_snps allocated (with the C allocator, so that
// large room can be aligned for the system's large pages).
struct Free_room {
  void operator()(unsigned char* p) const noexcept;
};

struct Pending_snps {
  std::size_t reclen = 0;             // bytes per record, (samples + 3) / 4
  std::vector<std::int32_t> sample;   // [1..samples] individual of each sample, 0 none
  std::vector<std::int32_t> member;   // [1..nobs] sample of each individual, 0 none
  bool in_order = false;              // sample j is individual j, for every j
  // Record r (0-based) at r * reclen, room for `room` bytes; not cleared
  // when made, so that its pages are first touched by the read that fills
  // them.
  std::unique_ptr<unsigned char[], Free_room> records;
  std::size_t room = 0;
  std::vector<std::int32_t> column;   // [r] q of the SNP
  std::vector<std::array<std::int32_t, 4>> allele1, allele2;  // [r] palette by code
  std::vector<std::int32_t> record_of;  // [k] 1 + r for the k-th SNP (q = -(2k-1)), 0 none
  std::int32_t count = 0;               // records held
};

struct Ped_data {
  // The number of active pedigrees is not stored: active_pedigrees counts
  // it from actset, so no routine that changes activity has a count to keep.
  std::int32_t nped = 0;    // pedigrees
  std::int32_t maxsiz = 0;  // size of the largest pedigree
  std::int32_t maxact = 0;  // size of the largest active pedigree
  std::int32_t nobs = 0;    // individuals
  // Columns in use and allocated: (1) SNP byte columns, (2) allele columns,
  // (3) phenotype columns, (4) total.
  std::array<std::int32_t, 5> numloc{};
  std::array<std::int32_t, 5> numcol{};
  std::int32_t hassnps = 0;  // 0 none, 1 one byte per allele, 2 packed

  std::vector<std::string> pedigree;  // [1..nped] names
  std::vector<std::int32_t> num;      // [0..nped] cumulative member counts
  std::vector<std::int32_t> nfound;   // [1..nped] founders (the first members)
  std::vector<std::int32_t> actset;   // [1..nped] signed activity level
  std::vector<std::int32_t> pedno;    // [1..nobs] pedigree of each individual
  std::vector<std::int32_t> imztwin;  // [1..nobs] earliest MZ co-twin, or missing
  std::vector<std::string> id;        // [1..nobs] IDs
  std::vector<std::int32_t> fa;       // [1..nobs] father, missing founders
  std::vector<std::int32_t> mo;       // [1..nobs] mother, missing founders
  std::vector<std::int32_t> sex;      // [1..nobs] 1 male, 2 female, missing

  matrix_class::Matrix_i1 slocus;  // nobs x numcol(1) SNP store

  std::vector<std::int16_t> glocus;  // nobs x glocus_cols alleles
  bool glocus_allocated = false;
  std::int32_t glocus_cols = 0;

  std::vector<double> plocus;  // nobs x plocus_cols values
  bool plocus_allocated = false;
  std::int32_t plocus_cols = 0;

  std::vector<std::uint8_t> untyped;  // [1..nobs] work flag (1 true)

  Pending_snps pending;  // one-byte store columns not yet written (count 0: none)
};

// SNP storage (1 or 2) that a newly created SNP store gets.
extern std::int32_t snpstorage;

// The number of active pedigrees (activity level 1 or more) among 1..nped.
std::int32_t active_pedigrees(const Ped_data& ped);

inline std::int16_t& glocus_el(Ped_data& p, std::int32_t i, std::int32_t q) {
  return p.glocus[static_cast<std::size_t>(q - 1) * static_cast<std::size_t>(p.nobs) +
                  static_cast<std::size_t>(i - 1)];
}
inline std::int16_t glocus_el(const Ped_data& p, std::int32_t i, std::int32_t q) {
  return p.glocus[static_cast<std::size_t>(q - 1) * static_cast<std::size_t>(p.nobs) +
                  static_cast<std::size_t>(i - 1)];
}
inline double& plocus_el(Ped_data& p, std::int32_t i, std::int32_t q) {
  return p.plocus[static_cast<std::size_t>(q - 1) * static_cast<std::size_t>(p.nobs) +
                  static_cast<std::size_t>(i - 1)];
}
inline double plocus_el(const Ped_data& p, std::int32_t i, std::int32_t q) {
  return p.plocus[static_cast<std::size_t>(q - 1) * static_cast<std::size_t>(p.nobs) +
                  static_cast<std::size_t>(i - 1)];
}

// needed and declared: [1] SNP byte columns, [2] allele columns, [3]
// phenotype columns (slot 0 unused).
void setup_peds(std::int32_t nped, std::int32_t nobs, const std::array<std::int32_t, 4>& needed,
                const std::array<std::int32_t, 4>& declared, Ped_data& ped, int& status,
                int plevel);
// What a reader has built of a new record already: the pedigree names
// (nped + 1 entries) and the IDs, fathers, mothers and sexes (nobs + 1
// each), slot 0 unused.  setup_peds moves each one of the right size into
// the record instead of making a blank one (any other is left alone).
struct Given_members {
  std::vector<std::string> pedigree, id;
  std::vector<std::int32_t> fa, mo, sex;
};
void setup_peds(std::int32_t nped, std::int32_t nobs, const std::array<std::int32_t, 4>& needed,
                const std::array<std::int32_t, 4>& declared, Ped_data& ped, int& status,
                int plevel, Given_members& given);
void cleanup_peds(Ped_data& ped);
void copy_peds(const Ped_data& src, Ped_data& dst);
// Regrow a store to n columns, keeping the columns in use; n below the
// columns in use is refused (status::too_small, nothing changed).
void expand_geno(std::int32_t n, Ped_data& ped, int& status);
void expand_pheno(std::int32_t n, Ped_data& ped, int& status);
void expand_sgeno(std::int32_t n, Ped_data& ped, int& status);

// One-byte and packed encodings.  encode_geno2 writes the group whose lower
// code bit is `bit` (1 low group, 5 high group).
void encode_geno1(std::int32_t a1, std::int32_t a2, std::int8_t& byte1, std::int8_t& byte2);
void encode_geno2(std::int32_t a1, std::int32_t a2, std::int8_t& byte, int bit);

// Whether a SNP store of the given kind (1 one-byte, 2 packed) can hold the
// genotype a1/a2 so that it reads back unchanged (2/1 reads back as 1/2).
inline bool packed_storable(std::int32_t a1, std::int32_t a2) {
  if (a1 == missing_value || (a1 == 0 && a2 == 0)) return true;
  if (a1 > 0) return (a1 == 1 || a1 == 2) && (a2 == 1 || a2 == 2);
  return (a1 == -1 || a1 == -2) && (a2 == -1 || a2 == -2);
}
inline bool onebyte_storable(std::int32_t a) {
  if (a == missing_value) return true;
  const std::int64_t m = a < 0 ? -static_cast<std::int64_t>(a) : a;
  return m <= 64 || (m >= 10065 && m <= 10127);
}
// The byte of a positive allele in the one-byte SNP store (a number 1..64,
// or a letter 10065..10127 less 10000), 0 for one the store cannot hold.
inline std::int32_t onebyte_byte(std::int32_t a) {
  if (a >= 1 && a <= 64) return a;
  if (a >= 10065 && a <= 10127) return a - 10000;
  return 0;
}
inline bool snp_storable(std::int32_t kind, std::int32_t a1, std::int32_t a2) {
  return kind == 2 ? packed_storable(a1, a2) : onebyte_storable(a1) && onebyte_storable(a2);
}
// Prints the refusal of a1/a2 by a SNP store of the given kind.
void report_unstorable(std::int32_t kind, std::int32_t a1, std::int32_t a2);

// The one order in which every writer hands a genotype to the stores, so
// that a heterozygote is held, listed, tabulated and compared one way
// whichever file or command brought it: a missing allele first, then the
// allele of the smaller magnitude (a filled-in -1/-2 as the observed 1/2),
// equal magnitudes by value.
//   2/1 -> 1/2    10071/10065 (G/A) -> 10065/10071    -2/-1 -> -1/-2
//   3/missing -> missing/3
inline void order_alleles(std::int32_t& a1, std::int32_t& a2) {
  if (a1 == missing_value) return;
  const std::int64_t m1 = a1 < 0 ? -std::int64_t{a1} : a1, m2 = a2 < 0 ? -std::int64_t{a2} : a2;
  if (a2 == missing_value || m2 < m1 || (m2 == m1 && a2 < a1)) {
    const std::int32_t t = a1;
    a1 = a2;
    a2 = t;
  }
}

namespace detail {
// Alleles of a packed group by its low three bits (observed flag, code).
inline constexpr std::int32_t packed_a1[8] = {basics::missing, basics::missing, -1, 1, -1, 1, -2, 2};
inline constexpr std::int32_t packed_a2[8] = {basics::missing, basics::missing, -1, 1, -2, 2, -2, 2};
inline std::int32_t snp_column(std::int32_t k) { return (k - 1) / 2 + 1; }
inline int snp_shift(std::int32_t k) { return (k & 1) ? 0 : 4; }
inline std::int32_t onebyte_allele(std::int8_t b) {
  const std::int32_t v = b;
  if (v > 64) return v + 10000;
  if (v < -64) return v - 10000;
  return v;
}
}  // namespace detail

// The genotype of individual i at the locus at q (r the second allele
// column of the allele store, q+1 in practice).  This and the two tests
// below are always inlined: the checks call them once per genotype.
[[gnu::always_inline]] inline void get_geno(std::int32_t i, std::int32_t q, std::int32_t r, const Ped_data& ped,
                     std::int32_t& a1, std::int32_t& a2) {
  if (q > 0) {
    a1 = glocus_el(ped, i, q);
    a2 = glocus_el(ped, i, r);
    return;
  }
  if (ped.hassnps == 2) {
    const std::int32_t k = -q;
    const auto byte = static_cast<std::uint8_t>(matrix_class::matrix_el(ped.slocus, i, detail::snp_column(k)));
    const unsigned g = (byte >> detail::snp_shift(k)) & 7u;
    a1 = detail::packed_a1[g];
    a2 = detail::packed_a2[g];
    return;
  }
  if (ped.slocus.storage_type == matrix_class::storage_coded) {
    std::int8_t b1 = 0, b2 = 0;
    matrix_class::coded_bytes(ped.slocus, i, (1 - q) / 2, b1, b2);
    a1 = detail::onebyte_allele(b1);
    a2 = detail::onebyte_allele(b2);
    return;
  }
  a1 = detail::onebyte_allele(matrix_class::matrix_el(ped.slocus, i, -q));
  a2 = detail::onebyte_allele(matrix_class::matrix_el(ped.slocus, i, 1 - q));
}

// "<pedigree><sep><id>" of member i, both trimmed: how messages name an
// individual.
std::string who(const Ped_data& work, std::int32_t i, std::string_view sep = "-");

// Stores a genotype.  Returns 0, status::unstorable (with a message, the
// store unchanged) when the SNP store cannot hold it, or status::io when a file
// store's write failed (reported).
[[nodiscard]] inline int set_geno(std::int32_t i, std::int32_t q, std::int32_t r, Ped_data& ped, std::int32_t a1,
                    std::int32_t a2) {
  if (q > 0) {
    glocus_el(ped, i, q) = static_cast<std::int16_t>(a1);
    glocus_el(ped, i, r) = static_cast<std::int16_t>(a2);
    return 0;
  }
  if (ped.hassnps == 2) {
    if (!packed_storable(a1, a2)) {
      report_unstorable(2, a1, a2);
      return status::unstorable;
    }
    const std::int32_t k = -q;
    const std::int32_t col = detail::snp_column(k);
    std::int8_t byte = matrix_class::matrix_el(ped.slocus, i, col);
    encode_geno2(a1, a2, byte, (k & 1) ? 1 : 5);
    return matrix_class::matrix_put(ped.slocus, i, col, byte);
  }
  if (!onebyte_storable(a1) || !onebyte_storable(a2)) {
    report_unstorable(1, a1, a2);
    return status::unstorable;
  }
  std::int8_t b1, b2;
  encode_geno1(a1, a2, b1, b2);
  if (ped.slocus.storage_type == matrix_class::storage_memory) {
    const int rc = matrix_class::matrix_put(ped.slocus, i, -q, b1);
    return rc != 0 ? rc : matrix_class::matrix_put(ped.slocus, i, 1 - q, b2);
  }
  return matrix_class::matrix_put_pair(ped.slocus, i, -q, b1, b2);
}

// Whole-locus writes, for readers that decode a marker at a time: code c of
// a column stands for the genotype a1[c]/a2[c] (c 0..3), keep_genotype for
// the stored one, left as it is.
struct Geno_palette {
  std::array<std::int32_t, 4> a1{};
  std::array<std::int32_t, 4> a2{};
};
inline constexpr std::uint8_t keep_genotype = 4;

// Stores the genotypes of the locus at q (r as in set_geno) for every
// member at once: codes[i-1] for individual i, codes.size() == nobs.  The
// palette is checked and encoded once per call, not per genotype, and a
// column in memory is written in place; work holds a file store's columns
// between calls (the caller keeps it, so nothing is allocated per marker).  Returns 0,
// status::unstorable (with a message, the store unchanged) for a palette
// genotype the SNP store cannot hold (every entry is checked, used or not),
// status::inactive for a SNP locus without a SNP store, or status::io when
// a file store's transfer failed.
//   palette {10065/10065, missing, 10065/10071, 10071/10071}, codes {0, 2, 4}
//     -> members 1 and 2 get A/A and A/G, member 3 keeps its genotype
[[nodiscard]] int set_geno_column(std::int32_t q, std::int32_t r, std::span<const std::uint8_t> codes,
                                  const Geno_palette& palette, Ped_data& ped,
                                  std::vector<std::int8_t>& work);

// Stores a genotype that the program derived from the dataset (cleared,
// filled in, reordered or copied from a stored one).  A file store whose
// write fails ends the program after the report, as a failed read of it
// does; a genotype the SNP store cannot hold is reported by set_geno and
// leaves the stored one unchanged.
inline void put_geno(std::int32_t i, std::int32_t q, std::int32_t r, Ped_data& ped, std::int32_t a1,
                     std::int32_t a2) {
  if (set_geno(i, q, r, ped, a1, a2) == status::io) units::fatal({});
}

// True when the genotype is missing (for q > 0 only the first allele column
// is tested).
[[gnu::always_inline]] inline bool missing(std::int32_t i, std::int32_t q, const Ped_data& ped) {
  if (q > 0) return glocus_el(ped, i, q) == missing_value;
  if (ped.hassnps == 2) {
    const std::int32_t k = -q;
    const auto byte = static_cast<std::uint8_t>(matrix_class::matrix_el(ped.slocus, i, detail::snp_column(k)));
    return ((byte >> detail::snp_shift(k)) & 6u) == 0;
  }
  if (ped.slocus.storage_type == matrix_class::storage_coded) {
    const std::int32_t k = (1 - q) / 2;
    return ped.slocus.tables[static_cast<std::size_t>(k - 1)].first[matrix_class::coded_code(ped.slocus, i, k)] == 0;
  }
  return matrix_class::matrix_el(ped.slocus, i, -q) == 0;
}

// True when the genotype is observed (present and not filled in).
[[gnu::always_inline]] inline bool observed(std::int32_t i, std::int32_t q, const Ped_data& ped) {
  if (q > 0) return glocus_el(ped, i, q) > 0;
  if (ped.hassnps == 2) {
    const std::int32_t k = -q;
    const auto byte = static_cast<std::uint8_t>(matrix_class::matrix_el(ped.slocus, i, detail::snp_column(k)));
    return ((byte >> detail::snp_shift(k)) & 1u) != 0;
  }
  if (ped.slocus.storage_type == matrix_class::storage_coded) {
    const std::int32_t k = (1 - q) / 2;
    return ped.slocus.tables[static_cast<std::size_t>(k - 1)].first[matrix_class::coded_code(ped.slocus, i, k)] > 0;
  }
  return matrix_class::matrix_el(ped.slocus, i, -q) > 0;
}

// The two byte columns of the SNP at q (q <= 0) in a one-byte SNP store
// held in memory, element i-1 for individual i, for walks down one marker
// over every member: observed when first[i-1] > 0, the alleles
// detail::onebyte_allele of the two bytes.  Both null for any other store
// (walk it with get_geno).
struct Onebyte_columns {
  const std::int8_t* first = nullptr;
  const std::int8_t* second = nullptr;
};
namespace detail {
// Offset in slocus.b of the first byte column of the SNP at q in a
// one-byte store in memory; false for any other store.
inline bool onebyte_offset(std::int32_t q, const Ped_data& ped, std::size_t& offset) {
  if (q > 0 || ped.hassnps != 1 || ped.slocus.storage_type != matrix_class::storage_memory)
    return false;
  offset = static_cast<std::size_t>(-q - 1) * static_cast<std::size_t>(ped.slocus.nrows);
  return true;
}
}  // namespace detail
inline Onebyte_columns onebyte_columns(std::int32_t q, const Ped_data& ped) {
  std::size_t at = 0;
  if (!detail::onebyte_offset(q, ped, at)) return {};
  const std::int8_t* b = ped.slocus.b.data() + at;
  return {b, b + ped.slocus.nrows};
}
// The two byte columns stored after those of the SNP at q, which a walk
// over the markers in store order reads next: a walk down the columns of q
// fetches them ahead (the store streams from memory far faster that way).
// Both null after the last SNP and for any other store.
inline Onebyte_columns following_onebyte_columns(std::int32_t q, const Ped_data& ped) {
  std::size_t at = 0;
  if (!detail::onebyte_offset(q, ped, at)) return {};
  const auto rows = static_cast<std::size_t>(ped.slocus.nrows);
  at += 2 * rows;
  if (at + 2 * rows > ped.slocus.b.size()) return {};
  const std::int8_t* b = ped.slocus.b.data() + at;
  return {b, b + rows};
}
// Asks for the cache lines of both columns at member offset j (0 for the
// first member) to be fetched; nothing when the columns are null.  A walk
// down a marker's columns calls it once per 64 members with the following
// columns, so that their bytes arrive while this marker's are read.
inline void fetch_ahead(const Onebyte_columns& c, std::size_t j) {
  if (c.first == nullptr) return;
  __builtin_prefetch(c.first + j);
  __builtin_prefetch(c.second + j);
}

// The same two byte columns, writable, for the routines that rewrite a
// marker in place (null for any other store).
struct Writable_onebyte_columns {
  std::int8_t* first = nullptr;
  std::int8_t* second = nullptr;
};
inline Writable_onebyte_columns writable_onebyte_columns(std::int32_t q, Ped_data& ped) {
  std::size_t at = 0;
  if (!detail::onebyte_offset(q, ped, at)) return {};
  std::int8_t* const b = ped.slocus.b.data() + at;
  return {b, b + ped.slocus.nrows};
}

// The codes of the SNP at q (q <= 0) in a coded one-byte store, for walks
// down one marker: member i's code is code(i), standing for the one-byte
// store's bytes table->first[code] and table->second[code] (observed when
// the first is positive, the alleles detail::onebyte_allele of them).
// bytes is null for any other store.  A walk that works out something of
// each member's two bytes works it out once per entry of the table
// instead.
//   table {65/65, 65/71, 0/0, 71/71}, codes 3, 0, 2 -> G/G, A/A, missing
struct Coded_column {
  const std::uint8_t* bytes = nullptr;
  unsigned bits = 0;
  const matrix_class::Code_table* table = nullptr;
  [[gnu::always_inline]] unsigned code(std::int32_t i) const {
    const std::size_t bit = static_cast<std::size_t>(i - 1) * bits;
    return (bytes[bit >> 3] >> (bit & 7u)) & ((1u << bits) - 1u);
  }
};
inline Coded_column coded_column(std::int32_t q, const Ped_data& ped) {
  if (q > 0 || ped.hassnps != 1 || ped.slocus.storage_type != matrix_class::storage_coded) return {};
  const auto k = static_cast<std::size_t>((1 - q) / 2);
  const auto* b = reinterpret_cast<const std::uint8_t*>(ped.slocus.b.data());
  return {b + (k - 1) * ped.slocus.code_stride, static_cast<unsigned>(ped.slocus.code_bits), &ped.slocus.tables[k - 1]};
}

// Readers of one marker, member by member, for walks down its column:
// reader(i, a1, a2) sets member i's two alleles and returns whether he is
// observed.  Onebyte_reader gives the raw bytes of a one-byte store in
// memory: they keep the alleles' equality, their order and their sign, and
// 0 stands for missing.  Store_reader reads any store through get_geno
// (basics::missing for missing).
struct Onebyte_reader {
  Onebyte_columns cols;
  [[gnu::always_inline]] bool operator()(std::int32_t i, std::int32_t& a1, std::int32_t& a2) const {
    a1 = cols.first[i - 1];
    a2 = cols.second[i - 1];
    return a1 > 0;
  }
};
struct Store_reader {
  std::int32_t q = 0;
  const Ped_data* ped = nullptr;
  [[gnu::always_inline]] bool operator()(std::int32_t i, std::int32_t& a1, std::int32_t& a2) const {
    get_geno(i, q, q + 1, *ped, a1, a2);
    return observed(i, q, *ped);
  }
};
// Store_reader's answers for a coded column, from its table's entries.
struct Coded_reader {
  Coded_column col;
  std::array<std::int32_t, 16> a1{}, a2{};
  std::uint32_t seen = 0;  // bit e: entry e observed
  explicit Coded_reader(const Coded_column& c) : col(c) {
    for (unsigned e = 0; e < c.table->used; ++e) {
      a1[e] = detail::onebyte_allele(c.table->first[e]);
      a2[e] = detail::onebyte_allele(c.table->second[e]);
      seen |= c.table->first[e] > 0 ? 1u << e : 0u;
    }
  }
  [[gnu::always_inline]] bool operator()(std::int32_t i, std::int32_t& x, std::int32_t& y) const {
    const unsigned e = col.code(i);
    x = a1[e];
    y = a2[e];
    return ((seen >> e) & 1u) != 0;
  }
};
// walk(reader) with the fastest reader of the marker at q, so that a walk
// written once is built for each kind of store:
//   with_column_reader(q, ped, [&](auto geno) { ... geno(i, a1, a2) ... })
template <typename Walk>
decltype(auto) with_column_reader(std::int32_t q, const Ped_data& ped, Walk&& walk) {
  const Onebyte_columns cols = onebyte_columns(q, ped);
  if (cols.first != nullptr) return walk(Onebyte_reader{cols});
  if (const Coded_column coded = coded_column(q, ped); coded.bytes != nullptr) return walk(Coded_reader{coded});
  return walk(Store_reader{q, &ped});
}

// The genotypes of members from..from+n-1 at the SNP at q of a one-byte
// store in memory as codes of two alleles lo < hi: code[i] (for member i)
// 0 unobserved, bit 0 carries lo, bit 1 carries hi (1 lo/lo, 2 hi/hi, 3
// lo/hi; 3 for every observed member when only one allele occurs).  Returns
// the number of alleles among them (0, 1 or 2) when their genotypes allow
// it: every allele positive, at most two of them, and both alleles of a
// genotype present or both missing; -1 (codes unspecified) otherwise or for
// any other store.  The consistency tests of the checks read whole markers
// through it.
//   bytes {65,65}, {65,71}, {0,0}, {71,71}  ->  codes 1, 3, 0, 2, returns 2
std::int32_t two_allele_codes(std::int32_t q, const Ped_data& ped, std::int32_t from, std::int32_t n,
                              std::uint8_t* code);

// The byte column of the SNP at q (q <= 0) in a packed SNP store held in
// memory, element i-1 for individual i, for walks down one marker over
// every member: the member's group is (bytes[i-1] >> shift) & 7, bit 0 set
// when observed, detail::packed_a1 and packed_a2 its alleles.  bytes is null
// for any other store (walk it with get_geno).  first is the column's
// offset in slocus.b, for the few routines that rewrite groups in place.
struct Packed_column {
  const std::uint8_t* bytes = nullptr;
  int shift = 0;
  std::size_t first = 0;
  unsigned group(std::int32_t i) const { return (bytes[i - 1] >> shift) & 7u; }
};
inline Packed_column packed_column(std::int32_t q, const Ped_data& ped) {
  if (q > 0 || ped.hassnps != 2 || ped.slocus.storage_type != matrix_class::storage_memory)
    return {};
  const std::int32_t k = -q;
  const auto rows = static_cast<std::size_t>(ped.slocus.nrows);
  const auto* b = reinterpret_cast<const std::uint8_t*>(ped.slocus.b.data());
  const std::size_t first = static_cast<std::size_t>(detail::snp_column(k) - 1) * rows;
  return {b + first, detail::snp_shift(k), first};
}

// `sho mem` report of the record, and `sho snp` i k.
void show_ped_allocation(const Ped_data& ped);
void show_snp(std::int32_t i, std::int32_t k, const Ped_data& ped);

}  // namespace ped_class
