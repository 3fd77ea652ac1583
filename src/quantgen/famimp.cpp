/*
 * Fills the missing values of one trait from the means of a member's relatives. A first pass over
 * the active pedigrees stores each member's four relative means and feeds every observed member
 * into one least-squares accumulator per relative class. Only then are the accumulators solved,
 * since the printed table, the outlier list and the imputation all read the coefficients. The
 * imputation comes last and writes into ped, working from the stored means, so a value filled in
 * for one member never alters the prediction for another.
 */
#include "quantgen/famimp.hpp"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/wrsex.hpp"
#include "numerics/as164.hpp"

namespace famimp {

namespace {

using basics::missing;
using basics::missing_real;
using formatter::aw;
using formatter::free_int;
using formatter::free_real;
using formatter::fw;
using formatter::iw;

// Relative classes of the means.
constexpr int parents = 1, sibs = 2, spouses = 3, kids = 4;

// Accumulates one regression row by row, so the data are never held. The solver's arrays count
// from 1: cov keeps slot 0 spare before the 10 cells of a packed triangle for four columns (4 * 5
// / 2), which are intercept, sex, relative mean and response.
struct Fit {
  std::vector<double> cov = std::vector<double>(11, 0.0);
  std::int32_t rows = 0;
  std::array<double, 4> beta{};  // intercept, sex, relative mean
  Fit() { as164::inicov(4, 10, cov); }
  void add(double s, double m, double y, std::vector<double>& w) {
    // The response goes last, after the three predictors. The row is rebuilt on each call, so the
    // caller's buffer carries nothing from one call to the next.
    w = {0.0, 1.0, s, m, y};
    int fault = 0;
    as164::givenc(cov, 10, 4, w, 1.0, fault);
    ++rows;
  }
  void solve(std::vector<double>& work) {
    // With no rows beta keeps its zeros.
    if (rows == 0) return;
    int fault = 0;
    work.assign(5, 0.0);
    // Collinear columns have to be dealt with before the back substitution. If every member is
    // male, for example, the sex column is all 0 and carries no information.
    as164::alias(cov, 10, 4, 1e-15, work, fault);
    std::vector<double> b(4, 0.0);
    as164::bsub(cov, 10, 4, b, 3, fault);
    beta = {0.0, b[1], b[2], b[3]};
  }
  double predict(double s, double m) const { return beta[1] + beta[2] * s + beta[3] * m; }
};

double sexcode(std::int32_t sex) { return sex == 1 ? 0.0 : sex == 2 ? 1.0 : 0.5; }

std::string member_name(const ped_class::Ped_data& ped, std::int32_t i) {
  return std::string(text::rtrim(ped.pedigree[static_cast<std::size_t>(ped.pedno[static_cast<std::size_t>(i)])])) +
         "-" + std::string(text::rtrim(ped.id[static_cast<std::size_t>(i)]));
}

}  // namespace

std::int32_t famimp(std::string_view name, std::int32_t trait, ped_class::Ped_data& ped, std::int32_t plevel) {
  static_cast<void>(name);
  // Returns a copy of the value, so it serves for reading only; the imputation below has to assign
  // through plocus_el itself.
  auto y = [&](std::int32_t i) { return ped_class::plocus_el(ped, i, trait); };
  const auto n = static_cast<std::size_t>(ped.nobs) + 1;
  std::vector<std::array<double, 5>> mean(n);
  std::vector<std::array<std::int32_t, 5>> count(n);
  // The class constants index this array directly, so slots 0 and 1 stay empty: the parents' mean
  // is listed but has no regression.
  Fit fits[5];  // by relative class: sibs, spouses, kids
  std::vector<double> w;
  std::int64_t k = 0;
  double m = 0.0, ss = 0.0;
  if (plevel >= 2) outstream::line("ped id sex ego parent sib spouse offspring n1 n2 n3 n4");
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (ped.actset[static_cast<std::size_t>(p)] <= 0) continue;
    const std::int32_t first = ped.num[static_cast<std::size_t>(p - 1)] + 1, last = ped.num[static_cast<std::size_t>(p)];
    // Members of a pedigree are contiguous with the founders first. With num 5 and 9 around p and
    // 2 founders, the members are 6 to 9 and the nonfounders start at 8.
    const std::int32_t nonfounder = first + ped.nfound[static_cast<std::size_t>(p)];
    for (std::int32_t i = first; i <= last; ++i) {
      const auto u = static_cast<std::size_t>(i);
      std::array<double, 5> sum{};
      std::array<std::int32_t, 5> c{};
      // Drops missing values before they reach the sum or the count, so a mean covers observed
      // relatives only.
      auto put = [&](int r, double v) {
        if (v == missing_real) return;
        sum[static_cast<std::size_t>(r)] += v;
        ++c[static_cast<std::size_t>(r)];
      };
      const auto fa = ped.fa[u], mo = ped.mo[u];
      if (i >= nonfounder) {
        if (fa != missing) put(parents, y(fa));
        if (mo != missing) put(parents, y(mo));
        for (std::int32_t h = first; h <= last; ++h) {
          // A member is not its own sibling.
          if (h == i) continue;
          const auto hf = ped.fa[static_cast<std::size_t>(h)], hm = ped.mo[static_cast<std::size_t>(h)];
          // One shared parent is enough, and the single test adds a full sibling once, with the
          // same weight as a half sibling. The missing checks keep two unknown parents from
          // matching each other.
          if ((fa != missing && hf == fa) || (mo != missing && hm == mo)) put(sibs, y(h));
        }
      }
      // Spouses are found through shared children, so a childless couple does not count. Comparing
      // with the spouse last added stops consecutive children from adding the same one again:
      // children by X, X, Y add X once and Y once.
      std::int32_t last_spouse = missing;
      for (std::int32_t h = first; h <= last; ++h) {
        const auto hf = ped.fa[static_cast<std::size_t>(h)], hm = ped.mo[static_cast<std::size_t>(h)];
        if (hf != i && hm != i) continue;
        const std::int32_t other = hf == i ? hm : hf;
        if (other != missing && other != last_spouse && y(other) != missing_real) {
          put(spouses, y(other));
          last_spouse = other;
        }
        put(kids, y(h));
      }
      for (std::size_t r = 1; r <= 4; ++r) mean[u][r] = c[r] == 0 ? missing_real : sum[r] / c[r];
      count[u] = c;
      const double s = sexcode(ped.sex[u]);
      if (plevel >= 2) {
        std::string l = std::string(text::rtrim(ped.pedigree[static_cast<std::size_t>(p)])) + " " +
                        std::string(text::rtrim(ped.id[u])) + free_int(ped.sex[u]) + free_real(y(i));
        for (std::size_t r = 1; r <= 4; ++r) l += free_real(mean[u][r]);
        for (std::size_t r = 1; r <= 4; ++r) l += free_int(c[r]);
        outstream::line(l);
      }
      const double yi = y(i);
      if (yi == missing_real) continue;
      ++k;
      // Running mean and sum of squares over all observed values. For 10 then 20, the second step
      // has d = 10, moves m to 15 and adds 100 * 1 / 2 = 50 to ss, giving variance 50.
      const double d = yi - m;
      m += d / static_cast<double>(k);
      ss += d * d * static_cast<double>(k - 1) / static_cast<double>(k);
      // One observed member gives up to three rows, one for each class in which it has observed
      // relatives.
      for (int r : {spouses, sibs, kids}) {
        if (mean[u][static_cast<std::size_t>(r)] != missing_real) fits[r].add(s, mean[u][static_cast<std::size_t>(r)], yi, w);
      }
    }
  }
  for (int r : {sibs, spouses, kids}) fits[r].solve(w);
  // The lower bound of 1 on the divisor avoids dividing by zero with fewer than two observed
  // values.
  const double sd = std::sqrt(ss / static_cast<double>(std::max<std::int64_t>(k - 1, 1)));

