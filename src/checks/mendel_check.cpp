/*
 * Tests every eligible marker of every pedigree for genotypes that cannot be inherited as
 * recorded. `check` first has `Pairs_to_check` screen a block of pedigrees cheaply, using the
 * trios from `make_trios`, and then gives only the flagged (pedigree, marker) pairs the full
 * sibship work. That work walks the children in order, gathers state in one reused `Sibship`, and
 * on closing a sibship hands it to `famerr` and, with error dropping on, to `remfam`. Genotypes in
 * the dataset are edited along the way, so the order of reading, restoring, reporting and removing
 * matters. Counts per pedigree and per marker are turned into rates first and sorted for the two
 * tables afterwards.
 */
#include "checks/mendel_check.hpp"

#include <algorithm>
#include <array>

#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/sorts.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"

using allele_frequencies::parcon;
using allele_frequencies::parcon_any;

namespace mendel_check {

namespace {

using ped_class::Ped_data;

using basics::missing;

using basics::ix;

using ped_class::who;

std::string genotype_text(std::int32_t a1, std::int32_t a2) { return wrgtp(a1, a2, '/', "", 1, 7); }

// A message framed by empty lines.
void framed(std::string_view msg) {
  outstream::line();
  outstream::line(msg);
  outstream::line();
}

// One line of the family report, built in a blank buffer of 128 columns.
struct Report_line {
  std::string b = std::string(128, ' ');
  // Columns count from 1, and text that would pass column 128 is cut off silently. A later call
  // overwrites what an earlier one put in the same columns, which `describe` uses to lay plus
  // signs over a ruled line.
  void at(int col, std::string_view s) {
    for (std::size_t j = 0; j < s.size(); ++j) {
      const std::size_t p = static_cast<std::size_t>(col - 1) + j;
      if (p < b.size()) b[p] = s[j];
    }
  }
  // Written to column `to`, or without trailing blanks when to is 0.
  void emit(int to = 0) {
    if (to > 0) outstream::line(std::string_view(b).substr(0, static_cast<std::size_t>(to)));
    else outstream::line(text::rtrim(b));
    // Blanked again so that one `Report_line` can serve all lines of a drawing.
    b.assign(128, ' ');
  }
};

std::string id_text(const Ped_data& work, std::int32_t i) {
  std::string t(10, ' ');
  const std::int32_t s = work.sex[ix(i)];
  wrid('c', work.id[ix(i)], t, s == 1 || s == 2 ? s : 0);
  return t;
}

// A member's genotype in the family report: filled-in genotypes show as
// missing; a hemizygous male at an X marker shows his second allele as 0.
std::string report_genotype(const Ped_data& work, std::int32_t i, std::int32_t q, bool hemizygous) {
  std::int32_t a1, a2;
  ped_class::get_geno(i, q, q + 1, work, a1, a2);
  // Filled-in genotypes are stored as negative alleles, so testing the first one is enough.
  if (a1 < 0) a1 = a2 = missing;
  if (hemizygous) a2 = 0;
  return genotype_text(a1, a2);
}

std::string_view code_message(int code) {
  switch (code) {
    case mendel_multigeneration: return "Multigenerational inconsistency between genotypes.";
    case mendel_parent_child: return "Inconsistency between parent and child genotypes.";
    case mendel_parent_child_again: return "Multiple inconsistencies between parent and child genotypes.";
    case mendel_sibship: return "Inconsistency between sibling genotypes.";
    case mendel_too_many_alleles: return "More than 4 alleles segregating in nuclear family.";
    default: return "";
  }
}

// The sibship being checked.
struct Sibship {
  // One object serves all markers and pedigrees of a `check` run. `open_sibship` resets what the
  // next sibship reads; `ic1` and `ic2` are left over from earlier ones and have meaning only
  // while `index_child` is above 0, as do the entries of `alleles` only up to `nall`.
  std::int32_t father = 0, mother = 0;
  std::int32_t f1 = missing, f2 = missing, m1 = missing, m2 = missing;
  int state = 0;  // 0 none typed, 1 father, 2 mother, 3 both
  std::int32_t nall = 0;  // distinct alleles seen (only the first 4 are kept)
  std::vector<std::int32_t> alleles = std::vector<std::int32_t>(5, 0);
  std::int32_t nch = 0;  // typed children
  int code = 0;
  std::int32_t index_child = 0, ic1 = missing, ic2 = missing;
  bool famflag = false;
  std::int32_t first = 0, last = 0;

