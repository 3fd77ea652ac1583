/*
 * Works on alleles held as integer codes, where a letter is 10000 plus its character code and the
 * sign is carried along separately. Small code functions (complement, letter to number and back)
 * are passed as callables either to recode_genotypes, which rewrites the stored genotypes of one
 * marker, or to flip_buffer, which rewrites an allele list. Between them stand readers that turn
 * notes and VCF lines into allele lists. At the end, refstrand compares the dataset with an
 * outside source and strandhet compares groups within the dataset; both choose a complement
 * function and hand it to flip.
 */
#include "loci/nucleotides.hpp"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "dataset/allele_frequencies.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "dataset/allele_tokens.hpp"

namespace nucleotides {

namespace {

using alleles_class::Allele_data;
using ped_class::Ped_data;

using basics::ix;

// So A is 10065 and a is 10097, with numeric alleles standing as their own small values.
constexpr std::int32_t letter_base = 10000;
using basics::missing;

// The upper-case letter of a letter code, sign and case ignored; 0 for
// anything that is no letter code.  (Case is folded on the character: in
// code space the bit of value 32 is not the case bit for every letter.)
char letter_of(std::int32_t code) {
  // Widened before the absolute value is taken, because the most negative 32-bit number has no
  // positive counterpart in 32 bits. For example -10097 gives 97, which is folded to 'A'.
  const std::int64_t a = std::llabs(static_cast<std::int64_t>(code));
  const std::int64_t ch = a - letter_base;
  if (ch >= 'a' && ch <= 'z') return static_cast<char>(ch - 32);
  if (ch >= 'A' && ch <= 'Z') return static_cast<char>(ch);
  return 0;
}

inline std::int32_t with_sign(std::int32_t code, std::int32_t magnitude) {
  return code < 0 ? -magnitude : magnitude;
}

// Moves the letter code by delta away from zero (keeps sign and case).
inline std::int32_t shift(std::int32_t code, std::int32_t delta) {
  // Working on the magnitude keeps the sign, and the distance between two letters is the same in
  // either case: -10097 (a) moved by 19 gives -10116 (t).
  return with_sign(code, std::abs(code) + delta);
}

// Complement of code when its letter is one of the two given, else code.
std::int32_t flip_two(std::int32_t code, char x, char y) {
  const char l = letter_of(code);
  if (l == 0 || (l != x && l != y)) return code;
  switch (l) {
    // A is 65 and T is 84, 19 apart; C is 67 and G is 71, 4 apart. Restricting the flip to x and y
    // matters for markers that mix strands: flip_ag turns A into T and G into C but leaves a T or
    // C already there.
    case 'A': return shift(code, 19);
    case 'T': return shift(code, -19);
    case 'C': return shift(code, 4);
    case 'G': return shift(code, -4);
    default: return code;
  }
}

// Calls visit(i, a1, a2) for every member of an active pedigree whose
// genotype at q is not missing, until it returns false.
template <class Visit>
void for_each_genotype(std::int32_t q, const Ped_data& ped, Visit visit) {
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    // num holds running totals, so the members of pedigree k follow directly on the last member of
    // pedigree k - 1.
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      if (ped_class::missing(i, q, ped)) continue;
      std::int32_t a1, a2;
      ped_class::get_geno(i, q, q + 1, ped, a1, a2);
      if (!visit(i, a1, a2)) return;
    }
  }
}

// Rewrites every visited genotype of the marker at q through map (a
// callable taking and returning one code), smaller code first.  What the
// SNP store cannot hold is refused as a whole before anything changes.
template <class Map>
int recode_genotypes(std::int32_t q, Ped_data& ped, Map map) {
  // A q of zero or below addresses the SNP store, whose kind limits the pairs it can hold. For
  // other markers kind is 0 and the checking pass is skipped.
  const std::int32_t kind = q <= 0 ? ped.hassnps : 0;
  int rc = 0;
  // The new pair is put in order again since a map may reverse it: A/G complements to T/C and is
  // stored as C/T. The result tells whether anything differs, so unchanged genotypes are neither
  // checked nor written.
  auto mapped = [&](std::int32_t a1, std::int32_t a2, std::int32_t& b1, std::int32_t& b2) {
    b1 = map(a1);
    b2 = map(a2);
    ped_class::order_alleles(b1, b2);
    return b1 != a1 || b2 != a2;
  };
  if (kind != 0) {
    // A dry run over the same genotypes: the first pair that does not fit is reported and the
    // function returns before the writing pass has touched anything.
    for_each_genotype(q, ped, [&](std::int32_t, std::int32_t a1, std::int32_t a2) {
      std::int32_t b1, b2;
      if (!mapped(a1, a2, b1, b2) || ped_class::snp_storable(kind, b1, b2)) return true;
      ped_class::report_unstorable(kind, b1, b2);
      rc = status::unstorable;
      return false;
    });
    if (rc != 0) return rc;
  }
  // The writing pass stops at the first nonzero code from set_geno and returns it.
  for_each_genotype(q, ped, [&](std::int32_t i, std::int32_t a1, std::int32_t a2) {
    std::int32_t b1, b2;
    if (mapped(a1, a2, b1, b2)) rc = ped_class::set_geno(i, q, q + 1, ped, b1, b2);
    return rc == 0;
  });
  return rc;
}

