// Allele frequency estimation and allele names.  freq is the one estimator
// of sample allele frequencies: it counts the alleles of one marker over the
// active pedigrees and leaves them in an Allele_data record.  With it stand
// the lookups on a record (sorted insertion, position and frequency of an
// allele code, a genotype as two allele positions, the nucleotides of a
// packed SNP, legal allele codes) and small numerical helpers of the allele
// code.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace allele_frequencies {

// Weightings of freq (`set wei`).
inline constexpr std::int32_t freq_unweighted = 0;  // every observed allele copy once
inline constexpr std::int32_t freq_founder_weighted = 1;  // each pedigree by its number of founders
inline constexpr std::int32_t freq_imputed = 2;  // founders' alleles only, filled-in included

}  // namespace allele_frequencies

// Counts the alleles of the marker whose genotype columns are q and q+1 over
// the active pedigrees of ped and fills buf (nall, alleles, freqs, cumfreqs,
// ngtp, ntyped, nuntyped, ncopies, minall, maxall, xlinked, packed).
// Weighting 2 falls back to 0 for this marker when a founder of a pedigree
// with typed members lacks an allele or is haploid.
void freq(std::int32_t q, std::int32_t loctyp, std::int32_t weighting,
          const ped_class::Ped_data& ped, alleles_class::Allele_data& buf);

namespace allele_frequencies {
// Adds weight to the allele's accumulated frequency, inserting it in order
// when it is new (the record grows by 10 when full).
void tab(std::int32_t allele, alleles_class::Allele_data& buf, double weight);
// freq's unweighted record of an autosomal SNP of type loctyp still held as
// the .bed record rec (pending_snps::record_at), from the counts of its
// codes over the members of the active pedigrees (pending_snps::
// add_code_counts over them): a scan that counts those codes for its own
// test takes the frequencies from the same counts, without a second walk.
void freq_from_codes(const ped_class::Ped_data& ped, std::int32_t rec, std::int32_t loctyp,
                     const std::array<std::int64_t, 5>& codes, alleles_class::Allele_data& buf);
}  // namespace allele_frequencies
// Position of the allele in the record: missing for missing; for a filled-in
// (negative) allele not listed, the most frequent allele; otherwise missing
// after a diagnostic listing on standard output.  Inline, as the analyses
// call it for every genotype of every marker.
// Frequency of the allele (its absolute value); 0.0 after a diagnostic
// listing when it is not listed.
double getfreq(std::int32_t allele, const alleles_class::Allele_data& buf);
// Individual i's genotype at the marker in columns q and r as the positions
// of its two alleles in buf.
namespace allele_lookup {
// Position of code among alleles(1..nall), 0 when absent.
inline std::int32_t find_allele(std::int32_t code, const alleles_class::Allele_data& buf) {
  if (buf.nall <= 4) {
    // A marker's few alleles are compared all, without branches that
    // depend on the genotype.
    std::int32_t k = 0;
    for (std::int32_t m = buf.nall; m >= 1; --m)
      k = buf.alleles[static_cast<std::size_t>(m)] == code ? m : k;
    return k;
  }
  std::int32_t lo = 1, hi = buf.nall;
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    const std::int32_t a = buf.alleles[static_cast<std::size_t>(mid)];
    if (a == code) return mid;
    if (a < code) lo = mid + 1;
    else hi = mid - 1;
  }
  return 0;
}
// getnam of an allele that is not listed.
std::int32_t unlisted(std::int32_t allele, const alleles_class::Allele_data& buf);
}  // namespace allele_lookup