  // `nall` goes on counting after the array is full. After alleles 1, 2, 3 and 4, a 5 makes `nall`
  // 5 but is not stored, so a second 5 would make it 6. That does no harm, because beyond 4 only
  // the fact of being too many is used.
  void add_allele(std::int32_t a) {
    const std::int32_t kept = std::min<std::int32_t>(nall, 4);
    for (std::int32_t j = 1; j <= kept; ++j)
      if (alleles[ix(j)] == a) return;
    ++nall;
    if (nall <= 4) alleles[ix(nall)] = a;
  }
  // Two parents carry at most four distinct alleles. At an X marker the father has one and the
  // mother two, so three is the limit and a fourth is already too many.
  bool too_many(bool xlinked) const { return nall > 4 || (xlinked && nall == 4); }
};

// True when, at the autosomal marker at q, every observed child among
// members from..last has both parents observed and a genotype that can come
// from theirs: the check then has nothing to report or change.
bool plainly_consistent(const Ped_data& work, std::int32_t from, std::int32_t last, std::int32_t q) {
  return ped_class::with_column_reader(q, work, [&](auto geno) {
    std::int32_t c1, c2, f1, f2, m1, m2;
    for (std::int32_t i = from; i <= last; ++i) {
      if (!geno(i, c1, c2)) continue;
      geno(work.fa[ix(i)], f1, f2);
      geno(work.mo[ix(i)], m1, m2);
      // An untyped parent does not mean an error here. False only sends the pair to the full
      // sibship work, so any doubtful case must answer false.
      if (f1 <= 0 || m1 <= 0) return false;
      if (!parcon_any(c1, c2, f1, f2, m1, m2, 0)) return false;
    }
    return true;
  });
}

// Which (pedigree, marker) pairs need the sibship work, for a block of
// pedigrees at a time: worked out one marker at a time down its column over
// the block's pedigrees, rather than across the columns once per pedigree.
// One bit per pair, about 4 MB a block; the pairs left out are those with
// nothing to report or change.
struct Pairs_to_check {
  // `last` starts at 0 so that the first pedigree lies outside the block and triggers the first
  // `fill`.
  std::int32_t firstped = 1, last = 0;  // pedigrees of the block
  std::size_t words = 0;                // words per pedigree
  std::vector<std::uint64_t> bits;
  std::vector<std::uint8_t> code, flag;  // scratch of one marker

  // The first marker after mi that pedigree k needs checked at, or
  // nm + 1 when there is none.
  std::int32_t next(std::int32_t k, std::int32_t mi, std::int32_t nm) const {
    const std::uint64_t* row = bits.data() + static_cast<std::size_t>(k - firstped) * words;
    auto j = static_cast<std::size_t>(mi);  // the 0-based index of marker mi + 1
    // Needed when nm is a multiple of 64: with 128 markers and mi = 128, the word index would be 2
    // in a row of two words.
    if (j >= words * 64) return nm + 1;
    std::size_t w = j / 64;
    // Clears the bits of the markers already visited. With mi = 5 the bits 0 to 4 go, and the
    // search starts at bit 5, which is marker 6.
    std::uint64_t b = row[w] & (~std::uint64_t{0} << (j % 64));
    while (b == 0) {
      if (++w == words) return nm + 1;
      b = row[w];
    }
    // The loop above has left b nonzero, which `__builtin_ctzll` requires. Bit 3 of word 1 gives
    // 64 + 3 + 1 = marker 68. Bits past nm are not set by `fill`, so the result stays in range.
    return static_cast<std::int32_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(b))) + 1;
  }

  // plain (when not null) is marked at the plain markers when the block
  // holds every pedigree.
  void fill(const Ped_data& work, const Trios& trios, std::int32_t from,
            const std::vector<std::int32_t>& mlist, const std::vector<std::int32_t>& loctyp,
            const std::vector<std::int32_t>& locpos, std::vector<std::uint8_t>* plain) {
    const auto nm = static_cast<std::int32_t>(mlist.size()) - 1;
    words = static_cast<std::size_t>(nm + 63) / 64;
    const std::size_t budget = std::size_t{1} << 19;  // words
    // As many pedigrees as fit the budget, but at least one however wide a row is. With 64000
    // markers a row has 1000 words, so a block holds 524 pedigrees. The clamp needs nped to be at
    // least 1, which holds because `check` calls `fill` only from inside its pedigree loop.
    const auto span = static_cast<std::int32_t>(
        std::clamp<std::size_t>(budget / std::max<std::size_t>(words, 1), 1, static_cast<std::size_t>(work.nped)));
    firstped = from;
    last = std::min(work.nped, from + span - 1);
    bits.assign(static_cast<std::size_t>(last - from + 1) * words, 0);
    // The extra element is slot 0, which `resize` creates as zero and which stands for an absent
    // parent in the trios.
    code.resize(ix(work.nobs) + 1);
    flag.resize(ix(work.nped) + 1);
    const std::int32_t member = work.num[ix(from - 1)] + 1;
    const std::int32_t members = work.num[ix(last)] - work.num[ix(from - 1)];
    // A marker may be called plain only on the evidence of every pedigree, which a partial block
    // cannot give.
    if (from != 1 || last != work.nped) plain = nullptr;
    // Marker by marker, each walked down its column over the block's
    // pedigrees.
    for (std::int32_t mi = 1; mi <= nm; ++mi) {
      const std::int32_t l = mlist[ix(mi)];
      const std::int32_t t = loctyp[ix(l)];
      const std::int32_t q = locpos[ix(l)];
      const auto j = static_cast<std::size_t>(mi - 1);
      const std::uint64_t bit = std::uint64_t{1} << (j % 64);
      std::uint64_t* word = bits.data() + j / 64;
      // Sex-linked markers are flagged for every pedigree without screening, because the sex tests
      // in `check` look at founders too, while the screens below look only at children.
      if (locus_types::isylinked(t) || locus_types::isxlinked(t)) {
        for (std::int32_t k = from; k <= last; ++k, word += words) *word |= bit;
        continue;
      }
      // A negative result means the marker cannot be screened by codes; it then goes to the slower
      // walk over the genotypes at the end of the loop.
      const std::int32_t alleles = ped_class::two_allele_codes(q, work, member, members, code.data());
      if (alleles >= 0) {
        if (!misfit_pedigrees(trios, code.data(), from, last, flag.data())) {
          // A marker showing fewer than two alleles also needs no checking, but it is not marked
          // plain.
          if (plain != nullptr && alleles == 2) (*plain)[ix(l)] = 1;
          continue;
        }
        // Turns the flags of one marker into one bit in each pedigree's row. For marker 70 that is
        // bit 5 of word 1, and with three words per row the pointer then moves on by three to
        // reach the next pedigree.
        for (std::int32_t k = from; k <= last; ++k, word += words)
          *word |= static_cast<std::uint64_t>(flag[ix(k)]) << (j % 64);
        continue;
      }
      for (std::int32_t k = from; k <= last; ++k, word += words) {
        // Members of a pedigree are stored together with the founders first, so this is the first
        // member who has parents to compare with.
        const std::int32_t first = work.num[ix(k - 1)] + 1 + work.nfound[ix(k)];
        if (!plainly_consistent(work, first, work.num[ix(k)], q)) *word |= bit;
      }
    }
  }
};

}  // namespace

