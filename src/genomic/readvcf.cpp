#include "genomic/readvcf.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <system_error>
#include <cmath>
#include <limits>
#include <numeric>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/frequency_listings.hpp"
#include "dataset/idhash_funs.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "dataset/matchid.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/filesys.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "genomic/tabixtools.hpp"
#include "genomic/vcftools.hpp"
#include "dataset/footprint.hpp"
#include "loci/nucleotides.hpp"

using timelib::clock_ms;
using numwords::fval2;
using comp_ops::isaff;
using numwords::ismiss;
using filesys::reclen;

namespace {

using basics::ix;
using formatter::fw;
using formatter::iw;
using outstream::line;
using readvcf::Vcf_read_options;

constexpr std::int32_t missing = basics::missing;

using vcftools::read_record;

// Whether a character separates the words of a record: blank, TAB or CR.
constexpr std::array<bool, 256> separators = [] {
  std::array<bool, 256> t{};
  t[static_cast<unsigned char>(' ')] = t[static_cast<unsigned char>('\t')] =
      t[static_cast<unsigned char>('\r')] = true;
  return t;
}();
inline bool separator(char c) { return separators[static_cast<unsigned char>(c)]; }

// Words of a line split at blanks and TABs (views into it), at most want.
// A record holds a word per sample, so this is the reader's inner loop.
void blank_fields(std::string_view l, std::size_t want, std::vector<std::string_view>& out) {
  out.clear();
  const char* p = l.data();
  const char* const end = p + l.size();
  while (out.size() < want) {
    while (p < end && separator(*p)) ++p;
    if (p >= end) break;
    const char* e = p + 1;
    while (e < end && !separator(*e)) ++e;
    out.emplace_back(p, static_cast<std::size_t>(e - p));
    p = e;
  }
}

std::string_view first_part(std::string_view s, char sep) {
  return s.substr(0, std::min(s.find(sep), s.size()));
}

using vcftools::nth_part;

std::string cut(std::string_view s, std::size_t n) {
  return std::string(s.substr(0, std::min(s.size(), n)));
}

// Splits "<ped>_<id>[_...]" into its first two parts.
void split_ped_id(std::string_view name, std::string& ped, std::string& id) {
  const std::size_t u = name.find('_');
  if (u == std::string_view::npos) {
    ped = std::string(name);
    id.clear();
    return;
  }
  ped = std::string(name.substr(0, u));
  id = std::string(first_part(name.substr(u + 1), '_'));
}

// Allele codes of a genotype text against the record's allele list: both
// missing when an index is absent or beyond the record's alleles.
void gt_alleles(std::string_view gt, const alleles_class::Allele_data& rec, std::int32_t& a1,
                std::int32_t& a2) {
  a1 = a2 = missing;
  const std::size_t s = gt.find_first_of("|/");
  const std::string_view w1 = s == std::string_view::npos ? gt : gt.substr(0, s);
  const std::string_view w2 = s == std::string_view::npos ? gt : gt.substr(s + 1);
  // Allele indices are plain non-negative integers; anything else ("." and
  // the like) is a missing call.
  const auto index_of = [](std::string_view w, std::int32_t& v) {
    const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    return !w.empty() && r.ec == std::errc() && r.ptr == w.data() + w.size();
  };
  std::int32_t i1 = 0, i2 = 0;
  if (!index_of(w1, i1) || !index_of(w2, i2)) return;
  if (i1 < 0 || i2 < 0 || i1 + 1 > rec.nall || i2 + 1 > rec.nall) return;
  a1 = rec.alleles[ix(i1 + 1)];
  a2 = rec.alleles[ix(i2 + 1)];
  ped_class::order_alleles(a1, a2);
}

// The genotypes of the allele indices 0 and 1 of a record of one or two
// alleles, as gt_alleles gives them (missing where an index is beyond the
// record's alleles), so that the usual calls are decoded without a parse.
struct Call_table {
  bool usable = false;  // the record has one or two alleles
  std::int32_t a1[2][2] = {{missing, missing}, {missing, missing}};
  std::int32_t a2[2][2] = {{missing, missing}, {missing, missing}};
};

void make_call_table(const alleles_class::Allele_data& rec, Call_table& t) {
  t = Call_table{};
  t.usable = rec.nall >= 1 && rec.nall <= 2;
  if (!t.usable) return;
  for (std::int32_t i1 = 0; i1 < rec.nall; ++i1)
    for (std::int32_t i2 = 0; i2 < rec.nall; ++i2) {
      std::int32_t a1 = rec.alleles[ix(i1 + 1)], a2 = rec.alleles[ix(i2 + 1)];
      ped_class::order_alleles(a1, a2);
      t.a1[i1][i2] = a1;
      t.a2[i1][i2] = a2;
    }
}

// gt_alleles, by the table for a one-digit call of 0 or 1 ("0/1", "1|1",
// "0"), else by the general parse.
inline void call_alleles(std::string_view gt, const Call_table& t,
                         const alleles_class::Allele_data& rec, std::int32_t& a1,
                         std::int32_t& a2) {
  if (t.usable) {
    const auto bit = [](char c) { return static_cast<unsigned>(c - '0') <= 1u; };
    if (gt.size() == 3 && (gt[1] == '/' || gt[1] == '|') && bit(gt[0]) && bit(gt[2])) {
      a1 = t.a1[gt[0] - '0'][gt[2] - '0'];
      a2 = t.a2[gt[0] - '0'][gt[2] - '0'];
      return;
    }
    if (gt.size() == 1 && bit(gt[0])) {
      a1 = t.a1[gt[0] - '0'][gt[0] - '0'];
      a2 = t.a2[gt[0] - '0'][gt[0] - '0'];
      return;
    }
  }
  gt_alleles(gt, rec, a1, a2);
}

// A quality value of a sample sub-field: missing for "." and missing words.
double quality_value(std::string_view w) {
  const std::string_view t = text::trim(w);
  if (t.empty() || t == "." || ismiss(t)) return missing;
  double v = 0.0;
  int bad = 0;
  fval2(t, v, bad);
  return bad != 0 ? missing : v;
}

// The value of INFO variable name (the word after "<name>=").
double info_value(std::string_view info, std::string_view name) {
  std::size_t p = 0;
  while (p <= info.size()) {
    const std::size_t e = std::min(info.find(';', p), info.size());
    const std::string_view f = info.substr(p, e - p);
    if (f.size() > name.size() && f.starts_with(name) && f[name.size()] == '=')
      return quality_value(first_part(f.substr(name.size() + 1), ','));
    p = e + 1;
  }
  return missing;
}

// The format named by the first line ("##fileformat=VCFv4.2" gives
// VCFv4.2); any other first line is "Nonstandard", after a note.
std::string file_format(std::string_view first) {
  if (!first.starts_with("##fileformat")) {
    line("NOTE:  Expected metainformation headed by \"##fileformat=...\" in:");
    line("        \"" + text::pad(cut(first, 60), 60) + "...\"");
    return "Nonstandard";
  }
  const std::size_t eq = first.find('=');
  return eq == std::string_view::npos ? std::string() : std::string(text::trim(first.substr(eq + 1)));
}

bool passes(double value, const Vcf_read_options& o) {
  return o.comparison < 15 || isaff(value, o.threshold, o.comparison) == 2.0;
}

std::string percent1(double num, double den) {
  return std::string(text::trim(fw(100.0 * num / std::max(den, 1.0), 5, 1)));
}

// The active markers (neither trait nor dropped) after the automatic
// variables, and the count of all markers.
void candidate_markers(std::vector<std::int32_t>& list, std::int32_t& nmarkers) {
  using namespace locus_data;
  list.clear();
  nmarkers = 0;
  for (std::int32_t k = count_specials() + 1; k <= nloci; ++k) {
    const std::int32_t t = loctyp[ix(k)];
    if ((t & locus_types::trait) != 0) continue;
    ++nmarkers;
    if ((t & locus_types::dropped_flag) == 0) list.push_back(k);
  }
}

// The locus of a record: by ID through the name hash, else by position.
std::int32_t find_record_locus(std::string_view id, std::string_view chr, std::string_view pos,
                               const std::vector<std::string>& mapkeys,
                               const idhash_class::Hash_table& maphash, bool& by_name) {
  using namespace locus_data;
  by_name = false;
  if (id != ".") {
    const std::int32_t k =
        idhash_class::find_hashtab(text::rtrim(cut(id, 20)), loc, lochash);
    if (k > 0) {
      by_name = true;
      return k;
    }
  }
  if (maphash.size <= 0) return 0;
  const std::string key = cut(std::string(chr) + ":" + std::string(pos), lochash_class::mapkey_length);
  return idhash_class::find_hashtab(key, mapkeys, maphash);
}

// The pages of the marker's byte columns in memory, each first touched by
// a write (one that changes nothing).  A merge reads a column before it
// writes it; pages never touched yet would then come in as the shared page
// of zeros and fault again when written, and that second fault clears the
// page from the address caches of every processor running one of the
// program's threads (the file is inflated on others while it is read).
void touch_for_writing(std::int32_t q, ped_class::Ped_data& ped) {
  const ped_class::Writable_onebyte_columns c = ped_class::writable_onebyte_columns(q, ped);
  if (c.first == nullptr) return;
  constexpr std::uintptr_t page = 4096;
  const auto touch = [](std::int8_t* from, std::int8_t* to) {
    auto at = reinterpret_cast<std::uintptr_t>(from);
    const auto end = reinterpret_cast<std::uintptr_t>(to);
    for (; at < end; at = (at | (page - 1)) + 1)
      __atomic_fetch_or(reinterpret_cast<std::int8_t*>(at), std::int8_t{0}, __ATOMIC_RELAXED);
  };
  touch(c.first, c.second + (c.second - c.first));
}

// What freq gives a marker whose byte columns hold no genotype at all (no
// allele, every member of the active pedigrees untyped), once per locus
// type: the same for every such marker while the pedigrees stay as they
// are, and in a dataset just built from the samples that is every marker.
struct Blank_counts {
  std::vector<std::int32_t> types;
  std::vector<alleles_class::Allele_data> counts;
};

bool all_zero(const std::int8_t* b, std::size_t n) {
  std::uint64_t any = 0;
  std::size_t j = 0;
  for (; j + 32 <= n; j += 32) {
    std::uint64_t w[4];
    std::memcpy(w, b + j, sizeof w);
    any |= w[0] | w[1] | w[2] | w[3];
  }
  for (; j < n; ++j) any |= static_cast<std::uint8_t>(b[j]);
  return any == 0;
}

// freq(q, type, 0, ped, buf), the counts of a blank marker taken from the
// first one counted.  freq lists no allele there, so it leaves the lists
// of buf as they are and sets only its counts.
void marker_frequencies(std::int32_t q, std::int32_t type, const ped_class::Ped_data& ped,
                        alleles_class::Allele_data& buf, Blank_counts& blank) {
  const ped_class::Onebyte_columns c = ped_class::onebyte_columns(q, ped);
  const bool is_blank = c.first != nullptr && !buf.alleles.empty() &&
                        pending_snps::record_at(q, ped) <= 0 &&
                        all_zero(c.first, 2 * static_cast<std::size_t>(ped.slocus.nrows));
  if (is_blank) {
    for (std::size_t t = 0; t < blank.types.size(); ++t) {
      if (blank.types[t] != type) continue;
      const alleles_class::Allele_data& b = blank.counts[t];
      buf.nall = b.nall;
      buf.ngtp = b.ngtp;
      buf.ntyped = b.ntyped;
      buf.nuntyped = b.nuntyped;
      buf.ncopies = b.ncopies;
      buf.minall = b.minall;
      buf.maxall = b.maxall;
      buf.xlinked = b.xlinked;
      buf.packed = b.packed;
      return;
    }
  }
  freq(q, type, 0, ped, buf);
  if (is_blank && buf.nall == 0) {
    blank.types.push_back(type);
    blank.counts.push_back(buf);
  }
}

using vcftools::no_header;
using vcftools::read_error;

// What a merge or comparison changed, so that a read error can leave the
// loci and the dataset as they were: the statistic and the work flags
// before, and per record matched the locus, what of its map, chromosome
// and note was filled in, and (merges) which sample genotypes were
// written, one bit per matched sample; a written genotype that was filled
// in rather than missing keeps its old alleles.
struct Vcf_undo {
  std::vector<double> locstat;
  std::string whichstat;
  std::int32_t locstat_typ = 0;
  std::vector<std::uint8_t> untyped;
  struct Locus {
    std::int32_t k = 0;
    bool map = false, group = false, notes = false;
    std::size_t bits = 0;  // its first bit in written
  };
  struct Old {
    std::size_t bit = 0;
    std::int32_t a1 = 0, a2 = 0;
  };
  std::vector<Locus> loci;
  // One bit per sample and locus, 64 to a word.
  std::vector<std::uint64_t> written;
  std::size_t nbits = 0;
  void mark(std::size_t bit) { written[bit >> 6] |= std::uint64_t{1} << (bit & 63); }
  bool marked(std::size_t bit) const { return ((written[bit >> 6] >> (bit & 63)) & 1u) != 0; }
  std::vector<Old> old;

