/*
 * Lists parent-child pairs whose difference in age or birth date is too small to be plausible.
 * testage prints the heading, walks the active pedigrees and hands each non-founder that has a
 * value to testpage, once per parent. testpage computes the difference, prints a row when it does
 * not exceed the threshold and may then blank the parent's value. Both work on the same dataset
 * column, so with dropping on, the rows printed depend on the order in which children are visited.
 */
#include "checks/agecheck.hpp"

#include <cmath>
#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"

namespace agecheck {

namespace {

constexpr double missing = basics::missing_real;

// Fw.d with an explicit sign: "+" before a value that is not negative.
std::string signed_fw(double v, int w, int d) {
  std::string s = formatter::fw(v, w, d);
  // A minus sign is already explicit, and asterisks mean the number did not fit its field.
  if (s.find('-') != std::string::npos || s.find('*') != std::string::npos) return s;
  const std::size_t p = s.find_first_not_of(' ');
  if (p == 0 || p == std::string::npos) return formatter::stars(w);
  // The plus takes the blank just before the first digit, so the width is unchanged; with no blank
  // to spare the field is starred instead.
  s[p - 1] = '+';
  return s;
}

// The first n characters of a fixed-length text, blank-padded.
std::string first(std::string_view s, std::size_t n) { return text::pad(s, n); }

}  // namespace

void testage(int mode, std::string_view name, std::int32_t q, double threshold,
             ped_class::Ped_data& work, std::int32_t errdrop) {
  outstream::line();
  if (mode == 1)
    outstream::line("Checking for age inconsistencies using variable " + text::quoted(text::trim(name)) +
                    ".");
  else
    outstream::line("Checking for DOB inconsistencies using variable " + text::quoted(text::trim(name)) +
                    ".");
  // A threshold of zero or less is not announced but still applies in testpage.
  if (threshold > 0.0) {
    if (mode == 3) {
      outstream::line("Threshold for inconsistencies = " +
                      formatter::iw(static_cast<std::int64_t>(threshold), 11) + " days (" +
                      formatter::fw(threshold / 365.25, 4, 1) + " years)");
    } else {
      outstream::line("Threshold for inconsistencies = " + formatter::fw(threshold, 16, 4));
    }
  }
  if (errdrop >= 1) outstream::line("Dropping any parental values that give rise to an inconsistency.");
  outstream::line();
  outstream::line(std::string("Pedigree      Parent ID    Parental DOB    Child ID     Child DOB         Diff ") +
                  (mode == 3 ? "(yrs)" : "     "));
  outstream::line(
      "------------ ------------ --------------- ------------ --------------- ----------------");
  for (std::int32_t k = 1; k <= work.nped; ++k) {
    if (work.actset[static_cast<std::size_t>(k)] <= 0) continue;
    // Founders come first in a pedigree's index range: with num[k-1] = 10, nfound[k] = 3 and
    // num[k] = 18, the children are 14 to 18.
    const std::int32_t lo = work.num[static_cast<std::size_t>(k - 1)] +
                            work.nfound[static_cast<std::size_t>(k)] + 1;
    const std::int32_t hi = work.num[static_cast<std::size_t>(k)];
    for (std::int32_t i = lo; i <= hi; ++i) {
      if (ped_class::plocus_el(work, i, q) == missing) continue;
      testpage(mode, q, k, i, 1, threshold, work, errdrop);
      testpage(mode, q, k, i, 2, threshold, work, errdrop);
    }
  }
}

void testpage(int mode, std::int32_t q, std::int32_t k, std::int32_t child, int parent,
              double threshold, ped_class::Ped_data& work, std::int32_t errdrop) {
  const std::int32_t par = parent == 1 ? work.fa[static_cast<std::size_t>(child)]
                                       : work.mo[static_cast<std::size_t>(child)];
  if (par < 1 || par > work.nobs) return;
  const double pv = ped_class::plocus_el(work, par, q);
  const double cv = ped_class::plocus_el(work, child, q);
  if (pv == missing || cv == missing) return;
  double diff;
  if (mode == 1)
    diff = pv - cv;
  else if (mode == 2)
    diff = cv - pv;
  else
    diff = timelib::tojulian(cv) - timelib::tojulian(pv);
  // A difference equal to the threshold is listed; a NaN difference is not.
  if (!(diff <= threshold)) return;

  std::string row = first(work.pedigree[static_cast<std::size_t>(k)], 12) + " " +
                    first(work.id[static_cast<std::size_t>(par)], 12);
  const std::string childid = formatter::aw(text::trim(work.id[static_cast<std::size_t>(child)]), 12);
  if (mode == 3) {
    // The difference is tested in days but printed in years.
    row += formatter::nx(3) + wrdate(pv, 10, 2) + formatter::nx(4) + childid + formatter::nx(3) +
           wrdate(cv, 10, 2) + formatter::nx(3) + signed_fw(diff / 365.25, 14, 2);
  } else {
    row += formatter::fw(pv, 16, 4) + " " + childid + formatter::fw(cv, 16, 4) +
           signed_fw(diff, 16, 4);
  }
  outstream::line(row);
  // This also affects a parent who is a non-founder still to be visited: testage then skips it as
  // a child.
  if (errdrop >= 1) ped_class::plocus_el(work, par, q) = missing;
}

}  // namespace agecheck