// Rebuilds `trios` from scratch, so one object can be used again for another dataset. It must be
// run again whenever members, parents or twin links change, since the result holds dataset
// indices.
void make_trios(const ped_class::Ped_data& work, Trios& trios) {
  trios.child.clear();
  trios.father.clear();
  trios.mother.clear();
  const std::int32_t nped = work.nped;
  trios.first.assign(ix(nped) + 2, 0);
  trios.two_generations.assign(ix(nped) + 1, 0);
  for (std::int32_t k = 1; k <= nped; ++k) {
    trios.first[ix(k)] = static_cast<std::int32_t>(trios.child.size());
    // `num` holds running totals. With num[1] = 10, num[2] = 16 and nfound[2] = 2, pedigree 2 has
    // members 11 to 16, founders 11 and 12, and children from 13 on.
    const std::int32_t base = work.num[ix(k - 1)];
    const std::int32_t last = work.num[ix(k)];
    const std::int32_t nf = work.nfound[ix(k)];
    bool two = true;
    for (std::int32_t i = base + 1; i <= last; ++i)
      if (work.imztwin[ix(i)] != missing) two = false;
    auto founder = [&](std::int32_t p) { return p > base && p <= base + nf; };
    for (std::int32_t i = base + nf + 1; i <= last; ++i) {
      trios.child.push_back(i);
      // A parent who is not in the dataset is 0: slot 0 of the walks' code
      // arrays, never a member, reads as untyped.
      trios.father.push_back(std::max(work.fa[ix(i)], 0));
      trios.mother.push_back(std::max(work.mo[ix(i)], 0));
      if (!founder(work.fa[ix(i)]) || !founder(work.mo[ix(i)])) two = false;
    }
    trios.two_generations[ix(k)] = two ? 1 : 0;
  }
  // Closes the last pedigree, so that first[k]..first[k+1]-1 holds for it too. A pedigree of
  // founders only gets an empty range.
  trios.first[ix(nped) + 1] = static_cast<std::int32_t>(trios.child.size());
  // The misfits, worked out by the rules themselves on one pair of alleles
  // (they only compare alleles for equality).
  constexpr std::int32_t g1[4] = {0, 1, 2, 1}, g2[4] = {0, 1, 2, 2};
  trios.misfits = 0;
  for (int c = 1; c <= 3; ++c)
    for (int f = 0; f <= 3; ++f)
      for (int m = 0; m <= 3; ++m) {
        bool fits = true;
        // The more parents are typed, the stricter the test: with both, the child must be
        // producible by the couple; with one, sharing an allele is enough; with none, every child
        // fits.
        if (f != 0 && m != 0) fits = parcon(g1[c], g2[c], g1[f], g2[f], g1[m], g2[m], 0) > 0;
        else if (f != 0) fits = opcon(g1[c], g2[c], g1[f], g2[f]);
        else if (m != 0) fits = opcon(g1[c], g2[c], g1[m], g2[m]);
        // Codes 1, 2 and 3 stand here for 1/1, 2/2 and 1/2. A 1/1 child of a 2/2 father and an
        // untyped mother sets bit 1*16 + 2*4 + 0 = 24. Bits 0 to 15 stay clear, so an untyped
        // child cannot misfit, and the highest bit is 3*16 + 3*4 + 3 = 63, which just fills the
        // word.
        if (!fits) trios.misfits |= std::uint64_t{1} << (c * 16 + f * 4 + m);
      }
}