  void note_locus(std::int32_t k, std::size_t samples) {
    using namespace locus_data;
    loci.push_back({k, map[ix(k)] == missing, text::len_trim(group[ix(k)]) == 0,
                    text::len_trim(locnotes[ix(k)]) == 0, nbits});
    nbits += samples;
    written.resize((nbits + 63) / 64, 0);
  }
  // Sample m (individual i) is about to be written at the locus in hand.
  void note_genotype(std::size_t m, std::int32_t i, std::int32_t q, std::int32_t r,
                     const ped_class::Ped_data& ped) {
    const std::size_t bit = loci.back().bits + m;
    mark(bit);
    if (ped_class::missing(i, q, ped)) return;
    Old o;
    o.bit = bit;
    ped_class::get_geno(i, q, r, ped, o.a1, o.a2);
    old.push_back(o);
  }
  void roll_back(const std::vector<std::int32_t>& who, ped_class::Ped_data& ped) {
    using namespace locus_data;
    std::size_t next_old = old.size();
    for (std::size_t t = loci.size(); t > 0; --t) {
      const Locus& l = loci[t - 1];
      const std::int32_t k = l.k, q = locpos[ix(k)], r = q > 0 ? q + 1 : q;
      if (l.map) map[ix(k)] = missing;
      if (l.group) group[ix(k)] = std::string(group[ix(k)].size(), ' ');
      if (l.notes) locnotes[ix(k)] = std::string(locnotes[ix(k)].size(), ' ');
      const std::size_t end = t < loci.size() ? loci[t].bits : nbits;
      // Backwards, as the old alleles were kept.
      for (std::size_t b = end; b-- > l.bits;) {
        if (!marked(b)) continue;
        const std::int32_t i = who[b - l.bits];
        std::int32_t a1 = missing, a2 = missing;
        if (next_old > 0 && old[next_old - 1].bit == b) {
          a1 = old[next_old - 1].a1;
          a2 = old[next_old - 1].a2;
          --next_old;
        }
        ped_class::put_geno(i, q, r, ped, a1, a2);
      }
    }
    locus_data::locstat = std::move(locstat);
    locus_data::whichstat = whichstat;
    locus_data::locstat_typ = locstat_typ;
    ped.untyped = untyped;
  }
};

// Room of merge_calls kept from record to record.  dense: the samples are
// the file's sample columns in order, every one of them matched.
struct Merge_scratch {
  bool dense = false;
  bool in_order = false;  // and sample m (from 0) is individual m + 1

