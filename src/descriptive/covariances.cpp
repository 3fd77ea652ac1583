/*
 * Computes means, standard deviations and covariances or correlations of variables over the active
 * pedigrees, and prints eigenvalue analyses. docov feeds complete records through value_of into
 * running sums of products, scales and prints them, and in mode 3 goes on to principal components;
 * doeigen does a similar analysis for a matrix read from a unit. Matrices are packed lower
 * triangles, 1-based and indexed by pos. eigen overwrites its input with the eigenvalues and puts
 * the vectors in the columns of z, so steps that need the matrix must precede that call.
 */
#include "descriptive/covariances.hpp"

#include <cmath>
#include <string_view>

#include "dataset/covariate_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/read_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "kinship/eigen.hpp"
#include "numerics/symmetric_matrix.hpp"
#include "numerics/teststats.hpp"

namespace {

using basics::ix;
using formatter::fw;
using formatter::iw;
using symmetric_matrix::pos;

std::size_t ux(std::int64_t k) { return static_cast<std::size_t>(k); }

// Prints the items after head, per_line to a line; further lines start
// with indent.
void print_items(const std::string& head, const std::vector<std::string>& items,
                 std::size_t per_line, std::string_view indent) {
  std::string l = head;
  for (std::size_t k = 0; k < items.size(); ++k) {
    // The test k > 0 prevents a break before the first item. The last line is printed after the
    // loop, so an empty list still prints head.
    if (k > 0 && k % per_line == 0) {
      outstream::line(l);
      l = std::string(indent);
    }
    l += items[k];
  }
  outstream::line(l);
}

// Reduces a variable of whatever type to one number. A marker gives the mean of its two alleles,
// held in columns q and q + 1, so 1/2 becomes 1.5; a computed variable is worked out by autovar;
// affection codes 1 and 2 become 0 and 1.
double value_of(std::int32_t i, std::int32_t k, std::int32_t nloci,
                const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
                const ped_class::Ped_data& work) {
  const std::int32_t code = loctyp[ix(k)], q = locpos[ix(k)];
  if (locus_types::ismarker(code)) {
    std::int32_t a1 = 0, a2 = 0;
    ped_class::get_geno(i, q, q + 1, work, a1, a2);
    return (a1 + a2) / 2.0;
  }
  if (locus_types::kind(code) == locus_types::computed) {
    double v = basics::missing_real;
    read_data::autovar(i, q, nloci, loctyp, locpos, work, v);
    return v;
  }
  const double v = ped_class::plocus_el(work, i, q);
  return locus_types::kind(code) == locus_types::affection ? v - 1.0 : v;
}

// Column j of the n x n matrix z (by columns), row i.
double element(const std::vector<double>& z, std::int32_t n, std::int32_t i, std::int32_t j) {
  // Slot 0 is unused: for n = 3, row 2 of column 3 is z[2 + 2 * 3] = z[8].
  return z[ux(i) + ux(j - 1) * ux(n)];
}

std::vector<std::string> proportions(const std::vector<double>& ev, double sum) {
  std::vector<std::string> r;
  for (const double e : ev) r.push_back("  " + fw(e / sum, 5, 3) + "    ");
  return r;
}

constexpr std::string_view nine_blanks = "         ";

}  // namespace

namespace covariances {

std::string corr_field(double r) {
  // Values from -0.995 down would round to "-1.00", one column too wide for the field of four.
  if (std::isfinite(r) && r <= -0.995) return "-1.0";
  std::string s = fw(r, 4, 2);
  // A leading zero becomes a blank, so 0.25 is shown as " .25".
  if (s.size() == 4 && s[0] == '0' && s[1] == '.') s[0] = ' ';
  return s;
}

// Takes sums of squares and products and leaves correlations off the diagonal and variances on it.
// Sums of squares 4 and 9 with a cross product of 3 give 3 / (2 * 3) = 0.5.
void covcor(std::int32_t p, std::int32_t m, std::vector<double>& a) {
  if (p < 1) return;
  // Must run before the diagonal is divided: with variances already in place each correlation
  // would come out m - 1 times too large.
  for (std::int32_t i = 2; i <= p; ++i)
    for (std::int32_t j = 1; j < i; ++j)
      a[ux(pos(i, j))] /= std::sqrt(a[ux(pos(i, i))]) * std::sqrt(a[ux(pos(j, j))]);
  // With fewer than two records the diagonal stays as it is, which avoids a divisor of zero or
  // less.
  for (std::int32_t i = 1; i <= p; ++i)
    if (m > 1) a[ux(pos(i, i))] /= m - 1;
}

}  // namespace covariances

