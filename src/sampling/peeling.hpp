// Single-locus likelihoods and genotype probabilities of pedigrees by
// iterative peeling.
//
// For one pedigree at one codominant marker every member carries an
// anterior vector over its genotypes (its genotype together with the data on
// its parents' and its siblings' side) and every ordered mating (a, b) a
// posterior vector over a's genotypes (the data on b's side and in the
// couple's children).  Both are kept scaled, with a separate natural-log
// scale, so that deep pedigrees neither underflow nor overflow.  Sweeps over
// the members in pedigree order repeat until the pedigree log-likelihood
// settles and a sweep leaves every vector as it was; without marriage or
// inbreeding loops the values are then exact.  Round a loop the sweeps
// count the data again at every pass and the likelihood runs away, so a
// pedigree with loops is cut into one without (loop_breakers) and its
// likelihood summed over the genotypes of the members cut.
//
// Genotypes are numbered over the allele positions i <= j of the marker's
// Allele_data as j(j-1)/2 + i (1/1, 1/2, 2/2, 1/3, ...), the order of
// alleles_class::genot.  Vectors and tables are numbered from 1.
//
//   Marker_tables t;  filltrans(alleles, t);   // once per marker
//   Room room;                                  // once per command
//   dopeel(options, q, alleles, work, room, total);
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "sampling/loop_breakers.hpp"