  std::vector<std::uint8_t> word;                           // per sample: its call's code
  std::vector<std::pair<const char*, const char*>> spans;  // calls of other forms
};

// What the merge of one record's genotypes counted.
struct Merge_counts {
  std::int32_t done = 0, refused = 0, inferred = 0;
  std::int64_t ngeno = 0;
};

// The merge of one record's genotypes in the usual case: calls without a
// quality filter, a record of one or two alleles, every sample named once
// and the genotypes gathered as codes of the palette (g1/g2: the record's
// three genotypes; storable: which of them the store can hold).  The
// sample words are walked from samples (the offset after FORMAT) without
// splitting the record; what is taken is as the general loop takes it:
// an observed genotype is kept, "." is missing (reference/reference with
// ref), a genotype the store cannot hold is refused.  Codes found for no
// palette genotype go in one at a time.
void merge_calls(std::string_view rec, std::size_t samples, const std::vector<std::int32_t>& who,
                 const std::vector<std::int32_t>& column, std::int32_t q, std::int32_t r,
                 const Call_table& calls, const alleles_class::Allele_data& recall,
                 const std::array<std::int32_t, 3>& g1, const std::array<std::int32_t, 3>& g2,
                 const std::array<bool, 3>& storable, bool reference, Vcf_undo& undo,
                 std::vector<std::uint8_t>& codes, ped_class::Ped_data& ped, Merge_scratch& work,
                 Merge_counts& n) {
  // The state of the walk is held in locals, none of them reached through
  // a pointer: the codes are bytes, and a store through a byte may touch
  // anything in memory, which would have it all read again.
  const std::int8_t* const first = ped_class::onebyte_columns(q, ped).first;
  const auto code_of = [&](std::int32_t a1, std::int32_t a2) -> std::uint8_t {
    for (std::uint8_t c = 0; c < 3; ++c)
      if (g1[c] == a1 && g2[c] == a2) return c;
    return ped_class::keep_genotype;
  };
  const unsigned ok_codes = (storable[0] ? 1u : 0u) | (storable[1] ? 2u : 0u) | (storable[2] ? 4u : 0u);
  const std::size_t base = undo.loci.back().bits;
  std::uint64_t* const marks = undo.written.data();
  const auto nall = static_cast<unsigned>(recall.nall);
  const std::int32_t* const whos = who.data();
  const std::int32_t* const cols = column.data();
  std::uint8_t* const code = codes.data();
  const std::size_t nwho = who.size();
  constexpr std::uint8_t other = 4;  // a call of another form, in [gt, gt_end)
  std::int32_t done = 0, refused = 0, inferred = 0;
  // Takes the call of sample m (individual i, his stored genotype missing
  // or filled in): c the code of the record's genotype, or other.
  const auto take = [&](std::size_t m, std::int32_t i, bool was_missing, std::uint8_t c,
                        const char* gt, const char* gt_end) {
    std::int32_t a1 = missing, a2 = missing;
    if (c == other) {
      if (gt_end > gt && gt[0] == '.') {
        if (!reference) return;
        ++inferred;
        a1 = a2 = recall.alleles[1];
        c = 0;
      } else {
        call_alleles(std::string_view(gt, static_cast<std::size_t>(gt_end - gt)), calls, recall, a1, a2);
        if (a1 == missing) return;
        c = code_of(a1, a2);
      }
    }
    const bool ok = c < ped_class::keep_genotype
                        ? ((ok_codes >> c) & 1u) != 0
                        : q > 0 || ped_class::snp_storable(ped.hassnps, a1, a2);
    if (!ok) {
      ++refused;
      return;
    }
    const std::size_t bit = base + m;
    marks[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    if (!was_missing) {
      Vcf_undo::Old o;
      o.bit = bit;
      ped_class::get_geno(i, q, r, ped, o.a1, o.a2);
      undo.old.push_back(o);
    }
    if (c >= ped_class::keep_genotype) {
      if (ped_class::set_geno(i, q, r, ped, a1, a2) != 0) {
        ++refused;
        return;
      }
    } else {
      code[ix(i) - 1] = c;
    }
    ++done;
  };
  const char* p = rec.data() + samples;
  const char* const end = rec.data() + rec.size();
  if (work.dense && first != nullptr) {
    // Every word is a sample's: first the words to codes of the record's
    // genotypes (none: a call not taken; other: a call of another form,
    // its span kept), then the codes into the store, sample by sample.
    constexpr std::uint8_t none = 3;
    work.word.resize(nwho);
    work.spans.clear();
    std::uint8_t* const wc = work.word.data();
    std::size_t nwords = 0;
    // The code of a usual call by the sum of its two indices.
    const std::uint8_t by_sum[3] = {0, nall >= 2 ? std::uint8_t{1} : none,
                                    nall >= 2 ? std::uint8_t{2} : none};
    const auto byte_at = [](const char* q, int k) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(q[k])) << (8 * k);
    };
    while (nwords < nwho) {
#if defined(__SSE2__)
      // The usual words, "0/1" and a TAB, eight in two comparisons of
      // sixteen bytes; the code of each is the sum of its two digits.
      // Without the reference flag a missing call "./." is taken with them,
      // as a call not taken.
      if (nall >= 2) {
        const __m128i mask = _mm_set1_epi32(static_cast<int>(0xFFFEFFFEu));
        const __m128i usual = _mm_set1_epi32(0x09302F30);
        const __m128i dots = _mm_set1_epi32(0x092E2F2E);
        const __m128i digits = _mm_set1_epi32(0x00010001);
        const __m128i low = _mm_set1_epi32(0xFF);
        const __m128i not_taken = _mm_set1_epi32(none);
        // Per word: all ones where it is usual or missing, and its code.
        const auto words = [&](__m128i v, __m128i& ok) {
          const __m128i missing_call = reference ? _mm_setzero_si128() : _mm_cmpeq_epi32(v, dots);
          ok = _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(v, mask), usual), missing_call);
          const __m128i d = _mm_and_si128(v, digits);
          return _mm_or_si128(_mm_and_si128(_mm_add_epi32(d, _mm_srli_epi32(d, 16)), low),
                              _mm_and_si128(missing_call, not_taken));
        };
        while (nwords + 8 <= nwho && end - p >= 32) {
          __m128i ok1, ok2;
          const __m128i c1 = words(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), ok1);
          const __m128i c2 = words(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), ok2);
          if (_mm_movemask_epi8(_mm_and_si128(ok1, ok2)) != 0xFFFF) break;
          const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(c1, c2), _mm_setzero_si128());
          _mm_storel_epi64(reinterpret_cast<__m128i*>(wc + nwords), packed);
          nwords += 8;
          p += 32;
        }
      }
#endif
      // The usual words, "0/1" and a TAB, two in one comparison of eight
      // bytes, then one in four.
      while (nwords + 2 <= nwho && end - p >= 8) {
        const std::uint64_t w = byte_at(p, 0) | byte_at(p, 1) | byte_at(p, 2) | byte_at(p, 3) |
                                byte_at(p, 4) | byte_at(p, 5) | byte_at(p, 6) | byte_at(p, 7);
        if ((w & 0xFFFEFFFEFFFEFFFEULL) != 0x09302F3009302F30ULL) break;
        wc[nwords] = by_sum[(w & 1u) + ((w >> 16) & 1u)];
        wc[nwords + 1] = by_sum[((w >> 32) & 1u) + ((w >> 48) & 1u)];
        nwords += 2;
        p += 8;
      }
      while (nwords < nwho && end - p >= 4) {
        const std::uint32_t w = static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 16 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(p[3])) << 24;
        if ((w & 0xFFFEFFFEu) != 0x09302F30u) break;
        wc[nwords++] = by_sum[(w & 1u) + ((w >> 16) & 1u)];
        p += 4;
      }
      if (nwords >= nwho) break;
      if (end - p >= 4) {
        const auto b0 = static_cast<unsigned char>(p[0]), b1 = static_cast<unsigned char>(p[1]),
                   b2 = static_cast<unsigned char>(p[2]);
        if ((b0 | 1u) == '1' && (b1 == '/' || b1 == '|') && (b2 | 1u) == '1' && separator(p[3])) {
          // Indices 0 and 1: the code is their sum (0/1 and 1/0 are one genotype).
          const unsigned d1 = b0 - '0', d2 = b2 - '0';
          wc[nwords++] = (d1 | d2) >= nall ? none : static_cast<std::uint8_t>(d1 + d2);
          p += 4;
          continue;
        }
      }
      while (p < end && separator(*p)) ++p;
      if (p >= end) break;
      const char* e = p;
      const char* colon = nullptr;
      while (e < end && !separator(*e)) {
        if (*e == ':' && colon == nullptr) colon = e;
        ++e;
      }
      work.spans.emplace_back(p, colon != nullptr ? colon : e);
      wc[nwords++] = other;
      p = e < end ? e + 1 : e;
    }
    std::size_t next_span = 0;
    // Samples in the order of the individuals, every genotype storable:
    // eight at a time while all of them are usual calls of members not
    // yet typed.
    const bool by_eight = work.in_order && ok_codes == 7u;
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    for (std::size_t m = 0; m < nwords; ++m) {
      if (by_eight && (m & 7u) == 0 && m + 8 <= nwords) {
        std::uint64_t w = 0, f = 0;
        std::memcpy(&w, wc + m, 8);
        std::memcpy(&f, first + m, 8);
        // Codes 0 to 3: no bit above the second; the calls not taken (3)
        // have both.
        if (f == 0 && (w & ~(3 * ones)) == 0) {
          const std::uint64_t skipped = w & (w >> 1) & ones;
          std::uint64_t taken = 0xFF;
          if (skipped == 0) {
            std::memcpy(code + m, &w, 8);
          } else {
            taken = 0;
            for (unsigned j = 0; j < 8; ++j)
              if (wc[m + j] != none) {
                code[m + j] = wc[m + j];
                taken |= std::uint64_t{1} << j;
              }
          }
          const std::size_t bit = base + m, at = bit & 63;
          marks[bit >> 6] |= taken << at;
          if (at > 56) marks[(bit >> 6) + 1] |= taken >> (64 - at);
          done += __builtin_popcountll(taken);
          m += 7;
          continue;
        }
      }
      std::uint8_t c = wc[m];
      if (c == none) continue;
      // The usual case: a genotype of the record for a sample not yet typed.
      if (c < none && first[ix(whos[m]) - 1] == 0 && ((ok_codes >> c) & 1u) != 0) {
        const std::size_t bit = base + m;
        marks[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        code[ix(whos[m]) - 1] = c;
        ++done;
        continue;
      }
      const char* gt = nullptr;
      const char* gt_end = nullptr;
      if (c == other) {
        gt = work.spans[next_span].first;
        gt_end = work.spans[next_span].second;
        ++next_span;
      }
      const std::int32_t i = whos[m];
      const std::int8_t b = first[ix(i) - 1];
      if (b > 0) continue;
      take(m, i, b == 0, c, gt, gt_end);
    }
    n.done += done;
    n.ngeno += done;
    n.refused += refused;
    n.inferred += inferred;
    return;
  }
  std::int32_t j = 9;  // words passed
  for (std::size_t m = 0; m < nwho; ++m) {
    // The word of sample column cols[m], its call (up to the first ":") in
    // [gt, gt_end): kind 1 a call of two indices 0 or 1 followed by one
    // separator (d1 and d2), 0 any other word, -1 the record ended first.
    const std::int32_t want = cols[m];
    int kind = -1;
    unsigned d1 = 0, d2 = 0;
    const char* gt = p;
    const char* gt_end = p;
    while (j < want) {
      ++j;
      if (end - p >= 4) {
        const auto b0 = static_cast<unsigned char>(p[0]), b1 = static_cast<unsigned char>(p[1]),
                   b2 = static_cast<unsigned char>(p[2]);
        if ((b0 | 1u) == '1' && (b1 == '/' || b1 == '|') && (b2 | 1u) == '1' && separator(p[3])) {
          d1 = b0 - '0';
          d2 = b2 - '0';
          gt = p;
          gt_end = p + 3;
          p += 4;
          kind = 1;
          continue;
        }
      }
      while (p < end && separator(*p)) ++p;
      if (p >= end) {
        kind = -1;
        break;
      }
      const char* e = p;
      const char* colon = nullptr;
      while (e < end && !separator(*e)) {
        if (*e == ':' && colon == nullptr) colon = e;
        ++e;
      }
      gt = p;
      gt_end = colon != nullptr ? colon : e;
      // Past the separator after the word too, so that the next word is
      // looked at where it usually begins.
      p = e < end ? e + 1 : e;
      kind = 0;
    }
    if (kind < 0) break;
    const std::int32_t i = whos[m];
    // The stored genotype: observed (kept), missing, or filled in.
    bool was_missing = false;
    if (first != nullptr) {
      const std::int8_t b = first[ix(i) - 1];
      if (b > 0) continue;
      was_missing = b == 0;
    } else {
      if (ped_class::observed(i, q, ped)) continue;
      was_missing = ped_class::missing(i, q, ped);
    }
    std::uint8_t c = other;
    if (kind == 1) {
      // Indices 0 and 1: the code is their sum (0/1 and 1/0 are one genotype).
      if ((d1 | d2) >= nall) continue;
      c = static_cast<std::uint8_t>(d1 + d2);
    }
    take(m, i, was_missing, c, gt, gt_end);
  }
  n.done += done;
  n.ngeno += done;
  n.refused += refused;
  n.inferred += inferred;
}

}  // namespace

