// Loci read as variables: the value of any locus for one individual as a
// real, computed from the locus table and the pedigree record at the moment
// it is asked for (nothing is stored).  Missing values are basics::missing.
//
// A trait's value is its phenotype column; a marker's value is its genotype
// number a1 * 10000 + a2 (letter alleles lowered by 9000), missing unless the
// genotype is observed (read from data, not filled in).  The 16 automatic
// variables (type 12, locpos = their code 1..16) are computed here.
//
// Individuals are dataset-wide indices 1..nobs; the locus arrays are passed
// whole (slot 0 unused).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"

namespace read_data {

// Codes of the automatic variables (their locpos).
inline constexpr std::int32_t auto_sex = 1;
inline constexpr std::int32_t auto_female = 2;
inline constexpr std::int32_t auto_male = 3;
inline constexpr std::int32_t auto_isfou = 4;
inline constexpr std::int32_t auto_isnon = 5;
inline constexpr std::int32_t auto_num = 6;
inline constexpr std::int32_t auto_nfoun = 7;
inline constexpr std::int32_t auto_anymis = 8;
inline constexpr std::int32_t auto_anytyp = 9;
inline constexpr std::int32_t auto_alltyp = 10;
inline constexpr std::int32_t auto_numtyp = 11;
inline constexpr std::int32_t auto_famnum = 12;
inline constexpr std::int32_t auto_index = 13;
inline constexpr std::int32_t auto_commar = 14;
inline constexpr std::int32_t auto_protyp = 15;
inline constexpr std::int32_t auto_chosen = 16;

// The value of automatic variable `code` for individual i (missing for codes
// outside 1..16, and for the sex codes 1-3 when the sex is missing).
// `protyp` is not a number when the table holds no active marker.
void autovar(std::int32_t i, std::int32_t code, std::int32_t nloci,
             const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
             const ped_class::Ped_data& ped, double& value);

// Work shared by the whole columns of the automatic variables below, made
// once (ready) by the first column that needs it: the number of active
// markers, each member's count of them typed, dip marking the active
// diploid markers among them, and `commar` of every member (shared,
// counted on the way) when the pairs of members within the pedigrees are
// few enough; otherwise, when they fit in 64 MiB, the bits of each
// member's typing (bit b of word w * nobs + i - 1 for member i at the
// (64 w + b + 1)-th active marker; words 0 without them).  The caller
// keeps it for as long as the dataset does not change.
struct Typing_counts {
  bool ready = false;
  std::int32_t markers = 0;
  std::vector<std::int32_t> typed;  // [1..nobs]
  std::size_t words = 0;
  std::vector<std::uint64_t> bits;
  std::vector<std::uint64_t> dip;
  std::vector<std::int32_t> shared;  // [1..nobs] `commar`, empty when not counted
};

// Whether the typing bits of nobs members at that many active markers fit
// the room Typing_counts takes for them.
bool typing_bits_fit(std::int32_t nobs, std::int32_t markers);

// Whether autovar_column computes the automatic variable `code` by whole
// walks down the store (the variables that count typed markers), rather
// than member by member.
bool column_autovar(std::int32_t code);

// typing made ready for the variables column_autovar names, where it is
// not yet.  It reads the dataset and writes only typing, so it may run
// beside other work that does not change the dataset's loci or genotypes
// (`tab` counts it while it tabulates the loci before those variables).
void count_typing(std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
                  const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& ped,
                  Typing_counts& typing);

// values[1..nobs] := autovar(i, code, ...) for every member i, computed
// marker by marker down the columns of the store (values grows to nobs + 1).
// For the variables column_autovar does not name it is autovar member by
// member, and typing is not touched.
void autovar_column(std::int32_t code, std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
                    const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& ped,
                    Typing_counts& typing, std::vector<double>& values);

// The largest number of active diploid markers typed in i that another
// member of i's pedigree also has typed (0 for a singleton or an individual
// typed at none).
void marshare(std::int32_t i, std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
              const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& ped,
              std::int32_t& count);

// The value of the locus at position q with type code typ for individual i.
// status 1 when the value is missing and allow_missing is false, else 0.
// The dropped bit is not consulted.
void readoneval(std::int32_t i, std::int32_t q, std::int32_t typ, std::int32_t nloci,
                const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
                const ped_class::Ped_data& ped, bool allow_missing, double& value, int& status);

// values[1..n] := the values of loci list[1..n] for individual i.  status 1
// and nothing read when i's pedigree is inactive; otherwise the reading
// stops at the first missing value (not allowed) with status 1, leaving that
// value and those after it untouched; status 0 when all were read.
void readval(bool allow_missing, std::int32_t i, std::int32_t n,
             const std::vector<std::int32_t>& list, std::int32_t nloci,
             const std::vector<std::int32_t>& locpos, const std::vector<std::int32_t>& loctyp,
             const ped_class::Ped_data& ped, std::vector<double>& values, int& status);

// The largest magnitude of a quantitative value that the analyses take.
// The sums an analysis forms reach the fourth power of its values (the
// kurtosis of a histogram, the variance of a sampled log-likelihood, whose
// terms are squared deviations): a million values of magnitude 1e50 have
// fourth powers that sum to 1e206, far from overflow even when divided by
// a small fitted variance.  Values of real data lie many orders below it.
inline constexpr double largest_value = 1e50;

// Whether every value of locus k that an analysis would read (the members
// of the active pedigrees, missing values aside) is a number of magnitude
// at most largest_value.  When one is not (a value beyond the bound, an
// infinity or a NaN) it prints, naming the first such member,
//   ERROR: Trait "qt" has a value of magnitude above 1e+50 (1e+308 of F1 3):
//          sums of its values would not stay finite, so nothing is computed.
// and returns status::unbounded.  Loci other than quantitative traits
// (markers, affection and categorical codes, the automatic variables)
// always pass: their values are small codes.
[[nodiscard]] int bounded_values(std::int32_t k, std::int32_t nloci, const std::vector<std::string>& loc,
                                 const std::vector<std::int32_t>& loctyp,
                                 const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& ped);

}  // namespace read_data

// Places a temporary quantitative variable in the locus slot k = nloci + 1
// with value column numloc(3) + 1, growing the locus table or the phenotype
// store when they are full; neither count is raised, so the next added
// locus or temporary variable takes the same slot and column.  status is
// that of growing the phenotype store (nonzero: nothing placed, k = 0).
void addtmpvar(std::string_view name, ped_class::Ped_data& ped, std::int32_t& k, int& status);

// The category labels of a locus: the Scheme global labels_<name> when it
// exists, otherwise the locus annotation; cut or blank-padded to length.
std::string get_notes(std::string_view locname, std::string_view notes, std::size_t length);