bool misfit_pedigrees(const Trios& trios, const std::uint8_t* code, std::int32_t from,
                      std::int32_t last, std::uint8_t* flag) {
  const std::int32_t* const child = trios.child.data();
  const std::int32_t* const father = trios.father.data();
  const std::int32_t* const mother = trios.mother.data();
  const std::uint64_t misfits = trios.misfits;
  // Returns the whole shifted word, of which only the lowest bit is the answer. Callers may OR
  // many of these together, but must mask with 1 before testing.
  auto misfit = [&](std::int32_t t) {
    return misfits >> (code[child[t]] * 16 + code[father[t]] * 4 + code[mother[t]]);
  };
  // Usually no child misfits at all, which one walk over the trios of the
  // block tells without the pedigree boundaries.
  const std::int32_t t0 = trios.first[ix(from)], t1 = trios.first[ix(last) + 1];
  // Two separate accumulators let two trios be looked up per turn without one result waiting for
  // the other. The line after the loop takes the last trio when their number is odd.
  std::uint64_t any = 0, any2 = 0;
  std::int32_t t = t0;
  for (; t + 1 < t1; t += 2) {
    any |= misfit(t);
    any2 |= misfit(t + 1);
  }
  if (t < t1) any |= misfit(t);
  if (((any | any2) & 1u) == 0) {
    std::fill(flag + from, flag + last + 1, std::uint8_t{0});
    return false;
  }
  // Reached only when some child in the block misfits; the trios are walked again, now pedigree by
  // pedigree, to find out whose child it was.
  for (std::int32_t k = from; k <= last; ++k) {
    std::uint64_t hit = 0;
    for (std::int32_t u = trios.first[ix(k)]; u < trios.first[ix(k) + 1]; ++u) hit |= misfit(u);
    flag[k] = static_cast<std::uint8_t>(hit & 1u);
  }
  return true;
}

// Compares plain numbers, so two missing genotypes would count as sharing an allele. Callers make
// sure first that both people are typed.
bool opcon(std::int32_t x1, std::int32_t x2, std::int32_t y1, std::int32_t y2) {
  return x1 == y1 || x1 == y2 || x2 == y1 || x2 == y2;
}

// With no children the answer is true. `hemi` is passed on per child, since sons and daughters in
// one sibship follow different rules at an X marker.
bool shipcon(std::int32_t f1, std::int32_t f2, std::int32_t m1, std::int32_t m2, std::int32_t nch,
             const std::vector<std::int32_t>& c1, const std::vector<std::int32_t>& c2,
             const std::vector<std::int32_t>& hemi) {
  for (std::int32_t j = 1; j <= nch; ++j)
    if (parcon(c1[ix(j)], c2[ix(j)], f1, f2, m1, m2, hemi[ix(j)]) == 0) return false;
  return true;
}

// Tries every candidate genotype of the untyped parents and returns as soon as one explains all
// children. Four alleles give 10 genotypes per parent, hence up to 100 couples when both are
// untyped. Children 1/1, 2/2 and 3/3 fail although only three alleles are seen, because each
// parent would have to carry all three.
void nuchek(bool xlinked, int state, std::int32_t f1, std::int32_t f2, std::int32_t m1,
            std::int32_t m2, std::int32_t nch, const std::vector<std::int32_t>& c1,
            const std::vector<std::int32_t>& c2, const std::vector<std::int32_t>& hemi,
            std::int32_t nall, const std::vector<std::int32_t>& alleles, int& inconsistent) {
  inconsistent = 0;
  // Alleles not seen in the family need not be tried, since no typed child could have received
  // one. With n = 0 no candidate exists and the sibship counts as inconsistent, so at least one
  // allele must have been gathered before the call.
  const std::int32_t n = std::min<std::int32_t>(nall, static_cast<std::int32_t>(alleles.size()) - 1);
  // A hemizygous father is written as a genotype with his single allele twice; the candidate
  // fathers below follow the same form.
  if (xlinked) f2 = f1;
  auto al = [&](std::int32_t j) { return alleles[ix(j)]; };
  switch (state) {
    case 1:
      for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j = i; j <= n; ++j)
          if (shipcon(f1, f2, al(i), al(j), nch, c1, c2, hemi)) return;
      break;
    case 2:
      for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j = i; j <= n; ++j)
          if (shipcon(al(i), xlinked ? al(i) : al(j), m1, m2, nch, c1, c2, hemi)) return;
      break;
    case 0:
      for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j = i; j <= n; ++j)
          for (std::int32_t u = 1; u <= n; ++u)
            for (std::int32_t v = u; v <= n; ++v)
              if (shipcon(al(i), xlinked ? al(i) : al(j), al(u), al(v), nch, c1, c2, hemi)) return;
      break;
    default:
      // Here the parents' genotypes are taken as given and tested once, without a search.
      if (shipcon(f1, f2, m1, m2, nch, c1, c2, hemi)) return;
      break;
  }
  inconsistent = 1;
}

void inderr(std::int32_t i, std::string_view locus, std::int32_t q, std::int32_t r,
            const ped_class::Ped_data& work) {
  std::int32_t a1, a2;
  ped_class::get_geno(i, q, r, work, a1, a2);
  if (a1 == missing) return;
  std::string s = who(work, i);
  s += ' ';
  s += text::trim(locus);
  s += ' ';
  s += genotype_text(a1, a2);
  s += " Possible Mendelian error";
  outstream::line(s);
}

void remove(std::int32_t i, std::int32_t q, ped_class::Ped_data& work, std::int32_t& ndiscard) {
  // Makes a second call for the same person harmless. A parent of two sibships is counted as
  // discarded once.
  if (!ped_class::observed(i, q, work)) return;
  ++ndiscard;
  ped_class::put_geno(i, q, q + 1, work, missing, missing);
}

// The parents lose their genotypes as well, so a later sibship that shares one of them at this
// marker finds that parent untyped and is tested by the weaker rules.
void remfam(std::int32_t father, std::int32_t mother, std::int32_t first, std::int32_t last,
            std::int32_t q, ped_class::Ped_data& work, std::int32_t& ndiscard) {
  remove(father, q, work, ndiscard);
  remove(mother, q, work, ndiscard);
  for (std::int32_t i = first; i <= last; ++i) remove(i, q, work, ndiscard);
}

