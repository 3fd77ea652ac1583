/*
 * Turns individuals of the dataset into text lines, one field per shown column. pedout first
 * settles the widths and the texts for missing values, then has the heading written from those
 * same widths, picks the range of records, and builds and emits one line per record. The untyped
 * flags decide which records in the range are written, and pedout may set them itself, so a call
 * can change the dataset. Two strings kept between calls serve as work space, so calls must not
 * overlap in time.
 */
#include "checks/pedout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "checks/pedhead.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/read_data.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"

using valuetext::idwidths;

namespace pedout {

namespace {

using basics::missing;

using basics::ix;

// An asterisk in a formatted number marks a field too narrow for it; trait_field then formats the
// value again with width 0.
bool overflowed(const std::string& s) { return s.find('*') != std::string::npos; }

// Whether the dataset holds the columns of a locus at q (a locus declared
// without room made for it reads as missing rather than past the store).
bool held(const ped_class::Ped_data& ped, bool marker, std::int32_t q) {
  // A trait needs the one column q, a genotype at positive q the two columns q and q + 1.
  if (!marker) return q >= 1 && q <= ped.plocus_cols && ped.plocus_allocated;
  if (q > 0) return q + 1 <= ped.glocus_cols && ped.glocus_allocated;
  // Negative positions lie in slocus. With hassnps equal to 2 a pair of positions shares a column,
  // so q = -3 needs column 2; otherwise each allele has its own column and q = -3 needs columns up
  // to 4.
  const std::int32_t last = ped.hassnps == 2 ? (-q - 1) / 2 + 1 : 1 - q;
  return matrix_class::matrix_active(ped.slocus) && last <= ped.slocus.ncols;
}

// The allele token: "x" missing, "-" allele 0, a letter, or all its digits.
void allele_text(std::int32_t a, std::string& out) {
  // The missing code is compared before the sign is dropped, because it must match exactly.
  if (a == missing) {
    out += 'x';
    return;
  }
  const std::int32_t m = a < 0 ? -a : a;
  if (m == 0) {
    out += '-';
  } else if (m > 10000) {
    // Codes above 10000 carry a character: 10065 is written as A, while 10000 itself still comes
    // out as digits.
    out += static_cast<char>(m - 10000);
  } else {
    out += formatter::iw(m, 0);
  }
}

namespace {

// The field of genotype_text, kept: it is built for every genotype written.
std::string genotype_field;

}  // namespace

// Columns 1-3 the first allele right-justified, column 4 the separator,
// columns 5-7 the second allele left-justified; longer alleles widen their
// side of the field.
void genotype_text(std::int32_t a1, std::int32_t a2, char sep, std::string& out) {
  // Each allele is built apart from out, since its length must be known before the padding is
  // placed. Alleles 1 and 12 give two blanks, "1/12" and one blank; 1234 and 5 give "1234/5" and
  // two blanks, a field of 8.
  genotype_field.clear();
  allele_text(a1, genotype_field);
  if (genotype_field.size() < 3) out.append(3 - genotype_field.size(), ' ');
  out += genotype_field;
  out += sep;
  genotype_field.clear();
  allele_text(a2, genotype_field);
  out += genotype_field;
  if (genotype_field.size() < 3) out.append(3 - genotype_field.size(), ' ');
}

}  // namespace

std::string trait_field(double v, std::int32_t nwid, std::int32_t ndec, std::string_view missingtext) {
  if (v == basics::missing_real) return std::string(missingtext);
  // p is the number of places left of the decimal point. When ndec equals nwid it is -1, big
  // becomes 0, and finite values that are not whole numbers all go to the general form.
  const std::int32_t p = nwid - ndec - 1;
  const double big = p < 0 ? 0.0 : std::pow(10.0, p);
  // The minus sign costs one place, so negative values reach the limit ten times sooner. With nwid
  // 9 and ndec 4 big is 10000: 12345.5 is large, and so is -1000.5, but 1000.5 is not.
  const bool large = v >= big || (v < 0.0 && -10.0 * v >= big);
  std::string s;
  // The bound keeps the cast within the range of a 64-bit integer. Infinity equals its own
  // rounding but fails the bound, and NaN fails the equality, so both end in the last branch.
  if (v == std::round(v) && std::fabs(v) < 9.0e18) {
    s = formatter::iw(static_cast<std::int64_t>(v), nwid);
    if (overflowed(s)) s = formatter::iw(static_cast<std::int64_t>(v), 0);
  } else if (!large && std::isfinite(v)) {
    s = formatter::fw(v, nwid, ndec);
    if (overflowed(s)) s = formatter::fw(v, 0, ndec);
  } else {
    s = formatter::gw_readback(v, 12, 6);
    if (overflowed(s)) s = formatter::gw_readback(v, 0, 6);
  }
  return s;
}

namespace {

// The record line of pedout, kept: one is built for every member written.
std::string record_line;

}  // namespace

void pedout(int unit, const Pedout_options& opts, const locus_data::Locus_view& loci,
            ped_class::Ped_data& ped) {
  // The names bind to the members of Pedout_options by position, so a change in the order of the
  // members must be repeated here and in callers that fill the struct by position. sexcode and
  // misval are views, whose text must outlive the call.
  const auto& [header, mask, colsep, allsep, imp, nwid_in, ndec_in, sexcode, misval, nrc, start,
               selmode, show_cat] = opts;
  std::int32_t nwid = nwid_in, ndec = ndec_in;
  const std::int32_t nloci = loci.nloci;
  const auto& loc = loci.loc;
  const auto& loctyp = loci.loctyp;
  const auto& locpos = loci.locpos;
  const auto& locnotes = loci.locnotes;
  if (nwid < 1) nwid = 9;
  if (ndec < 0) ndec = 0;
  if (ndec > nwid) ndec = nwid;
  std::array<std::int32_t, 5> widths{};
  std::array<std::string, 5> formats;
  idwidths(ped, widths, formats);

  // The fixed texts of missing values.
  const std::string token(text::trim(misval));
  std::string misstrait(ix(nwid), ' ');
  {
    // The token starts where a fixed-point number has its decimal point: for nwid 9 and ndec 4
    // that is column 5. What would run past the field is cut off.
    const std::int32_t col = std::max<std::int32_t>(1, nwid - ndec);
    for (std::size_t k = 0; k < token.size() && ix(col - 1) + k < misstrait.size(); ++k)
      misstrait[ix(col - 1) + k] = token[k];
  }
  std::string missgeno;
  {
    // The two tokens and the separator are joined, stripped of outer blanks and centred in 7
    // places: "x/x" gets two blanks on either side. A misval of up to 3 characters keeps the
    // joined text within 7.
    std::string g = token + (allsep == ' ' ? ' ' : allsep) + text::pad(misval, 3);
    g = text::pad(g, 7);
    const std::size_t b = g.find_first_not_of(' ');
    if (b == std::string::npos) {
      missgeno.assign(7, ' ');
    } else {
      const std::size_t e = g.find_last_not_of(' ');
      const std::string span = g.substr(b, e - b + 1);
      missgeno = std::string((7 - span.size()) / 2, ' ') + span;
      missgeno = text::pad(missgeno, 7);
    }
  }
  const std::string missparent = token + "      ";
  // A parent column never cuts the missing token to something that reads as
  // an ID.
  widths[3] = std::max(widths[3], static_cast<std::int32_t>(token.size()));
  widths[4] = std::max(widths[4], static_cast<std::int32_t>(token.size()));
  const char male = sexcode.size() >= 1 ? sexcode[0] : 'm';
  const char female = sexcode.size() >= 2 ? sexcode[1] : 'f';

  // This has to follow the widening of the parent columns, as the heading is laid out from widths.
  // A header of 1 has no effect on units other than 6.
  if (unit == 6 || header > 1) pedhead::pedhead(unit, header, mask, widths, nwid, nloci, loc, loctyp);

  // The records to write.
  const auto active = [&](std::int32_t i) { return ped.actset[ix(ped.pedno[ix(i)])] > 0; };
  std::int32_t first = start + 1, last = ped.nobs;
  if (nrc > 0) {
    // The count runs over members of active pedigrees, whatever selmode is, whereas start skips
    // slots of either kind. With fewer than nrc such members, last stays at nobs.
    std::int32_t count = 0;
    last = ped.nobs;
    for (std::int32_t i = std::max(first, 1); i <= ped.nobs; ++i) {
      if (active(i) && ++count == nrc) {
        last = i;
        break;
      }
    }
  } else if (nrc < 0) {
    std::int32_t count = 0;
    // Counting backwards from the end ignores start; if the members run out, the range begins at
    // record 1.
    first = 1;
    for (std::int32_t i = ped.nobs; i >= 1; --i) {
      if (active(i) && ++count == -nrc) {
        first = i;
        break;
      }
    }
  }
  if (first < 1) first = 1;
  // The heading is already written at this point, so an empty range still leaves it in the output.
  if (first > ped.nobs) return;
  // Flags outside first..last keep their earlier values.
  if (selmode == 1)
    for (std::int32_t i = first; i <= last; ++i) ped.untyped[ix(i)] = active(i) ? 0 : 1;

  std::string labels, label;
  for (std::int32_t i = first; i <= last; ++i) {
    if (ped.untyped[ix(i)] != 0) continue;
    record_line.clear();
    bool any = false;
    if (mask[1] != 0) {
      record_line += formatter::aw(ped.pedigree[ix(ped.pedno[ix(i)])], widths[1]);
      any = true;
    }
    if (mask[2] != 0) {
      if (any) record_line += colsep;
      record_line += formatter::aw(ped.id[ix(i)], widths[2]);
    }
    if (mask[3] != 0) {
      record_line += colsep;
      // Parents are held as record numbers into the same ID table. The missing code is no index,
      // hence the test before the lookup.
      const std::int32_t f = ped.fa[ix(i)];
      record_line += formatter::aw(f == missing ? std::string_view(missparent) : std::string_view(ped.id[ix(f)]),
                           widths[3]);
    }
    if (mask[4] != 0) {
      record_line += colsep;
      const std::int32_t m = ped.mo[ix(i)];
      record_line += formatter::aw(m == missing ? std::string_view(missparent) : std::string_view(ped.id[ix(m)]),
                           widths[4]);
    }
    if (mask[5] != 0) {
      record_line += colsep;
      record_line += ' ';
      const std::int32_t s = ped.sex[ix(i)];
      if (s == 1) {
        record_line += male;
      } else if (s == 2) {
        record_line += female;
      } else {
        record_line += token;
      }
    }
    for (std::int32_t k = 1; k <= nloci; ++k) {
      const std::int32_t t = loctyp[ix(k)];
      // The heading gives these loci no width either, which keeps its columns in step with the
      // fields.
      if (!locus_types::isactive(t) || t == locus_types::computed) continue;
      const std::int32_t r = locus_types::kind(t);
      const std::int32_t q = locpos[ix(k)];
      record_line += colsep;
      if (!held(ped, locus_types::ismarker(r), q)) {
        record_line += locus_types::ismarker(r) ? missgeno : r == locus_types::affection ? token : misstrait;
        continue;
      }
      if (locus_types::ismarker(r)) {
        std::int32_t a1 = 0, a2 = 0;
        ped_class::get_geno(i, q, q + 1, ped, a1, a2);
        // Alleles at or below zero are written at imputation level 2 alone, without their sign: -3
        // and -4 become "3/4" there and the missing text at other levels.
        if (a1 == missing || (a1 <= 0 && imp != 2)) {
          record_line += missgeno;
        } else {
          // The missing code bypasses std::abs, which could change it into a number that
          // allele_text no longer recognises.
          genotype_text(a1, a2 == missing ? missing : std::abs(a2), allsep, record_line);
        }
        continue;
      }
      const double v = ped_class::plocus_el(ped, i, q);
      if (r == locus_types::affection) {
        // Anything but the two statuses is written as missing, so that the
        // columns of the file never shift.
        record_line += v == 2.0 ? std::string("y") : v == 1.0 ? std::string("n") : token;
      } else if (r == locus_types::categorical && show_cat == 2 && v != basics::missing_real) {
        labels = get_notes(loc[ix(k)], locnotes[ix(k)], 20000);
        // The buffer holds at least 256 characters however narrow the column is; the blanks left
        // over are trimmed below.
        label.assign(ix(std::max<std::int32_t>(nwid, 256)), ' ');
        scanner::getlabel(v, labels, label, false);
        // A label wider than the column is written whole.
        const std::string_view lt = text::rtrim(label);
        record_line += lt;
        if (lt.size() < ix(nwid)) record_line.append(ix(nwid) - lt.size(), ' ');
      } else {
        record_line += trait_field(v, nwid, ndec, misstrait);
      }
    }
    outstream::line_unit(unit, record_line);
    // The test comes after the line is out, so an interrupt ends the listing between records.
    if (interrupt::irupt > 0) break;
  }
}

}  // namespace pedout
