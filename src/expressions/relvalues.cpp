/*
 * Reduces a trait column to one number per member, taken over that member's relatives in the
 * active pedigrees, and can store it in a second column. getrelval turns the request into a class
 * and a statistic and goes pedigree by pedigree. For a class of relatives, gather fills a Lists
 * with those that have a value and prirelval summarises each list; a whole-pedigree request goes
 * to priallval, which leaves permuting to sample. The Lists object is reused, so gather must run
 * before prirelval for each pedigree. nproc runs on across pedigrees and governs both the cut-off
 * of printing and the closing total.
 */
#include "expressions/relvalues.hpp"
#include "foundations/basics.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "dataset/locus_types.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "dataset/valuetext.hpp"

namespace relvalues {

namespace {

using basics::ix;

enum Rel { offspring, son, daughter, parent, father, mother, sib, brother, sister, spouse, husband, wife, mztwin, all };

struct Class_word {
  const char* word;
  Rel rel;
  const char* label;
};
// Keys must be exactly three letters, because getrelval cuts the request to three before
// comparing: "daughters" becomes "dau" and finds daughter.
constexpr Class_word classes[] = {
    {"chi", offspring, "Off"}, {"off", offspring, "Off"}, {"son", son, "Son"},     {"dau", daughter, "Dau"},
    {"par", parent, "Par"},    {"fat", father, "Fat"},    {"mot", mother, "Mot"},  {"sib", sib, "Sib"},
    {"bro", brother, "Bro"},   {"sis", sister, "Sis"},    {"spo", spouse, "Spo"},  {"hus", husband, "Hus"},
    {"wif", wife, "Wif"},      {"mzt", mztwin, "MZ "}};

// The relatives of one pedigree: count -1 no relative of the class, else
// the relatives with a value (local member numbers 1..n).
struct Lists {
  // Slots 1..n are used and slot 0 is idle. The difference between -1 and 0 matters to "cou",
  // which reports 0 for a member whose relatives lack values but gives no result for a member
  // without such relatives.
  std::vector<std::int32_t> count;
  std::vector<std::vector<std::int32_t>> members;
  void reset(std::int32_t n, std::int32_t start) {
    count.assign(ix(n) + 1, start);
    // The outer vector only grows, so the inner ones keep their storage from one pedigree to the
    // next.
    if (members.size() < ix(n) + 1) members.resize(ix(n) + 1);
    for (auto& m : members) m.clear();
  }
  // Raises -1 to 0 and leaves a positive count alone, so it may be called again after add.
  void open(std::int32_t j) { count[ix(j)] = std::max(count[ix(j)], 0); }
  void add(std::int32_t j, std::int32_t r) {
    members[ix(j)].push_back(r);
    count[ix(j)] = static_cast<std::int32_t>(members[ix(j)].size());
  }
};

std::string head(const ped_class::Ped_data& w, std::int32_t p, std::int32_t i, std::string_view label) {
  return text::pad(std::string(w.pedigree[ix(p)]).substr(0, 12), 12) + " " +
         text::pad(std::string(w.id[ix(i)]).substr(0, 12), 12) + " " + std::string(label);
}

const char* yn(double v) { return v == 1.0 ? "n" : v == 2.0 ? "y" : "x"; }

// Works in local numbers: member j of pedigree p sits at dataset index base + j. Founders take up
// 1..nf, so the loops start at nf + 1 and reach parents through the links of their children.
void gather(Rel rel, const ped_class::Ped_data& w, std::int32_t p, std::int32_t col, Lists& l) {
  const std::int32_t base = w.num[ix(p - 1)], n = w.num[ix(p)] - base, nf = w.nfound[ix(p)];
  const auto val = [&](std::int32_t j) { return ped_class::plocus_el(w, base + j, col); };
  // The missing code must pass through unchanged; subtracting base would turn it into an ordinary
  // number that the later tests no longer recognise.
  const auto local = [&](std::int32_t i) { return i == basics::missing ? basics::missing : i - base; };
  const auto sex = [&](std::int32_t j) { return w.sex[ix(base + j)]; };
  switch (rel) {
    case offspring: case son: case daughter:
      l.reset(n, -1);
      for (std::int32_t k = nf + 1; k <= n; ++k) {
        if ((rel == son && sex(k) != 1) || (rel == daughter && sex(k) != 2)) continue;
        const std::int32_t f = local(w.fa[ix(base + k)]), m = local(w.mo[ix(base + k)]);
        for (const std::int32_t par : {f, m}) {
          if (par == basics::missing) continue;
          // Opened before the value is tested, so a parent whose children all lack a value ends
          // with 0 and not -1.
          l.open(par);
          if (val(k) != basics::missing_real) l.add(par, k);
        }
      }
      break;
    case parent: case father: case mother:
      l.reset(n, -1);
      for (std::int32_t k = nf + 1; k <= n; ++k) {
        // Opened before the parents are looked at, so a non-founder with no usable parent value
        // has count 0 while founders stay at -1.
        l.open(k);
        const std::int32_t f = local(w.fa[ix(base + k)]), m = local(w.mo[ix(base + k)]);
        if (rel != mother && f != basics::missing && val(f) != basics::missing_real) l.add(k, f);
        if (rel != father && m != basics::missing && val(m) != basics::missing_real) l.add(k, m);
      }
      break;
    case sib: case brother: case sister: {
      l.reset(n, -1);
      for (std::int32_t k = nf + 1; k <= n; ++k) l.open(k);
      std::int32_t end = n;
      // Takes full sibships from the end backwards as runs of neighbours with the same father and
      // mother, so full sibs must be stored next to each other. With nf = 2, members 3 to 5 of one
      // couple and 6 of another, the runs are 6..6 and then 3..5; end becomes 2 and the loop
      // stops.
      while (end > nf) {
        std::int32_t start = end;
        while (start - 1 > nf && w.fa[ix(base + start - 1)] == w.fa[ix(base + end)] &&
               w.mo[ix(base + start - 1)] == w.mo[ix(base + end)])
          --start;
        for (std::int32_t k = start; k <= end; ++k)
          for (std::int32_t o = start; o <= end; ++o) {
            if (o == k || val(o) == basics::missing_real) continue;
            if ((rel == brother && sex(o) != 1) || (rel == sister && sex(o) != 2)) continue;
            // An MZ co-twin is not counted as a sib. The link is tested from both sides because it
            // may be recorded on only one of the twins.
            if (w.imztwin[ix(base + o)] == base + k || w.imztwin[ix(base + k)] == base + o) continue;
            l.add(k, o);
          }
        end = start - 1;
      }
      break;
    }
    case spouse: case husband: case wife: {
      l.reset(n, -1);
      std::int32_t pf = basics::missing - 1, pm = basics::missing - 1;
      for (std::int32_t k = nf + 1; k <= n; ++k) {
        const std::int32_t f = local(w.fa[ix(base + k)]), m = local(w.mo[ix(base + k)]);
        // Couples are known only through their children, and neighbouring full sibs repeat the
        // same pair. Skipping the repeat keeps a spouse from being listed once per child.
        if (f == pf && m == pm) continue;
        pf = f;
        pm = m;
        if (f == basics::missing || m == basics::missing) continue;
        if (rel != wife) { l.open(m); if (val(f) != basics::missing_real) l.add(m, f); }
        if (rel != husband) { l.open(f); if (val(m) != basics::missing_real) l.add(f, m); }
      }
      break;
    }
    default:  // MZ twin
      l.reset(n, -1);
      for (std::int32_t k = nf + 1; k <= n; ++k) {
        const std::int32_t t = w.imztwin[ix(base + k)];
        if (t == basics::missing) continue;
        const std::int32_t tl = local(t);
        l.open(k);
        l.open(tl);
        if (val(tl) != basics::missing_real) l.add(k, tl);
        // The reverse entry is made here only when the co-twin has no link of its own; with links
        // on both sides, the co-twin's own turn adds it, and doing both would count this twin
        // twice.
        if (w.imztwin[ix(t)] == basics::missing && val(k) != basics::missing_real) l.add(tl, k);
      }
      break;
  }
}

// Callers raise nproc before asking, so at plevel 0 results 1 to 29 are printed and the 30th is
// the first held back.
bool shown(int plevel, std::int32_t nproc) { return plevel >= 1 || (plevel == 0 && nproc < 30); }

// Reads col while it fills newcol, so the two must be different columns; otherwise later members
// would be summarised from results already written.
void prirelval(const char* label, const std::string& stat, std::int32_t col, std::int32_t loctyp, std::int32_t p,
               const Lists& l, std::int32_t newcol, std::int32_t& nproc, ped_class::Ped_data& w, int plevel) {
  const std::int32_t base = w.num[ix(p - 1)], n = w.num[ix(p)] - base;
  const bool aff = locus_types::kind(loctyp) == locus_types::affection;
  const auto val = [&](std::int32_t j) { return ped_class::plocus_el(w, base + j, col); };
  if (plevel >= 2) {
    for (std::int32_t j = 1; j <= n; ++j) {
      const std::int32_t c = l.count[ix(j)];
      if (c < 0) continue;
      std::string line = head(w, p, base + j, label);
      if (c == 0) {
        line += "  Nil";
      } else {
        line += " " + formatter::iw(c, 3);
        for (const std::int32_t r : l.members[ix(j)])
          line += " " + std::string(text::rtrim(w.id[ix(base + r)])) + ": " +
                  (aff ? std::string(yn(val(r))) : formatter::gw_readback(val(r), 12, 4));
      }
      outstream::line(line);
    }
    outstream::line();
  }
  // An unknown statistic still gets the listing above, but newcol is left untouched.
  const bool known = stat == "sum" || stat == "mea" || stat == "min" || stat == "max" || stat == "cou" || stat == "sam";
  if (!known) return;
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::int32_t c = l.count[ix(j)];
    double value = basics::missing_real;
    bool made = false;
    // A count of 0 is a valid answer for "cou"; the other statistics need at least one value,
    // which also keeps the mean from dividing by zero and m[0] from reading an empty list.
    if (stat == "cou" ? c >= 0 : c >= 1) {
      made = true;
      ++nproc;
      const auto& m = l.members[ix(j)];
      if (stat == "sum" || stat == "mea") {
        double s = 0.0;
        for (const std::int32_t r : m) s += val(r);
        // Affection is coded 1 and 2, so taking off one per relative leaves the number affected:
        // 1, 2, 2 sums to 5, less 3 gives 2, and the mean becomes the proportion 2/3. Minimum,
        // maximum and sampled values keep the raw codes.
        if (aff) s -= c;
        value = stat == "mea" ? s / c : s;
      } else if (stat == "min" || stat == "max") {
        value = val(m[0]);
        for (const std::int32_t r : m) value = stat == "min" ? std::min(value, val(r)) : std::max(value, val(r));
      } else if (stat == "cou") {
        value = c;
      } else {
        const float u = rngs::random();
        // Maps u to 1..c: with c = 3, u = 0.5 gives 1.5, cut to 1, plus 1 is 2. The min catches a
        // product that rounds up to c.
        const std::int32_t pick = std::min(c, static_cast<std::int32_t>(u * static_cast<float>(c)) + 1);
        value = val(m[ix(pick - 1)]);
      }
    }
    if (made && shown(plevel, nproc)) {
      const std::string h = head(w, p, base + j, label);
      if (stat == "cou") outstream::line(h + formatter::iw(c, 13));
      else if (stat == "sam" && aff) outstream::line(h + std::string(12, ' ') + yn(value));
      else outstream::line(h + " " + formatter::fw(value, 16, 4));
    } else if (!made && c == 0 && shown(plevel, nproc)) {
      outstream::line(head(w, p, base + j, label) + std::string(12, ' ') + "x");
    }
    // Written for members without a result too, so they receive the missing code and not whatever
    // newcol held before.
    if (newcol != basics::missing) ped_class::plocus_el(w, base + j, newcol) = value;
  }
}

// Gives one summary for the whole pedigree, the member itself included, and stores the same number
// for each member. nproc grows by the number of values found, not by members.
void priallval(const std::string& stat, std::int32_t col, std::int32_t loctyp, std::int32_t p, std::int32_t newcol,
               std::int32_t& nproc, ped_class::Ped_data& w, int plevel) {
  const std::int32_t base = w.num[ix(p - 1)], n = w.num[ix(p)] - base;
  std::int32_t j = 0;
  double sum = 0.0, lo = 1e99, hi = -1e99;
  for (std::int32_t k = 1; k <= n; ++k) {
    const double v = ped_class::plocus_el(w, base + k, col);
    if (v == basics::missing_real) continue;
    ++j;
    sum += v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  nproc += j;
  const std::string h = text::pad(std::string(w.pedigree[ix(p)]).substr(0, 12), 12) + " " +
                        text::pad(std::string(12 - 2, ' ') + " -", 12) + " All";
  double value = basics::missing_real;
  if (j == 0) {
    if (plevel >= 0) outstream::line(h + std::string(12, ' ') + "x");
  } else if (stat == "sam") {
    // The column is copied first and only the copy is permuted, so col keeps its values. Without a
    // newcol there is nothing to do.
    if (newcol != basics::missing) {
      for (std::int32_t k = 1; k <= n; ++k)
        ped_class::plocus_el(w, base + k, newcol) = ped_class::plocus_el(w, base + k, col);
      sample(newcol, p, w, 2);
      if (plevel >= 0) outstream::line(h + "  Permuted");
    }
    // Leaves before the final loop, which would overwrite the permuted values with the missing
    // code.
    return;
  } else {
    const bool aff = locus_types::kind(loctyp) == locus_types::affection;
    const double s = aff ? sum - j : sum;
    if (stat == "sum") value = s;
    else if (stat == "mea") value = s / j;
    else if (stat == "min") value = lo;
    else if (stat == "max") value = hi;
    else if (stat == "cou") value = j;
    else return;
    if (plevel >= 0) outstream::line(h + " " + formatter::fw(value, 16, 4));
  }
  if (newcol != basics::missing)
    for (std::int32_t k = 1; k <= n; ++k) ped_class::plocus_el(w, base + k, newcol) = value;
}

}  // namespace

void sample(std::int32_t col, std::int32_t iped, ped_class::Ped_data& work, int mode) {
  if (mode != 2) return;
  const std::int32_t base = work.num[ix(iped - 1)], n = work.num[ix(iped)] - base;
  // Slot 0 is a filler that makes who, vals and order run from 1 to m.
  std::vector<std::int32_t> who{0};
  std::vector<double> vals{0.0};
  for (std::int32_t k = 1; k <= n; ++k) {
    const double v = ped_class::plocus_el(work, base + k, col);
    if (v == basics::missing_real) continue;
    who.push_back(base + k);
    vals.push_back(v);
  }
  const auto m = static_cast<std::int32_t>(who.size()) - 1;
  std::vector<std::int32_t> order(ix(m) + 1);
  for (std::int32_t r = 0; r <= m; ++r) order[ix(r)] = r;
  rngs::permut(m, order);
  // Reads from the saved vals and not from the column, whose entries are being overwritten;
  // otherwise some values would be lost and others doubled.
  for (std::int32_t r = 1; r <= m; ++r) ped_class::plocus_el(work, who[ix(r)], col) = vals[ix(order[ix(r)])];
}

void getrelval(std::string_view rel, std::string_view stat, std::string_view /*traitname*/, std::int32_t loctyp,
               std::int32_t col, std::int32_t newcol, ped_class::Ped_data& work, int plevel) {
  const std::string r3(rel.substr(0, std::min<std::size_t>(3, rel.size())));
  const std::string s3(stat.substr(0, std::min<std::size_t>(3, stat.size())));
  // Stays in force when no key matches, so an unrecognised word is treated as the whole pedigree.
  Rel cls = all;
  const char* label = "All";
  for (const Class_word& c : classes)
    if (r3 == c.word) { cls = c.rel; label = c.label; }
  if (plevel >= 0) {
    outstream::line();
    outstream::line("Pedigree       ID         Rel   Summary (" + s3 + ")");
    outstream::line("------------ ------------ --- --------------------");
  }
  std::int32_t nproc = 0;
  Lists lists;
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    // Members of inactive pedigrees are skipped entirely, and their newcol entries keep their old
    // contents.
    if (work.actset[ix(p)] <= 0) continue;
    if (cls == all) {
      priallval(s3, col, loctyp, p, newcol, nproc, work, plevel);
    } else {
      gather(cls, work, p, col, lists);
      prirelval(label, s3, col, loctyp, p, lists, newcol, nproc, work, plevel);
    }
  }
  if (plevel <= 0 && nproc >= 30) outstream::line("...");
  outstream::line();
  outstream::line("Processed" + formatter::iw(nproc, 6) + " trait values from relatives.");
}

}  // namespace relvalues