// ---------------------------------------------------------------------------
// New dataset from the samples
// ---------------------------------------------------------------------------

namespace {

void rdvcfped(std::int32_t mode, std::size_t buflen, fileio::Ioport& port,
              const std::array<std::int32_t, 5>& numloc, ped_class::Ped_data& ped,
              std::int32_t& red, std::int32_t plevel) {
  // The buffer is as long as the longest of the header and the first
  // records (measured by the driver), so the header comes whole.
  std::string meta(buflen, ' ');
  if (vcftools::metavcf_vars(port, meta, "", plevel) != 0) return;
  // Without the column header the first record would be taken for the
  // sample names: the dataset stays as it was.
  if (!meta.starts_with("#CHROM")) {
    no_header(port.name, meta);
    return;
  }
  const std::string header(text::rtrim(meta));
  std::vector<std::string_view> w;
  blank_fields(header, std::numeric_limits<std::size_t>::max(), w);
  const std::int32_t fixed = w.size() > 8 && w[8] == "FORMAT" ? 9 : 8;
  const std::int32_t nobs = std::max<std::int32_t>(0, static_cast<std::int32_t>(w.size()) - fixed);
  std::vector<std::string> peds(ix(nobs) + 1), ids(ix(nobs) + 1);
  std::int32_t nped = 0, largest = 0, run = 0;
  std::string current;
  for (std::int32_t j = 1; j <= nobs; ++j) {
    const std::string_view name = w[ix(fixed + j - 1)];
    if (mode == vcf_modes::read) {
      peds[ix(j)] = ids[ix(j)] = cut(name, ped_class::name_length);
      ++nped;
      largest = 1;
      continue;
    }
    split_ped_id(name, peds[ix(j)], ids[ix(j)]);
    peds[ix(j)] = cut(peds[ix(j)], ped_class::name_length);
    ids[ix(j)] = cut(ids[ix(j)], ped_class::name_length);
    // The first sample always opens a pedigree, even one of a blank name.
    if (j == 1 || peds[ix(j)] != current) {
      ++nped;
      current = peds[ix(j)];
      run = 0;
    }
    largest = std::max(largest, ++run);
  }
  if (plevel > 0)
    line("Reading " + std::to_string(nped) + " pedigrees " + std::to_string(nobs) + " ids.");
  int status = 0;
  const std::array<std::int32_t, 4> need = {0, numloc[1], numloc[2], numloc[3]};
  ped_class::setup_peds(nped, nobs, need, need, ped, status, plevel);
  if (status != 0) {
    line("ERROR: readvcfped() could not allocate pedigree storage!");
    red = 0;
    return;
  }
  ped.numloc = numloc;
  ped.maxsiz = ped.maxact = largest;
  ped.num[0] = 0;
  std::int32_t k = 0;
  current.clear();
  for (std::int32_t j = 1; j <= nobs; ++j) {
    if (mode == vcf_modes::read || j == 1 || peds[ix(j)] != current) {
      ++k;
      current = peds[ix(j)];
      ped.pedigree[ix(k)] = text::pad(current, ped_class::name_length);
      ped.actset[ix(k)] = 1;
      ped.nfound[ix(k)] = 0;
    }
    ped.num[ix(k)] = j;
    ++ped.nfound[ix(k)];
    ped.id[ix(j)] = text::pad(ids[ix(j)], ped_class::name_length);
    ped.pedno[ix(j)] = k;
  }
  red = 1;
  if (plevel >= 2) {
    line();
    line("Pedigree              ID");
    line("--------------------- ---------------");
    for (std::int32_t j = 1; j <= nobs; ++j)
      line(ped.pedigree[ix(ped.pedno[ix(j)])] + " " + ped.id[ix(j)]);
  }
}

}  // namespace

void readmultvcf(const std::vector<std::string>& files, std::int32_t plevel) {
  for (const std::string& f : files) {
    const std::string name(text::trim(f));
    fileio::Ioport port;
    int ios = 0;
    fileio::open_port(name, port, "r", ios);
    if (ios != 0) {
      line("ERROR: Could not open VCF file " + text::quoted(name) + ".");
      continue;
    }
    std::string buf;
    int maxlen = 0;
    reclen(port, buf, maxlen, 100, true);
    buf.assign(static_cast<std::size_t>(std::max(maxlen, 1)) + 1, ' ');
    if (vcftools::metavcf_vars(port, buf, "", plevel) == 0 && !buf.starts_with("#CHROM")) {
      no_header(name, buf);
      fileio::close_port(port, ios);
    } else if (port.type != fileio::closed_port) {
      const std::string header(text::rtrim(buf));
      std::vector<std::string_view> w;
      blank_fields(header, std::numeric_limits<std::size_t>::max(), w);
      const std::int32_t fixed = w.size() > 8 && w[8] == "FORMAT" ? 9 : 8;
      outstream::screen_line(
          name + " " + std::to_string(std::max<std::int32_t>(0, static_cast<std::int32_t>(w.size()) - fixed)));
      fileio::close_port(port, ios);
    }
  }
}

// ---------------------------------------------------------------------------
// Genotypes of the samples
// ---------------------------------------------------------------------------