namespace peeling {

inline constexpr std::int32_t likelihood = 1;     // mode: pedigree log-likelihoods
inline constexpr std::int32_t probabilities = 2;  // mode: genotype probabilities (and doses)

// Genotype counts past which the transmission table (ngtp^3 reals) is not
// built and each entry is worked out from the two parents' alleles when it
// is needed: 128 genotypes (15 alleles) make a table of 16 MB.
inline constexpr std::int32_t largest_table_ngtp = 128;

// The marker's genotype tables, shared read-only by all its pedigrees.
struct Marker_tables {
  std::int32_t nall = 0;
  std::int32_t ngtp = 0;
  std::vector<double> freqs;          // [1..ngtp] Hardy-Weinberg genotype frequencies
  std::vector<std::int32_t> a1, a2;   // [1..ngtp] allele positions of each genotype, a1 <= a2
  // T(c, f, m) at [((m-1) ngtp + (f-1)) ngtp + (c-1)]: the probability that
  // a father f and a mother m have a child c; empty when ngtp is above
  // largest_table_ngtp (trans() then counts the ways itself).
  std::vector<double> table;
};

// Fills t for the marker whose alleles buf lists: the genotype frequencies,
// the alleles of every genotype and (up to largest_table_ngtp genotypes)
// the transmission table.  The vectors keep their room between markers.
void filltrans(const alleles_class::Allele_data& buf, Marker_tables& t);

// T(c, f, m): a quarter of the (paternal, maternal) allele choices of the
// parents' genotypes that give the child's.
inline double trans(const Marker_tables& t, std::int32_t c, std::int32_t f, std::int32_t m) {
  const auto n = static_cast<std::size_t>(t.ngtp);
  if (!t.table.empty()) return t.table[(basics::ix(m - 1) * n + basics::ix(f - 1)) * n + basics::ix(c - 1)];
  const auto k = [&](std::int32_t g) { return basics::ix(g); };
  const std::int32_t c1 = t.a1[k(c)], c2 = t.a2[k(c)];
  const std::int32_t f1 = t.a1[k(f)], f2 = t.a2[k(f)], m1 = t.a1[k(m)], m2 = t.a2[k(m)];
  std::int32_t ways = 0;
  for (const std::int32_t p : {f1, f2})
    for (const std::int32_t q : {m1, m2})
      if ((p == c1 && q == c2) || (p == c2 && q == c1)) ++ways;
  return 0.25 * ways;
}

struct Options {
  std::int32_t mode = likelihood;
  std::int32_t dose_col = basics::missing;  // trait column receiving doses of allele 1 (mode 2), or missing
  std::int32_t maxit = 20;                  // largest number of sweeps (below 1 counts as 1)
  int verbosity = 0;
  // In mode 1 a pedigree with loops is cut at members whose genotypes are
  // summed over (loop_breakers), which makes its likelihood exact; false
  // sweeps it as it is, where the values need not settle.
  bool cut_loops = true;
};

// The outcome of one pedigree.
struct Pedigree_result {
  // The natural-log likelihood: the last sweep's when settled, the first
  // sweep's when not settled or interrupted in mode 1 (0 when no sweep
  // was completed), the last completed sweep's in mode 2; 0 when impossible.
  double lnl = 0.0;
  double last = 0.0;    // the last completed sweep's value
  double first = 0.0;   // the first sweep's value
  std::int32_t sweeps = 0;
  bool impossible = false;  // the likelihood is 0 (no genotype configuration fits the data)
};

// Working store of the peeling engine, sized once per command for the
// largest pedigree (size_for) and reused by every pedigree.
struct Room {
  std::vector<std::int32_t> fa, mo, twin;       // [1..size] parents (pedigree-relative)
  std::vector<std::int32_t> obs;                // [1..size] observed genotype index, 0 untyped
  std::int32_t typed = 0;                       // members with an observed genotype
  std::vector<std::array<std::int32_t, 2>> pairs;  // [1..npairs] ordered matings, sorted
  std::int32_t npairs = 0;
  std::vector<std::int32_t> first_pair, nmates;  // [1..size] a member's pairs: first_pair .. +nmates-1
  std::vector<std::int32_t> sib_first, sib_last;  // [1..npairs] the couple's children
  std::vector<double> antp, ascale;              // size x ngtp, [1..size]
  std::vector<double> postp, pscale;             // npairs x ngtp, [1..npairs]
  std::vector<double> history;                   // [1..maxit] log-likelihood of each sweep
  std::vector<double> prod, pair_weight;         // ngtp x ngtp scratch
  std::vector<double> child_prod;                // children x ngtp scratch
  std::vector<double> fresh, fresh_scale;        // a member's new values before they are compared
  std::vector<std::int32_t> part;                // [1..size] links towards the last member of its part
  std::vector<std::int32_t> last_of_part;        // [1..nlast] the last member of each part linked by parents
  std::int32_t nlast = 0;
  // The cuts of a pedigree with loops (loop_breakers): the splits, the cost
  // of each member, the members cut, their genotypes observed and the
  // genotypes of the combination being summed.
  std::vector<loop_breakers::Split> splits;
  std::vector<std::int64_t> cost;
  std::vector<std::int32_t> cut, copy_of, cut_obs, pick;
};

// Grows the room for pedigrees of up to `size` members at ngtp genotypes
// and maxit sweeps.
void size_for(std::int32_t size, std::int32_t ngtp, std::int32_t maxit, Room& room);

// The pedigree log-likelihood seen through member w of the pedigree in the
// room: ln of the sum over w's genotypes of its anterior times its
// posteriors, with their scales; 0 (and impossible set) when that sum is 0.
double itlik(std::int32_t w, const Marker_tables& t, const Room& room, bool& impossible);

// Peels pedigree ped at the marker in allele columns q, q+1 (q <= 0 for the
// SNP store) with the alleles of buf.  Returns status::ok (settled),
// status::no_convergence (not settled within maxit sweeps),
// status::interrupted (an interrupt pending at the start of a sweep) or
// status::unknown_allele (a typed allele that buf does not list; reported,
// result untouched).  Mode 2 writes the doses into work when o.dose_col is
// a trait column.  Prints as the verbosity asks.
[[nodiscard]] int itpeel(const Options& o, std::int32_t ped, ped_class::Ped_data& work, std::int32_t q,
                         const alleles_class::Allele_data& buf, const Marker_tables& t, Room& room,
                         Pedigree_result& result);

// Every active pedigree at the marker: the tables, the header, itpeel per
// pedigree, the total and its notes.  total is the sum of the pedigrees'
// natural-log likelihoods (impossible pedigrees add nothing); impossible
// counts them.
void dopeel(const Options& o, std::int32_t q, const alleles_class::Allele_data& buf, ped_class::Ped_data& work,
            Marker_tables& t, Room& room, double& total, std::int32_t& impossible);

}  // namespace peeling