  outstream::line();
  outstream::line("Relation       N    Intercept          Sex         Beta");
  const std::pair<int, const char*> rows[] = {{kids, "Offspr  "}, {sibs, "Siblings"}, {spouses, "Spouses "}};
  for (const auto& [r, label] : rows) {
    const Fit& f = fits[r];
    outstream::line(std::string(label) + iw(f.rows, 8) + " " + fw(f.beta[1], 12, 4) + " " + fw(f.beta[2], 12, 4) +
                    " " + fw(f.beta[3], 12, 4));
  }
  outstream::line();

  if (plevel >= 0) {
    outstream::line();
    outstream::line("Outliers (>3 SDs)");
    outstream::line();
    outstream::line("Regression   ID                      Observed       Expected    StdRes  Relatives-Mean");
    outstream::line("---------- ---------------------- -------------- -------------- ------- --------------");
    const std::pair<int, const char*> checks[] = {{sibs, "Sibling"}, {spouses, "Spouse"}, {kids, "Offspring"}};
    for (std::int32_t p = 1; p <= ped.nped; ++p) {
      // The same skip as in the first pass is needed here and in the imputation: means of inactive
      // pedigrees were never set and hold 0, which would pass for an observed mean.
      if (ped.actset[static_cast<std::size_t>(p)] <= 0) continue;
      for (std::int32_t i = ped.num[static_cast<std::size_t>(p - 1)] + 1; i <= ped.num[static_cast<std::size_t>(p)]; ++i) {
        const double yi = y(i);
        if (yi == missing_real) continue;
        const auto u = static_cast<std::size_t>(i);
        for (const auto& [r, label] : checks) {
          const double rm = mean[u][static_cast<std::size_t>(r)];
          if (rm == missing_real) continue;
          const double e = fits[r].predict(sexcode(ped.sex[u]), rm);
          const double z = (yi - e) / sd;
          // Written as a negation so that a z that is not a number, as 0 / 0 when sd is 0, is
          // skipped too.
          if (!(std::fabs(z) > 3.0)) continue;
          std::string id = member_name(ped, i);
          if (id.size() > 22) id.resize(22);
          outstream::line(aw(label, 10) + " " + aw(id, 22) + " " + fw(yi, 14, 6) + " " + fw(e, 14, 6) + " " +
                          fw(z, 7, 2) + " " + fw(rm, 14, 6));
        }
      }
    }
    outstream::line();
  }