void rdvcfgeno(std::int32_t op, const readvcf::Vcf_read_options& o, std::size_t buflen,
               fileio::Ioport& port, idhash_class::Hash_table& hashtab, ped_class::Ped_data& ped,
               std::int32_t& matched, std::int64_t& ngeno, std::int32_t plevel) {
  using namespace locus_data;
  matched = 0;
  ngeno = 0;
  const bool merging = op == 1 || op == 2;
  const bool comparing = op == 5 || op == 6;
  const bool ped_form = op == 2 || op == 4 || op == 6;
  std::string piece(std::max<std::size_t>(buflen, 128), ' '), rec;
  const std::string file(text::trim(o.file));
  int ios = 0;
  if (!read_record(port, piece, rec, ios)) {
    if (ios != -1) read_error(file, ios);
    else line("ERROR: Could not read VCF file header!");
    return;
  }
  const std::string format = file_format(rec);
  line("File format                     = " + text::quoted(format));
  line();
  const std::string qname(text::trim(o.quality));
  bool info_quality = false, gt_declared = false;
  for (;;) {
    if (!read_record(port, piece, rec, ios)) {
      if (ios != -1) {
        read_error(file, ios);
        return;
      }
      rec.clear();
      break;
    }
    const std::string_view l(rec);
    if (l.starts_with("#CHROM") || !l.starts_with("#")) break;
    if (l.starts_with("##INFO")) {
      if (!qname.empty() && l.find("ID=" + qname) != std::string_view::npos) {
        info_quality = true;
        if (plevel > 0) line("Requested variable " + text::quoted(qname) + " is declared in INFO.");
      }
    }
    if (l.starts_with("##FORMAT")) {
      if (l.find("ID=GT") != std::string_view::npos) gt_declared = true;
      if (plevel > 0 || merging) line(cut(l, 72));
    } else if (plevel > 1) {
      line(cut(l, 72));
    }
  }
  // Without the column header the first record would be taken for the
  // sample names.
  if (!rec.starts_with("#CHROM")) {
    no_header(file, rec);
    return;
  }
  std::vector<std::string_view> h;
  const std::string header = rec;
  blank_fields(header, std::numeric_limits<std::size_t>::max(), h);
  if (!(h.size() > 8 && h[8] == "FORMAT") && !gt_declared) {
    line();
    line("ERROR: Expected FORMAT metainformation and column (col 9)!");
    line("       \"" + cut(header, 60) + " ...\"");
    return;
  }
  const auto ncol = static_cast<std::int32_t>(h.size());
  const std::int32_t nsamples = std::max(0, ncol - 9);

  // Samples to individuals.
  const std::int32_t kind = ped_form ? 1 : 2;
  if (hashids(kind, ped, hashtab, 80, plevel - 2) != 0) return;
  Vcf_undo undo;
  undo.untyped = ped.untyped;
  std::fill(ped.untyped.begin(), ped.untyped.end(), 1);
  if (plevel > 0) {
    line();
    line("ID                             Found");
    line("------------------------------ -----");
  }
  std::vector<std::int32_t> who, column;
  std::int32_t dups = 0;
  std::string pw, iw_;
  for (std::int32_t j = 10; j <= ncol; ++j) {
    const std::string_view name = h[ix(j - 1)];
    std::int32_t i = 0;
    char st = 'N';
    // Names are looked up as `rea vcf` stores them, cut to the ID length,
    // so that a sample with a longer name is found again.
    if (ped_form) {
      split_ped_id(name, pw, iw_);
      pw = cut(pw, ped_class::name_length);
      iw_ = cut(iw_, ped_class::name_length);
      i = matchid::matchid(1, pw, iw_, ped, hashtab, plevel - 2);
      if (i > 0) st = 'Y';
    } else {
      i = matchid::matchid(2, "", cut(name, ped_class::name_length), ped, hashtab, plevel - 2);
      if (i > 0) st = ped.actset[ix(ped.pedno[ix(i)])] < 1 ? 'I' : 'Y';
    }
    std::string mark = "   ";
    if (st == 'Y') {
      if (ped.untyped[ix(i)] != 0) {
        ped.untyped[ix(i)] = 0;
      } else {
        mark = "Dup";
        ++dups;
      }
      who.push_back(i);
      column.push_back(j);
      if (plevel >= 2)
        line(text::pad(cut(name, 30), 30) + " Y " + std::to_string(who.size()) + " " + mark);
    } else if (st == 'I' && plevel >= 2) {
      line(text::pad(cut(name, 30), 30) + " I -");
    } else if (st == 'N' && plevel >= 1) {
      if (ped_form)
        line("ped=" + text::quoted(pw) + " id=" + text::quoted(iw_) + " N -");
      else
        line(text::pad(cut(name, 30), 30) + " N -");
    }
  }
  matched = static_cast<std::int32_t>(who.size());
  if (plevel > 0) line();
  line("Individuals genotyped in VCF file = " + std::to_string(nsamples));
  line("VCF IDs matching current dataset  = " + std::to_string(matched));
  if (dups > 0)
    line("NOTE:  There were " + std::to_string(dups) + " matchable duplicate IDs in the VCF file.");
  line("Proportion of dataset updatable   = " +
       fw(static_cast<double>(matched) / std::max(ped.nobs, 1), 6, 4));
  if (op == 3 || op == 4) return;
  if (matched == 0) {
    line("ERROR: Expected at least one matching ID!");
    ped.untyped = undo.untyped;
    return;
  }

  // The markers and their hashes.
  std::vector<std::int32_t> cands;
  std::int32_t nmarkers = 0;
  candidate_markers(cands, nmarkers);
  if (!lochash.uptodate) lochash_class::make_lochash(nloci, loc, lochash);
  std::vector<std::string> mapkeys;
  idhash_class::Hash_table maphash;
  lochash_class::make_maphash(nloci, loctyp, group, map, mapkeys, maphash);
  undo.locstat = locstat;
  undo.whichstat = whichstat;
  undo.locstat_typ = locstat_typ;
  if (merging)
    setup_stat(qname.empty() ? "Number of genotypes merged from VCF file"
                             : "Mean " + qname + " for genotypes merged from VCF file",
               qname.empty() ? 2 : 1);
  else
    setup_stat(qname.empty() ? "Number of concordant genotypes in VCF file"
                             : "Mean " + qname + " for genotypes concordant with VCF file",
               qname.empty() ? 2 : 1);
  std::vector<std::int32_t> ncompared(who.size(), 0), ndiscord(who.size(), 0);
  std::vector<std::string> dislist(who.size());
  const bool tabix = tabixtools::load_tbi(o.file, tabixtools::tbi_index);
  if (plevel >= 0) {
    line();
    if (merging) {
      line("Locus                NAll  Alleles  Useable        Annotation");
      line("-------------------- ---- -------- -------------- ------------");
    } else {
      line("Locus                NAll  Alleles  Concordant     Prop  Annotation");
      line("-------------------- ---- -------- -------------- ----- ------------");
    }
  }

  alleles_class::Allele_data recall, dsall;
  Blank_counts blank_counts;
  const nucleotides::Vcf_count_names no_counts{};
  std::int32_t scanned = 0, found = 0, nmatched = 0, mismatches = 0, skipped = 0, failing = 0,
               inferred = 0, refused = 0, shown = 0;
  std::int64_t concordant_total = 0;
  std::size_t next_marker = 0;
  std::vector<std::string_view> f;
  // The record in hand, where it lies (see read_record_view).
  std::string_view record;
  vcftools::Vcf_cursor cursor;
  Call_table calls;
  ped_class::Geno_palette palette;
  std::vector<std::uint8_t> codes(ix(std::max(ped.nobs, 0)), ped_class::keep_genotype);
  std::vector<std::int8_t> column_work;
  Merge_scratch merge_work;
  merge_work.dense = true;
  merge_work.in_order = true;
  for (std::size_t m = 0; m < column.size(); ++m) {
    merge_work.dense = merge_work.dense && column[m] == static_cast<std::int32_t>(m) + 10;
    merge_work.in_order = merge_work.in_order && who[m] == static_cast<std::int32_t>(m) + 1;
  }
  const auto nact = static_cast<std::int32_t>(cands.size());
  // A read error (a damaged block, or an index that points where the file
  // has no record) must not pass for the end of the file: what was merged
  // or compared is undone and the error reported.
  bool failed = false;
  for (;;) {
    if (interrupt::irupt >= 1) break;
    if (nmatched >= nact || found >= nmarkers) {
      if (!tabix)
        while (interrupt::irupt < 1 && read_record(port, piece, rec, ios)) ++scanned;
      failed = !tabix && ios != 0 && ios != -1;
      break;
    }
    if (tabix) {
      bool got = false;
      while (next_marker < cands.size() && !got) {
        const std::int32_t k = cands[next_marker++];
        if (map[ix(k)] == missing || text::len_trim(group[ix(k)]) == 0) continue;
        const auto p = static_cast<std::int32_t>(std::lround(map[ix(k)] * 1e6));
        const std::string seq(text::trim(group[ix(k)]));
        const int st = vcftools::seek_position(cursor, port, piece, rec, record, seq, p);
        if (plevel > 1) line("Seeking " + text::pad(loc[ix(k)], 20) + " stat=" + std::to_string(st));
        if (st == -3) {
          failed = true;
          ios = st;
          break;
        }
        // A marker the file does not hold is passed over.
        if (st != 0) continue;
        got = true;
      }
      if (!got) break;
    } else if (!vcftools::read_record_view(port, piece, rec, record, ios)) {
      failed = ios != -1;
      break;
    }
    ++scanned;
    blank_fields(record, 8, f);
    if (f.size() < 5) continue;
    std::string_view chr = vcftools::drop_chr(f[0]);
    const std::string_view posw = f[1], id = f[2];
    bool by_name = false;
    const std::int32_t k = find_record_locus(id, chr, posw, mapkeys, maphash, by_name);
    const std::string display = id == "." ? "chr" + std::string(chr) + ":" + std::string(posw)
                                          : std::string(id);
    if (k > 0 && (loctyp[ix(k)] & locus_types::trait) == 0) ++found;
    if (k <= 0 || (loctyp[ix(k)] & (locus_types::trait | locus_types::dropped_flag)) != 0) {
      if (plevel > 2)
        line(text::pad(cut(display, 20), 20) + iw(1 + static_cast<std::int64_t>(std::count(f[4].begin(), f[4].end(), ',')), 5) +
             " " + formatter::aw(cut(std::string(f[3]) + " " + std::string(f[4]), 8), 8) + " No_match");
      if (plevel == 0 && scanned % 100000 == 0)
        line("Screening marker " + std::to_string(scanned) + " " + text::quoted(display) +
             "; Matched " + std::to_string(nmatched));
      continue;
    }
    // The fixed words first; the sample words are split further on only
    // when the general loop takes them.
    blank_fields(record, 9, f);
    while (f.size() < std::min<std::size_t>(static_cast<std::size_t>(ncol), 9)) f.emplace_back();
    const std::string_view ref = f[3], alt = f[4], info = f[7], fmt = f.size() > 8 ? f[8] : std::string_view();
    undo.note_locus(k, merging ? who.size() : 0);
    if (text::len_trim(locnotes[ix(k)]) == 0)
      locnotes[ix(k)] = text::pad(cut(std::string(info) + " " + std::string(ref) + " " + std::string(alt), notes_length), notes_length);
    const std::int32_t pos = ival(posw);
    if (by_name) {
      if (map[ix(k)] == missing) {
        map[ix(k)] = pos * 1e-6;
        if (text::len_trim(group[ix(k)]) == 0) group[ix(k)] = text::pad(cut(chr, 2), 2);
      } else if (text::len_trim(group[ix(k)]) > 0 && pos > 0) {
        const auto bp = static_cast<std::int32_t>(std::lround(map[ix(k)] * 1e6));
        if (text::trim(group[ix(k)]) != chr && bp != pos) {
          ++mismatches;
          if (mismatches <= 9 || plevel > 0)
            line("NOTE:  Current map has " + text::quoted(loc[ix(k)]) + " at chr" +
                 std::string(text::trim(group[ix(k)])) + ":" + std::to_string(bp) +
                 " but VCF file has " + std::string(chr) + ":" + std::string(posw));
        }
      }
      if (text::len_trim(group[ix(k)]) == 0) group[ix(k)] = text::pad(cut(chr, 2), 2);
    }
    if (first_part(fmt, ':') != "GT") continue;
    // Quality set-up for this record.
    std::int32_t qpos = 0;
    bool site_pass = true;
    double site_value = missing;
    if (info_quality) {
      site_value = info_value(info, qname);
      site_pass = o.comparison < 15 || passes(site_value, o);
    } else if (!qname.empty()) {
      for (std::int32_t i = 1;; ++i) {
        const std::string_view key = nth_part(fmt, ':', i);
        if (key.empty()) break;
        if (key == qname) {
          qpos = i;
          break;
        }
      }
    }
    const bool use_quality = info_quality || qpos > 0;
    ++nmatched;
    // Record alleles on the dataset's strand.
    nucleotides::load_vcf_refall(1, no_counts, record, recall);
    const std::int32_t q = locpos[ix(k)];
    if (merging) touch_for_writing(q, ped);
    marker_frequencies(q, loctyp[ix(k)], ped, dsall, blank_counts);
    std::int32_t sst = 0;
    (void)nucleotides::refstrand(2, loc[ix(k)], q, ped, dsall, recall, sst, plevel - 2);
    const std::string alleles_shown =
        formatter::aw(cut(std::string(ref) + " " + std::string(alt), 8), 8);
    if (sst == nucleotides::strand_inconsistent) {
      locstat[ix(k)] = -1.0;
      ++skipped;
      if (plevel == 0) {
        std::string dl, rl;
        for (std::int32_t a = 1; a <= dsall.nall; ++a) dl += text::trim(wrall(dsall.alleles[ix(a)], 8));
        for (std::int32_t a = 1; a <= recall.nall; ++a) rl += text::trim(wrall(recall.alleles[ix(a)], 8));
        line("NOTE: Inconsistent alleles between current dataset (" + dl + ") and VCF file (" +
             rl + ") for " + text::quoted(loc[ix(k)]) + ".");
      } else if (plevel > 0) {
        line(std::string(text::rtrim(loc[ix(k)])) + iw(recall.nall, 5) + " " + alleles_shown +
             " Incon_Alls  " + std::string(text::rtrim(locnotes[ix(k)])));
      }
      continue;
    }
    if (plevel == 0 && scanned % 100000 == 0)
      line("Screening marker " + std::to_string(scanned) + " " + text::quoted(display) +
           "; Matched " + std::to_string(nmatched));
    const std::int32_t r = q > 0 ? q + 1 : q;
    make_call_table(recall, calls);
    // A merge of a record of two alleles into a store in memory gathers the
    // locus's genotypes as codes of its three genotypes and writes them as
    // one column.  With a sample named twice the first call taken is kept,
    // so those go one at a time.
    const bool by_column = merging && calls.usable && dups == 0 &&
                           (q > 0 || (ped.slocus.storage_type == matrix_class::storage_memory &&
                                      matrix_class::matrix_active(ped.slocus)));
    std::array<std::int32_t, 3> g1{}, g2{};
    std::array<bool, 3> storable{};
    if (by_column) {
      std::fill(codes.begin(), codes.end(), ped_class::keep_genotype);
      const std::int32_t i1[3] = {0, 0, 1}, i2[3] = {0, 1, 1};
      for (std::size_t c = 0; c < 3; ++c) {
        g1[c] = palette.a1[c] = calls.a1[i1[c]][i2[c]];
        g2[c] = palette.a2[c] = calls.a2[i1[c]][i2[c]];
        // A genotype the store cannot hold is refused before it gets a code.
        storable[c] = q > 0 || ped_class::snp_storable(ped.hassnps, g1[c], g2[c]);
        if (!storable[c]) palette.a1[c] = palette.a2[c] = missing;
      }
      palette.a1[3] = palette.a2[3] = missing;
    }
    // The code of a genotype taken from the record's table.
    const auto code_of = [&](std::int32_t a1, std::int32_t a2) -> std::uint8_t {
      for (std::uint8_t c = 0; c < 3; ++c)
        if (palette.a1[c] == a1 && palette.a2[c] == a2) return c;
      return ped_class::keep_genotype;
    };
    std::int32_t done = 0, compared = 0, concordant = 0;
    double mean = use_quality && info_quality ? site_value : 0.0, dmean = 0.0;
    std::int32_t nmean = 0, ndmean = 0;
    // The genotype of one sample field and its quality value; false when
    // none is taken (missing call, or failing the quality filter).
    auto take = [&](std::string_view field, bool compare, std::int32_t& a1, std::int32_t& a2,
                    double& qv) {
      const std::string_view gt = first_part(field, ':');
      qv = missing;
      if (gt.starts_with(".")) {
        if (!o.reference) return false;
        ++inferred;
        a1 = a2 = recall.alleles[1];
        return true;
      }
      if (info_quality) {
        if (!site_pass) {
          ++failing;
          return false;
        }
        if (compare) qv = site_value;
      } else if (qpos > 0) {
        qv = quality_value(nth_part(field, ':', qpos));
        const bool fails = compare ? o.comparison >= 15 && (qv == missing || !passes(qv, o))
                                   : qv != missing && !passes(qv, o);
        if (fails) {
          ++failing;
          return false;
        }
      }
      call_alleles(gt, calls, recall, a1, a2);
      return a1 != missing;
    };
    if (by_column && !use_quality) {
      Merge_counts n;
      const std::size_t samples = static_cast<std::size_t>(fmt.data() + fmt.size() - record.data());
      merge_calls(record, samples, who, column, q, r, calls, recall, g1, g2, storable, o.reference,
                  undo, codes, ped, merge_work, n);
      done = n.done;
      ngeno += n.ngeno;
      refused += n.refused;
      inferred += n.inferred;
    } else {
      blank_fields(record, std::numeric_limits<std::size_t>::max(), f);
      while (f.size() < static_cast<std::size_t>(ncol)) f.emplace_back();
    }
    for (std::size_t m = 0; m < who.size() && !(by_column && !use_quality); ++m) {
      const std::int32_t i = who[m];
      const std::string_view field = f[ix(column[m] - 1)];
      std::int32_t a1 = missing, a2 = missing;
      double qv = missing;
      if (merging) {
        if (ped_class::observed(i, q, ped)) continue;
        if (!take(field, false, a1, a2, qv)) continue;
        if (qv != missing) {
          ++nmean;
          mean += (qv - mean) / nmean;
        }
        if (q <= 0 && !ped_class::snp_storable(ped.hassnps, a1, a2)) {
          ++refused;
          continue;
        }
        undo.note_genotype(m, i, q, r, ped);
        if (by_column) {
          const std::uint8_t c = code_of(a1, a2);
          if (c < ped_class::keep_genotype) {
            codes[ix(i) - 1] = c;
            ++done;
            ++ngeno;
            continue;
          }
        }
        if (ped_class::set_geno(i, q, r, ped, a1, a2) != 0) {
          ++refused;
          continue;
        }
        ++done;
        ++ngeno;
      } else {
        if (!ped_class::observed(i, q, ped)) continue;
        if (!take(field, true, a1, a2, qv)) continue;
        ++compared;
        ++ncompared[m];
        ++ngeno;
        std::int32_t d1 = 0, d2 = 0;
        ped_class::get_geno(i, q, r, ped, d1, d2);
        if (d1 > d2) std::swap(d1, d2);
        if (d1 == a1 && d2 == a2) {
          ++concordant;
          if (qv != missing) {
            ++nmean;
            mean += (qv - mean) / nmean;
          }
        } else {
          ++ndiscord[m];
          if (dislist[m].size() <= 34)
            dislist[m] = cut(dislist[m] + " " + std::string(text::trim(loc[ix(k)])), 40);
          if (qv != missing) {
            ++ndmean;
            dmean += (qv - dmean) / ndmean;
          }
          if (plevel > 1)
            line("NOTE:  Genotype at " + text::quoted(loc[ix(k)]) + " for " + ped_class::who(ped, i, "--") +
                 " VCF=" + wrgtp(a1, a2, '/', "", 1, 7) + " dataset=" + wrgtp(d1, d2, '/', "", 1, 7) +
                 " ; " + std::string(fmt) + " = " + std::string(field) + " " +
                 std::string(text::rtrim(locnotes[ix(k)])));
        }
      }
    }
    if (by_column && ped_class::set_geno_column(q, r, codes, palette, ped, column_work) != 0) {
      // Nothing of the column was written: the genotypes go one at a time.
      for (const std::int32_t i : who) {
        const std::uint8_t c = codes[ix(i) - 1];
        if (c >= ped_class::keep_genotype) continue;
        if (ped_class::set_geno(i, q, r, ped, palette.a1[c], palette.a2[c]) != 0) {
          ++refused;
          --done;
          --ngeno;
        }
      }
    }
    if (merging) {
      locstat[ix(k)] = use_quality ? mean : done;
    } else {
      locstat[ix(k)] = use_quality ? mean : static_cast<double>(concordant) / std::max(compared, 1);
      concordant_total += concordant;
    }
    if ((plevel == 0 && shown < 9) || plevel > 0) {
      ++shown;
      std::string l = text::pad(loc[ix(k)], 20) + iw(recall.nall, 5) + " " + alleles_shown;
      if (merging) {
        l += " " + iw(done, 13);
        if (use_quality) l += "  (" + qname + " mean=" + fw(mean, 5, 1) + ") ";
        l += "  " + std::string(text::trim(locnotes[ix(k)]));
      } else {
        l += " " + formatter::aw(std::to_string(concordant) + " / " + std::to_string(compared), 13) +
             " " + fw(static_cast<double>(concordant) / std::max(compared, 1), 6, 4);
        if (use_quality)
          l += " (" + qname + " mean con=" + fw(mean, 5, 1) + " dis=" + fw(dmean, 5, 1) + ") ";
        l += std::string(text::trim(locnotes[ix(k)]));
      }
      line(l);
    }
  }

  if (failed) {
    undo.roll_back(who, ped);
    read_error(file, ios);
    matched = 0;
    ngeno = 0;
    return;
  }
  line();
  line("Total number of loci scanned    = " + std::to_string(scanned));
  line("Number of matched loci          = " + std::to_string(nmatched) + " (" +
       (nmatched == 0 || scanned == 0 ? std::string("0") : percent1(nmatched, scanned)) + "%)");
  if (skipped > 0) line("Loci skipped as alleles differ  = " + std::to_string(skipped));
  if (refused > 0)
    line("NOTE:  " + std::to_string(refused) +
         " genotypes could not be held by the SNP store and were skipped.");
  if (o.comparison > 0)
    line("Number of genotypes failing QC  = " + std::to_string(failing) + " (" +
         fw(100.0 * failing / std::max<double>(failing + ngeno, 1.0), 5, 1) + "%)");
  if (o.reference) line("Number inferred wt/wt genotypes = " + std::to_string(inferred));
  if (!comparing) return;
  line("Number of concordant genotypes  = " + std::to_string(concordant_total) + " (" +
       fw(100.0 * concordant_total / std::max<double>(static_cast<double>(ngeno), 1.0), 5, 1) + "%)");
  std::vector<std::size_t> order(who.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return ndiscord[a] < ndiscord[b]; });
  line();
  line("Individual                Discordant genotypes");
  line("------------------------- --------------------");
  const std::size_t n = order.size();
  const std::size_t from = plevel > 0 || n <= 11 ? 0 : n - 11;
  for (std::size_t t = n; t > from; --t) {
    const std::size_t m = order[t - 1];
    std::string l = ped_class::who(ped, who[m], "--");
    l = text::pad(l, 27);
    l += std::to_string(ndiscord[m]) + " / " + std::to_string(ncompared[m]) + " " +
         fw(static_cast<double>(ndiscord[m]) / std::max(ncompared[m], 1), 6, 4) + " " +
         std::string(text::trim(dislist[m]));
    line(std::string(text::rtrim(l)));
  }
}

