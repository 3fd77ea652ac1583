/*
 * Fits variance components to a quantitative trait (type 1) or a threshold model to an affection
 * trait (type 2) by maximum likelihood over pedigrees, then tests and reports the components.
 * varcom first turns each pedigree into a family holding trait values, design columns and one or
 * two relationship matrices, then runs a chain of fits in which each starts from the parameters
 * the last one left. The likelihoods take only the parameter vector as arguments; the families,
 * their number and the component count vc_typ are shared state in ibd_class and must be set before
 * a fit. That storage serves one call at a time, so varcom refuses to start while it is allocated
 * and releases it on each way out after allocating it. Arrays here are mostly 1-based with slot 0
 * unused.
 */
#include "quantgen/varcom.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "dataset/allele_frequencies.hpp"
#include "dataset/covariate_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/formatter.hpp"
#include "foundations/free_reader.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "numerics/as164_class.hpp"
#include "numerics/as319.hpp"
#include "numerics/bobyqa_optimizer.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/mftcontrol.hpp"
#include "numerics/mftfuns.hpp"
#include "numerics/separation.hpp"
#include "numerics/symmetric_matrix.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"
#include "numerics/varmet_optimizer.hpp"
#include "kinship/ibskin.hpp"
#include "pedigree/kinship.hpp"
#include "quantgen/brent_vcdata.hpp"
#include "quantgen/ibd_class.hpp"
#include "quantgen/likelihoods.hpp"
#include "sampling/marker_ibd.hpp"

namespace varcom {

namespace {

using basics::ix;
using basics::missing;
using formatter::fw;
using formatter::gw;
using formatter::iw;

// The evaluation limit given to either minimiser for one fit, not for the whole chain of fits.
constexpr std::int32_t budget = 5000;
// Serves both as the default parameter bound and as the ceiling for a usable likelihood: an
// objective value that reaches it is read as a family that could not be evaluated.
constexpr double unbounded = 1e99;

// The marker scan whose separation note is printed: the markers or windows
// of a scan share their covariates, and one note tells of them all.
std::uint64_t separation_noted = 0;

// Has the form marker_ibd::markeribd takes for its relationship callback; marker_matrix passes it
// there.
void relationship(std::int32_t ped, const ped_class::Ped_data& work, std::span<double> a) {
  kinship::kinship(ped, work, a);
}

// Whether the fixed effects (nf columns) of the families' designs separate
// the affected members (trait 1) from the unaffected (trait 0) of a
// threshold model: the rows signed by the outcomes, as a logistic fit
// tests them.
bool separated_outcomes(std::int32_t nf) {
  // A model with the intercept alone has no covariate to split the outcomes. The case of all
  // members sharing one outcome is turned away earlier in varcom by the check on the trait's
  // variation.
  if (nf < 2) return false;
  std::int32_t n = 0;
  for (std::int32_t k = 1; k <= ibd_class::nfam; ++k) n += ibd_class::families[ix(k)].n;
  std::vector<double> a(ix(static_cast<std::int64_t>(n) * nf + 1), 0.0);
  std::int64_t row = 0;
  for (std::int32_t k = 1; k <= ibd_class::nfam; ++k) {
    const ibd_class::Ibd_data& fam = ibd_class::families[ix(k)];
    for (std::int32_t j = 1; j <= fam.n; ++j, ++row) {
      const double s = fam.trait[ix(j)] >= 1.0 ? 1.0 : -1.0;
      // Stores the rows one after another from slot 1, with row counted from 0. With nf = 3,
      // column 2 of the second row lands at 1 * 3 + 2 = 5.
      for (std::int32_t c = 1; c <= nf; ++c) a[ix(row * nf + c)] = s * fam.x(j, c);
    }
  }
  return separation::separated(n, nf, a);
}

// Models 1, 2 and 9 have one random component besides the residual; the others add a second matrix
// and need the two-component fit.
bool one_component(std::int32_t model) { return model == 1 || model == 2 || model == 9; }

// The state of one call: the parameter vector with its bounds, and the
// minimiser chosen.
struct Fit {
  // The vectors are sized once for the largest model and each fit uses only slots 1 to npar. What
  // lies above npar is left over from other fits and must be set before a larger model is run.
  std::int32_t type = 1;
  std::int32_t optimizer = 2;
  std::int32_t plevel = 0;
  std::array<double, 4> tol{};
  std::vector<double> x, xl, xu, w;
  std::int32_t maxeval = 0;

