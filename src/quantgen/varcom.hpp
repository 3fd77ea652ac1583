// One variance-component (VC) or multifactorial threshold (MFT) model fit
// of a trait over the families of the dataset: the families and their
// matrices are built (ibd_class), start values taken from least squares,
// and a fixed sequence of fits run -- the one-component base model, the
// two-component model, the one-component refit and the residual-only model
// -- from which the second component and all familial components are
// tested; the estimates are printed (or one summary line in a marker scan)
// and -2 log L, its parameter count and the P-value left for the caller.
//
// Model codes (128 added: fit only the model asked for, no tests):
//   1 C (all ones)    2 A (relationship)    3 A + C    4 A + D (fraternity)
//   5 A + Q (marker IBD of up to 10 markers)   6 A + G (empirical)
//   7 C + Q    8 A + a matrix per pedigree read from standard input
//   9 G
// The trait is the last locus of the list, the covariates come before it.
//
//   varcom::Vc_options o{.type = 1, .plevel = 0};
//   std::int32_t model = 2, nobs = 0, npar = 0;
//   double m2ll = 0, pval = 1;
//   int s = varcom::varcom(o, model, nord, list, locus_data::view(), alleles, work,
//                          {nobs, m2ll, npar, pval});
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/units.hpp"

namespace varcom {

struct Vc_options {
  std::int32_t type = 1;                   // 1 VC, 2 MFT
  std::int32_t marker = basics::missing;   // covariate marker, missing for none
  std::int32_t coding = 1;                 // 1 allelic, 2 genotypic columns of it
  std::vector<std::int32_t> marks{0};      // [1..] markers of the marker-IBD matrix
  std::int32_t plevel = 0;
  std::int32_t burnin = 100;               // IBD sampler
  std::int32_t iter = 200;
  std::int32_t invalg = 0;                 // 0 exact inverse, other generalised
  std::int32_t optimizer = 2;              // 2 variable metric, 3 BOBYQA
  std::array<double, 4> tol{0.0, 1e-6, 0.1, 0.001};  // (1..3)
  int input_unit = units::keyboard;        // model 8's matrices
};

struct Vc_results {
  std::int32_t& nobs;   // members in the fit
  double& m2ll;         // -2 log L of the reported model
  std::int32_t& npar;   // its parameter count
  double& pval;         // halved P of the second component (0.5 for one-component models)
};

// The names of the model line for codes 1..9.
const char* ranmod(std::int32_t model);

// Fits the model; model loses its 128 in place.  status::ok;
// status::vc_busy when the work matrices are in use; status::vc_no_family
// when no pedigree has a member with every value of the list;
// status::vc_no_marker for a marker-IBD model without markers;
// status::vc_short_input when model 8's matrices cannot be read;
// status::vc_no_variation when the trait takes one value only.
// On a failure an "ERROR: " line is printed, nothing is fitted, the
// results keep their values but pval, which is 1.  A fit abandoned on the
// way prints a note instead of its report, with the results kept and pval
// 1: status::interrupted at a pending interrupt (polled in the set-up of
// every pedigree and in every evaluation of the objectives);
// status::not_a_number when the likelihood at the start or at a fit's
// minimum is no number; status::singular when it has no value at all (a
// family whose covariance cannot be inverted, or whose threshold
// probability cannot be integrated, the pedigree named);
// status::no_convergence when the variable-metric minimiser of the base,
// two-component or one-component fit stopped short of a minimum (its
// ERROR line, then the note, and no estimates); status::separated when
// the covariates of a threshold model separate the affected members from
// the unaffected (the separation note, and no estimates; in a marker scan
// the note is printed once for the scan).  A window of a scan (models 5 to
// 8 at plevel 0) whose fit is abandoned has its line all the same, with
// "-" for the lod score and the P-values.  Columns of the
// design aliased by those before them are left out of the model, each
// with a note; a component estimated at 0 gets a note that it lies on
// its boundary.
[[nodiscard]] int varcom(const Vc_options& o, std::int32_t& model, std::int32_t nord,
                         const std::vector<std::int32_t>& list, const locus_data::Locus_view& loci,
                         const alleles_class::Allele_data& alleles, ped_class::Ped_data& ped, Vc_results r);

}  // namespace varcom