  std::int32_t imputed = 0;
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (ped.actset[static_cast<std::size_t>(p)] <= 0) continue;
    for (std::int32_t i = ped.num[static_cast<std::size_t>(p - 1)] + 1; i <= ped.num[static_cast<std::size_t>(p)]; ++i) {
      if (y(i) != missing_real) continue;
      const auto u = static_cast<std::size_t>(i);
      int r = 0;
      const char* tag = "";
      if (mean[u][kids] != missing_real) {
        r = kids;
        tag = " (Kids x=";
      } else if (mean[u][spouses] != missing_real) {
        r = spouses;
        tag = " (Spouse x=";
      } else if (mean[u][sibs] != missing_real) {
        r = sibs;
        tag = " (Sibs x=";
      } else {
        // Observed parents alone do not help: without a mean in one of the three fitted classes
        // the value stays missing.
        continue;
      }
      const double rm = mean[u][static_cast<std::size_t>(r)];
      // Example: coefficients 5, 2 and 0.5 for a female whose relatives average 40 give 5 + 2 + 20
      // = 27.
      const double v = fits[r].predict(sexcode(ped.sex[u]), rm);
      ped_class::plocus_el(ped, i, trait) = v;
      ++imputed;
      if (plevel >= 1) {
        outstream::line("Imputed " + member_name(ped, i) + " (" + wrsex(ped.sex[u]) + ") to be " + fw(v, 0, 4) + tag + fw(rm, 0, 4) + ")");
      }
    }
  }
  outstream::line("Imputed " + iw(imputed, 6) + " missing values.");
  return imputed;
}

}  // namespace famimp
