/*
 * Switches pedigrees between active and inactive by rewriting the levels in actset. selped,
 * selped_fil and doselect reach a verdict per active pedigree from patterns, a file or a
 * condition; a pass raises the level by one and a failure flips its sign. For files of individual
 * IDs, selped_fil relies on findids, which leaves its matches in w.untyped. unsel reads the
 * recorded magnitudes to bring dropped pedigrees back. These routines also renew w.maxact, which
 * has to agree with the levels.
 */
#include "expressions/selection.hpp"

#include <algorithm>
#include <cstdlib>

#include "foundations/basics.hpp"
#include "dataset/idhash_funs.hpp"
#include "dataset/matchid.hpp"
#include "foundations/filesys.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/string_utilities.hpp"
#include "foundations/text.hpp"

using filesys::filecols;
using filesys::iscomment;

namespace {

using basics::ix;

// num holds running totals, so the difference of neighbours is the pedigree's size; num[0] must
// exist for the first one.
inline std::int32_t size_of(const ped_class::Ped_data& w, std::int32_t p) {
  return w.num[ix(p)] - w.num[ix(p - 1)];
}

// Patterns are cut to the length of a stored name. The result is a view into word, so it must be
// used before that string changes, as the line buffer in selped_fil does at the next read.
std::string_view pattern_of(std::string_view word) {
  return text::rtrim(word.substr(0, std::min(word.size(), ped_class::name_length)));
}

// Sets the level of an active pedigree by the outcome of a selection.
void pass_or_drop(ped_class::Ped_data& w, std::int32_t p, bool pass, std::int32_t& count,
                  std::int32_t& largest, int plevel) {
  // The level must be positive on entry: a failure turns 2 into -2 and a pass makes it 3, but
  // negating an already dropped pedigree would make it active again.
  std::int32_t& level = w.actset[ix(p)];
  if (!pass) {
    level = -level;
    return;
  }
  ++count;
  largest = std::max(largest, size_of(w, p));
  ++level;
  if (plevel >= 1)
    outstream::line("Selected pedigree " + text::pad(w.pedigree[ix(p)], ped_class::name_length));
}

void close_selection(ped_class::Ped_data& w, std::int32_t count, std::int32_t largest) {
  w.maxact = largest;
  outstream::line();
  outstream::line("Selected " + formatter::iw(count, 0) + " pedigrees.");
}

}  // namespace

// Applies the same level rule as pass_or_drop, but keeps its own totals because it also reports
// the individuals in the selected pedigrees.
void doselect(int mode, std::int32_t n, const conditions::Condition& cond,
              const std::vector<std::string>& words, ped_class::Ped_data& w, evaluator::Word_kinds& wtyp,
              evaluator::Word_tags& wtag, evaluator::Word_values& expr, std::int32_t& individuals, int plevel) {
  if (plevel >= -1) conditions::prexpr(mode, n, cond.first, cond.last, words);
  std::int32_t selected = 0, largest = 0;
  individuals = 0;
  for (std::int32_t p = 1; p <= w.nped; ++p) {
    std::int32_t& level = w.actset[ix(p)];
    if (level <= 0) continue;
    std::int32_t hits = 0, deciding = 0;
    bool pass = false;
    for (std::int32_t i = w.num[ix(p - 1)] + 1; i <= w.num[ix(p)]; ++i) {
      if (!conditions::condition_holds(cond, i, w, wtyp, wtag, expr)) continue;
      ++hits;
      // For "at least n" the scan can stop at the nth hit, and that member is the one named in the
      // message.
      if ((mode == 3 || mode == 4) && hits >= n) {
        pass = true;
        deciding = i;
        break;
      }
    }
    // "Exactly n" can only be judged after the whole pedigree has been scanned, since a later
    // member may push the count past n. With n = 0 it selects pedigrees in which no member
    // satisfies the condition.
    if (mode == 5 && hits == n) {
      pass = true;
      deciding = w.num[ix(p)];
    }
    if (!pass) {
      level = -level;
      continue;
    }
    ++selected;
    individuals += size_of(w, p);
    largest = std::max(largest, size_of(w, p));
    if (plevel >= 2 && deciding >= 1)
      outstream::line("Pedigree " + std::string(text::rtrim(w.pedigree[ix(p)])) +
                      " selected via individual " + formatter::aw(text::trim(w.id[ix(deciding)]), 8));
    ++level;
  }
  w.maxact = largest;
  if (plevel >= -1) {
    outstream::line();
    outstream::line("Number of pedigrees selected=" + formatter::iw(selected, 5) + " (" +
                    formatter::iw(individuals, 7) + " individuals)");
    outstream::line();
  }
}

