/*
 * Classifies the words of an expression line and runs the line over the members of the active
 * pedigrees. typwords gives each word a kind, tag and value; evalped keeps these as a template
 * and, for each member, restores it, loads the member's values, has the evaluator reduce the list
 * and passes results that name a locus to store_result. The loci, their name hash and the records
 * are shared data that these functions use and change directly. Assigned diploid markers are
 * checked again only after the last member, if the settings ask for it.
 */
#include "expressions/expression_entry.hpp"

#include <algorithm>
#include <cmath>

#include "checks/genotype_elimination.hpp"
#include "checks/mendel_check.hpp"
#include "checks/start_genotypes.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/automatic_data.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/valuetext.hpp"
#include "expressions/evaluator.hpp"
#include "expressions/parser_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "dataset/allele_tokens.hpp"

using numwords::isreal;

using namespace expression_kinds;

namespace {


using basics::ix;

bool missing_literal(std::string_view w) { return w == "x/x" || w == "X/X" || w == "./."; }

// An allele code a genotype may hold: missing, a numbered allele 1..999 or
// a letter, either sign (a negative allele is present but filled in).
bool legal_allele(double a) {
  if (a == basics::missing_real) return true;
  const double m = std::fabs(a);
  if (m >= 1.0 && m <= 999.0) return true;
  // Letters are held as 10000 plus the character code, so A is 10065 and its filled-in form
  // -10065. 0 and 1000 fail both tests.
  const double c = m - 10000.0;
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string person(std::int32_t i, const ped_class::Ped_data& w) {
  return std::string(text::rtrim(w.pedigree[ix(w.pedno[ix(i)])])) + "-" +
         std::string(text::rtrim(w.id[ix(i)]));
}

// A result number: whole numbers in their digits, others in the shortest
// text that reads back as the same value.
std::string number_text(double v) {
  // Below 1e15 a whole double fits the 64-bit integer exactly, so the cast loses nothing.
  if (v == std::trunc(v) && std::fabs(v) < 1e15) return formatter::iw(static_cast<std::int64_t>(v), 0);
  return std::string(text::trim(formatter::free_real(v)));
}

}  // namespace

namespace expression_entry {

// Reads the word without judging it: one without a slash comes back as a missing genotype, and an
// unreadable allele as the missing code. isgeno has to be asked first, as typwords does.
void getgeno(std::string_view word, double& a1, double& a2, std::int8_t& kind) {
  const std::string_view w = text::rtrim(word);
  a1 = a2 = basics::missing_real;
  kind = missing_genotype;
  if (missing_literal(w)) return;
  const std::size_t p = w.find('/');
  if (p == std::string_view::npos) return;
  // A word that also ends in a slash, such as /3/, names a single allele, the text between the
  // first and last slash: here 3 - 0 - 2 = 1 character from position 1. It becomes a plain number,
  // so eq can compare it with either allele of a genotype.
  if (p + 1 < w.size() && w.back() == '/') {
    const double a = allele_tokens::aval(w.substr(p + 1, w.size() - p - 2), 1);
    a1 = a2 = a;
    kind = number;
    return;
  }
  double x = allele_tokens::aval(w.substr(0, p), 1);
  double y = allele_tokens::aval(w.substr(p + 1), 1);
  // Keeps the smaller allele first, so that 2/1 and 1/2 are equal when the evaluator compares them
  // column by column.
  if (x > y) std::swap(x, y);
  a1 = x;
  a2 = y;
  kind = genotype;
}

// Both alleles must be readable; a word with a slash but no allele codes is left to the later
// tests in typwords.
bool isgeno(std::string_view word) {
  const std::string_view w = text::rtrim(word);
  if (missing_literal(w)) return true;
  if (w.empty() || w.find('/') == std::string_view::npos) return false;
  const std::size_t p = w.find('/');
  if (p + 1 < w.size() && w.back() == '/') return allele_tokens::aval(w.substr(p + 1, w.size() - p - 2), 1) != basics::missing;
  return allele_tokens::aval(w.substr(0, p), 1) != basics::missing && allele_tokens::aval(w.substr(p + 1), 1) != basics::missing;
}

// Positions start at 1, so 0 can mean not found. The second bound protects against a table shorter
// than n.
int isinenv(std::string_view word, int n, const std::vector<std::string_view>& table) {
  const std::string_view w = text::rtrim(word);
  for (int k = 1; k <= n && ix(k) < table.size(); ++k)
    if (text::rtrim(table[ix(k)]) == w) return k;
  return 0;
}

// Absence is reported by the missing code, not by 0 as in isinenv. The first match wins when a key
// occurs twice.
void findlist(std::int32_t key, int n, const std::vector<std::int32_t>& list, int& position) {
  position = basics::missing;
  for (int k = 1; k <= n && ix(k) < list.size(); ++k) {
    if (list[ix(k)] == key) {
      position = k;
      return;
    }
  }
}

// The order of the tests settles words that fit several kinds: operator tokens come before
// automatic variables, these before locus names, and locus names before missing signs, genotypes
// and numbers. A locus named NA thus hides the missing sign NA. ok ends as 0 for an unknown word,
// 1 when no locus occurs and 2 when at least one does.
void typwords(int first, int last, const std::vector<std::string>& words,
              std::vector<std::int8_t>& wtyp, std::vector<std::int32_t>& wtag,
              std::vector<std::array<double, 2>>& expr, int& ok) {
  using namespace locus_data;
  // An existing hash is used as it stands; a size of 0 or less is the sign that it must be built.
  if (lochash.size <= 0) lochash_class::make_lochash(nloci, loc, lochash);
  ok = 1;
  for (int i = first; i <= last; ++i) {
    const auto s = ix(i);
    const std::string_view w = text::rtrim(words[s]);
    wtag[s] = 0;
    expr[s] = {basics::missing_real, basics::missing_real};

    std::int32_t code = 0;
    for (std::int32_t c = 1; c <= parser_data::ntokens; ++c) {
      if (w == parser_data::token[ix(c)]) {
        code = c;
        break;
      }
    }
    if (code != 0) {
      wtyp[s] = op;
      wtag[s] = code;
      continue;
    }
    for (std::int32_t k = 1; k <= automatic_data::nauto; ++k) {
      if (w == text::rtrim(automatic_data::env[ix(k)])) {
        code = k;
        break;
      }
    }
    if (code != 0) {
      wtyp[s] = automatic;
      wtag[s] = code;
      continue;
    }
    // Only the first name_length characters take part in the lookup, so the rest of a longer word
    // is ignored.
    const std::string_view name = text::rtrim(w.substr(0, std::min(w.size(), name_length)));
    const std::int32_t k = name.empty() ? 0 : idhash_class::find_hashtab(name, loc, lochash);
    if (k >= 1 && k <= nloci) {
      // Says trait or marker only; whether the value is missing is settled for each member by
      // loadvar.
      wtyp[s] = !locus_types::ismarker(loctyp[ix(k)]) ? trait : marker;
      wtag[s] = k;
      ok = 2;
      continue;
    }
    if (w == "x" || w == "X" || w == "." || w == "NA") {
      wtyp[s] = missing;
      continue;
    }
    if (isgeno(w)) {
      std::int8_t kind = 0;
      getgeno(w, expr[s][0], expr[s][1], kind);
      wtyp[s] = kind;
      continue;
    }
    if (!w.empty() && isreal(w)) {
      const double v = fval(w);
      wtyp[s] = number;
      expr[s] = {v, v};
      continue;
    }
    outstream::screen_line("ERROR: token \"" + std::string(w) + "\" not recognised.");
    // The words after the unknown one are left unclassified, so the lists must not be evaluated
    // when ok is 0.
    ok = 0;
    return;
  }
}

// last ends as the first column of the last number or legal genotype printed. A missing result
// does not reset it: for the results 3 and x it stays 3.
void wrans(std::string_view prefix, int n, const std::vector<std::array<double, 2>>& expr,
           const std::vector<std::int8_t>& wtyp, const std::vector<std::int32_t>& wtag,
           double& last) {
  last = basics::missing_real;
  for (int i = 1; i <= n; ++i) {
    const auto s = ix(i);
    const std::string pre(prefix);
    if (wtyp[s] == number) {
      outstream::line(pre + number_text(expr[s][0]));
      last = expr[s][0];
    } else if (wtyp[s] == genotype) {
      const double a1 = std::trunc(expr[s][0]), a2 = std::trunc(expr[s][1]);
      // Arithmetic can produce values that are no alleles, as 1/999 plus 1 gives 2/1000, so the
      // test comes before the casts.
      if (legal_allele(a1) && legal_allele(a2)) {
        outstream::line(pre + wrgtp(static_cast<std::int32_t>(a1), static_cast<std::int32_t>(a2),
                                    '/', "", 1, 9));
        last = expr[s][0];
      } else {
        outstream::line(pre + "Allele out of range ");
      }
    } else if (wtyp[s] == missing_genotype) {
      outstream::line(pre + "   x/x");
    } else if (!(wtyp[s] == op && wtag[s] == parser_data::colon)) {
      outstream::line(pre + "MISS");
    }
  }
}

namespace {

// What one assignment line did to the dataset.
struct Evalped_counts {
  std::int64_t total = 0;      // members of the active pedigrees
  std::int64_t recoded = 0;    // values stored
  std::int64_t tomissing = 0;  // of them present values made missing
  std::int64_t failed = 0;     // records not evaluable (or with an illegal genotype)
};

// Expects c.failed to be raised before the call: at plevel 1 the first ten failures are then
// printed and the eleventh is not.
void note_failure(std::int32_t i, const ped_class::Ped_data& w, const Evalped_counts& c,
                  std::string_view text, int plevel) {
  if (plevel >= 2 || (plevel == 1 && c.failed <= 10))
    outstream::line(std::string(text) + person(i, w) + ".");
}

// Stores the value of one result word of locus k for member i.  Returns
// false for an illegal genotype (nothing stored).
bool store_result(std::int32_t i, std::int32_t k, std::int8_t kind, std::array<double, 2> v,
                  ped_class::Ped_data& w, Evalped_counts& c, int plevel) {
  using namespace locus_data;
  const std::int32_t typ = loctyp[ix(k)];
  const std::int32_t q = locpos[ix(k)];
  auto lname = [&] { return text::quoted(text::rtrim(loc[ix(k)])); };
  double x = v[0];
  if (!ismis(kind) && x == basics::missing_real) x = basics::missing_real - 0.001;  // a computed value equal to the missing code is no missing value

  // A computed variable has no column to store in. Its result is printed at any plevel and still
  // counts as recoded.
  if (locus_types::basekind(typ) == locus_types::computed) {
    ++c.recoded;
    outstream::line(person(i, w) + " at " + lname() + " => " + formatter::fw(x, 12, 4));
    return true;
  }
  if (!locus_types::ismarker(typ)) {
    // Reverses the shift made by loadvar: 0 is stored as 1, and anything above 0 as 2.
    if (locus_types::basekind(typ) == locus_types::affection && x != basics::missing_real) x = x <= 0.0 ? 1.0 : 2.0;
    // A trait without a valid column is passed over, uncounted, and does not make the record a
    // failure.
    if (q < 1 || q > w.plocus_cols) return true;
    double& cell = ped_class::plocus_el(w, i, q);
    ++c.recoded;
    // The old value is needed here and in the printed line, and cell refers to the stored one, so
    // the write comes last.
    if (cell != basics::missing_real && x == basics::missing_real) ++c.tomissing;
    if (plevel >= 2)
      outstream::line("Recoded " + person(i, w) + " at " + lname() + " from " +
                      formatter::fw(cell, 12, 4) + " to " + formatter::fw(x, 12, 4));
    cell = x;
    return true;
  }

  // Calculated alleles are rounded, 1.6 to 2, and a 0 is taken as missing, so assigning 0 to a
  // marker asks for a missing genotype.
  double b1 = std::round(v[0]), b2 = std::round(v[1]);
  if (b1 == 0.0) b1 = basics::missing_real;
  if (b2 == 0.0) b2 = basics::missing_real;
  bool legal = legal_allele(b1) && legal_allele(b2);
  // An illegal value may lie outside the integer range, where the cast would be undefined, so 0
  // stands in until the refusal below.
  auto a1 = static_cast<std::int32_t>(legal ? b1 : 0.0);
  auto a2 = static_cast<std::int32_t>(legal ? b2 : 0.0);
  ped_class::order_alleles(a1, a2);
  const bool in_alleles = q > 0 && q + 1 <= w.glocus_cols;
  const bool in_snps = q < 0 && w.hassnps != 0;
  // A genotype the marker's store cannot hold is as illegal as a bad allele.
  if (legal && in_snps && !ped_class::snp_storable(w.hassnps, a1, a2)) legal = false;
  if (!legal || !(in_alleles || in_snps)) return false;
  ++c.recoded;
  // Must come before set_geno, which replaces the genotype that is tested here and printed below.
  if (ped_class::observed(i, q, w) && x <= 0.0) ++c.tomissing;
  if (plevel >= 2) {
    std::int32_t o1 = basics::missing, o2 = basics::missing;
    ped_class::get_geno(i, q, q + 1, w, o1, o2);
    outstream::line("Recoded " + person(i, w) + " at " + lname() + " from " +
                    wrgtp(o1, o2, '/', "", 1, 7) + " to " + wrgtp(a1, a2, '/', "", 1, 7));
  }
  return ped_class::set_geno(i, q, q + 1, w, a1, a2) == 0;
}

// The Mendelian check and new genotype sets at one marker just assigned,
// over a copy of the locus types in which it is the only active marker.
void recheck_marker(std::int32_t target, const Evalped_settings& st,
                    std::vector<std::int32_t>& types, std::int32_t& nproblems,
                    std::int32_t& ndiscard) {
  using namespace locus_data;
  // Copied afresh on each call, so the changes made for the previous marker are gone and loctyp
  // itself keeps its values.
  types.assign(loctyp.begin(), loctyp.end());
  for (std::int32_t k = 1; k <= nloci; ++k) {
    std::int32_t& t = types[ix(k)];
    if (k == target) {
      // An assigned marker may be a dropped one; taking the flag off in the copy lets the check
      // cover it.
      if (!locus_types::isactive(t)) t -= locus_types::dropped_flag;
    } else if (locus_types::isactivemarker(t)) {
      t += 16;
    }
  }
  auto& w = pedigree_data::work;
  // The check goes first because it may delete genotypes, and the sets are then built from what it
  // leaves. imp 3 takes the exclusion method, any other value from 0 up takes start, and a
  // negative one makes no sets.
  mendel_check::check(1, nloci, loc, types, locpos, locnotes, locstat, w, st.errdrop, ndiscard, nproblems,
        st.plevel);
  if (st.imp == 3) {
    std::int32_t nimputed = 0;
    genotype_elimination::exclude(3, nloci, loc, types, locpos, w, nproblems, nimputed, st.plevel);
  } else if (st.imp >= 0) {
    start_genotypes::start(st.maxtry, nloci, loc, types, locpos, w, alleles_class::allele_buffer, nproblems,
          st.plevel);
  }
}

}  // namespace

// Each member's results are stored before the next member is evaluated. A failed evaluation is
// counted and skipped without ending the run, while an unknown word ends the call before any
// record is touched.
void evalped(int n, const std::vector<std::string>& words, std::vector<std::int8_t>& wtyp,
             std::vector<std::int32_t>& wtag, std::vector<std::array<double, 2>>& expr,
             const Evalped_settings& st) {
  using namespace locus_data;
  auto& w = pedigree_data::work;
  int ok = 0;
  typwords(1, n, words, wtyp, wtag, expr, ok);
  if (ok == 0) return;
  // The template every record starts from: evaluation consumes the list.
  const std::vector<std::int8_t> ttyp(wtyp.begin(), wtyp.begin() + n + 1);
  const std::vector<std::int32_t> ttag(wtag.begin(), wtag.begin() + n + 1);
  const std::vector<std::array<double, 2>> texpr(expr.begin(), expr.begin() + n + 1);

  Evalped_counts c;
  std::vector<std::int32_t> markers;  // every marker the line assigned
  double last = basics::missing_real;
  for (std::int32_t p = 1; p <= w.nped; ++p) {
    if (w.actset[ix(p)] <= 0) continue;
    // num holds running totals: with num[1] = 4 and num[2] = 9, pedigree 2 has the members 5 to 9.
    for (std::int32_t i = w.num[ix(p - 1)] + 1; i <= w.num[ix(p)]; ++i) {
      ++c.total;
      // Restores positions 0 to n. Words beyond n, left by a list that addcolon made longer, are
      // not read before they are written again.
      std::copy(ttyp.begin(), ttyp.end(), wtyp.begin());
      std::copy(ttag.begin(), ttag.end(), wtag.begin());
      std::copy(texpr.begin(), texpr.end(), expr.begin());
      evaluator::loadvar(i, nloci, loctyp, locpos, w, 1, n, wtyp, wtag, expr);
      // parser changes the count it is given, so it works on a copy and n stays valid for the next
      // member.
      int m = n, res = 0;
      evaluator::parser(m, wtyp, wtag, expr, res);
      if (res != 0) {
        ++c.failed;
        note_failure(i, w, c, "NOTE:  Could not evaluate expression for ", st.plevel);
        continue;
      }
      bool illegal = false;
      for (int j = 1; j <= m; ++j) {
        const std::int8_t kind = wtyp[ix(j)];
        // A kind up to 8 names no locus, so there is nowhere to store the result. A trait plus 1
        // without an assignment ends here, because binop gives arithmetic results a plain kind.
        if (kind <= 8) {
          if (st.plevel >= 2) wrans(person(i, w) + " => ", m, expr, wtyp, wtag, last);
          continue;
        }
        const std::int32_t k = wtag[ix(j)];
        if (k < 1 || k > nloci) continue;
        if (!store_result(i, k, kind, expr[ix(j)], w, c, st.plevel)) {
          // Two illegal genotypes in one record count as one failure, and the loop still goes on
          // to the other results.
          if (!illegal) {
            ++c.failed;
            note_failure(i, w, c, "NOTE:  Expression gives illegal genotype result for ",
                         st.plevel);
          }
          illegal = true;
          continue;
        }
        const std::int32_t t = loctyp[ix(k)];
        // Each marker is entered once, however many members were assigned. Haploid markers are
        // left out and so get no recheck.
        if (locus_types::ismarker(t) && !locus_types::ishaploid(t) &&
            std::find(markers.begin(), markers.end(), k) == markers.end())
          markers.push_back(k);
      }
    }
  }

  std::int32_t nproblems = 0, ndiscard = 0;
  // Waits until every member is stored; a check in between would set the new genotypes of some
  // relatives against the old ones of others.
  if (st.chek != 0 && !markers.empty()) {
    std::vector<std::int32_t> types;
    for (const std::int32_t k : markers) recheck_marker(k, st, types, nproblems, ndiscard);
  }

  // A negative plevel suppresses the summary only; the values are stored and the recheck is done
  // by now.
  if (st.plevel < 0) return;
  outstream::line("Recoded " + formatter::iw(c.recoded, 0) + " values.");
  if (c.tomissing > 0)
    outstream::line("Including " + formatter::iw(c.tomissing, 0) + " values to missing.");
  // At least 1, so the percentages are defined even when no pedigree is active.
  const double total = static_cast<double>(std::max<std::int64_t>(c.total, 1));
  if (c.failed > 0)
    outstream::screen_line("Could not evaluate expression for " + formatter::iw(c.failed, 0) +
                           " records (" + formatter::fw(100.0 * c.failed / total, 5, 1) +
                           "%), which are left unchanged.");
  if (nproblems > 0) {
    outstream::line();
    outstream::line("NOTE:  Evaluation of expressions gave rise to " +
                    formatter::iw(nproblems, 0) + " Mendelian inconsistencies (" +
                    formatter::fw(100.0 * nproblems / total, 5, 1) + "%)");
    if (st.errdrop > 1)
      outstream::line("       Resolved these by deleting " + formatter::iw(ndiscard, 0) +
                      " genotypes.");
  }
}

}  // namespace expression_entry