namespace allele_frequencies {

inline std::int32_t getnam(std::int32_t allele, const alleles_class::Allele_data& buf) {
  if (allele == ped_class::missing_value) return ped_class::missing_value;
  const std::int32_t k = allele_lookup::find_allele(allele < 0 ? -allele : allele, buf);
  return k > 0 ? k : allele_lookup::unlisted(allele, buf);
}

inline void get_namedgeno(std::int32_t i, std::int32_t q, std::int32_t r,
                          const ped_class::Ped_data& ped, const alleles_class::Allele_data& buf,
                          std::int32_t& k1, std::int32_t& k2) {
  std::int32_t a1, a2;
  ped_class::get_geno(i, q, r, ped, a1, a2);
  k1 = getnam(a1, buf);
  k2 = getnam(a2, buf);
}
// One marker's genotypes as allele positions, member by member, for the
// walks of the analyses down a marker: get_namedgeno and observed, with the
// SNP stores' codes (the packed store's eight genotype groups, the one-byte
// store's bytes) looked up once per marker instead of once per member.
// Filled by named_column after buf holds the marker's alleles (freq); a
// glocus marker or a file store is read through get_geno.  Kept by the
// caller between markers (it is 1 KB).
struct Named_column {
  std::int32_t q = 0;
  ped_class::Packed_column packed;
  ped_class::Onebyte_columns bytes;
  ped_class::Coded_column coded;
  std::array<std::int32_t, 8> group1{}, group2{};  // positions of a group's alleles
  std::array<std::int32_t, 16> entry1{}, entry2{};  // positions of a coded entry's bytes
  std::array<std::int32_t, 256> byte{};            // position of a byte's allele
  // (0: not listed, looked up and reported member by member)
  std::array<std::uint8_t, 256> set{};  // the bytes given a position, set[0..nset)
  std::int32_t nset = 0;                // (cleared for the next marker)
};
void named_column(std::int32_t q, const ped_class::Ped_data& ped,
                  const alleles_class::Allele_data& buf, Named_column& c);
inline bool observed(const Named_column& c, std::int32_t i, const ped_class::Ped_data& ped) {
  if (c.packed.bytes != nullptr) return (c.packed.group(i) & 1u) != 0;
  if (c.bytes.first != nullptr) return c.bytes.first[i - 1] > 0;
  if (c.coded.bytes != nullptr) return c.coded.table->first[c.coded.code(i)] > 0;
  return ped_class::observed(i, c.q, ped);
}
inline void get_namedgeno(const Named_column& c, std::int32_t i, const ped_class::Ped_data& ped,
                          const alleles_class::Allele_data& buf, std::int32_t& k1,
                          std::int32_t& k2) {
  if (c.packed.bytes != nullptr) {
    const unsigned g = c.packed.group(i);
    k1 = c.group1[g];
    k2 = c.group2[g];
    if (k1 != 0 && k2 != 0) return;
  } else if (c.bytes.first != nullptr) {
    k1 = c.byte[static_cast<std::uint8_t>(c.bytes.first[i - 1])];
    k2 = c.byte[static_cast<std::uint8_t>(c.bytes.second[i - 1])];
    if (k1 != 0 && k2 != 0) return;
  } else if (c.coded.bytes != nullptr) {
    const unsigned e = c.coded.code(i);
    k1 = c.entry1[e];
    k2 = c.entry2[e];
    if (k1 != 0 && k2 != 0) return;
  }
  // An allele that is not listed is reported by the lookup.
  get_namedgeno(i, c.q, c.q + 1, ped, buf, k1, k2);
}

// The column's arrays for a walk that writes bytes (flags) as it goes: kept
// in a local Named_walk they stay in registers, where the column's own
// fields would be read again after every byte written.
struct Named_walk {
  const std::int8_t* first = nullptr;
  const std::int8_t* second = nullptr;
  const std::int32_t* position = nullptr;
  ped_class::Coded_column coded;
  const std::int32_t* entry1 = nullptr;
  const std::int32_t* entry2 = nullptr;
};
inline Named_walk named_walk(const Named_column& c) {
  return {c.bytes.first, c.bytes.second, c.byte.data(), c.coded, c.entry1.data(), c.entry2.data()};
}
// observed and get_namedgeno in one: false when member i's genotype is not
// observed, else true with its allele positions.
inline bool named_genotype(Named_walk w, const Named_column& c, std::int32_t i,
                           const ped_class::Ped_data& ped, const alleles_class::Allele_data& buf,
                           std::int32_t& k1, std::int32_t& k2) {
  if (w.first != nullptr) {
    const std::int8_t b1 = w.first[i - 1];
    if (b1 <= 0) return false;
    k1 = w.position[static_cast<std::uint8_t>(b1)];
    k2 = w.position[static_cast<std::uint8_t>(w.second[i - 1])];
    if (k1 != 0 && k2 != 0) return true;
  } else if (w.coded.bytes != nullptr) {
    const unsigned e = w.coded.code(i);
    if (w.coded.table->first[e] <= 0) return false;
    k1 = w.entry1[e];
    k2 = w.entry2[e];
    if (k1 != 0 && k2 != 0) return true;
  }
  if (!observed(c, i, ped)) return false;
  get_namedgeno(c, i, ped, buf, k1, k2);
  return true;
}

// A marker's genotypes as one code per member, for the walks that count
// genotypes by kind: codes[i] for members i = 1..nobs is 0 when
// named_genotype gives no whole genotype (not observed, or an allele
// missing), else k1 + k2 - 1 of its positions k1, k2 (1 the genotype 1/1,
// 2 1/2, 3 2/2).  Only for a marker of one or two alleles whose column is
// in the one-byte (also coded) or the packed store, read in walks without branches on
// the genotypes; false, with codes unspecified, for any other, and when
// some member's genotype needs the lookup member by member (named_genotype
// then reads, and reports, it).  codes grows to nobs + 1 when shorter.
bool named_codes(const Named_column& c, const ped_class::Ped_data& ped,
                 const alleles_class::Allele_data& buf, std::vector<std::uint8_t>& codes);
// The codes named_codes gives, for each code of the pending .bed record r
// (pending_snps::record_at) of a marker of one or two alleles whose column
// c is named for (named_column): code[k] for the two-bit code k, code[4]
// (no sample names the member) 0.  A code whose alleles the column does not
// list is 0: no active member carries it, as freq listed all of theirs.
//   alleles 10065 10071, palette {A/A, missing, A/G, G/G} -> {1, 0, 2, 3, 0}
void record_codes(const Named_column& c, const ped_class::Ped_data& ped, std::int32_t r,
                  std::array<std::uint8_t, 5>& code);
// The codes named_codes gives the written columns of the SNP still held as
// the pending .bed record r, read from the record itself: codes[i] for
// each member i (what record_codes gives for i's two-bit code; 0 for a
// member no sample names).  codes grows to nobs + 1 when shorter.
//   palette {A/A, missing, A/G, G/G}, member codes 0 2 1 3, one member
//   unsampled  ->  codes {_, 1, 2, 0, 3, 0}
void record_named_codes(const Named_column& c, const ped_class::Ped_data& ped, std::int32_t r,
                        std::vector<std::uint8_t>& codes);

// The display codes of a packed SNP's two alleles from a label such as
// "[A/G]": 1 and 2, replaced by 10000 + the character code of a nucleotide
// letter (ABCGT, either case) around the first "/".
void snp_allele_codes(std::string_view label, std::int32_t& c1, std::int32_t& c2);
// Sets alleles(1) and alleles(2) of buf to those display codes (the record
// is then only fit for display); nall and the frequencies are untouched.
void get_snpallele2(std::string_view label, alleles_class::Allele_data& buf);
// True when x, truncated to an integer, is the missing value or has an absolute value in
// 1..999, 10065..10090 ("A".."Z") or 10097..10122 ("a".."z").
bool legall(double x);

// Ways (0..4) in which a child c1/c2 arises from father f1/f2 and mother
// m1/m2; with xflag set the child is a male at an X-linked marker whose only
// (maternal) allele is c1.
// Inline: the checks ask it once per child and marker.
inline std::int32_t parcon(std::int32_t c1, std::int32_t c2, std::int32_t f1, std::int32_t f2,
                           std::int32_t m1, std::int32_t m2, std::int32_t xflag) {
  if (xflag != 0) return 2 * (c1 == m1 ? 1 : 0) + 2 * (c1 == m2 ? 1 : 0);
  const std::int32_t pat[2] = {f1, f2};
  const std::int32_t mat[2] = {m1, m2};
  std::int32_t n = 0;
  for (std::int32_t p : pat)
    for (std::int32_t m : mat)
      if ((p == c1 && m == c2) || (p == c2 && m == c1)) ++n;
  return n;
}
// parcon(...) > 0, without branches on the alleles (the fast consistency
// tests ask it of every child at every marker).
inline bool parcon_any(std::int32_t c1, std::int32_t c2, std::int32_t f1, std::int32_t f2,
                       std::int32_t m1, std::int32_t m2, std::int32_t xflag) {
  const bool from_mother1 = (c1 == m1) | (c1 == m2);
  if (xflag != 0) return from_mother1;
  const bool from_father1 = (c1 == f1) | (c1 == f2);
  const bool from_father2 = (c2 == f1) | (c2 == f2);
  const bool from_mother2 = (c2 == m1) | (c2 == m2);
  return (from_father1 & from_mother2) | (from_father2 & from_mother1);
}
// Rounds p[1..n] to ndec decimals as a printed field shows them, then adds
// the rounding remainder to the largest so that they still sum to 1.
void precis(std::int32_t n, std::vector<double>& p, std::int32_t ndec);
// 4 Neff mu under the stepwise mutation model from the expected
// heterozygosity h and the sample size n.
double thetaf(double h, std::int32_t n);
// Non-informative mating term: the sum over allele pairs a < b of
// 2 p(a)^2 p(b)^2, over p[1..n].
double uninf(std::int32_t n, const std::vector<double>& p);
// Megabases to base pairs, rounded half away from zero (saturating at the
// type's range; 0 for a value that is not a number).
std::int32_t tobp(double x);
std::int64_t tobp8(double x);

}  // namespace allele_frequencies
