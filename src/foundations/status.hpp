// The status codes that routines return (or leave in a status argument):
// one list, one meaning per code, so that a caller can tell any two
// failures apart.  Zero is success; every other code is a failure that the
// caller must handle (the routines that return one are [[nodiscard]]).
#pragma once

namespace status {

inline constexpr int ok = 0;
// The store is not set up (or a record read back has the wrong marker).
inline constexpr int inactive = -1;
// A row or column outside the store.
inline constexpr int range = -2;
// An I/O failure of a file-backed store, a vector of the wrong length, or an
// allocation failure while reading back.
inline constexpr int io = -3;
// An allele the SNP store cannot hold (reported; the store unchanged).
inline constexpr int unstorable = -4;
// Declared space below what is needed, or shrinking below what is in use.
inline constexpr int too_small = -5;
// Allocation failure.
inline constexpr int nomem = 5014;
// An iterative fit stopped at its iteration limit before it converged.
inline constexpr int no_convergence = -6;
// A matrix that could not be inverted (a generalised inverse stood in).
inline constexpr int singular = -7;
// A likelihood that could not be evaluated (it underflowed or is not a number).
inline constexpr int not_a_number = -8;
// Work refused as too large to be done (its size reported by the caller).
inline constexpr int too_large = -9;
// Work abandoned at a pending interrupt.
inline constexpr int interrupted = -10;
// Data that contradict themselves: genotypes no inheritance can explain
// (a member left without the founder-allele labels it should carry).
inline constexpr int inconsistent = -11;
// A record that lacks what the routine needs to start from (a sampled
// member without a starting genotype).
inline constexpr int incomplete = -12;
// A typed allele that the marker's allele list does not hold (reported).
inline constexpr int unknown_allele = -13;
// Values too large in magnitude for the sums an analysis forms of them to
// stay finite (reported; nothing computed).
inline constexpr int unbounded = -25;
// A model formula with a bracket that is not closed, or closed without
// being opened.
inline constexpr int formula_unmatched = -290;
// A model formula with an empty bracket before "*" or "^", or "^" without
// its power.
inline constexpr int formula_operand = -291;
// A model formula whose expansion would not fit the word list.
inline constexpr int formula_too_long = -292;

// The dataset-wide kinship matrix and its memo of inverses.
// The store could not be allocated (or would pass its element limit).
inline constexpr int kin_alloc = -210;
// No memo entry serves the excluded set asked for.
inline constexpr int kin_not_memoised = -211;
// A memo file could not be read back.
inline constexpr int kin_memo_unreadable = -212;
// A memo file holds an inverse of another order.
inline constexpr int kin_memo_order = -213;
// A memo entry with that key exists already (nothing written).
inline constexpr int kin_memo_known = -214;
// A memo file could not be created (its name taken, or a write failed).
inline constexpr int kin_memo_unwritable = -215;
// Neither the inverse nor the pseudo-inverse of a kinship matrix could be
// computed.
inline constexpr int kin_geninv_failed = -216;
// No kinship matrix is current (or it has another order than the dataset).
inline constexpr int kin_absent = -217;
// A kinship file could not be opened or created.
inline constexpr int kin_no_file = -218;
// A binary kinship file holds fewer values than its identifiers need.
inline constexpr int kin_short_file = -219;
// No identifier of a kinship file matched the dataset.
inline constexpr int kin_no_match = -220;
// A kinship pair list without its header line.
inline constexpr int kin_no_header = -221;
// No marker to estimate kinship from (no diallelic autosomal marker).
inline constexpr int kin_no_markers = -222;
// Fewer than two individuals to estimate kinship between.
inline constexpr int kin_too_few = -223;

// A model fit with no member complete for its variables.
inline constexpr int no_observations = -270;
// A survival fit whose shape is estimated from the events, without one.
inline constexpr int no_events = -271;
// A logistic fit whose complete members are all affected or all unaffected.
inline constexpr int one_outcome = -272;
// A logistic fit whose outcomes a combination of its columns separates
// (completely or quasi-completely): its likelihood has no finite maximum.
inline constexpr int separated = -273;
// A linear fit of a trait that takes one value only among its members.
inline constexpr int no_variation = -274;
// Variance-component fits: the family work matrices are in use already.
inline constexpr int vc_busy = -330;
// Variance-component fits: no pedigree has a member with every value of
// the model.
inline constexpr int vc_no_family = -331;
// Variance-component fits: a marker-IBD model without an active marker.
inline constexpr int vc_no_marker = -332;
// Variance-component fits: the matrices of a pedigree could not be read
// from the input (too few values, or a word that is no number).
inline constexpr int vc_short_input = -333;
// Variance-component fits: the trait takes one value only among the
// members in the fit.
inline constexpr int vc_no_variation = -334;

// Breeding-value prediction: no member of an active pedigree has a value of
// the trait.
inline constexpr int blup_no_observed = -400;
// Threshold-model grid: a grid count or step of 0 or less.
inline constexpr int grid_bad_step = -401;
// Threshold-model grid: fewer than two observed members, or all of them
// affected or all unaffected.
inline constexpr int grid_no_cases = -402;
// A finite polygenic model needing more parameter slots than the store has.
inline constexpr int fpm_too_many_slots = -390;
// A finite polygenic model without any family complete for its variables.
inline constexpr int fpm_no_families = -391;
// A negative trait value under a Poisson or Weibull finite polygenic model.
inline constexpr int fpm_negative_trait = -392;
// A likelihood term of the finite polygenic model that is not a number.
inline constexpr int fpm_bad_density = -393;
// A finite polygenic model of fewer than two observations or of a trait
// without variation: nothing to estimate.
inline constexpr int fpm_no_variation = -394;
// A finite polygenic model whose chain cannot start, or never left,
// impossible states.
inline constexpr int fpm_impossible_start = -395;

}  // namespace status