// Fields count from 1, and neighbouring separators enclose an empty field. Asking past the last
// one gives an empty view, the same answer as for an empty field.
std::string_view field(std::string_view line, int n, char sep) {
  int k = 1;
  std::size_t start = 0;
  while (k < n) {
    const std::size_t p = line.find(sep, start);
    if (p == std::string_view::npos) return {};
    start = p + 1;
    ++k;
  }
  const std::size_t e = line.find(sep, start);
  return line.substr(start, e == std::string_view::npos ? std::string_view::npos : e - start);
}

// Items of a separated list (an empty list no items).
std::vector<std::string_view> split(std::string_view list, char sep) {
  // Empty items in the middle or at the end are kept, so "A,,G" gives three and item numbers stay
  // in step with parallel lists. The views point into list, which must outlive them.
  std::vector<std::string_view> items;
  if (text::trim(list).empty()) return items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t p = list.find(sep, start);
    if (p == std::string_view::npos) {
      items.push_back(list.substr(start));
      return items;
    }
    items.push_back(list.substr(start, p - start));
    start = p + 1;
  }
}

// Sum of ival over the first n items of a list (absent items count 0).
std::int64_t sum_items(std::string_view list, char sep, std::int32_t n) {
  const auto items = split(list, sep);
  std::int64_t s = 0;
  // "3,4,5" with n = 2 gives 7; items beyond n are ignored.
  for (std::int32_t i = 0; i < n && ix(i) < items.size(); ++i) {
    const std::string_view w = text::trim(items[ix(i)]);
    if (!w.empty()) s += ival(w);
  }
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Codes
// ---------------------------------------------------------------------------

std::int32_t flip_atgc(std::int32_t code) {
  const char l = letter_of(code);
  // Codes that are no A, C, G or T also take the second call, which hands them back unchanged, so
  // numeric and missing codes pass through. Applying the function twice restores the code.
  return l == 'A' || l == 'T' ? flip_two(code, 'A', 'T') : flip_two(code, 'C', 'G');
}
// The two letters in each of these names are the ones replaced by their complements; the other two
// letters stay.
std::int32_t flip_ag(std::int32_t code) { return flip_two(code, 'A', 'G'); }
std::int32_t flip_ct(std::int32_t code) { return flip_two(code, 'C', 'T'); }
std::int32_t flip_ac(std::int32_t code) { return flip_two(code, 'A', 'C'); }
std::int32_t flip_gt(std::int32_t code) { return flip_two(code, 'G', 'T'); }

std::int32_t nttonum(std::int32_t code) {
  // The numbers follow the alphabet, as the upper-case codes do. Case is lost here: a becomes 1,
  // and numtont turns 1 into a capital A.
  switch (letter_of(code)) {
    case 'A': return with_sign(code, 1);
    case 'C': return with_sign(code, 2);
    case 'G': return with_sign(code, 3);
    case 'T': return with_sign(code, 4);
    default: return code;
  }
}

std::int32_t numtont(std::int32_t code) {
  switch (std::abs(code)) {
    case 1: return with_sign(code, code_a);
    case 2: return with_sign(code, code_c);
    case 3: return with_sign(code, code_g);
    case 4: return with_sign(code, code_t);
    default: return code;
  }
}

// Class 3 is a lower-case nucleotide, 2 an upper-case one, 1 a numeric code and 0 anything else.
// Unlike letter_of this does not fold the sign, so a negative code gives 0.
std::int32_t isntcode(std::int32_t code) {
  switch (code) {
    case code_a + 32: case code_c + 32: case code_g + 32: case code_t + 32: return 3;
    case code_a: case code_c: case code_g: case code_t: return 2;
    case 1: case 2: case 3: case 4: return 1;
    default: return 0;
  }
}

bool is_a(std::int32_t code) { return letter_of(code) == 'A'; }
bool is_c(std::int32_t code) { return letter_of(code) == 'C'; }
bool is_g(std::int32_t code) { return letter_of(code) == 'G'; }
bool is_t(std::int32_t code) { return letter_of(code) == 'T'; }

// Works place by place without reversing the text: "AG" gives "TC". Lower-case letters and other
// characters come out as blanks, and the length is kept.
std::string complement(std::string_view in) {
  std::string out(in.size(), ' ');
  const std::size_t n = text::len_trim(in);
  for (std::size_t i = 0; i < n; ++i) {
    switch (in[i]) {
      case 'A': out[i] = 'T'; break;
      case 'T': out[i] = 'A'; break;
      case 'C': out[i] = 'G'; break;
      case 'G': out[i] = 'C'; break;
      default: break;
    }
  }
  return out;
}

// Numeric codes 1 to 4 are no letters and set nonnt just as longer alleles do, but the letters of
// the remaining alleles are still collected. The list is built in the order A, C, G, T whatever
// the buffer's order, so the lists of two buffers can be compared as text.
void make_ntlist(const Allele_data& buf, Nt_list& out) {
  out = Nt_list{};
  for (std::int32_t k = 1; k <= buf.nall && ix(k) < buf.alleles.size(); ++k) {
    const std::int32_t code = buf.alleles[ix(k)];
    const std::int32_t cls = isntcode(code);
    if (cls != 2 && cls != 3) {
      out.nonnt = -1;
      continue;
    }
    switch (letter_of(code)) {
      case 'A': out.a = true; break;
      case 'C': out.c = true; break;
      case 'G': out.g = true; break;
      default: out.t = true; break;
    }
  }
  std::string l;
  if (out.a) l += 'A';
  if (out.c) l += 'C';
  if (out.g) l += 'G';
  if (out.t) l += 'T';
  out.count = static_cast<std::int32_t>(l.size());
  out.list = text::pad(l, 4);
}

std::int32_t allntcode(std::int32_t q, const Ped_data& ped) {
  std::int32_t shared = -1;
  for_each_genotype(q, ped, [&](std::int32_t, std::int32_t a1, std::int32_t a2) {
    for (const std::int32_t a : {a1, a2}) {
      const std::int32_t c = isntcode(a);
      if (shared < 0) shared = c;
      else if (shared != c) shared = -2;
    }
    return shared != -2;
  });
  return shared < 0 ? 0 : shared;
}

void flip_buffer(Allele_data& buf, Code_function fn) {
  // Frequencies and maxall are left alone, so an index still names the same allele afterwards,
  // only under its new letter. The codes may no longer be in ascending order.
  for (std::int32_t k = 1; k <= buf.nall && ix(k) < buf.alleles.size(); ++k)
    buf.alleles[ix(k)] = fn(buf.alleles[ix(k)]);
}

void extract_one_allele(std::string_view t, std::int32_t& counter, char& allele) {
  if (t.size() == 1) {
    allele = t[0];
    return;
  }
  // Anything but a single character is replaced by the next digit; the caller's counter starts at
  // '0', so the first such allele becomes '1'.
  ++counter;
  allele = static_cast<char>(counter);
}

void extract_alt_alleles(std::string_view list, char& first, char& second) {
  const std::string_view l = text::trim(list);
  std::int32_t counter = '0';
  char sep = ',';
  // A comma wins over a semicolon where both occur. "G,TT" gives G and 1, "AT,GC" gives 1 and 2.
  if (l.find(',') == std::string_view::npos) sep = ';';
  const std::size_t p = l.find(sep);
  if (p == std::string_view::npos) {
    extract_one_allele(l, counter, first);
    second = ' ';
    return;
  }
  extract_one_allele(l.substr(0, p), counter, first);
  const std::string_view rest = l.substr(p + 1);
  // With three or more alternates the second result is one digit that stands for all after the
  // first: "A,C,G" gives A and 1.
  if (rest.find(sep) != std::string_view::npos) {
    ++counter;
    second = static_cast<char>(counter);
  } else {
    extract_one_allele(rest, counter, second);
  }
}

// ---------------------------------------------------------------------------
// The note group and the external buffers
// ---------------------------------------------------------------------------

void set_refalleles(std::string_view ref, std::string_view alt, std::string& note) {
  const std::string_view r = text::trim(ref), a = text::trim(alt);
  if (r.empty() || a.empty()) return;
  const std::size_t n = note.size() < 40 ? 40 : note.size();
  note.resize(n, ' ');
  const std::size_t lb = note.find('[');
  // A group with one character on each side is overwritten in place, so the rest of the note does
  // not move: "[A/G]" with C and T becomes "[C/T]". Without such a group a new one is put in
  // front.
  if (lb != std::string::npos && lb + 4 < n && note[lb + 2] == '/' && note[lb + 4] == ']') {
    note[lb + 1] = r[0];
    note[lb + 3] = a[0];
    return;
  }
  std::string t = "[" + std::string(r) + "/" + std::string(a) + "] ";
  t += text::trim(note);
  note = text::pad(t, n);
}

void get_refalleles(std::string_view note, std::string& ref, std::string& alt) {
  // The sizes of ref and alt on entry are the wanted widths, 0 meaning as long as needed, so they
  // must be taken before put overwrites the strings. Both outputs are blanked first, which is what
  // a note without a well-ordered group leaves behind.
  const std::size_t wr = ref.size(), wa = alt.size();
  auto put = [](std::string& out, std::size_t w, std::string_view v) {
    const std::string_view t = text::trim(v);
    out = w == 0 ? std::string(t) : text::pad(t, w);
  };
  put(ref, wr, "");
  put(alt, wa, "");
  const std::size_t lb = note.find('['), sl = note.find('/'), rb = note.find(']');
  if (lb == std::string_view::npos || sl == std::string_view::npos ||
      rb == std::string_view::npos || !(lb < sl && sl < rb))
    return;
  std::string r(note.substr(lb + 1, sl - lb - 1)), a(note.substr(sl + 1, rb - sl - 1));
  bool numbered = false;
  // Alleles of several characters are numbered in order of appearance: "[AT/G]" gives 1 and G,
  // "[A/GTT]" gives A and 1, "[AT/GC]" gives 1 and 2. A comma in second place marks a list of
  // alternates, which is kept as written.
  if (r.size() >= 2) {
    r = "1";
    numbered = true;
  }
  if (a.size() >= 2 && a[1] != ',') a = numbered ? "2" : "1";
  put(ref, wr, r);
  put(alt, wa, a);
}

void load_refallele(std::string_view ref, std::string_view alt, double f, Allele_data& buf) {
  // setup_freq has to run first, since entries 1 and 2 are written by index right after it. f is
  // the frequency of the alternate allele; at exactly 0.5 the reference stays the major one.
  alleles_class::setup_freq(2, buf);
  buf.nall = 2;
  buf.alleles[1] = allele_tokens::aval(ref, 1);
  buf.alleles[2] = allele_tokens::aval(alt, 1);
  buf.freqs[1] = 1.0 - f;
  buf.freqs[2] = f;
  buf.maxall = f > 0.5 ? 2 : 1;
}

void load_vcf_refall(std::int32_t mode, const Vcf_count_names& names, std::string_view line,
                     Allele_data& buf) {
  const std::string_view ref = text::trim(field(line, 4, '\t'));
  const std::string_view alt = text::trim(field(line, 5, '\t'));
  const std::string_view info = text::trim(field(line, 8, '\t'));
  std::int32_t counter = 0;
  const char sep = alt.find(',') != std::string_view::npos ? ',' : ';';
  const auto items = split(alt, sep);
  const std::int32_t n = 1 + static_cast<std::int32_t>(items.size());
  alleles_class::setup_freq(n, buf);
  buf.nall = n;
  // Alleles longer than one character are numbered through one counter shared by reference and
  // alternates: REF "AT" with ALT "A,ATT" loads 1, A and 2.
  if (ref.size() == 1) {
    buf.alleles[1] = allele_tokens::aval(ref, 1);
  } else {
    buf.alleles[1] = ++counter;
  }
  for (std::int32_t k = 1; k < n; ++k) {
    const std::string_view item = text::trim(items[ix(k - 1)]);
    buf.alleles[ix(k + 1)] = item.size() == 1 ? allele_tokens::aval(item, 1) : ++counter;
  }
  buf.maxall = 1;
  // In other modes just the allele codes are loaded, and no count is read from the INFO field.
  if (mode != 2) return;

  auto value = [&](const std::string& key) {
    // As wide as the INFO field, so that no value is cut.
    std::string v(info.size() + 1, ' ');
    if (!text::trim(key).empty() && scanner::getpairval(text::trim(key), info, "=:;", v) != status::ok)
      v.assign(v.size(), ' ');  // never a count read from part of a value
    return v;
  };
  const std::string anv = value(names.an);
  const std::int32_t an = text::trim(anv).empty() ? 0 : ival(text::trim(anv));
  // For a buffer filled here nuntyped carries the heterozygote count, and -1 says that the line
  // gave no way to know it.
  buf.nuntyped = -1;
  if (an <= 0) {
    buf.ntyped = 0;
    buf.ncopies = 0;
    buf.freqs[1] = 0.0;
    return;
  }
  buf.ncopies = an;
  buf.ntyped = an / 2;
  const std::string acv = value(names.ac);
  const auto acs = split(text::trim(acv), ',');
  // The reference frequency is what the alternates leave over: a total of 200 with counts 30 and
  // 10 gives 0.15, 0.05 and 0.80. An alternate without a count enters as 0.
  buf.freqs[1] = 1.0;
  std::int64_t sumac = 0;
  for (std::int32_t i = 2; i <= n; ++i) {
    std::int32_t ac = 0;
    if (ix(i - 2) < acs.size() && !text::trim(acs[ix(i - 2)]).empty()) ac = ival(text::trim(acs[ix(i - 2)]));
    buf.freqs[ix(i)] = static_cast<double>(ac) / an;
    buf.freqs[1] -= buf.freqs[ix(i)];
    sumac += ac;
  }
  // The strict comparison leaves ties with the earlier allele, so a single alternate at 0.5 keeps
  // the reference as major.
  for (std::int32_t i = 2; i <= n; ++i)
    if (buf.freqs[ix(i)] > buf.freqs[ix(buf.maxall)]) buf.maxall = i;
  // A heterozygote count the line gives is taken as it is; only a line
  // without one has it worked out from the homozygotes.  (Files whose
  // homozygote entry counts alleles rather than people, as the usual
  // fill-in tools write it beside a heterozygote entry, would otherwise get
  // twice too few heterozygotes.)
  const std::string het = value(names.het);
  // Worked from the homozygotes, 30 alternate copies and 5 homozygous people leave 30 - 2 * 5 = 20
  // heterozygotes.
  const std::string hom = value(names.hom);
  if (!text::trim(het).empty())
    buf.nuntyped = static_cast<std::int32_t>(sum_items(text::trim(het), sep, n - 1));
  else if (!text::trim(hom).empty())
    buf.nuntyped = static_cast<std::int32_t>(sumac - 2 * sum_items(text::trim(hom), sep, n - 1));
}

// ---------------------------------------------------------------------------
// Recoding stored genotypes
// ---------------------------------------------------------------------------

int flip(std::string_view name, std::int32_t q, Code_function fn, Ped_data& ped,
         std::int32_t plevel) {
  if (plevel >= 0)
    outstream::line("Recoding alleles at " + text::quoted(text::trim(name)) + " to complement.");
  return recode_genotypes(q, ped, fn);
}

int ntcode(std::int32_t mode, std::int32_t q, Ped_data& ped) {
  // Mode 1 turns letters into numbers, other modes numbers into letters. Codes that are already in
  // the wanted form come back unchanged and are not written again.
  return recode_genotypes(q, ped, mode == 1 ? nttonum : numtont);
}

int nuccode(std::int32_t q, std::int32_t loctyp, std::string_view note, const Allele_data& buf,
            Ped_data& ped) {
  (void)loctyp;  // both stores take the same codes through set_geno
  // Replaces placeholder alleles by the letters in the marker's note. A marker qualifies when its
  // first allele is 1, A or B and its second, if there is one, 2 or B, in either case; otherwise 0
  // is returned with nothing changed. With "[C/T]" in the note, 1/2 becomes C/T.
  if (buf.nall < 1 || buf.nall > 2) return 0;
  const std::int32_t first = buf.alleles[1];
  if (first != 1 && first != 10065 && first != 10066 && first != 10097 && first != 10098) return 0;
  std::int32_t second = missing;
  if (buf.nall == 2) {
    second = buf.alleles[2];
    if (second != 2 && second != 10066 && second != 10098) return 0;
  }
  // The width of one makes get_refalleles return single characters, with a blank for a side it did
  // not find.
  std::string ref(1, ' '), alt(1, ' ');
  get_refalleles(note, ref, alt);
  const bool rblank = ref == " ", ablank = alt == " ";
  if (rblank && ablank) return 0;
  // Only the single allele can take a lone reference; a lone alternate
  // would name no allele of the marker.
  if (rblank || (ablank && buf.nall != 1)) return 0;
  const std::int32_t rcode = allele_tokens::aval(ref, 1);
  const std::int32_t acode = ablank ? missing : allele_tokens::aval(alt, 1);
  // Each code is mapped once from its old value, so replacements cannot chain: with "[G/A]" an A
  // becomes G while a B becomes A in the same pass.
  return recode_genotypes(q, ped, [&](std::int32_t a) {
    const std::int32_t m = std::abs(a);
    if (a == missing) return a;
    if (m == first) return with_sign(a, rcode);
    if (buf.nall == 2 && m == second) return with_sign(a, acode);
    return a;
  });
}

// ---------------------------------------------------------------------------
// Strand alignment
// ---------------------------------------------------------------------------

namespace {

// The letter rules of the aligner, tried in order: the letters the dataset
// has, those the outside source has, and the complement of each side.
struct Letter_rule {
  const char* internal;
  const char* external;
  const char* message;
  Code_function internal_fn;
  Code_function external_fn;
};
// The first matching entry wins, which matters when a side holds more than two letters and several
// entries fit. Each function touches just the two letters named on its side.
constexpr Letter_rule letter_rules[] = {{"AG", "CT", "Recode A G to T C", flip_ag, flip_ct},
                                        {"CT", "AG", "Recode T C to A G", flip_ct, flip_ag},
                                        {"AC", "GT", "Recode A C to T G", flip_ac, flip_gt},
                                        {"GT", "AC", "Recode T G to A C", flip_gt, flip_ac}};

// Tests for at least these letters, so a list of A, G and T also has "AG".
bool has(const Nt_list& l, std::string_view letters) {
  for (const char c : letters) {
    if ((c == 'A' && !l.a) || (c == 'C' && !l.c) || (c == 'G' && !l.g) || (c == 'T' && !l.t))
      return false;
  }
  return true;
}

// The first letter rule that holds for the two lists, none when none does.
const Letter_rule* letter_rule(const Nt_list& i, const Nt_list& e) {
  // The returned pointer goes into the static table and stays valid after the call.
  for (const Letter_rule& r : letter_rules)
    if (has(i, r.internal) && has(e, r.external)) return &r;
  return nullptr;
}

// Both sides hold the same complementary pair (C/G or A/T), which reads
// the same on either strand.
bool palindromic(const Nt_list& i, const Nt_list& e) {
  return (has(i, "CG") && has(e, "CG")) || (has(i, "AT") && has(e, "AT"));
}

// The outside frequencies tie at the major allele (a reference given
// without frequencies loads 0.5 for both alleles).  Either strand then
// predicts the same frequency for the dataset's major allele, so a
// difference between the two major alleles says nothing about the strand.
bool frequency_tie(const Allele_data& external) {
  // The range check keeps an unset maxall from being used as an index. Comparing with 0.5 exactly
  // is sound for a loaded 0.5, which binary floating point holds without rounding.
  return external.maxall >= 1 && external.maxall <= external.nall &&
         external.freqs[ix(external.maxall)] == 0.5;
}

// The complementary-pair patterns: group 1 and its partner, two letters
// each, or one letter of the partner pair when only homozygotes of the
// other strand were seen.
struct Pattern {
  const char* group1;
  const char* partner;
  Code_function fn;
  const char* repair;
};
// The A-side pair is the one recoded whichever group holds it, so a marker with A/G in one group
// and C/T in the other ends as C/T throughout, and A/C with G/T ends as G/T.
constexpr Pattern patterns[] = {{"AG", "CT", flip_ag, "A G to T C"},
                                {"CT", "AG", flip_ag, "A G to T C"},
                                {"AC", "GT", flip_ac, "A C to T G"},
                                {"GT", "AC", flip_ac, "A C to T G"}};

}  // namespace

bool strand_undecidable(const Allele_data& internal, const Allele_data& external) {
  Nt_list e, i;
  make_ntlist(external, e);
  make_ntlist(internal, i);
  // Repeats the tests that lead refstrand to its "no reference allele frequency" answer, in the
  // same order and without changing anything. A change to the order there has to be made here too.
  if (e.nonnt != 0 || i.nonnt != 0 || letter_rule(i, e) != nullptr) return false;
  return palindromic(i, e) && frequency_tie(external);
}

int refstrand(std::int32_t mode, std::string_view name, std::int32_t q, Ped_data& ped,
              Allele_data& internal, Allele_data& external, std::int32_t& status,
              std::int32_t plevel) {
  // The tests run from certain to doubtful: complementary letter pairs, then frequencies for C/G
  // and A/T, then plain agreement, then single complementary letters. status names the decision,
  // with consistent also standing for markers left undecided, while the return value tells whether
  // writing the genotypes worked.
  status = strand_consistent;
  Nt_list e, i;
  make_ntlist(external, e);
  make_ntlist(internal, i);
  const std::string nm(text::trim(name));
  const std::string il(text::trim(i.list)), el(text::trim(e.list));
  const bool talk = plevel >= 1;
  // Opens a row without ending it; each path below ends it with its own message.
  if (talk) outstream::put(formatter::aw(nm, 14) + " " + formatter::aw(il, 9) + " " + formatter::aw(el, 9));
  if (e.nonnt != 0 || i.nonnt != 0) {
    if (talk) outstream::line(" " + nm + " is not a single nucleotide locus.");
    return 0;
  }
  int rc = 0;
  // Complement: the dataset in mode 1, the external buffer otherwise.
  auto recode = [&](Code_function internal_fn, Code_function external_fn) {
    // At plevel 1 and above the row already tells of the recoding, so flip prints its own line at
    // level 0 only. Mode 1 changes the stored genotypes but not the alleles in internal, which
    // keep the old letters until they are counted again.
    if (mode == 1) rc = flip(name, q, internal_fn, ped, plevel == 0 ? 0 : -1);
    else flip_buffer(external, external_fn);
  };
  auto say = [&](const std::string& m) {
    if (talk) outstream::line(" " + m);
  };

  const Letter_rule* rule = letter_rule(i, e);
  if (rule != nullptr) {
    say(rule->message);
    recode(rule->internal_fn, rule->external_fn);
    status = strand_by_letters;
  } else if (palindromic(i, e)) {
    if (frequency_tie(external)) {
      say("Left unaltered; no reference allele frequency");
      return 0;
    }
    const bool in_range = internal.maxall >= 1 && internal.maxall <= internal.nall &&
                          external.maxall >= 1 && external.maxall <= external.nall;
    // The same letter is the major allele on both sides, so the strands agree and no frequency
    // test is needed.
    if (in_range && internal.alleles[ix(internal.maxall)] == external.alleles[ix(external.maxall)]) {
      say(nm + " is consistent");
      return 0;
    }
    // Stays not-a-number when a major allele is unknown; the comparison with 3.0 is then false and
    // the marker is left alone.
    double z = std::nan("");
    if (in_range) {
      alleles_class::calc_naive_freq_ase(internal);
      const double pint = internal.freqs[ix(internal.maxall)];
      const double se = internal.freqse[ix(internal.maxall)];
      const double pext = external.freqs[ix(external.maxall)];
      // The major alleles differ here, so the dataset's major allele is the source's minor one,
      // expected at 1 - pext. With C at 0.80 in the dataset, G at 0.75 in the source and a
      // standard error of 0.02, z is (0.80 - 0.25) / 0.02 = 27.5, and a flip explains the gap
      // better.
      z = (pint - (1.0 - pext)) / se;
    }
    if (z > 3.0) {
      say((i.c ? "Recode C G to G C; Z=" : "Recode A T to T A; Z=") + formatter::fw(z, 5, 1));
      recode(flip_atgc, flip_atgc);
      status = strand_by_frequency;
    } else {
      say("Left unaltered; Z=" + formatter::fw(z, 5, 1));
    }
    // Printed after the recoding, so outside mode 1 a flipped external allele is shown under its
    // new letter.
    if (plevel >= 2 && in_range) {
      const std::string rule(25, '-');
      outstream::line(rule);
      outstream::line("External major allele: " + wrall(external.alleles[ix(external.maxall)], 4) +
                      formatter::free_real(external.freqs[ix(external.maxall)]));
      outstream::line("Internal major allele: " + wrall(internal.alleles[ix(internal.maxall)], 4) +
                      formatter::free_real(internal.freqs[ix(internal.maxall)]));
      outstream::line(rule);
    }
  } else if (el.find(il) != std::string::npos) {
    // The dataset may have seen fewer alleles than the source: A against "AG" agrees, and so does
    // a marker with no alleles at all.
    say(nm + " is consistent");
  } else if (i.count == 1 && e.count == 1 &&
             complement(il) == el) {
    // One letter on each side: A against T is recoded, A against C falls through to inconsistent.
    say("Recode " + il + " to " + el);
    recode(flip_atgc, flip_atgc);
    status = strand_by_letters;
  } else {
    say(nm + " is inconsistent");
    status = strand_inconsistent;
  }
  return rc;
}

int strandhet(std::string_view name, std::int32_t q, Ped_data& ped, const Allele_data& buf,
              std::int32_t ngroups, const std::vector<std::int32_t>& groups, double p,
              std::int32_t plevel) {
  (void)ngroups;  // only groups 0 to 2 are examined
  std::string list[3];
  for (std::int32_t k = 1; k <= buf.nall && ix(k) < groups.size(); ++k) {
    const std::int32_t g = groups[ix(k)];
    if (g < 0 || g > 2) continue;
    const std::string shown_allele = wrall(buf.alleles[ix(k)], 3);
    const std::string_view t = text::trim(shown_allele);
    if (t.size() != 1 || (t[0] != 'A' && t[0] != 'C' && t[0] != 'G' && t[0] != 'T')) continue;
    // A third letter is still added so that the size tests below can tell a group with more than
    // two letters from one with exactly two; further ones are dropped.
    if (list[g].size() < 3) list[g] += t[0];
  }
  // Group 1 has to show a full pair. Its partner is sought first in group 2 (form A), then as a
  // pair in group 0 (form B), and last as one letter in group 0 (form C).
  if (list[1].size() != 2) return 0;
  char form;
  std::string partner, shown;
  if (list[2].size() == 2) {
    form = 'A';
    partner = list[2];
    shown = text::pad(list[1], 3) + "/" + text::pad(list[2], 3);
  } else if (list[0].size() == 2) {
    form = 'B';
    partner = list[0];
    shown = text::pad(list[0], 3) + "/" + text::pad(list[1], 3);
  } else if (list[0].size() == 1) {
    form = 'C';
    partner = list[0];
    shown = text::pad(list[1], 3) + "/" + text::pad(list[0], 3);
  } else {
    return 0;
  }
  if (plevel >= 1) {
    std::string row = text::pad(name, 14) + " " + formatter::aw(shown, 9) + "   " +
                      (p == basics::missing_real ? std::string(" -  ") : std::string(text::rtrim(pstring(p))));
    if (form == 'A') row += "  ";
    outstream::put(row);
  }
  Code_function fn = nullptr;
  const char* repair = nullptr;
  // Each pair occurs once as group1, so at most one entry matches and the loop needs no early
  // exit. In form C one letter of the partner is enough: "AG" beside a lone C picks flip_ag.
  for (const Pattern& pt : patterns) {
    if (list[1] != pt.group1) continue;
    const std::string_view pp = pt.partner;
    if (form == 'C' ? pp.find(partner[0]) != std::string_view::npos : partner == pp) {
      fn = pt.fn;
      repair = pt.repair;
    }
  }
  if (fn == nullptr) {
    // An unrepaired row still ends its line, so that the next output does
    // not run on behind it.
    if (plevel >= 1) outstream::line();
    return 0;
  }
  if (plevel >= 0) {
    const std::string t = "Recoding " + text::quoted(text::trim(name)) + " " + repair;
    outstream::line(plevel >= 1 && form != 'A' ? " " + t : t);
  }
  // Genotypes of both strands are visited, yet those already on the partner strand hold neither of
  // the two letters and stay as they are. Level -1 keeps flip quiet, as the message has been
  // printed above.
  return flip(name, q, fn, ped, -1);
}

}  // namespace nucleotides