  // Evaluates at the current x without moving it. The result depends on ibd_class::vc_typ as well
  // as on npar, so the two must be changed together.
  double objective(std::int32_t npar) const {
    return type == 1 ? likelihoods::mvnlik(npar, x) : likelihoods::mftlik(npar, x);
  }
  // Minimises over x(1..npar); the minimum, the failure code in ifail.
  double minimise(std::int32_t npar, int& ifail) {
    double fmin = 0.0;
    ifail = 0;
    // This path keeps the parameters within xl and xu. It leaves ifail at 0, so trouble with such
    // a fit shows only in the value of the objective.
    if (optimizer == 3) {
      const std::int32_t npt = 2 * npar + 1;
      const double rhobeg = type == 1 ? tol[2] : 2.0 * tol[2];
      const double rhoend = type == 1 ? tol[3] : 50.0 * tol[3];
      // The optimiser is handed no function, so this global tells it which likelihood to evaluate.
      bobyqa_optimizer::bobyqa_liktyp = type;
      // Copies just the first npar + 1 entries, because the members are sized for the largest
      // model and may be longer than this fit needs.
      std::vector<double> px(x.begin(), x.begin() + npar + 1), pl(xl.begin(), xl.begin() + npar + 1),
          pu(xu.begin(), xu.begin() + npar + 1);
      // BOBYQA wants its start inside the bounds.
      for (std::int32_t i = 1; i <= npar; ++i) px[ix(i)] = std::clamp(px[ix(i)], pl[ix(i)], pu[ix(i)]);
      bobyqa_optimizer::bobyqa_funeval = 0;
      bobyqa_optimizer::bobyqa(npar, npt, px, pl, pu, rhobeg, rhoend, std::max(plevel - 1, 0), budget, w);
      for (std::int32_t i = 1; i <= npar; ++i) x[ix(i)] = px[ix(i)];
      // Evaluates once more at the returned point, so that the reported minimum belongs to the x
      // later fits and reports will read.
      fmin = objective(npar);
      // Puts the count where the other path's count is read, so one line below can serve both
      // minimisers.
      as319::ifn = bobyqa_optimizer::bobyqa_funeval;
    } else {
      std::int32_t maxfn = budget;
      const auto fn = type == 1 ? varmet_optimizer::Objective(likelihoods::mvnlik)
                                : varmet_optimizer::Objective(likelihoods::mftlik);
      // The bounds are not passed on this path, so a variance parameter may come back negative.
      // Code that reads the variances afterwards takes absolute values for that reason.
      varmet_optimizer::varmet(fn, npar, x, fmin, 1e-10, tol[1], maxfn, ifail, plevel);
    }
    // Keeps the largest count of a single fit, not the sum over fits.
    maxeval = std::max(maxeval, as319::ifn);
    return fmin;
  }
};

void banner(std::int32_t plevel, const std::string& text) {
  if (plevel < 2) return;
  outstream::line();
  outstream::line(text);
  outstream::line();
}

// Labels of the design columns 2..nf, in the order the design builder
// writes them.
std::vector<std::string> column_labels(const Vc_options& o, std::int32_t nord, const std::vector<std::int32_t>& list,
                                       const locus_data::Locus_view& loci, const alleles_class::Allele_data& alleles,
                                       const covariate_data::Variable_data& vars) {
  // Slot 0 is a filler and slot 1 the intercept, so a label's index equals its design column. The
  // order of the branches must match column_kinds and the design builder, or names would be
  // printed beside the wrong coefficients.
  std::vector<std::string> labels{"", "mu"};
  std::int32_t cat = 0;
  for (std::int32_t w = 1; w < nord; ++w) {
    const std::int32_t k = list[ix(w)];
    const std::string name(text::trim(loci.loc[ix(k)]));
    const std::int32_t code = loci.loctyp[ix(k)];
    if (k == o.marker) {
      const std::int32_t nall = alleles.nall;
      if (o.coding == 1) {
        // One column per allele after the first, which is the reference. Three alleles give two
        // labels.
        for (std::int32_t a = 2; a <= nall; ++a)
          labels.push_back(name + "*" + std::string(text::trim(wrall(alleles.alleles[ix(a)], 8))));
      } else {
        // Walks the genotypes with the larger allele in the outer loop and skips the first
        // homozygote as the reference. Two alleles A and B give the labels A/B and B/B.
        for (std::int32_t hi = 0; hi < nall; ++hi)
          for (std::int32_t lo = 0; lo <= hi; ++lo) {
            if (lo == 0 && hi == 0) continue;
            labels.push_back(name + "*" + std::string(text::trim(wrall(alleles.alleles[ix(lo + 1)], 8))) + "/" +
                             std::string(text::trim(wrall(alleles.alleles[ix(hi + 1)], 8))));
          }
      }
    } else if (locus_types::iscattrait(code) && cat < vars.ncat) {
      // Categorical covariates take their level tables in the order they occur in the list, so cat
      // moves on only here. The first level is the reference and gets no label.
      const std::int32_t levels = vars.levels[ix(++cat)].ncells;
      for (std::int32_t l = 2; l <= levels; ++l) {
        std::string n = std::to_string(l);
        n.resize(std::max<std::size_t>(n.size(), 3), ' ');
        labels.push_back(name + "*" + n);
      }
    } else {
      labels.push_back(name);
    }
  }
  return labels;
}

// Whether design column c (2..nf) holds a plain quantitative covariate, and
// its design-builder mean and sd; false for markers, affection and
// categorical covariates.
struct Column_kind {
  bool plain = false;
  double mean = 0.0, sd = 1.0;
};
std::vector<Column_kind> column_kinds(const Vc_options& o, std::int32_t nord, const std::vector<std::int32_t>& list,
                                      const locus_data::Locus_view& loci, const alleles_class::Allele_data& alleles,
                                      const covariate_data::Variable_data& vars) {
  // The two starting entries stand for the unused slot 0 and the intercept, neither of which is a
  // plain covariate.
  std::vector<Column_kind> kinds(2);
  // mc runs through the means and sds, which do not advance in step with the design columns: a
  // marker fills several columns but uses one entry, while a categorical covariate uses one per
  // column.
  std::int32_t mc = 0, cat = 0;
  for (std::int32_t w = 1; w < nord; ++w) {
    const std::int32_t k = list[ix(w)];
    const std::int32_t code = loci.loctyp[ix(k)];
    if (k == o.marker) {
      const std::int32_t nall = alleles.nall;
      // With 3 alleles the allele coding gives 2 columns and the genotype coding 3 * 4 / 2 - 1 =
      // 5. All are marked not plain, yet mc moves by 1, so a covariate right after the marker
      // reads the next entry.
      const std::int32_t g = o.coding == 1 ? nall - 1 : nall * (nall + 1) / 2 - 1;
      for (std::int32_t i = 0; i < g; ++i) kinds.push_back({});
      ++mc;
    } else if (locus_types::iscattrait(code) && cat < vars.ncat) {
      const std::int32_t m = std::max(vars.levels[ix(++cat)].ncells - 1, 0);
      for (std::int32_t i = 0; i < m; ++i) kinds.push_back({});
      mc += m;
    } else if (locus_types::ismarker(code) || locus_types::kind(code) == locus_types::affection) {
      kinds.push_back({});
      ++mc;
    } else {
      ++mc;
      // An entry out of range or a spread that is not positive ends up as an sd of 1, so the
      // rescaling in the report never divides by 0.
      const double sd = ix(mc) < vars.sds.size() ? vars.sds[ix(mc)] : 0.0;
      kinds.push_back({true, ix(mc) < vars.means.size() ? vars.means[ix(mc)] : 0.0, sd > 0.0 ? sd : 1.0});
    }
  }
  return kinds;
}

// The marker-IBD matrix of pedigree k into ibd_class::c: one marker's
// estimate, or several combined element by element (the first marker whose
// estimate is exact, else the mean weighted by 1/sd).  Counts the exact
// elements into perfect.
void marker_matrix(const Vc_options& o, std::int32_t nmark, const std::vector<alleles_class::Allele_data>& records,
                   const locus_data::Locus_view& loci, std::int32_t k, ped_class::Ped_data& ped, std::int64_t& perfect) {
  // The matrices built here cover the whole pedigree, including members left out of the fit;
  // varcom thins them afterwards. The extra cell is the unused slot 0.
  const std::int32_t s = ped.num[ix(k)] - ped.num[ix(k - 1)];
  const std::int64_t cells = kinship::kinsize(s) + 1;
  const auto stride = static_cast<std::size_t>(ibd_class::stride);
  auto one = [&](std::int32_t t, std::span<double> mean, std::span<double> sd) {
    const std::int32_t mk = o.marks[ix(t)];
    const int st = marker_ibd::markeribd(loci.locpos[ix(mk)], o.iter, o.burnin, records[ix(t)], k, ped, mean, sd,
                                         relationship, o.plevel - 1);
    if (st != status::ok) {
      // What the marker cannot tell, the pedigree relationships stand in for.
      marker_ibd::left_out(st, text::rtrim(ped.pedigree[ix(k)]));
      kinship::kinship(k, ped, mean);
      // A standard error of 1 lets the substituted values take part in the weighting and keeps
      // them from being counted as exact.
      for (std::int64_t p = 1; p < cells; ++p) sd[ix(p)] = 1.0;
      return;
    }
    const double denom = std::max(o.iter, 1);
    // Turns the returned spread into a standard error over the iterations. A spread of 0 stays 0,
    // the mark by which exact elements are recognised below; a spread of 4 over 100 iterations
    // becomes sqrt(0.04) = 0.2.
    for (std::int64_t p = 1; p < cells; ++p) sd[ix(p)] = std::sqrt(std::max(sd[ix(p)], 0.0) / denom);
  };
  // A single marker is written straight to the result matrices and needs no combining.
  if (nmark == 1) {
    one(1, ibd_class::c, ibd_class::csd);
    for (std::int64_t p = 1; p < cells; ++p)
      if (ibd_class::csd[ix(p)] == 0.0) ++perfect;
    return;
  }
  // Marker t owns the slice that starts at t * stride, so slice 0 is unused. All estimates must be
  // in place before the combining step reads them.
  for (std::int32_t t = 1; t <= nmark; ++t)
    one(t, std::span<double>(ibd_class::mibd).subspan(t * stride, stride),
        std::span<double>(ibd_class::mibdsd).subspan(t * stride, stride));
  marker_ibd::ibd_matrices m{ibd_class::a, ibd_class::c, ibd_class::csd, ibd_class::mibd, ibd_class::mibdsd,
                             ibd_class::stride};
  marker_ibd::combine(nmark, static_cast<std::size_t>(cells), m);
  for (std::int64_t p = 1; p < cells; ++p)
    if (ibd_class::csd[ix(p)] == 0.0) ++perfect;
}

// The variance of the trait values of the families about their mean, with
// divisor n: the maximum of the residual-only likelihood.
double ml_variance() {
  double mean = 0.0, ss = 0.0;
  std::int32_t n = 0;
  for (std::int32_t k = 1; k <= ibd_class::nfam; ++k) {
    const ibd_class::Ibd_data& fam = ibd_class::families[ix(k)];
    for (std::int32_t j = 1; j <= fam.n; ++j) {
      // Updates mean and sum of squares in one pass, using the deviation before and after the mean
      // moves. Values 1 and 3 give ss = 2 and a variance of 2/2 = 1, not the sample variance of 2.
      const double d = fam.trait[ix(j)] - mean;
      ++n;
      mean += d / n;
      ss += d * (fam.trait[ix(j)] - mean);
    }
  }
  return n > 0 ? ss / n : 0.0;
}

void fail(const std::string& text) { outstream::line("ERROR: " + text); }

}  // namespace

namespace {
// The random effects of models 1..9 as the model line names them.
constexpr const char* ranmod_names[] = {"   ", "C  ", "A  ", "A+C", "A+D", "A+Q", "A+Q", "C+Q", "A+Q", "G  "};
}  // namespace

// A number outside 1 to 9 gives three blanks, so the index never leaves the table.
const char* ranmod(std::int32_t model) { return model >= 1 && model <= 9 ? ranmod_names[model] : "   "; }

// The trait is the last entry of list, at nord, and the covariates come before it. The call
// rewrites ped.untyped and may change model; results go to r, and the return value is a status
// code. On a status other than ok the estimates are not to be used, although a note or error line
// may have been printed.
int varcom(const Vc_options& o, std::int32_t& model, std::int32_t nord, const std::vector<std::int32_t>& list,
           const locus_data::Locus_view& loci, const alleles_class::Allele_data& alleles, ped_class::Ped_data& ped,
           Vc_results r) {
  const std::int32_t trait = list[ix(nord)];
  const std::int32_t type = o.type;
  const std::int32_t plevel = o.plevel;
  // 1. Heading.
  if (((model == 9 || model <= 4) && plevel >= -1) || plevel >= 1) {
    outstream::line();
    outstream::line(std::string(48, '-'));
    outstream::line(std::string(type == 1 ? "Variance components analysis for " : "Multifactorial theshold model for ") +
                    text::quoted(loci.loc[ix(trait)]));
    outstream::line(std::string(48, '-'));
  }
  // 2. Fit only the model asked for.
  bool lik = false;
  // Adding 128 to a model number asks for its likelihood only. For example 131 becomes model 3
  // with lik set, which skips the one-component refit, the profile interval and the residual-only
  // fit. The caller's variable is changed to 3 as well.
  if (model > 128) {
    model -= 128;
    lik = true;
  }
  r.pval = 1.0;
  // Slot 0 of marks is unused, hence the subtraction; markers beyond the tenth are ignored.
  const std::int32_t nmark = std::min<std::int32_t>(static_cast<std::int32_t>(o.marks.size()) - 1, 10);
  if ((model == 5 || model == 7) && nmark < 1) {
    fail("No active marker for the marker-IBD component.");
    return status::vc_no_marker;
  }
  // The work matrices exist once for the whole program, so a call made while another holds them
  // would overwrite its families.
  if (ibd_class::allocated()) {
    fail("The variance-component work matrices are in use.");
    return status::vc_busy;
  }
  // 3-4. Design columns, trait mean and spread.
  ibd_class::vc_invalg = o.invalg;
  covariate_data::Variable_data vars;
  const std::int32_t nall = o.marker != missing ? alleles.nall : 0;
  covariate_data::varlevels(1, o.marker, nall, nord, list, loci.loc, loci.loctyp, loci.locpos, ped, vars, plevel);
  covariate_data::xmeans(nord, list, loci.nloci, loci.loctyp, loci.locpos, ped, vars);
  std::int32_t nf = vars.ncol + 1;
  // ncol counts the marker as one column, so only the surplus is added. With 3 alleles the allele
  // coding needs 2 columns and adds 1; the genotype coding needs 5 and adds 4.
  if (o.marker != missing) nf += o.coding == 1 ? nall - 2 : nall * (nall + 1) / 2 - 2;
  ibd_class::vc_nfix = nf;
  const double tmean = vars.means[ix(vars.ncol + 1)];
  const double tsd = vars.sds[ix(vars.ncol + 1)];
  // 5. Frequencies of the IBD markers.
  std::vector<alleles_class::Allele_data> records(ix(nmark + 1));
  for (std::int32_t t = 1; t <= nmark; ++t) {
    const std::int32_t mk = o.marks[ix(t)];
    freq(loci.locpos[ix(mk)], loci.loctyp[ix(mk)], 0, ped, records[ix(t)]);
  }
  // 6.
  likelihoods::mftlik_plevel = plevel;
  likelihoods::mftlik_nerrors = 0;
  likelihoods::mftlik_interval = {};
  // Stays 0 while the families are being built and is set only when all of them are complete.
  ibd_class::nfam = 0;
  // 7. Trait transformation.
  const bool affection = locus_types::kind(loci.loctyp[ix(trait)]) == locus_types::affection;
  // (A spread that is no number, from values whose squares overflow, is
  // no scale: such a trait is left as it is and found wanting below.)
  const bool standardised = !affection && o.optimizer == 3 && tsd > 0.0 && std::isfinite(tsd) && std::isfinite(tmean);
  // Maps affection values 1 and 2 to 0 and 1, the coding the threshold model expects. A
  // quantitative trait is centred and scaled only when this call standardises it, and otherwise
  // passes through unchanged.
  const double s0 = affection ? 1.0 : (standardised ? tmean : 0.0);
  const double s1 = standardised ? tsd : 1.0;
  const double sv = standardised ? tsd * tsd : 1.0;
  const double sd = standardised ? tsd : 1.0;
  // 8. Families.
  std::int32_t nfam = 0, twins = 0, largest = 0;
  // First pass: marks who takes part and finds the sizes needed for allocation. A member is in
  // only with a value for the trait and for every covariate, and the second pass trusts the flags
  // set here.
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    std::int32_t used = 0, last_twin = missing;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      const bool in = covariate_data::complete(false, i, nord, list, loci.locpos, loci.loctyp, ped);
      ped.untyped[ix(i)] = in ? 0 : 1;
      if (!in) continue;
      ++used;
      const std::int32_t tw = ped.imztwin[ix(i)];
      // Counts a twinship once when its members share a code, even if members without a code stand
      // between them. Codes 4, 4, none, 4 count as one twinship. The memory is cleared for each
      // pedigree.
      if (tw != missing && tw != last_twin) ++twins;
      if (tw != missing) last_twin = tw;
    }
    if (used >= 1) {
      ++nfam;
      // Takes the full pedigree size, not the members used, because the relationship matrices are
      // built for everyone before they are thinned.
      largest = std::max(largest, ped.num[ix(k)] - ped.num[ix(k - 1)]);
    }
  }
  if (nfam == 0) {
    fail("No pedigree has a member with every value of the model.");
    return status::vc_no_family;
  }
  // 9. Work storage.
  ibd_class::allocate(largest, nmark);
  ibd_class::families.assign(ix(nfam + 1), {});
  std::int32_t nobs = 0;
  std::int64_t relpairs = 0, perfect = 0;
  std::vector<std::vector<double>> row;
  // Lives outside the family loop so that its reading position carries over: under model 8 the
  // matrices of successive pedigrees are read one after another.
  free_reader::Free_reader input{o.input_unit, std::string(), 0};
  // 10. Each family.
  std::int32_t f = 0;
  int st = status::ok;
  for (std::int32_t k = 1; k <= ped.nped && st == status::ok; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    // The matrices of a large pedigree (its relationships, its marker
    // sharing by sampling) take long: an interrupt abandons the set-up.
    if (interrupt::irupt != 0) {
      st = status::interrupted;
      break;
    }
    const std::int32_t b = ped.num[ix(k - 1)], s = ped.num[ix(k)] - b;
    std::int32_t used = 0;
    for (std::int32_t i = b + 1; i <= b + s; ++i) used += ped.untyped[ix(i)] == 0 ? 1 : 0;
    if (used == 0) continue;
    ibd_class::Ibd_data& fam = ibd_class::families[ix(++f)];
    // Counts elements of the full pedigree matrix, the same base on which marker_matrix counts
    // exact elements, so that their ratio is a true percentage.
    relpairs += kinship::kinsize(s);
    ibd_class::setup_ibd(k, used, nf, fam);
    std::int32_t j = 0;
    for (std::int32_t i = b + 1; i <= b + s; ++i) {
      if (ped.untyped[ix(i)] != 0) continue;
      ++j;
      ++nobs;
      fam.trait[ix(j)] = (ped_class::plocus_el(ped, i, loci.locpos[ix(trait)]) - s0) / s1;
      // The builder's mode must match the treatment of the trait: when the trait is standardised
      // the plain covariates are too, and the report undoes both.
      covariate_data::fixeff(i, 1, true, o.marker, o.coding, alleles, nord, list, loci.nloci, loci.loctyp,
                             loci.locpos, vars, ped, row, standardised ? 2 : 1);
      // The design is stored column by column from slot 1. With 4 members used, member 2 in column
      // 3 lies at 2 + 2 * 4 = 10.
      for (std::int32_t c = 1; c <= nf; ++c)
        fam.design[ix(j + (c - 1) * used)] = ix(c) < row[1].size() ? row[1][ix(c)] : 0.0;
    }
    const std::string pname(text::rtrim(ped.pedigree[ix(k)]));
    const std::int64_t nn = kinship::kinsize(s);
    // mat1
    if (model == 1 || model == 7) {
      // A matrix of ones makes the component shared in full by all members of the pedigree,
      // whatever their relationship.
      std::fill(fam.mat1.begin() + 1, fam.mat1.end(), 1.0);
    } else if (model == 9) {
      if (plevel >= 2)
        outstream::line("Estimating empirical kinship (all active markers) for pedigree " + pname + ".");
      ibskin::empkin(k, ped, ibd_class::a, plevel);
      ibd_class::thinibd(k, ped, used, ibd_class::a, fam.mat1);
    } else {
      // The whole-pedigree matrix is built in the shared buffer first and then reduced to the
      // members in the fit, so its rows line up with fam.trait and fam.design.
      kinship::kinship(k, ped, ibd_class::a);
      ibd_class::thinibd(k, ped, used, ibd_class::a, fam.mat1);
    }
    // mat2
    switch (model) {
      case 3:
        std::fill(fam.mat2.begin() + 1, fam.mat2.end(), 1.0);
        break;
      case 4:
        ibd_class::frater(k, ped, ibd_class::a, ibd_class::c);
        ibd_class::thinibd(k, ped, used, ibd_class::c, fam.mat2);
        break;
      case 6: {
        if (plevel >= 2)
          outstream::line("Estimating empirical kinship (all active markers) for pedigree " + pname + ".");
        ibskin::empkin(k, ped, ibd_class::c, plevel);
        ibd_class::thinibd(k, ped, used, ibd_class::c, fam.mat2);
        std::int64_t differ = 0;
        for (std::int64_t p = 1; p <= fam.npacked; ++p) differ += ibd_class::a[ix(p)] != ibd_class::c[ix(p)] ? 1 : 0;
        outstream::line("Comparing A to Q");
        outstream::line("A and Q differ at " + iw(differ, 0) + " values.");
        break;
      }
      case 8: {
        if (plevel >= 2)
          outstream::line("Reading empirical kinship matrix from standard input for pedigree " + pname + ".");
        // Reads the packed triangle for the whole pedigree, members outside the fit included. A
        // short input sets st, which skips the thinning here and ends the family loop.
        for (std::int64_t p = 1; p <= nn; ++p)
          if (!input.next(ibd_class::c[ix(p)])) {
            fail("Expected " + iw(nn, 0) + " values of the matrix of pedigree " + pname +
                 " on the standard input.");
            st = status::vc_short_input;
            break;
          }
        if (st == status::ok) ibd_class::thinibd(k, ped, used, ibd_class::c, fam.mat2);
        break;
      }
      case 5:
      case 7:
        if (plevel >= 2)
          outstream::line("Estimating IBD at " + iw(nmark, 0) + " markers for pedigree " + pname + ".");
        marker_matrix(o, nmark, records, loci, k, ped, perfect);
        ibd_class::thinibd(k, ped, used, ibd_class::c, fam.mat2);
        break;
      default:
        break;
    }
  }
  // Catches an interrupt that arrived during the last family, after the loop's own check.
  if (st == status::ok && interrupt::irupt != 0) st = status::interrupted;
  if (st != status::ok) {
    if (st == status::interrupted) outstream::line("NOTE:  Fit abandoned at an interrupt.");
    ibd_class::release();
    return st;
  }
  // From here on the likelihoods and the helpers that loop over the families see the complete set.
  ibd_class::nfam = nfam;
  // A trait without variation has no likelihood maximum (the variances go
  // to 0 and -2 ln L to minus infinity): nothing to fit.
  const double spread = ml_variance();
  if (!std::isfinite(spread)) {
    // Values so large that their squares overflow: no likelihood to
    // maximise.
    outstream::line("NOTE:  The likelihood is not a number: the fit is abandoned.");
    ibd_class::release();
    return status::not_a_number;
  }
  if (!(spread > 0.0)) {
    fail("The trait takes one value only among the members in the fit.");
    ibd_class::release();
    return status::vc_no_variation;
  }
  r.nobs = nobs;
  // With no relative pair anywhere the first matrix is the identity in
  // every family: its component and the residual then share one total that
  // the data cannot split, and the component is reported as 0.
  bool confounded = true;
  // One off-diagonal element other than 0, or a diagonal element other than 1, in any family is
  // enough to tell the component from the residual, so the search stops there.
  for (std::int32_t k = 1; k <= nfam && confounded; ++k) {
    const ibd_class::Ibd_data& fam = ibd_class::families[ix(k)];
    for (std::int32_t i = 1; i <= fam.n && confounded; ++i)
      for (std::int32_t j = 1; j <= i; ++j)
        if (fam.mat1[ix(symmetric_matrix::pos(i, j))] != (i == j ? 1.0 : 0.0)) {
          confounded = false;
          break;
        }
  }
  // 11. Least-squares start.
  ibd_class::covreg();
  // Design columns aliased by those before them (a covariate that copies
  // another, a level nobody in the fit has) carry nothing the data can
  // tell apart: they are left out of the model, each with a note, rather
  // than given an arbitrary share of the others' effect.
  std::vector<Column_kind> kinds = column_kinds(o, nord, list, loci, alleles, vars);
  std::vector<std::string> labels = column_labels(o, nord, list, loci, alleles, vars);
  // Gives both vectors an entry for each design column, so the lookups through keep below cannot
  // run past the end.
  kinds.resize(ix(nf + 1));
  labels.resize(ix(nf + 1));
  std::vector<std::string> aliased;
  {
    // Maps new column numbers to old ones. Slot 0 and the intercept are put in beforehand, so the
    // intercept is never dropped.
    std::vector<std::int32_t> keep{0, 1};
    for (std::int32_t c = 2; c <= nf; ++c) {
      // The position c(c + 1)/2 is the diagonal of column c in the packed triangle, for instance 6
      // for column 3. A diagonal of 0 means that the earlier columns already explain this one
      // completely.
      if (as164_class::r[ix(static_cast<std::int64_t>(c) * (c + 1) / 2)] > 0.0) keep.push_back(c);
      else aliased.push_back(labels[ix(c)]);
    }
    if (!aliased.empty()) {
      const auto kept = static_cast<std::int32_t>(keep.size()) - 1;
      std::vector<double> design;
      for (std::int32_t k = 1; k <= nfam; ++k) {
        ibd_class::Ibd_data& fam = ibd_class::families[ix(k)];
        // Column offsets use the new column number on the left and the old one on the right. After
        // the swap the vector holds the family's old storage, which the next round overwrites.
        design.assign(ix(static_cast<std::int64_t>(fam.n) * kept + 1), 0.0);
        for (std::int32_t c = 1; c <= kept; ++c)
          for (std::int32_t j = 1; j <= fam.n; ++j) design[ix(j + (c - 1) * fam.n)] = fam.x(j, keep[ix(c)]);
        fam.design.swap(design);
        fam.ncol = kept;
      }
      std::vector<Column_kind> k2{{}};
      std::vector<std::string> l2{""};
      for (std::int32_t c = 1; c <= kept; ++c) {
        k2.push_back(kinds[ix(keep[ix(c)])]);
        l2.push_back(labels[ix(keep[ix(c)])]);
      }
      kinds.swap(k2);
      labels.swap(l2);
      nf = kept;
      ibd_class::vc_nfix = nf;
      // The regression must be repeated, because its coefficients serve as start values and those
      // of the full design no longer match the remaining columns.
      ibd_class::covreg();
    }
  }
  // 12. Model listing.
  const std::string tname(text::trim(loci.loc[ix(trait)]));
  if ((model <= 4 && plevel >= -1) || (model >= 5 && plevel >= 1)) {
    if (nf >= 2) {
      std::string l = " Fixed: " + tname + " ~ mu";
      for (std::int32_t w = 1; w < nord; ++w) {
        l += " + " + std::string(text::trim(loci.loc[ix(list[ix(w)])]));
        if (list[ix(w)] == o.marker) l += "(M)";
      }
      outstream::line(l);
    }
    std::string l = std::string("Random: ") + ranmod(model);
    if (model == 5 || model == 7) {
      l += "{" + std::string(text::trim(loci.loc[ix(o.marks[1])]));
      for (std::int32_t t = 2; t <= nmark; ++t) l += "-" + std::string(text::trim(loci.loc[ix(o.marks[ix(t)])]));
      l += "}";
    }
    outstream::line(l);
    outstream::line();
    outstream::line("Number of families         = " + iw(nfam, 7));
    outstream::line("Number of MZ twinships     = " + iw(twins, 7));
    outstream::line("Number of observations     = " + iw(nobs, 7));
    if (nmark >= 2 && relpairs > 0)
      outstream::line("Rel pairs perfect IBD info = " +
                      fw(100.0 * static_cast<double>(perfect) / static_cast<double>(relpairs), 9, 1) + "%");
  }
  if (plevel >= -1)
    for (const std::string& a : aliased)
      outstream::line("NOTE:  " + a + " is aliased by the variables before it and is left out of the model.");
  // 13. Parameters.
  Fit fit;
  fit.type = type;
  fit.optimizer = o.optimizer;
  fit.plevel = plevel;
  fit.tol = o.tol;
  // Room for the largest model: the fixed effects, two components and a residual. The threshold
  // model has no residual parameter and uses one slot fewer.
  const std::int32_t n3 = nf + 3;
  fit.x.assign(ix(n3 + 1), 0.0);
  fit.xl.assign(ix(n3 + 1), -unbounded);
  fit.xu.assign(ix(n3 + 1), unbounded);
  if (o.optimizer == 3) {
    const std::int32_t npt = 2 * n3 + 1;
    // The workspace is sized for the largest parameter count, so the fits with fewer parameters
    // can share it. The last added 1 is for slot 0.
    fit.w.assign(ix((npt + 5) * (npt + n3) + 3 * n3 * (n3 + 5) / 2 + 1), 0.0);
    likelihoods::install_objectives();
  }
  // 14. Start values.
  double tvar = standardised ? 1.0 : tsd * tsd;
  // With only an intercept the start comes straight from the trait mean, put on the threshold
  // scale for type 2. With covariates the least-squares coefficients are used.
  if (nf == 1) {
    fit.x[1] = type == 1 ? (standardised ? 0.0 : tmean) : statfuns::ppnd(1.0 - tmean);
    if (plevel >= 2) {
      outstream::line(" Observed mean = " + fw(tmean, 9, 4));
      outstream::line(" Intercept     = " + fw(fit.x[1], 9, 4));
    }
  } else {
    for (std::int32_t c = 1; c <= nf; ++c) fit.x[ix(c)] = as164_class::b[ix(c)];
  }
  banner(plevel, "Base Model generating starting values.");
  // The bounds and start values below are multiples of tvar, so a value that is 0 or not a number
  // would leave the variances no range to move in.
  if (!(tvar > 0.0)) tvar = 1.0;

  // The sequence of fits.
  int ifail = 0;
  ibd_class::vc_typ = 1;
  // The component follows the fixed effects, and for a quantitative trait the residual comes after
  // it. The threshold model has no residual parameter: its component is measured against a
  // residual fixed at 1.
  std::int32_t npar = type == 1 ? nf + 2 : nf + 1;
  if (type == 1) {
    // Splits the variance evenly between component and residual. A variance of 4 starts both at 2
    // and lets the residual range from 0.0001 to 3.9996, while the component keeps the wide
    // default bounds.
    fit.x[ix(nf + 1)] = fit.x[ix(nf + 2)] = tvar / 2.0;
    fit.xl[ix(nf + 2)] = 0.0001;
    fit.xu[ix(nf + 2)] = 0.9999 * tvar;
  } else {
    // A ratio of 0.5 to the residual corresponds to a share of 0.5/1.5, or one third of the total.
    fit.x[ix(nf + 1)] = 0.5;
    fit.xl[ix(nf + 1)] = 0.0001;
    fit.xu[ix(nf + 1)] = 99.999;
  }
  // The sequence stops, with a note and nothing reported, at an interrupt
  // or when a fit (or the start) has no likelihood: a value that is no
  // number (trait values so large that their squares overflow), or a
  // family whose covariance cannot be inverted or whose threshold
  // probability cannot be integrated.
  auto trouble = [](double f) {
    // The order matters. An interrupt may leave an arbitrary value and is reported as itself, and
    // a value that is not a number would also fail the last comparison and be taken for a singular
    // family.
    if (interrupt::irupt != 0) return status::interrupted;
    if (std::isnan(f)) return status::not_a_number;
    if (!(f < unbounded)) return status::singular;
    return status::ok;
  };
  // The lines of a window in a scan: its first marker with the counts and
  // the results, then each further marker with the counts.
  auto window_lines = [&](const std::string& results) {
    outstream::line((nmark >= 1 ? text::pad(text::rtrim(loci.loc[ix(o.marks[1])]), 20) : std::string(20, ' ')) + " " +
                    iw(nfam, 6) + " " + iw(nobs, 6) + " " + results);
    for (std::int32_t t = 2; t <= nmark; ++t)
      outstream::line(text::pad(text::rtrim(loci.loc[ix(o.marks[ix(t)])]).substr(0, 14), 20) + " " + iw(nfam, 6) +
                      " " + iw(nobs, 6));
  };
  // The common way out once the start values are set: prints the note for the status, releases the
  // work matrices and hands the status back, so a caller can return its result directly. The
  // pedigree name is read from the families, so the release has to come last.
  auto abandon = [&](int st) {
    if (st == status::interrupted) {
      outstream::line("NOTE:  Fit abandoned at an interrupt.");
    } else if (st == status::no_convergence) {
      outstream::line("NOTE:  The model could not be fitted: no estimates are given.");
    } else if (st == status::separated) {
      // A scan number of 0 means no scan is running, and the note is then printed each time.
      // Within a scan only the first window prints it.
      if (markerscan::current_scan == 0 || separation_noted != markerscan::current_scan) {
        if (plevel >= -1) outstream::line();
        separation::note();
        separation_noted = markerscan::current_scan;
      }
    } else if (st == status::not_a_number) {
      outstream::line("NOTE:  The likelihood is not a number: the fit is abandoned.");
    } else {
      const std::int32_t k = likelihoods::failed_family;
      const std::string which = k >= 1 && k <= nfam
                                    ? " of pedigree " + std::string(text::rtrim(ped.pedigree[ix(ibd_class::families[ix(k)].ped)]))
                                    : std::string();
      outstream::line(type == 1 ? "NOTE:  The covariance matrix" + which +
                                      " cannot be inverted: the fit is abandoned."
                                : "NOTE:  The threshold likelihood" + which +
                                      " cannot be integrated: the fit is abandoned.");
      if (type == 2 && mftcontrol::mftalgo == 2 && k >= 1 && k <= nfam &&
          ibd_class::families[ix(k)].n > mftfuns::max_vars)
        outstream::line("       It has " + iw(ibd_class::families[ix(k)].n, 0) +
                        " members in the fit; the Genz integrator takes at most " + iw(mftfuns::max_vars, 0) + ".");
    }
    // A window of a scan has its line all the same, showing that it tested
    // nothing.
    if (plevel == 0 && model >= 5 && model <= 8 && st != status::interrupted) {
      const std::string none = formatter::aw("-", 6);
      window_lines(formatter::aw("-", 10) + " " + none + " " + none + "      0 VC");
    }
    ibd_class::release();
    r.pval = 1.0;
    return st;
  };
  // A minimiser that stopped short of a minimum (its fault reported) left
  // no estimates: every later fit starts from them, and the report would
  // show them.
  auto failed = [&] {
    // An interrupt is not treated as a failed fit here, so that the check by trouble can report it
    // under its own status.
    if (ifail == 0 || interrupt::irupt != 0) return false;
    varmet_optimizer::vmerr(ifail, budget);
    return true;
  };
  // Affected and unaffected members split by the fixed effects alone: the
  // thresholds run off to infinity along the separating direction, the
  // likelihood rising towards its bound without reaching it, so there is
  // no estimate to report.
  if (type == 2 && separated_outcomes(nf)) return abandon(status::separated);
  // Tests the start itself first, so a family that cannot be evaluated is named before the
  // minimiser spends its evaluations.
  if (const int st0 = trouble(fit.objective(npar)); st0 != status::ok) return abandon(st0);
  const double l1 = fit.minimise(npar, ifail);
  if (const int st1 = trouble(l1); st1 != status::ok) return abandon(st1);
  if (failed()) return abandon(status::no_convergence);
  // Leaves the starting fit out of the evaluation count shown in the report.
  fit.maxeval = 0;
  // Turns a ratio to a residual of 1 into a share of the total: 0.5 gives 1/3 and 3 gives 0.75.
  // The sign is dropped because the minimiser may return a negative value.
  auto prop = [](double v) { return std::fabs(v) / (std::fabs(v) + 1.0); };
  // Later fits overwrite fit.x, so the fixed effects of the model to be reported are set aside
  // here.
  std::vector<double> beta(ix(nf + 1), 0.0);
  auto save_beta = [&] {
    for (std::int32_t c = 1; c <= nf; ++c) beta[ix(c)] = fit.x[ix(c)];
  };
  double g1 = 0.0, g2 = 0.0, ge = 0.0, l2 = 0.0, lr = 0.0, chi2q = 0.0;
  std::int32_t reported = npar;  // parameter count of the reported model
  bool two = false;              // the reported model has two components
  const bool pair_model = !one_component(model);
  if (pair_model) {
    banner(plevel, "2 variance components model");
    ibd_class::vc_typ = 2;
    if (type == 1) {
      npar = nf + 3;
      // The residual must move up to its new slot before slot nf + 2 is reused for the second
      // component, which starts close to 0. The fit thus begins almost at the one-component
      // solution.
      fit.x[ix(nf + 3)] = fit.x[ix(nf + 2)];
      fit.x[ix(nf + 2)] = 0.0001;
      fit.xl[ix(nf + 3)] = 0.0001;
      fit.xu[ix(nf + 3)] = 0.9999 * tvar;
      fit.xl[ix(nf + 2)] = 0.0001;
      fit.xu[ix(nf + 2)] = 0.9999 * tvar;
    } else {
      npar = nf + 2;
      fit.x[ix(nf + 2)] = 0.0;
      fit.xl[ix(nf + 2)] = 0.0;
      fit.xu[ix(nf + 2)] = 0.9999;
    }
    fit.minimise(npar, ifail);
    if (failed()) return abandon(status::no_convergence);
    // The value is computed afresh at the final parameters, after the failure code has been
    // checked, so l2 is sure to belong to the estimates saved next.
    l2 = fit.objective(npar);
    if (const int st2 = trouble(l2); st2 != status::ok) return abandon(st2);
    save_beta();
    if (type == 1) {
      g1 = std::fabs(fit.x[ix(nf + 1)]);
      g2 = std::fabs(fit.x[ix(nf + 2)]);
      ge = std::fabs(fit.x[ix(nf + 3)]);
      // Goes back to the one-component layout for the refit: the first component takes over the
      // second and the residual moves down a slot. Estimates of 2, 1 and 3 become 3 and 3, which
      // keeps the total variance.
      fit.x[ix(nf + 1)] = g1 + g2;
      fit.x[ix(nf + 2)] = ge;
      fit.xl[ix(nf + 2)] = 0.0001;
      fit.xu[ix(nf + 2)] = 0.9999 * tvar;
    } else {
      g1 = prop(fit.x[ix(nf + 1)]);
      g2 = prop(fit.x[ix(nf + 2)]);
      ge = 1.0 - g1 - g2;
    }
    // The two-component model counts as the reported one for now; the branch below may replace it
    // with the simpler model.
    reported = npar;
    two = true;
    lr = l2;
  }
  double l3 = 0.0, lo = 0.0, hi = 0.0;
  bool interval = false;
  if (!(lik && pair_model)) {
    banner(plevel, "AE Model");
    // For a two-component model this fit is the null model for testing the second component. For a
    // one-component model it repeats the starting fit from its own solution.
    ibd_class::vc_typ = 1;
    npar = type == 1 ? nf + 2 : nf + 1;
    l3 = fit.minimise(npar, ifail);
    if (const int st3 = trouble(l3); st3 != status::ok) return abandon(st3);
    if (failed()) return abandon(status::no_convergence);
    // Both values are -2 ln L, so their difference is the likelihood-ratio statistic for the
    // second component: 1004.2 against 1000.0 gives 4.2.
    if (pair_model) chi2q = l3 - l2;
    // Both runs fit the same model from different starts. A gap above 0.1 means that at least one
    // of them stopped away from the minimum.
    if (std::fabs(l3 - l1) > 0.1) {
      outstream::line();
      outstream::line("NOTE:  Repeat runs of base model differed by " + gw(std::fabs(l3 - l1), 14, 6) + ":");
      outstream::line("       -2*LL1 = " + fw(l1, 14, 6) + " -2*LL2 = " + fw(l3, 14, 6));
      if (type == 2 && mftcontrol::mftalgo == 2)
        outstream::line("       Interval for -2*LL2 =" + formatter::free_real(likelihoods::mftlik_interval[1]) +
                        formatter::free_real(likelihoods::mftlik_interval[2]));
    }
    // Models 3 and 4 drop a second component whose statistic is 3.84 or less: 4.2 keeps both
    // components and 3.0 reports the simpler model. Models 5 to 8 keep theirs whatever the
    // statistic.
    const bool report_one = one_component(model) || ((model == 3 || model == 4) && chi2q <= 3.84);
    if (lik || (!lik && report_one)) {
      // The variance parameters as their absolute values: the same
      // objective, and the profile search runs on [0, estimate].
      for (std::int32_t i = nf + 1; i <= npar; ++i) fit.x[ix(i)] = std::fabs(fit.x[ix(i)]);
      lr = lik ? l3 : fit.objective(npar);
      if (const int str = trouble(lr); str != status::ok) return abandon(str);
      // Replaces any coefficients saved from the two-component fit, so the fixed effects printed
      // match the components printed.
      save_beta();
      g2 = 0.0;
      if (type == 1) {
        g1 = fit.x[ix(nf + 1)];
        ge = fit.x[ix(nf + 2)];
      } else {
        g1 = prop(fit.x[ix(nf + 1)]);
        ge = 1.0 - g1;
      }
      reported = npar;
      two = false;
      if (confounded) {
        // Moves the whole total into the residual. The parameters are changed as well as the
        // reported numbers, so both describe the same split.
        ge = type == 1 ? g1 + ge : 1.0;
        g1 = 0.0;
        fit.x[ix(nf + 1)] = 0.0;
        if (type == 1) fit.x[ix(nf + 2)] = ge;
      }
      if (!lik && confounded) {
        // The data cannot place the component anywhere within the total, so the interval runs from
        // 0 to the full total and no profile search is made.
        lo = 0.0;
        hi = type == 1 ? ge : 1.0;
        interval = true;
      } else if (!lik) {
        // Runs the search over parameter nf + 1 with lr as the reference minimum, so lr must
        // already be the objective at these very parameters.
        brent_vcdata::vcprofile(type, nf + 1, nf, npar, fit.x, lr, lo, hi);
        interval = true;
        if (interrupt::irupt != 0) return abandon(status::interrupted);
      }
    }
  }
  // Residual-only fit.
  double l4 = 0.0, chi2f = 0.0;
  if (!lik) {
    banner(plevel, "E Model");
    ibd_class::vc_typ = 0;
    // Keeps the parameter count of the reported model, so the residual is still the last parameter
    // for type 1.
    npar = reported;
    if (type == 1 && nf == 1) {
      // With the mean as the only fixed effect the minimum has a closed form, n (ln variance + 1),
      // which is -2 ln L without its constant n ln(2 pi). With 100 observations and a variance of
      // 1 it is 100.
      l4 = nobs * (std::log(ml_variance()) + 1.0);
    } else {
      if (type == 1) {
        fit.xl[ix(npar)] = 0.0001;
        // The residual now has to carry the variance of the dropped components too, so its upper
        // bound is about twice as high as in the earlier fits.
        fit.xu[ix(npar)] = 1.9999 * tvar;
      }
      l4 = fit.minimise(npar, ifail);
    }
    if (const int st4 = trouble(l4); st4 != status::ok) return abandon(st4);
    // Both values are still on the scale of the fit here. lr is shifted to the scale of the data
    // further down, and taking the difference after that would add the shift to the statistic.
    chi2f = l4 - lr;
  }

  // Reporting.
  g1 *= type == 1 ? sv : 1.0;
  g2 *= type == 1 ? sv : 1.0;
  ge *= type == 1 ? sv : 1.0;
  if (type == 1) {
    lo *= sv;
    hi *= sv;
  }
  // A variance component of 0 lies at the edge of its range, so under the null hypothesis only
  // about half of the samples give a positive estimate, and the P value is halved. A statistic of
  // 2.71 has a tail of about 0.10 and gives 0.05.
  r.pval = 0.5 * statfuns::chip(chi2q, 1);
  // A standardised trait's likelihood back on the scale of the data, so
  // that fits by either minimiser compare.
  if (standardised) lr += nobs * std::log(sv);
  const std::int32_t kcomp = two ? 2 : 1;
  if (((model == 9 || model <= 4) && plevel >= -1) || (model >= 5 && model <= 8 && plevel >= 1)) {
    if (type == 2) {
      outstream::line();
      outstream::line("Trait mean / intercept     = " + gw(beta[1], 14, 6));
      outstream::line("Trait prevalence           = " + gw(statfuns::zp(beta[1]), 14, 6));
      for (std::int32_t c = 2; c <= nf; ++c)
        outstream::line("Beta " + text::pad(ix(c) < labels.size() ? labels[ix(c)] : "", 20) + "  = " +
                        gw(beta[ix(c)], 14, 6));
    } else {
      std::vector<double> vcv;
      // Takes the variances on the scale of the fit, so the rescaling done above is undone here.
      // The covariance matrix comes back in packed form.
      likelihoods::vcov(g1 / sv, g2 / sv, ge / sv, vcv);
      if (interrupt::irupt != 0) return abandon(status::interrupted);
      // The intercept on the data's scale is a combination of the
      // standardised design's coefficients, g' beta (the standardised
      // intercept is the mean at the covariates' means): its variance is
      // g' V g, not the variance of the first coefficient alone.
      std::vector<double> gvec(ix(nf + 1), 0.0);
      gvec[1] = sd;
      double b0 = 0.0;
      if (standardised) {
        b0 = tmean;
        for (std::int32_t c = 2; c <= nf; ++c)
          if (ix(c) < kinds.size() && kinds[ix(c)].plain) {
            // Removes the effect of centring the covariate. With trait mean 10, trait sd 2,
            // coefficient 0.5, covariate mean 4 and covariate sd 1, the offset is 10 - 2 * 0.5 * 4
            // = 6.
            b0 -= sd * beta[ix(c)] * kinds[ix(c)].mean / kinds[ix(c)].sd;
            gvec[ix(c)] = -sd * kinds[ix(c)].mean / kinds[ix(c)].sd;
          }
      }
      double v0 = 0.0;
      // The packed matrix holds one triangle only, so the larger index has to come first in the
      // lookup.
      for (std::int32_t i = 1; i <= nf; ++i)
        for (std::int32_t j = 1; j <= nf; ++j)
          v0 += gvec[ix(i)] * gvec[ix(j)] * vcv[ix(symmetric_matrix::pos(std::max(i, j), std::min(i, j)))];
      outstream::line();
      outstream::line("Trait mean / intercept     = " + gw(sd * beta[1] + b0, 14, 6) + " (ase=" +
                      gw(std::sqrt(std::max(v0, 0.0)), 14, 6) + ")");
      for (std::int32_t c = 2; c <= nf; ++c) {
        // A plain covariate was divided by its own sd, so its slope is divided by it too: 0.5 with
        // trait sd 2 and covariate sd 1 gives a slope of 1. Other columns only need the trait's
        // sd. The t ratio is the same on either scale.
        const double fc =
            standardised && ix(c) < kinds.size() && kinds[ix(c)].plain ? sd / kinds[ix(c)].sd : sd;
        const double se = std::sqrt(std::max(vcv[ix(symmetric_matrix::pos(c, c))], 0.0));
        outstream::line("Beta " + text::pad(ix(c) < labels.size() ? labels[ix(c)] : "", 20) + "  = " +
                        gw(fc * beta[ix(c)], 14, 6) + " (ase=" + gw(fc * se, 14, 6) +
                        ", t=" + gw(se > 0.0 ? beta[ix(c)] / se : 0.0, 9, 2) + ")");
      }
    }
    const double total = g1 + g2 + ge;
    // A total of 0 prints shares of 0% rather than dividing by 0.
    const double pct = total > 0.0 ? 100.0 / total : 0.0;
    auto share = [&](double g) { return fw(g, 12, 6) + " (" + fw(pct * g, 5, 1) + "%)"; };
    outstream::line();
    outstream::line(std::string(model == 1 || model == 7 ? "Familial variance          = "
                                                         : "Additive genetic variance  = ") +
                    share(g1));
    if (interval) outstream::line("95% Profile likelihood CI  = " + fw(lo, 12, 6) + " -- " + fw(hi, 12, 6));
    if (two) {
      const char* label = model == 4   ? "Dominance genetic variance = "
                          : model == 3 ? "Familial env variance      = "
                                       : "QTL genetic variance       = ";
      outstream::line(label + share(g2));
    }
    if (!lik) {
      outstream::line("Environmental variance     = " + share(ge));
      outstream::line("Model loglikelihood        = " + fw(-lr / 2.0, 14, 4));
      if (pair_model) {
        const char* label = model == 4   ? "Chi-square testing VD=0    = "
                            : model == 3 ? "Chi-square testing VC=0    = "
                                         : "Chi-square testing VQ=0    = ";
        outstream::line();
        outstream::line(label + fw(chi2q, 10, 2) + "     (df=1, P=" + fw(r.pval, 5, 3) + ")");
      }
      outstream::line();
      // Tests all the reported components together against the residual-only model, so the degrees
      // of freedom equal the number of components kept: one when models 3 and 4 fell back to the
      // simpler model.
      outstream::line(std::string(model == 1 || model == 7 ? "Chi-square testing VC=0    = "
                                                           : "Chi-square testing VG=0    = ") +
                      fw(chi2f, 10, 2) + "     (df=" + iw(kcomp, 0) + ", P=" + fw(statfuns::chip(chi2f, kcomp), 5, 3) +
                      ")");
      outstream::line("Total function evaluations = " + iw(fit.maxeval, 7));
    } else {
      outstream::line("Model loglikelihood        = " + fw(-lr / 2.0, 14, 4));
    }
    // A component estimated at 0 (below 0.05% of the total, shown as
    // 0.0%) lies on the boundary of its range: its interval ends there and
    // its test's null distribution is a mixture, as a reader should know.
    std::vector<std::string> bounded;
    auto at_bound = [&](double g) { return total > 0.0 && g < 5e-4 * total; };
    if (at_bound(g1)) bounded.push_back(model == 1 || model == 7 ? "Familial variance" : "Additive genetic variance");
    if (two && at_bound(g2))
      bounded.push_back(model == 4 ? "Dominance genetic variance"
                        : model == 3 ? "Familial env variance"
                                     : "QTL genetic variance");
    if (!lik && at_bound(ge)) bounded.push_back("Environmental variance");
    for (const std::string& b : bounded) {
      outstream::line("NOTE:  " + b + " lies on the boundary (0) of its range:");
      outstream::line("       its interval and tests are those of a boundary estimate.");
    }
    if (likelihoods::mftlik_nerrors >= 1) {
      outstream::line("NOTE: MFT likelihood estimation error exceeded the ");
      outstream::line("       selected threshold for " + iw(likelihoods::mftlik_nerrors, 0) + " pedigrees.");
    }
  } else if (plevel == 0) {
    // At print level 0 the linkage models write just this line for a window, in the same columns
    // as the dashes abandon prints for a window that could not be fitted.
    window_lines(fw(chi2q * 0.217142, 10, 1) + " " + pstring(r.pval) + " 1.0000      0 VC  " +
                 teststats::phist(r.pval, r.pval));
  }
  r.m2ll = lr;
  // Counts the fixed effects and the components, plus the residual for a quantitative trait. Two
  // design columns and two components give 5 parameters for type 1 and 4 for type 2.
  r.npar = type == 1 ? nf + 1 + kcomp : nf + kcomp;
  (void)reported;
  ibd_class::release();
  return status::ok;
}

}  // namespace varcom