// ---------------------------------------------------------------------------
// The driver
// ---------------------------------------------------------------------------

void readvcf::readvcf(const Vcf_read_options& o, const std::array<std::int32_t, 5>& numloc,
             idhash_class::Hash_table& hashtab, ped_class::Ped_data& ped, std::int32_t& red,
             std::int32_t plevel) {
  const std::string name(text::trim(o.file));
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(name, port, "r", ios);
  if (ios != 0) {
    line("ERROR: Could not open VCF file " + text::quoted(name) + ".");
    return;
  }
  const std::string form = " \"ped_id\":";
  switch (o.mode) {
    case vcf_modes::read: line(); line("Reading in pedigree data from VCF file:"); break;
    case vcf_modes::read_ped_id:
      line();
      line("Reading in pedigree data from VCF file where ID string of form" + form);
      break;
    case vcf_modes::merge: line(); line("Merging in VCF genotype data:"); break;
    case vcf_modes::merge_ped_id:
      line();
      line("Merging in VCF genotype data on ID string of form" + form);
      break;
    case vcf_modes::compare_ped_id:
      line();
      line("Comparing VCF genotype data on ID string of form" + form);
      break;
    case vcf_modes::compare: line(); line("Comparing VCF genotype data:"); break;
    default: break;
  }
  if (o.reference) line("Missing genotypes in the VCF file are replaced by reference alleles.");
  const std::string q(text::trim(o.quality));
  if (!q.empty()) {
    line("Genotype quality score          = " + text::quoted(q));
    if (o.comparison > 0) {
      outstream::put("Genotype quality filter         = " + q);
      comp_ops::defpro(o.comparison, o.threshold, false);
    }
  }
  line();
  line("VCF file                        = " + name);
  const std::int64_t start = clock_ms();
  std::size_t buflen = 0;
  if (o.buflen < 101) {
    std::string b;
    int maxlen = 0;
    reclen(port, b, maxlen, 100, true);
    buflen = static_cast<std::size_t>(std::max(maxlen, 1)) + 1;
    if (plevel > 1) line("Record length (characters)      = " + std::to_string(maxlen));
  } else {
    buflen = static_cast<std::size_t>(o.buflen);
    if (plevel > 1) line("Specified record buffer length  = " + std::to_string(o.buflen));
  }
  std::int32_t matched = 0;
  std::int64_t ngeno = 0;
  if (o.mode == vcf_modes::read || o.mode == vcf_modes::read_ped_id) {
    rdvcfped(o.mode, buflen, port, numloc, ped, red, plevel);
  } else {
    const std::int32_t op = o.mode == vcf_modes::compare_ped_id    ? 6
                            : o.mode == vcf_modes::identity_ped_id ? 4
                                                                   : o.mode - 2;
    rdvcfgeno(op, o, buflen, port, hashtab, ped, matched, ngeno, plevel);
  }
  if (port.type != fileio::closed_port) fileio::close_port(port, ios);
  const std::string t(text::trim(fw(static_cast<double>(clock_ms() - start) * 0.001, 20, 2)));
  if (o.mode == vcf_modes::merge || o.mode == vcf_modes::merge_ped_id) {
    line("Read in  " + std::to_string(matched) + " individuals");
    line("         " + std::to_string(ngeno) + " nonmissing SNP genotypes (" + t + " s)");
  } else if (o.mode == vcf_modes::read || o.mode == vcf_modes::read_ped_id) {
    line("Read in  " + std::to_string(ped.nped) + " pedigrees, " + std::to_string(ped.nobs) +
         " individuals (" + t + " s).");
  }
  if (o.mode <= vcf_modes::merge_ped_id)
    line("Dataset occupies " + std::string(text::trim(fw(footprint::dataset_uses(ped), 20, 3))) + " MB.");
}