void docov(int mode, std::int32_t p, const std::vector<std::int32_t>& list, std::int32_t nloci,
           const std::vector<std::string>& loc, const std::vector<std::int32_t>& loctyp,
           const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& work) {
  if (p < 1) {
    outstream::line("ERROR: No active traits.");
    return;
  }
  // Size of the packed triangle, 6 for p = 3, formed in 64 bits because p * (p + 1) can exceed
  // int32.
  const std::int64_t np = static_cast<std::int64_t>(p) * (p + 1) / 2;
  std::vector<double> x(ix(p) + 1, 0.0), mean(ix(p) + 1, 0.0), a(ux(np) + 1, 0.0);
  std::int32_t m = 0, members = 0;
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[ix(k)] < 1) continue;
    for (std::int32_t i = work.num[ix(k - 1)] + 1; i <= work.num[ix(k)]; ++i) {
      ++members;
      // A record that fails is dropped for all variables, so the means and products rest on the
      // same m records.
      if (!covariate_data::complete(false, i, p, list, locpos, loctyp, work)) continue;
      for (std::int32_t v = 1; v <= p; ++v)
        x[ix(v)] = value_of(i, list[ix(v)], nloci, loctyp, locpos, work);
      // Raised first, so that dssp gets the count including this record.
      ++m;
      teststats::dssp(p, m, 1, x, mean, a);
    }
  }

  outstream::line();
  outstream::line(std::string("Variable        Mean      Stand Dev  ") +
                  (mode == 2 ? "Covariances" : "Correlation"));
  outstream::line("---------- ------------ ------------ ---------------------");
  const std::string indent(36, ' ');
  if (mode == 2) {
    const double d = m > 1 ? m - 1.0 : 1.0;
    for (std::int64_t e = 1; e <= np; ++e) a[ux(e)] /= d;
  } else {
    covariances::covcor(p, m, a);
  }
  // Both branches above leave the diagonal as variances, so its square root serves as the standard
  // deviation in each mode.
  for (std::int32_t j = 1; j <= p; ++j) {
    const std::string head = text::pad(loc[ix(list[ix(j)])], 10) + " " + fw(mean[ix(j)], 12, 4) +
                             " " + fw(std::sqrt(a[ux(pos(j, j))]), 12, 4);
    std::vector<std::string> items;
    // Outside mode 2 the diagonal is written as a fixed "1.00", because its slot still holds a
    // variance.
    for (std::int32_t i = 1; i <= j; ++i) {
      if (mode == 2)
        items.push_back(" " + formatter::gw_readback(a[ux(pos(j, i))], 12, 4));
      else
        items.push_back(" " + (i == j ? std::string("1.00") : covariances::corr_field(a[ux(pos(j, i))])));
    }
    print_items(head, items, 12, indent);
  }
  // Set only now, after the listing has taken its standard deviations; eigen then works on a
  // correlation matrix.
  if (mode != 2)
    for (std::int32_t j = 1; j <= p; ++j) a[ux(pos(j, j))] = 1.0;

  outstream::line();
  outstream::line("Number of variables     =" + iw(p, 7));
  const double pct = members > 0 ? 100.0 * m / members : 0.0;
  outstream::line("No. usable observations =" + iw(m, 7) + "      ( " + fw(pct, 5, 1) + "%)");
  if (mode != 3) return;

  std::vector<double> z;
  if (eigen::eigen(1, p, a, z) != status::ok) return;  // interrupted
  // Largest component first.
  std::vector<double> ev;
  double sum = 0.0;
  for (std::int32_t c = p; c >= 1; --c) {
    ev.push_back(a[ix(c)]);
    sum += a[ix(c)];
  }
  outstream::line();
  outstream::line("Variances for the principal components");
  std::vector<std::string> items;
  for (const double e : ev) items.push_back(" " + formatter::gw_readback(e, 10, 4));
  print_items(std::string(nine_blanks), items, 6, nine_blanks);
  outstream::line("Proportion of total variance due to each component");
  print_items(std::string(nine_blanks), proportions(ev, sum), 6, nine_blanks);
  outstream::line("Loadings of each variable on components");
  for (std::int32_t v = 1; v <= p; ++v) {
    items.clear();
    // The columns run from p down like the variances above, so each loading stands in the place of
    // its own component.
    for (std::int32_t c = p; c >= 1; --c) items.push_back(fw(element(z, p, v, c), 7, 4) + "    ");
    print_items(text::pad(loc[ix(list[ix(v)])], 10), items, 6, std::string(10, ' '));
  }
}

void doeigen(std::int32_t n, int unit) {
  std::vector<double> a, z;
  if (!symmetric_matrix::read_triangle(n, unit, a)) return;
  // Printed before eigen replaces the contents of a.
  symmetric_matrix::printmat(n, a, symmetric_matrix::Row_format{0, 10, 6, 3});
  if (eigen::eigen(1, n, a, z) != status::ok) return;  // interrupted
  std::vector<double> ev;
  double sum = 0.0;
  // The order eigen returned is kept, and the columns of the eigenvectors below follow it, so
  // column c belongs to value c.
  for (std::int32_t c = 1; c <= n; ++c) {
    ev.push_back(a[ix(c)]);
    sum += a[ix(c)];
  }
  outstream::line("Eigenvalues: ");
  std::vector<std::string> items;
  for (const double e : ev) items.push_back(" " + formatter::gw_readback(e, 10, 4));
  print_items("", items, 6, "");
  outstream::line("Proportion variance: ");
  print_items("", proportions(ev, sum), 6, "");
  outstream::line("Eigenvectors: ");
  for (std::int32_t i = 1; i <= n; ++i) {
    items.clear();
    for (std::int32_t c = 1; c <= n; ++c) items.push_back(" " + formatter::gw_readback(element(z, n, i, c), 10, 4));
    print_items("", items, 6, "");
  }
}
