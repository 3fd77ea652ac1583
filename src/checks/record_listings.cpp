/*
 * Picks records by pedigree and ID patterns and prints them in one of several layouts. showdata
 * marks its choice in the untyped flags of the dataset, where 0 means chosen, and list_chosen
 * passes the marked records to the writer for the print style. The flags are the sole link between
 * choosing and printing, so they must be set before list_chosen is called. wrind does not look at
 * them itself and prints whichever individual it is given.
 */
#include "checks/record_listings.hpp"

#include <algorithm>
#include <cmath>

#include "checks/pedout.hpp"
#include "foundations/wrsex.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/string_utilities.hpp"
#include "foundations/text.hpp"

using valuetext::juststr;

namespace record_listings {

namespace {

// The locus table is counted from 1, and both wrind and wrvert begin here, so loci 1 to 16 do not
// appear in their output.
constexpr std::int32_t first_user_locus = 17;
constexpr int max_vertical = 6;

using basics::ix;

bool stored_genotype(std::int32_t q, const ped_class::Ped_data& w) {
  // A genotype at positive q takes columns q and q + 1, so both must exist. A negative q counts as
  // stored when the dataset has SNPs, and 0 never does.
  return q > 0 ? q + 1 <= w.glocus_cols : (q < 0 && w.hassnps != 0);
}

std::string centred(std::string_view s, int width) {
  // The text is cut before it is trimmed, so leading blanks use up part of the width. Padding to
  // the full width gives juststr the room in which to centre.
  std::string t = text::pad(text::trim(s.substr(0, std::min<std::size_t>(s.size(), width))), width);
  juststr('c', t, width);
  return t;
}

}  // namespace

void wrind(std::int32_t i, std::int32_t nloci, const std::vector<std::string>& loc,
           const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
           const ped_class::Ped_data& w, const std::array<std::int32_t, 6>& mask,
           std::int32_t nwid, std::int32_t ndec, const std::string& misval, char allsep,
           std::int32_t style) {
  const std::string missing(text::rtrim(misval));
  auto parent = [&](std::int32_t p) {
    // A number outside 1..nobs, the missing code included, yields the missing token instead of an
    // index into the ID table.
    return p >= 1 && p <= w.nobs ? std::string(text::rtrim(w.id[ix(p)])) : missing;
  };
  std::string s;
  if (mask[1] != 0) s += "ped=" + std::string(text::rtrim(w.pedigree[ix(w.pedno[ix(i)])]));
  if (mask[2] != 0) s += " id=" + std::string(text::rtrim(w.id[ix(i)]));
  if (mask[3] != 0) s += " fa=" + parent(w.fa[ix(i)]);
  if (mask[4] != 0) s += " mo=" + parent(w.mo[ix(i)]);
  if (mask[5] != 0) s += " sex=" + wrsex(w.sex[ix(i)]);
  for (std::int32_t k = first_user_locus; k <= nloci; ++k) {
    const std::int32_t t = loctyp[ix(k)];
    if (!locus_types::isactive(t) || t == locus_types::computed) continue;
    const std::int32_t q = locpos[ix(k)];
    // An empty value stands for missing until the end of the loop, where style 2 replaces it by
    // the token and other styles drop the pair.
    std::string value;
    if (!locus_types::ismarker(t)) {
      const double v = q >= 1 && q <= w.plocus_cols ? ped_class::plocus_el(w, i, q) : basics::missing_real;
      // Whole numbers lose their decimals, so 3.0 gives "3", while 2.5 with ndec 4 gives "2.5000".
      // An affection value other than 1 or 2 becomes "x", which is not empty and is therefore
      // printed in style 3 too.
      if (v != basics::missing_real) {
        if (t == locus_types::affection) value = v == 1.0 ? "n" : v == 2.0 ? "y" : "x";
        else if (v == std::trunc(v) && std::fabs(v) < 1e15) value = formatter::iw(static_cast<std::int64_t>(v), 0);
        else value = text::trim(formatter::fw(v, nwid, ndec));
      }
    } else if (stored_genotype(q, w) && ped_class::observed(i, q, w)) {
      // The store is checked before observed is asked about the genotype, so a locus without
      // columns is left as missing.
      std::int32_t a1 = 0, a2 = 0;
      ped_class::get_geno(i, q, q + 1, w, a1, a2);
      value = text::trim(wrgtp(a1, a2, allsep, "", 1, 7));
    }
    if (value.empty() && style != 2) continue;
    s += " " + std::string(text::rtrim(loc[ix(k)])) + "=" + (value.empty() ? missing : value);
  }
  outstream::line(s);
}

void wrvert(std::int32_t nloci, const std::vector<std::string>& loc,
            const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
            const std::vector<std::string>& locnotes, const ped_class::Ped_data& w,
            std::int32_t nwid, std::int32_t ndec, char allsep) {
  std::array<std::int32_t, max_vertical> shown{};
  int nshown = 0;
  std::int64_t chosen = 0;
  for (std::int32_t i = 1; i <= w.nobs; ++i) {
    if (w.untyped[ix(i)] != 0) continue;
    // chosen goes on counting after the six places are full, because the note below reports the
    // total.
    ++chosen;
    if (nshown < max_vertical) shown[ix(nshown++)] = i;
  }
  if (chosen > max_vertical) {
    outstream::line("NOTE:  There are " + formatter::iw(chosen, 0) + " eligible records,");
    outstream::line("       but only " + formatter::iw(max_vertical, 0) + " will be shown!");
    outstream::line();
  }
  const char sep = outstream::tabsep;
  std::string peds = "Pedigree: ", persons = "Person:   ", rule = "---------- ";
  for (int c = 0; c < nshown; ++c) {
    const std::int32_t i = shown[ix(c)];
    // Each cell is 15 characters after its separator, here and in the locus lines, so a change of
    // that width must be made in all of them, the literal "x/x" cell included.
    peds += sep + centred(w.pedigree[ix(w.pedno[ix(i)])], 15);
    persons += sep + centred(w.id[ix(i)], 15);
    rule += std::string(15, '-');
  }
  outstream::line(peds);
  outstream::line(persons);
  outstream::line(rule);
  for (std::int32_t k = first_user_locus; k <= nloci; ++k) {
    const std::int32_t t = loctyp[ix(k)];
    if (!locus_types::isactive(t) || t == locus_types::computed) continue;
    const std::int32_t q = locpos[ix(k)];
    std::string s = text::pad(std::string_view(loc[ix(k)]).substr(0, 10), 10);
    for (int c = 0; c < nshown; ++c) {
      const std::int32_t i = shown[ix(c)];
      s += sep;
      if (!locus_types::ismarker(t)) {
        // A position outside the trait columns reads as missing, so the cell is still filled and
        // the later ones stay in line.
        const double v = q >= 1 && q <= w.plocus_cols ? ped_class::plocus_el(w, i, q) : basics::missing_real;
        s += wrtrait(v, t, "", nwid, ndec, 15);
      } else if (stored_genotype(q, w) && ped_class::observed(i, q, w)) {
        std::int32_t a1 = 0, a2 = 0;
        ped_class::get_geno(i, q, q + 1, w, a1, a2);
        s += wrgtp(a1, a2, allsep, "", 1, 15);
      } else {
        s += "      x/x      ";
      }
    }
    // Three individuals take 10 + 3 * 16 = 58 characters, leaving room for the notes; six take
    // 106.
    if (nshown <= 3) s += sep + std::string(text::rtrim(locnotes[ix(k)]));
    outstream::line(s);
  }
}

void list_chosen(ped_class::Ped_data& w, const Print_settings& p) {
  using namespace locus_data;
  if (p.pstyle == 1) {
    // The values follow the member order of Pedout_options. The 2 before show_cat is selmode,
    // which makes pedout keep the flags already set; with 1 it would choose all members of active
    // pedigrees again. The imputation level is 0, so filled-in genotypes print as missing.
    pedout::pedout(outstream::outstr,
           {1, p.mask, outstream::tabsep, p.allsep, 0, p.nwid, p.ndec, p.sexcode, p.misval, 0, 0, 2,
            p.show_cat},
           locus_data::view(), w);
  } else if (p.pstyle == 4) {
    // The locus table comes from the namespace locus_data, not from the parameters.
    wrvert(nloci, loc, loctyp, locpos, locnotes, w, p.nwid, p.ndec, p.allsep);
  } else {
    for (std::int32_t i = 1; i <= w.nobs; ++i)
      if (w.untyped[ix(i)] == 0)
        wrind(i, nloci, loc, loctyp, locpos, w, p.mask, p.nwid, p.ndec, p.misval, p.allsep,
              p.pstyle);
  }
}

void showdata(int first, int lastped, int idfirst, int last, const std::vector<std::string>& words,
              ped_class::Ped_data& w, const Print_settings& print) {
  // Every flag starts as not chosen, which clears the choice of an earlier listing. The extra
  // element is there because records count from 1.
  w.untyped.assign(ix(w.nobs) + 1, 1);
  std::int64_t count = 0;
  for (std::int32_t p = 1; p <= w.nped; ++p) {
    if (w.actset[ix(p)] <= 0) continue;
    bool named = false;
    for (int k = first; k <= lastped && !named; ++k)
      named = string_utilities::strfind(text::rtrim(words[ix(k)]), w.pedigree[ix(p)], 1);
    if (!named) continue;
    // num holds the last record of each pedigree: with num = 0, 4, 7 the second pedigree has
    // records 5 to 7.
    for (std::int32_t i = w.num[ix(p - 1)] + 1; i <= w.num[ix(p)]; ++i) {
      // An empty range of ID patterns takes the whole pedigree.
      if (idfirst > last) {
        w.untyped[ix(i)] = 0;
        ++count;
        continue;
      }
      // The loop runs on after a match, so a member whose ID fits two patterns adds 2 to the count
      // but is listed once.
      for (int k = idfirst; k <= last; ++k) {
        if (string_utilities::strfind(text::rtrim(words[ix(k)]), w.id[ix(i)], 1)) {
          w.untyped[ix(i)] = 0;
          ++count;
        }
      }
    }
  }
  list_chosen(w, print);
  // The count covers the chosen records, also in style 4, where no more than six of them are
  // shown.
  outstream::line("Printed " + formatter::iw(count, 0) + " records.");
}

}  // namespace record_listings