namespace selection {

// One matching pattern settles a pedigree, so both loops stop at the first match. An empty range
// of words matches nothing: modes 1 and 3 then drop the active pedigrees and modes 2 and 4 keep
// them.
void selped(int mode, int first, int last, const std::vector<std::string>& words,
            ped_class::Ped_data& w, int plevel) {
  std::int32_t count = 0, largest = 0;
  for (std::int32_t p = 1; p <= w.nped; ++p) {
    if (w.actset[ix(p)] <= 0) continue;
    bool matched = false;
    for (int k = first; k <= last && !matched; ++k) {
      const std::string_view pat = pattern_of(words[ix(k)]);
      if (mode <= 2) {
        matched = string_utilities::strfind(pat, w.pedigree[ix(p)], 1);
      } else {
        for (std::int32_t i = w.num[ix(p - 1)] + 1; i <= w.num[ix(p)] && !matched; ++i)
          matched = string_utilities::strfind(pat, w.id[ix(i)], 1);
      }
    }
    // The comparison reverses the verdict for the negative modes: in mode 2 an unmatched pedigree
    // gives false == false and passes, a matched one gives true == false and is dropped.
    pass_or_drop(w, p, matched == (mode == 1 || mode == 3), count, largest, plevel);
  }
  close_selection(w, count, largest);
}

void selped_fil(int mode, fileio::Ioport& port, idhash_class::Hash_table& hashtab,
                ped_class::Ped_data& w, int plevel) {
  const bool negated = mode == 2 || mode == 4;
  // Starts with the verdict for a pedigree the file never mentions: kept in the negative modes,
  // dropped in the others. A match then sets the opposite.
  std::vector<std::uint8_t> flag(ix(w.nped) + 1, negated ? 1 : 0);
  std::string line(50, ' ');
  if (mode <= 2) {
    int ios = 0;
    for (;;) {
      fileio::readline(port, line, ios);
      if (ios != 0) break;
      if (iscomment(line)) continue;
      const std::string_view pat = pattern_of(line);
      for (std::int32_t p = 1; p <= w.nped; ++p) {
        if (w.actset[ix(p)] > 0 && string_utilities::strfind(pat, w.pedigree[ix(p)], 1)) {
          flag[ix(p)] = mode == 1 ? 1 : 0;
          break;
        }
      }
    }
  } else {
    // Column 0 for the pedigree and 1 for the ID makes findids match on individual ID alone.
    findids(port, line, 0, 1, hashtab, w, plevel);
    // findids can return before sizing untyped, when there are no individuals or hashing fails;
    // the test keeps the loop from reading past its end.
    if (w.untyped.size() > ix(w.nobs))
      for (std::int32_t i = 1; i <= w.nobs; ++i)
        if (w.untyped[ix(i)] == 0) flag[ix(w.pedno[ix(i)])] = mode == 3 ? 1 : 0;
  }
  // Levels change only now, after the whole file has been read, so the order of its lines cannot
  // drop a pedigree while later lines are still being matched.
  std::int32_t count = 0, largest = 0;
  for (std::int32_t p = 1; p <= w.nped; ++p)
    if (w.actset[ix(p)] > 0) pass_or_drop(w, p, flag[ix(p)] != 0, count, largest, plevel);
  close_selection(w, count, largest);
}

// Mode 1 looks up pedigree and ID together, mode 2 the ID alone.
void findids(fileio::Ioport& port, std::string& line, int pedcol, int idcol,
             idhash_class::Hash_table& hashtab, ped_class::Ped_data& w, int plevel) {
  if (w.nobs <= 0) return;
  int mode = 1;
  if (pedcol >= 1 && idcol >= 1) {
    mode = 1;
  } else if (pedcol < 1 && idcol >= 1) {
    mode = 2;
  } else {
    // Also reached with a pedigree column but no ID column; the given pedcol is then replaced by
    // the layout found in the file.
    int maxfields = 0;
    filecols(port, line, 10, maxfields, plevel);
    if (maxfields == 1) {
      mode = 2;
      idcol = 1;
    } else {
      mode = 1;
      pedcol = 1;
      idcol = 2;
    }
  }
  // The table is rebuilt when it is stale or was keyed the other way, since keys of one mode
  // cannot answer lookups of the other.
  if (!hashtab.uptodate || hashtab.keytype != mode) {
    if (hashids(mode, w, hashtab, 80, plevel - 1) != 0) return;
  }
  // Marks everyone as unmatched, discarding earlier contents; slot 0 is idle.
  w.untyped.assign(ix(w.nobs) + 1, 1);
  outstream::line();
  outstream::line(mode == 1 ? "Matching on pedigree and individual ID" : "Matching on individual ID");

  // At least two columns, because fields[2] is read below even when only one ID column is wanted.
  const int ncols = std::max(mode == 1 ? std::max(pedcol, idcol) : idcol, 2);
  std::vector<std::string> fields(ix(ncols) + 1, std::string(40, ' '));
  std::int64_t records = 0, matches = 0, duplicates = 0;
  int ios = 0;
  for (;;) {
    fileio::readline(port, line, ios);
    if (ios != 0) break;
    if (iscomment(line)) continue;
    int nw = 0;
    scanner::args(line, nw, fields, ' ', mode == 1 ? 1 : 4);
    const std::string_view w1 = text::rtrim(fields[1]);
    const std::string_view w2 = text::rtrim(fields[2]);
    std::string_view pedword, idword;
    if (mode == 1) {
      // Records too short for the wanted columns are passed over and do not enter the totals.
      if (nw < 2 || nw < std::max(pedcol, idcol)) continue;
      pedword = text::rtrim(fields[ix(pedcol)]);
      idword = text::rtrim(fields[ix(idcol)]);
      if (pedword.substr(0, 3) == "ped" && idword == "id") continue;
    } else {
      if (nw < 1 || nw < idcol) continue;
      idword = text::rtrim(fields[ix(idcol)]);
      if (idword == "id") continue;
    }
    ++records;
    const std::int32_t e = matchid::matchid(mode, mode == 1 ? pedword : " ", idword, w, hashtab, plevel);
    if (e > 0) {
      // The mark doubles as a record of what was seen: the first match clears it, and a further
      // line for the same individual counts as a duplicate.
      if (w.untyped[ix(e)] != 0) {
        ++matches;
        w.untyped[ix(e)] = 0;
      } else {
        ++duplicates;
      }
    } else if (plevel >= 1) {
      std::string s = "NOTE:  Failed to match ID in \"" + std::string(w1);
      if (mode == 1) s += " " + std::string(w2);
      outstream::line(s + "\".");
    }
  }
  outstream::line("Read in " + formatter::iw(records, 0) + " records.");
  outstream::line();
  // Repeated lines are taken out of the denominator: 10 records with 2 duplicates and 6 matches
  // give 6/8 = 0.75. The floor of 1 avoids dividing by zero for an empty file.
  const double over = static_cast<double>(std::max<std::int64_t>(1, records - duplicates));
  outstream::line("Number of ID matches    = " + formatter::iw(matches, 0) + " (" +
                  formatter::fw(static_cast<double>(matches) / over, 6, 4) + ")");
  if (duplicates > 0)
    outstream::line("This excludes " + formatter::iw(duplicates, 0) + " duplicates in the ID file.");
  outstream::line("Prop of current dataset = " +
                  formatter::fw(static_cast<double>(matches) / std::max(1, w.nobs), 6, 4));
}

void unsel(ped_class::Ped_data& w, std::int32_t n, int plevel) {
  std::int64_t individuals = 0;
  if (n == 0) {
    // Overwrites the levels, so the record of earlier selections is gone afterwards.
    for (std::int32_t p = 1; p <= w.nped; ++p) w.actset[ix(p)] = 1;
    w.maxact = w.maxsiz;
    individuals = w.nobs;
  } else {
    if (plevel >= 3) {
      outstream::line("Pedigree   Level");
      outstream::line("---------- -----");
    }
    if (plevel >= 2)
      for (std::int32_t p = 1; p <= w.nped; ++p)
        outstream::line(formatter::aw(text::pad(w.pedigree[ix(p)], 10), 10) + " " +
                        formatter::iw(w.actset[ix(p)], 5));
    std::int32_t m = 0;
    for (std::int32_t p = 1; p <= w.nped; ++p) m = std::min(m, w.actset[ix(p)]);
    // For levels (3, -2, -1), m is -2: n = 1 gives k = 2 and revives the second pedigree, n = 2
    // gives k = 1 and revives the third as well. The sum is formed in 64 bits so that a large n
    // cannot overflow.
    const std::int64_t k = std::llabs(static_cast<std::int64_t>(n) - 1 + m);
    if (plevel >= 3) {
      outstream::line();
      outstream::line("Active pedigrees will be level >=" + formatter::iw(k, 0));
    }
    w.maxact = 0;
    for (std::int32_t p = 1; p <= w.nped; ++p) {
      std::int32_t& level = w.actset[ix(p)];
      const std::int32_t mag = std::abs(level);
      // Only the sign changes. Keeping the magnitude leaves the selection depth readable for a
      // later unsel.
      level = mag >= k ? mag : -mag;
      if (level > 0) {
        w.maxact = std::max(w.maxact, size_of(w, p));
        individuals += size_of(w, p);
      }
    }
  }
  if (plevel >= -1) {
    outstream::line();
    outstream::line("Number of active pedigrees=" + formatter::iw(ped_class::active_pedigrees(w), 6) + " (" +
                    formatter::iw(individuals, 0) + " individuals)");
    outstream::line();
  }
}

}  // namespace selection