void famerr(std::string_view locus, std::int32_t q, bool xlinked, std::int32_t k,
            const ped_class::Ped_data& work, std::int32_t father, std::int32_t mother,
            std::int32_t index_child, std::int32_t first, std::int32_t last, int code, int plevel) {
  if (plevel >= 0) {
    describe(locus, q, xlinked, k, work, father, mother, first, last, code);
    return;
  }
  inderr(father, locus, q, q + 1, work);
  inderr(mother, locus, q, q + 1, work);
  // An index child exists only after a parent-child misfit. Sibling and allele-count errors cannot
  // be pinned on one child, so all of them are listed, and `inderr` passes over the missing ones.
  if (index_child > 0) {
    inderr(index_child, locus, q, q + 1, work);
  } else {
    for (std::int32_t i = first; i <= last; ++i) inderr(i, locus, q, q + 1, work);
  }
}

void describe(std::string_view locus, std::int32_t q, bool xlinked, std::int32_t k,
              const ped_class::Ped_data& work, std::int32_t father, std::int32_t mother,
              std::int32_t first, std::int32_t last, int code) {
  Report_line ln;
  if (xlinked) {
    outstream::line("X-linked locus " + text::quoted(text::trim(locus)));
    outstream::line("---------");
  } else {
    outstream::line("Locus " + text::quoted(text::trim(locus)));
    outstream::line("------------------");
  }
  const std::string ped(text::trim(work.pedigree[ix(k)]));
  outstream::line("Sibship: " + ped + "-" + std::string(text::trim(work.id[ix(father)])) + " x " +
                  ped + "-" + std::string(text::trim(work.id[ix(mother)])));
  outstream::line();
  outstream::line(code_message(code));
  outstream::line();

  auto male = [&](std::int32_t i) { return work.sex[ix(i)] == 1; };
  // `check` itself does not set this code, so its own reports leave this drawing out. The drawing
  // also needs at least one parent who has parents of his own.
  if (code == mendel_multigeneration && (work.fa[ix(father)] != missing || work.fa[ix(mother)] != missing)) {
    const bool pat = work.fa[ix(father)] != missing;
    const bool mat = work.fa[ix(mother)] != missing;
    const std::int32_t pgf = pat ? work.fa[ix(father)] : 0, pgm = pat ? work.mo[ix(father)] : 0;
    const std::int32_t mgf = mat ? work.fa[ix(mother)] : 0, mgm = mat ? work.mo[ix(mother)] : 0;
    if (pat) {
      ln.at(17, id_text(work, pgf));
      ln.at(27, id_text(work, pgm));
    }
    if (mat) {
      ln.at(37, id_text(work, mgf));
      ln.at(47, id_text(work, mgm));
    }
    // An id field is 10 wide, so the right-hand one ends at 47 + 9 = 56, or at 36 when only the
    // father's side is drawn. The fixed width keeps trailing blanks that `emit` without an
    // argument would strip.
    ln.emit(mat ? 56 : 36);
    if (pat) {
      ln.at(18, report_genotype(work, pgf, q, xlinked));
      ln.at(28, report_genotype(work, pgm, q, false));
    }
    if (mat) {
      ln.at(38, report_genotype(work, mgf, q, xlinked));
      ln.at(48, report_genotype(work, mgm, q, false));
    }
    ln.emit(mat ? 54 : 34);
    if (pat) {
      ln.at(21, "|");
      ln.at(31, "|");
    }
    if (mat) {
      ln.at(41, "|");
      ln.at(51, "|");
    }
    ln.emit();
    // The bar covers columns 21 to 31 with its middle at 26, where the father's own line of
    // descent goes on; the mother's bar is centred on 46 in the same way. Moving one of these
    // columns means moving the parents' drawing below too.
    if (pat) ln.at(21, "+====+====+");
    if (mat) ln.at(41, "+====+====+");
    ln.emit();
    if (pat) ln.at(26, "|");
    if (mat) ln.at(46, "|");
    ln.emit();
  }

  ln.at(22, id_text(work, father));
  ln.at(42, id_text(work, mother));
  ln.emit();
  ln.at(23, report_genotype(work, father, q, xlinked));
  ln.at(43, report_genotype(work, mother, q, false));
  ln.emit();
  ln.at(26, "|");
  ln.at(46, "|");
  ln.emit();
  ln.at(26, "+=========+=========+");
  ln.emit();
  ln.at(36, "|");
  ln.emit();

  // Counts everyone from first to last, untyped children included, so they take up a place in the
  // drawing.
  const std::int32_t n = last - first + 1;
  if (n == 1) {
    ln.at(36, "|");
    ln.emit();
    ln.at(32, id_text(work, first));
    ln.emit();
    ln.at(33, report_genotype(work, first, q, xlinked && male(first)));
    ln.emit();
  } else if (n >= 2 && n <= 12) {
    // Centres the children under column 36: n = 2 gives s = 28 and columns 31 and 41. From n = 8
    // on the left edge stays at 3 and the row grows to the right. Twelve children end at column
    // 116, whose id field reaches 121; a thirteenth would run past the 128-column buffer.
    const int s = std::max(3, 38 - 5 * n);
    auto col = [&](std::int32_t j) { return s + 3 + 10 * j; };
    for (int c = col(0); c <= col(n - 1); ++c) ln.at(c, "-");
    for (std::int32_t j = 0; j < n; ++j) ln.at(col(j), "+");
    // Written after the dashes and the children's marks, as it has to replace whatever stands
    // under the parents' line.
    ln.at(36, "+");
    ln.emit();
    for (std::int32_t j = 0; j < n; ++j) ln.at(col(j), "|");
    ln.emit();
    for (std::int32_t j = 0; j < n; ++j) ln.at(col(j) - 4, id_text(work, first + j));
    ln.emit();
    for (std::int32_t j = 0; j < n; ++j)
      ln.at(col(j) - 3, report_genotype(work, first + j, q, xlinked && male(first + j)));
    ln.emit();
  } else {
    for (std::int32_t i = first; i <= last; ++i) {
      ln.at(29, text::pad(work.id[ix(i)], 8));
      ln.at(38, report_genotype(work, i, q, xlinked && male(i)));
      ln.emit();
    }
  }
  outstream::line();
}