// ---------------------------------------------------------------------------
// Reference-population genotypes
// ---------------------------------------------------------------------------

void readvcf::refvcfgeno(std::int32_t mode, const Vcf_count_fields& names, fileio::Ioport& port,
                ped_class::Ped_data& ped, std::int32_t plevel) {
  using namespace locus_data;
  std::string piece(2000, ' '), rec;
  if (!read_record(port, piece, rec)) {
    line("ERROR: Could not read VCF file header!");
    return;
  }
  if (plevel > 0) {
    const std::string format = file_format(rec);
    line("VCF file name                   = " + text::quoted(text::trim(port.name)));
    line("File format                     = " + text::quoted(format));
    line();
  }
  const std::string ac(text::trim(names.ac)), an(text::trim(names.an));
  std::string meta(vcftools::record_length, ' ');
  text::assign(meta, rec);
  if (vcftools::metavcf_vars(port, meta, ac + "," + an, plevel) != 0) {
    line();
    line("ERROR: Expected metainformation for " + text::quoted(ac) + " and " + text::quoted(an) +
         ".");
    return;
  }
  if (plevel > 0) {
    line();
    line("Locus                Changed New_Genotype");
  }
  if (!lochash.uptodate) lochash_class::make_lochash(nloci, loc, lochash);
  std::vector<std::string> mapkeys;
  idhash_class::Hash_table maphash;
  lochash_class::make_maphash(nloci, loctyp, group, map, mapkeys, maphash);
  std::vector<std::int32_t> cands;
  std::int32_t nmarkers = 0;
  candidate_markers(cands, nmarkers);
  const auto nactive = static_cast<std::int32_t>(cands.size());
  const nucleotides::Vcf_count_names counts{ac, an, "", ""};
  alleles_class::Allele_data recall, dsall;
  std::vector<std::string_view> f;
  // The genotypes filled in, with what they held, so that a read error
  // leaves the dataset as it was.
  struct Filled {
    std::int32_t i = 0, q = 0, r = 0, a1 = missing, a2 = missing;
  };
  std::vector<Filled> filled;
  std::int32_t matched = 0, replaced = 0, changed = 0, skipped = 0, refused = 0;
  int ios = 0;
  bool failed = false;
  while (matched < nactive && interrupt::irupt < 1) {
    if (!read_record(port, piece, rec, ios)) {
      failed = ios != -1;
      break;
    }
    blank_fields(rec, 3, f);
    if (f.size() < 3) continue;
    std::int32_t k = 0;
    if (f[2] != ".") {
      k = idhash_class::find_hashtab(text::rtrim(cut(f[2], 20)), loc, lochash);
    } else if (maphash.size > 0) {
      const std::string key = cut(std::string(vcftools::drop_chr(f[0])) + ":" + std::string(f[1]),
                                  lochash_class::mapkey_length);
      k = idhash_class::find_hashtab(key, mapkeys, maphash);
    }
    // Only active markers: a trait or a dropped locus of the record's name
    // takes no genotypes.
    if (k <= 0 || !locus_types::isactivemarker(loctyp[ix(k)])) continue;
    ++matched;
    nucleotides::load_vcf_refall(2, counts, rec, recall);
    const std::int32_t q = locpos[ix(k)], r = q > 0 ? q + 1 : q;
    freq(q, loctyp[ix(k)], 0, ped, dsall);
    bool compatible = recall.ncopies > 0;
    if (compatible && dsall.nall > 0) {
      const std::int32_t major = recall.alleles[ix(recall.maxall)];
      bool major_in = false;
      for (std::int32_t a = 1; a <= dsall.nall && compatible; ++a) {
        bool in = false;
        for (std::int32_t b = 1; b <= recall.nall; ++b) in = in || recall.alleles[ix(b)] == dsall.alleles[ix(a)];
        compatible = in;
        major_in = major_in || dsall.alleles[ix(a)] == major;
      }
      compatible = compatible && major_in;
    }
    if (plevel > 2) {
      line();
      line("Current dataset:");
      frequency_listings::wrfreq(0, loc[ix(k)], group[ix(k)], map[ix(k)], locnotes[ix(k)], dsall, frequency_listings::wrfreq_table);
      line();
      line("Reference population:");
      frequency_listings::wrfreq(0, loc[ix(k)], group[ix(k)], map[ix(k)], locnotes[ix(k)], recall, frequency_listings::wrfreq_table);
    }
    if (!compatible) {
      ++skipped;
      if (plevel == 1) line(text::pad(loc[ix(k)], 20) + iw(0, 8) + " Incompat");
      if (plevel >= 2) {
        line();
        line("Incompatible alleles at " + text::quoted(loc[ix(k)]) + ":");
        std::string d = "This dataset:", v = "    VCF file:";
        for (std::int32_t a = 1; a <= dsall.nall; ++a)
          d += " " + std::string(text::trim(wrall(dsall.alleles[ix(a)], 8))) + "=" +
               std::string(text::trim(fw(dsall.freqs[ix(a)], 6, 4)));
        for (std::int32_t a = 1; a <= recall.nall; ++a)
          v += " " + std::string(text::trim(wrall(recall.alleles[ix(a)], 8))) + "=" +
               std::string(text::trim(fw(recall.freqs[ix(a)], 6, 4)));
        line(d);
        line(v);
      }
      continue;
    }
    const std::int32_t a = mode == 1 ? recall.alleles[1] : recall.alleles[ix(recall.maxall)];
    std::int32_t n = 0;
    for (std::int32_t p = 1; p <= ped.nped; ++p) {
      if (ped.actset[ix(p)] < 1) continue;
      for (std::int32_t i = ped.num[ix(p - 1)] + 1; i <= ped.num[ix(p)]; ++i) {
        if (ped.untyped[ix(i)] != 0 || ped_class::observed(i, q, ped)) continue;
        if (q <= 0 && !ped_class::snp_storable(ped.hassnps, a, a)) {
          ++refused;
          continue;
        }
        Filled was{i, q, r};
        if (!ped_class::missing(i, q, ped)) ped_class::get_geno(i, q, r, ped, was.a1, was.a2);
        if (ped_class::set_geno(i, q, r, ped, a, a) != 0) {
          ++refused;
          continue;
        }
        filled.push_back(was);
        ++n;
      }
    }
    replaced += n;
    if (n > 0) ++changed;
    if (plevel > 0) line(text::pad(loc[ix(k)], 20) + iw(n, 8) + " " + wrgtp(a, a, '/', "", 1, 7));
  }
  if (failed) {
    for (std::size_t j = filled.size(); j > 0; --j) {
      const Filled& w = filled[j - 1];
      ped_class::put_geno(w.i, w.q, w.r, ped, w.a1, w.a2);
    }
    read_error(port.name, ios);
    return;
  }
  if (plevel >= 0) {
    line("Replaced " + std::to_string(replaced) + " missing genotypes at " + std::to_string(changed) +
         " loci.");
    if (skipped > 0)
      line("Skipped " + std::to_string(skipped) +
           " loci where alleles discordant between VCF and dataset.");
    if (refused > 0)
      line("NOTE:  " + std::to_string(refused) +
           " genotypes could not be held by the SNP store and were skipped.");
  }
}