// `ndiscard` and `nproblems` are added to and not reset. Even with error dropping off the dataset
// is written to for a while, as an offending child is blanked and later restored, so it must not
// be read by others during the run.
void check(int mode, std::int32_t nloci, const std::vector<std::string>& loc,
           const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
           const std::vector<std::string>& locnotes, std::vector<double>& locstat,
           ped_class::Ped_data& work, std::int32_t errdrop, std::int32_t& ndiscard,
           std::int32_t& nproblems, int plevel, std::vector<std::uint8_t>* plain) {
  if (plain != nullptr) plain->assign(ix(nloci) + 1, 0);
  // Every marker that is neither a trait nor dropped, in table order.
  std::vector<std::int32_t> mlist(1, 0);
  for (std::int32_t l = 1; l <= nloci; ++l) {
    const std::int32_t t = loctyp[ix(l)];
    if (locus_types::isactivemarker(t) && locus_types::kind(t) != locus_types::empty_slot) mlist.push_back(l);
  }
  const auto nm = static_cast<std::int32_t>(mlist.size()) - 1;
  // Returns with `locstat` untouched and `plain`, when given, all zero.
  if (nm == 0) {
    if (plevel > 0) outstream::line("NOTE: No eligible markers to be checked for errors.");
    return;
  }

  const std::int32_t nped = work.nped;
  std::vector<std::int32_t> markerr(ix(nm + 1), 0);
  std::vector<std::int32_t> pederr(ix(nped + 1), 0);
  std::vector<std::int32_t> pedidx(ix(nped + 1), 0);
  for (std::int32_t k = 1; k <= nped; ++k) pedidx[ix(k)] = k;
  // Large enough for a sibship made up of the whole dataset, so the child arrays need no growth
  // inside the loops.
  const auto room = ix(std::max<std::int32_t>(work.nobs, 1) + 1);
  std::vector<std::int32_t> c1s(room, 0), c2s(room, 0), hemi(room, 0);
  Sibship sib;
  Trios trios;
  make_trios(work, trios);
  Pairs_to_check pairs;

  for (std::int32_t k = 1; k <= nped; ++k) {
    // Comes before the activity test so that blocks follow on from each other even when pedigrees
    // are skipped. The flags can be worked out ahead because handling one pair changes genotypes
    // only at that marker and in that family.
    if (k > pairs.last) pairs.fill(work, trios, k, mlist, loctyp, locpos, plain);
    if (mode == 0 && work.actset[ix(k)] <= 0) continue;
    const std::int32_t first = work.num[ix(k - 1)] + 1;
    const std::int32_t last = work.num[ix(k)];
    const std::int32_t nf = work.nfound[ix(k)];

    // The usual case of a dense panel needs none of the sibship work: only
    // the markers that may have something to report are visited.
    for (std::int32_t mi = pairs.next(k, 0, nm); mi <= nm; mi = pairs.next(k, mi, nm)) {
      const std::int32_t l = mlist[ix(mi)];
      const std::int32_t q = locpos[ix(l)];
      const std::int32_t r = q + 1;
      const std::int32_t type = loctyp[ix(l)];
      const bool ylinked = locus_types::isylinked(type);
      const bool xlinked = locus_types::isxlinked(type);
      // The name only goes into messages: it is not read otherwise.
      auto name = [&]() { return std::string(text::rtrim(loc[ix(l)])); };
      // Set by any number of problems, so that a pedigree counts once per marker in the rates and
      // tables.
      bool pedflag = false;

      // An impossible genotype for the carrier's sex: dropped, or counted.
      auto sex_error = [&](std::int32_t i, const std::string& msg) {
        framed(msg);
        // Only the one genotype goes, not the family's, and `ndiscard` does not count it. As this
        // happens before the sibships are walked, the carrier is untyped by then.
        if (errdrop > 0) ped_class::put_geno(i, q, r, work, missing, missing);
        else ++nproblems;
        pedflag = true;
      };
      if (ylinked) {
        for (std::int32_t i = first; i <= last; ++i) {
          std::int32_t a1, a2;
          ped_class::get_geno(i, q, r, work, a1, a2);
          if (a1 <= 0) continue;
          // A single Y allele is stored as two equal ones, so differing alleles are an error
          // whatever the sex.
          if (a1 != a2) {
            sex_error(i, "ERROR: Heterozygous genotype " + who(work, i) + " at Y marker " + name() +
                             " {" + genotype_text(a1, a2) + "}");
          } else if (work.sex[ix(i)] == 2) {
            sex_error(i, "ERROR: Putative female " + who(work, i) + " with genotype at Y marker " +
                             name() + " {" + genotype_text(a1, a2) + "}");
          }
        }
      }
      if (xlinked) {
        for (std::int32_t i = first; i <= last; ++i) {
          std::int32_t a1, a2;
          ped_class::get_geno(i, q, r, work, a1, a2);
          if (a1 <= 0) continue;
          const std::int32_t s = work.sex[ix(i)];
          if (s == 1 && a1 != a2) {
            sex_error(i, "ERROR: Heterozygous male " + who(work, i) + " at X-linked locus " + name() +
                             " {" + genotype_text(a1, a2) + "}");
          } else if (s != 1 && s != 2) {
            // Only a note: the genotype stays, nothing is counted and the pair is not flagged.
            framed("NOTE:  Unspecified sex for " + who(work, i) + " at X-linked locus " + name() +
                   " {" + genotype_text(a1, a2) + "}");
          }
        }
      }

      auto register_error = [&](std::int32_t child, std::int32_t c1, std::int32_t c2) {
        // With error dropping on, the discards that `remfam` counts take the place of this count.
        if (errdrop == 0) ++nproblems;
        sib.famflag = true;
        if (plevel >= -1)
          framed("NOTE:  inconsistency due child " + who(work, child) + " at locus " + name() + " {" +
                 genotype_text(c1, c2) + "}");
      };
      auto parent_child_error = [&](std::int32_t child, std::int32_t c1, std::int32_t c2) {
        // Only the first misfit becomes the index child. A second one just raises the code, and
        // after a sibling or allele-count error the code stays as it is.
        if (sib.code == 0) {
          // The first offending child is held out of the family until the
          // sibship is closed.
          sib.index_child = child;
          sib.ic1 = c1;
          sib.ic2 = c2;
          ped_class::put_geno(child, q, r, work, missing, missing);
          sib.code = mendel_parent_child;
        } else if (sib.code == mendel_parent_child) {
          sib.code = mendel_parent_child_again;
        }
        register_error(child, c1, c2);
      };
      auto open_sibship = [&](std::int32_t i) {
        sib.father = work.fa[ix(i)];
        sib.mother = work.mo[ix(i)];
        ped_class::get_geno(sib.father, q, r, work, sib.f1, sib.f2);
        ped_class::get_geno(sib.mother, q, r, work, sib.m1, sib.m2);
        // Adds 1 for a typed father and 2 for a typed mother, so 3 means both. The genotypes are
        // read afresh for each sibship because an earlier one may have removed them.
        sib.state = (sib.f1 > 0 ? 1 : 0) + (sib.m1 > 0 ? 2 : 0);
        sib.code = 0;
        sib.index_child = 0;
        sib.famflag = false;
        sib.nch = 0;
        sib.nall = 0;
        sib.first = sib.last = i;
        // Only typed parents contribute alleles: a missing or filled-in
        // genotype is no allele of the family.
        if (sib.f1 > 0) {
          sib.add_allele(sib.f1);
          if (sib.f2 > 0 && sib.f2 != sib.f1) sib.add_allele(sib.f2);
        }
        if (sib.m1 > 0) {
          sib.add_allele(sib.m1);
          if (sib.m2 > 0) sib.add_allele(sib.m2);
        }
      };
      auto close_sibship = [&]() {
        if (!sib.famflag) return;
        // Overrides a code set earlier, as too many alleles is a statement about the whole family.
        if (sib.too_many(xlinked)) sib.code = mendel_too_many_alleles;
        // The order matters from here on. The index child gets his genotype back before the
        // report, which would otherwise show him as missing, and before `remfam`, which counts
        // only genotypes that are present.
        if (sib.index_child > 0) ped_class::put_geno(sib.index_child, q, r, work, sib.ic1, sib.ic2);
        famerr(name(), q, xlinked, k, work, sib.father, sib.mother, sib.index_child, sib.first,
               sib.last, sib.code, plevel);
        if (errdrop > 0) remfam(sib.father, sib.mother, sib.first, sib.last, q, work, ndiscard);
        pedflag = true;
      };
      // Expects an observed genotype. The tests run from cheap to costly: fit to the parents,
      // number of alleles, then the search over parental genotypes; the first failure ends the
      // work on this child.
      auto child = [&](std::int32_t i) {
        std::int32_t c1, c2;
        ped_class::get_geno(i, q, r, work, c1, c2);
        // A child of unspecified sex is treated as hemizygous at an X marker.
        const std::int32_t h = xlinked && work.sex[ix(i)] != 2 ? 1 : 0;
        ++sib.nch;
        c1s[ix(sib.nch)] = c1;
        c2s[ix(sib.nch)] = c2;
        hemi[ix(sib.nch)] = h;
        if (ylinked && work.sex[ix(i)] != 2) {
          // A son carries his father's Y; an untyped father sets no test.
          if (sib.f1 > 0 && c1 != sib.f1) parent_child_error(i, c1, c2);
          return;
        }
        bool ok = true;
        switch (sib.state) {
          case 3: ok = parcon(c1, c2, sib.f1, sib.f2, sib.m1, sib.m2, h) != 0; break;
          // A son receives no X from his father, so a typed father alone says nothing about him.
          case 1: ok = h != 0 || opcon(c1, c2, sib.f1, sib.f2); break;
          case 2: ok = opcon(c1, c2, sib.m1, sib.m2); break;
          default: break;
        }
        if (!ok) {
          parent_child_error(i, c1, c2);
          return;
        }
        // Children who misfit their parents do not get here, so their alleles do not push the
        // family over the limit.
        sib.add_allele(c1);
        sib.add_allele(c2);
        // With both parents untyped, children 1/2, 3/4 and 1/5 bring the count to 5, and the third
        // child is named.
        if (sib.too_many(xlinked)) {
          sib.code = mendel_too_many_alleles;
          register_error(i, c1, c2);
          return;
        }
        // Two typed parents have settled the matter above, and a single child who passed can
        // always be explained. After any error the search must stay off, because `c1s` and `c2s`
        // still hold the offending child. It is repeated for each further child over all so far,
        // so the child named is the first who makes the family impossible.
        if (!sib.famflag && sib.state != 3 && sib.nch >= 2) {
          int bad = 0;
          nuchek(xlinked, sib.state, sib.f1, sib.f2, sib.m1, sib.m2, sib.nch, c1s, c2s, hemi,
                 sib.nall, sib.alleles, bad);
          if (bad != 0) {
            sib.code = mendel_sibship;
            register_error(i, c1, c2);
          }
        }
      };

      bool in_sibship = false;
      for (std::int32_t i = first + nf; i <= last; ++i) {
        // A sibship is a run of neighbouring members with the same two parents. Full sibs
        // separated by someone else's child would be tested as two sibships.
        if (!in_sibship || work.fa[ix(i)] != sib.father || work.mo[ix(i)] != sib.mother) {
          if (in_sibship) close_sibship();
          open_sibship(i);
          in_sibship = true;
        }
        // Moves on for untyped children too, so that the report and the removal cover the full
        // run.
        sib.last = i;
        if (ped_class::observed(i, q, work)) child(i);
      }
      // The others are closed when the parents change; the last one has no successor to do that.
      if (in_sibship) close_sibship();

      if (pedflag) {
        ++pederr[ix(k)];
        ++markerr[ix(mi)];
      }
    }
    // Tested only between pedigrees, so no child is left blanked and no sibship half handled.
    if (interrupt::irupt != 0) break;
  }

  // Must come before the sorting, which reorders `markerr` and `mlist`. The divisor is the number
  // of all pedigrees, including those passed over in mode 0 or not reached after an interrupt.
  if (nped > 0)
    for (std::int32_t mi = 1; mi <= nm; ++mi)
      locstat[ix(mlist[ix(mi)])] = static_cast<double>(markerr[ix(mi)]) / nped;

  // The second array is carried along with the counts, so each count still finds its pedigree or
  // marker. The tables read from the end, largest count first.
  sorts::isort(1, nped, pederr, pedidx, 2);
  sorts::isort(1, nm, markerr, mlist, 2);
  // In larger datasets at the ordinary print level, single errors are left out: with 50 pedigrees
  // and plevel 0, a row needs a count of at least 2. Both tables appear only if the largest
  // pedigree count passes this limit.
  const std::int32_t threshold = plevel > 0 || nped <= 9 ? 0 : 1;
  if (nped == 0) {
    outstream::line();
    outstream::line("No pedigrees!");
  } else if (pederr[ix(nped)] > threshold) {
    outstream::line();
    outstream::line("Pedigree         Loci with Mendel errors");
    outstream::line("---------------  -----------------------");
    for (std::int32_t j = nped; j >= 1 && pederr[ix(j)] > threshold; --j) {
      const std::int32_t c = pederr[ix(j)];
      outstream::line(formatter::aw(text::pad(work.pedigree[ix(pedidx[ix(j)])], ped_class::name_length), 15) +
                      formatter::nx(5) + formatter::iw(c, 5) + formatter::nx(3) +
                      formatter::fw(100.0 * c / nm, 5, 1) + "%");
    }
    outstream::line();
    outstream::line("Locus            Peds with Mendel errors");
    outstream::line("---------------  -----------------------");
    for (std::int32_t j = nm; j >= 1 && markerr[ix(j)] > threshold; --j) {
      const std::int32_t c = markerr[ix(j)];
      const std::int32_t l = mlist[ix(j)];
      outstream::line(formatter::aw(text::pad(loc[ix(l)], 20), 15) + formatter::nx(5) +
                      formatter::iw(c, 5) + formatter::nx(3) + formatter::fw(100.0 * c / nped, 5, 1) +
                      "% " + text::pad(locnotes[ix(l)], 40));
    }
    outstream::line();
  } else if (plevel > 0) {
    // A plevel above 0 makes the threshold 0, so this is reached only when no pedigree had an
    // error at any marker.
    std::string s = "No nuclear family level Mendelian errors detected for ";
    s += text::trim(loc[ix(mlist[1])]);
    if (nm > 1) {
      s += " .. ";
      s += text::trim(loc[ix(mlist[ix(nm)])]);
    }
    s += '.';
    outstream::line(s);
  }
}

}  // namespace mendel_check
