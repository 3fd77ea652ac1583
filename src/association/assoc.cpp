#include "association/assoc.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <cmath>
#include <string>

#include "association/popgen_vcdata.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/cpu_features.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/timelib.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "numerics/ctables.hpp"
#include "numerics/genedrop_bits.hpp"
#include "numerics/genedrop_sim.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/montecarlo.hpp"
#include "numerics/statfuns.hpp"
#include "numerics/teststats.hpp"
#include "sampling/genotype_probs.hpp"

using basics::ix;
using formatter::fw;
using formatter::iw;

namespace assoc {

void hetstats(std::int32_t nrows, std::int32_t nlev, const std::vector<std::int32_t>& table,
              const std::vector<std::int32_t>& nca, const std::vector<std::int32_t>& hom, Fstats& f) {
  heterozygosities(nrows, nlev, table, nca, hom, f);
  add_heterozygosities(f);
}

void add_heterozygosities(const Fstats& f) {
  if (!f.added) return;
  popgen_vcdata::gen_h0 += f.ho;
  popgen_vcdata::gen_hs += f.hs;
  popgen_vcdata::gen_ht += f.ht;
  ++popgen_vcdata::gen_nloci;
}

void heterozygosities(std::int32_t nrows, std::int32_t nlev, const std::vector<std::int32_t>& table,
                      const std::vector<std::int32_t>& nca, const std::vector<std::int32_t>& hom, Fstats& f) {
  f = Fstats{};
  // A population nobody in is typed at the marker has no genotype to
  // describe: it takes no part (a level of a categorical variable seen in
  // nobody typed is no column of the table either).
  std::int32_t npops = 0;
  for (std::int32_t j = 1; j <= nlev; ++j) npops += nca[ix(j)] > 0 ? 1 : 0;
  if (nrows < 2 || npops < 2) return;
  const std::size_t w = ix(nlev + 1);
  auto c = [&](std::int32_t a, std::int32_t j) {
    return static_cast<double>(table[ix(a - 1) * w + ix(j)]);
  };
  auto size = [&](std::int32_t j) {
    return nca[ix(j)] >= 4 ? static_cast<double>(nca[ix(j)] / 2) : 1.0;
  };
  double ho = 0.0, hs = 0.0;
  for (std::int32_t j = 1; j <= nlev; ++j) {
    if (nca[ix(j)] == 0) continue;
    double q = 0.0;
    for (std::int32_t a = 1; a <= nrows; ++a) q += c(a, j) * c(a, j);
    const double n = size(j);
    const double hoj = 1.0 - hom[ix(j)] / n;
    const double factor = n >= 2.0 ? n / (n - 1.0) : 1.0;
    ho += hoj;
    hs += (1.0 - q / (4.0 * n * n) - hoj / (2.0 * n)) * factor;
  }
  f.ho = ho / npops;
  f.hs = hs / npops;
  // The mean over pairs of populations j < l of 1 - sum_a c(a,j) c(a,l) / (4 n_j n_l):
  // with x_j = c(a,j) / n_j, the sum over pairs of x_j x_l is
  // ((sum_j x_j)^2 - sum_j x_j^2) / 2, so each allele takes one pass over
  // the populations however many there are (an empty one adds nothing).
  double shared = 0.0;
  for (std::int32_t a = 1; a <= nrows; ++a) {
    double sum = 0.0, squares = 0.0;
    for (std::int32_t j = 1; j <= nlev; ++j) {
      if (nca[ix(j)] == 0) continue;
      const double x = c(a, j) / size(j);
      sum += x;
      squares += x * x;
    }
    shared += (sum * sum - squares) / 2.0;
  }
  const double npairs = static_cast<double>(npops) * (npops - 1) / 2.0;
  f.ht = (npairs - shared / 4.0) / npairs;
  if (f.hs != 0.0) f.fis = (f.hs - f.ho) / f.hs;
  if (f.ht != 0.0) {
    f.fit = (f.ht - f.ho) / f.ht;
    f.fst = (f.ht - f.hs) / f.ht;
  }
  f.added = true;
}

namespace {

Assoc_work own;  // the work room of the plain form

bool categorical_analysis(const Settings& s) {
  return (s.traittype == locus_types::quantitative || s.traittype == locus_types::categorical) &&
         (s.code == 0 || s.code == -1);
}

// The counts of the four codes of a record (reclen bytes) among the
// samples of a mask (the low bit of each one's code set; words words).
inline void count_codes(const unsigned char* bytes, std::size_t reclen, const std::uint64_t* mask,
                        std::size_t words, std::array<std::int64_t, 4>& n) {
  std::int64_t n1 = 0, n2 = 0, n3 = 0, sampled = 0;
  const auto add = [&](std::uint64_t x, std::uint64_t mk) {
    const std::uint64_t lo = x & mk, hi = (x >> 1) & mk;
    n1 += std::popcount(lo & ~hi);
    n2 += std::popcount(hi & ~lo);
    n3 += std::popcount(hi & lo);
    sampled += std::popcount(mk);
  };
  // Whole words, then the record's last bytes.
  const std::size_t whole = std::min(words, reclen / 8);
  for (std::size_t k = 0; k < whole; ++k) {
    std::uint64_t x;
    std::memcpy(&x, bytes + 8 * k, 8);
    add(x, mask[k]);
  }
  if (whole < words) {
    std::uint64_t x = 0;
    std::memcpy(&x, bytes + 8 * whole, reclen - 8 * whole);
    add(x, mask[whole]);
  }
  n = {sampled - n1 - n2 - n3, n1, n2, n3};
}

// The same with the processor's population count.
[[gnu::target("popcnt")]] void count_codes_popcnt(const unsigned char* bytes, std::size_t reclen,
                                                   const std::uint64_t* mask, std::size_t words,
                                                   std::array<std::int64_t, 4>& n) {
  count_codes(bytes, reclen, mask, words, n);
}

// The candidates' masks of the pending records (see Assoc_work::masks),
// for as many groups as make the counts by mask cheaper than the walk over
// the candidates; none when some sample would stand for two candidates of a group.
void record_masks(const ped_class::Ped_data& ped, bool cat, Assoc_work& w) {
  w.masks.clear();
  w.unsampled.clear();
  w.sampled.clear();
  w.mask_words = w.mask_groups = 0;
  const std::size_t groups = 2 * ((cat ? w.values.size() : 2) + 1);
  if (ped.pending.count == 0 || groups > 64) return;
  const std::size_t words = (ped.pending.reclen + 7) / 8;
  w.masks.assign(groups * words, 0);
  w.unsampled.assign(groups, 0);
  w.sampled.assign(groups, 0);
  for (const Candidate& c : w.candidates) {
    const auto g = ix(c.slot / 4);
    const std::int32_t j = ped.pending.member[ix(c.i)];
    if (j == 0) {
      ++w.unsampled[g];
      continue;
    }
    const auto k = ix(j - 1);
    std::uint64_t& word = w.masks[g * words + k / 32];
    const std::uint64_t bit = std::uint64_t{1} << (2 * (k % 32));
    if ((word & bit) != 0) {
      w.masks.clear();
      w.unsampled.clear();
      return;
    }
    word |= bit;
    ++w.sampled[g];
  }
  w.mask_words = words;
  w.mask_groups = groups;
}

// The candidates of the trait (see Candidate), made again unless the scan
// under way made them for the same trait and settings.
void candidates(const Settings& s, const ped_class::Ped_data& ped, Assoc_work& w) {
  if (markerscan::current_scan != 0 && w.scan == markerscan::current_scan && w.dataset == &ped &&
      w.traitcol == s.traitcol && w.traittype == s.traittype && w.code == s.code &&
      w.threshold == s.threshold && w.founders_only == s.founders_only)
    return;
  w.scan = markerscan::current_scan;
  w.dataset = &ped;
  w.traitcol = s.traitcol;
  w.traittype = s.traittype;
  w.code = s.code;
  w.threshold = s.threshold;
  w.founders_only = s.founders_only;
  w.candidates.clear();
  w.values.clear();
  w.peds.clear();
  const bool cat = categorical_analysis(s);
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    w.peds.push_back(k);
    const std::int32_t base = ped.num[ix(k - 1)];
    std::int32_t last = ped.num[ix(k)];
    if (s.founders_only) last = std::min(last, base + ped.nfound[ix(k)]);
    for (std::int32_t i = base + 1; i <= last; ++i) {
      const double v = ped_class::plocus_el(ped, i, s.traitcol);
      if (v == basics::missing_real || std::isnan(v)) continue;
      Candidate c;
      c.i = i;
      c.ped = k;
      c.row = i - base;
      c.male = ped.sex[ix(i)] == 1;
      if (cat) {
        w.values.push_back(v);
      } else {
        // A value that gives no category of the table counts as missing.
        const double a = comp_ops::isaff(v, s.threshold, s.code);
        if (!(a >= 1.0 && a < 3.0)) continue;
        c.cat = static_cast<std::int32_t>(a);
      }
      w.candidates.push_back(c);
    }
  }
  std::vector<double>& v = w.values;
  if (cat) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  }
  for (Candidate& c : w.candidates) {
    if (cat) {
      const double x = ped_class::plocus_el(ped, c.i, s.traitcol);
      c.level = static_cast<std::int32_t>(std::lower_bound(v.begin(), v.end(), x) - v.begin()) + 1;
    }
    c.slot = 8 * (cat ? c.level : c.cat) + (c.male ? 4 : 0);
    if (ped.pending.count > 0) {
      const std::int32_t j = ped.pending.member[ix(c.i)];
      c.place = j == 0 ? 8u
                       : static_cast<std::uint32_t>(j - 1) / 4 << 4 |
                             static_cast<std::uint32_t>(2 * ((j - 1) % 4));
    }
  }
  // The candidates by group, for the counts from a column's codes.
  const std::size_t groups = 2 * ((cat ? v.size() : 2) + 1);
  w.group_start.assign(groups + 1, 0);
  for (const Candidate& c : w.candidates) ++w.group_start[ix(c.slot / 4) + 1];
  for (std::size_t g = 1; g <= groups; ++g) w.group_start[g] += w.group_start[g - 1];
  w.by_group.resize(w.candidates.size());
  std::vector<std::size_t> next(w.group_start.begin(), w.group_start.end() - 1);
  for (const Candidate& c : w.candidates) w.by_group[next[ix(c.slot / 4)]++] = c.i;
  record_masks(ped, cat, w);
}

// A count over its column's total (a total of 0 or 1 counting as 1) with 3
// decimals in 4 characters; a share of 1 shows as "1.00".
void put_share4(std::string& t, std::int32_t count, std::int32_t total) {
  const double v = static_cast<double>(count) / std::max(total, 1);
  if (v == 1.0) t += "1.00";
  else formatter::put_fw(t, v, 4, 3);
}

// One category cell of the table: the count and its share of the total.
void put_cell(std::string& t, std::int32_t count, std::int32_t total) {
  t += "  ";
  formatter::put_iw(t, count, 5);
  t += " (";
  put_share4(t, count, total);
  t += ')';
}

// The binary cell of a pseudosample's table: share with 2 decimals in 3
// characters ("1.0" for a share of 1).
void put_cell3(std::string& t, std::int32_t count, std::int32_t total) {
  t += "  ";
  formatter::put_iw(t, count, 5);
  t += " (";
  const double v = static_cast<double>(count) / std::max(total, 1);
  if (v == 1.0) t += "1.0";
  else formatter::put_fw(t, v, 3, 2);
  t += ')';
}

// The drops through each active pedigree, made again unless the scan under
// way made them for the same dataset (and on every call outside a scan).
void drop_plans(const ped_class::Ped_data& ped, Assoc_work& w) {
  if (markerscan::current_scan != 0 && w.plans_scan == markerscan::current_scan && w.plans_dataset == &ped &&
      w.plans.size() == ix(ped.nped + 1))
    return;
  w.plans_scan = markerscan::current_scan;
  w.plans_dataset = &ped;
  w.plans.resize(ix(ped.nped + 1));
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    genedrop_bits::clear(w.plans[ix(k)]);
    if (ped.actset[ix(k)] >= 1) genedrop_bits::simped_plan(k, ped, w.plans[ix(k)]);
  }
  // The thresholds of the active pedigrees' drops one after another, with
  // the founders' draws at 2 for now: the runs of them get the marker's
  // threshold (marker_thresholds).
  w.draws = 0;
  w.complete = true;
  w.above.clear();
  for (const std::int32_t k : w.peds) {
    const genedrop_bits::Plan& plan = w.plans[ix(k)];
    w.complete = w.complete && plan.complete;
    genedrop_bits::thresholds(plan, 2.0f, w.draws, w.above);
    w.draws += plan.draws;
  }
  w.founder_runs.clear();
  for (std::int32_t d = 0; d < w.draws;) {
    if (w.above[ix(d)] != 2.0f) {
      ++d;
      continue;
    }
    const std::int32_t from = d;
    while (d < w.draws && w.above[ix(d)] == 2.0f) ++d;
    w.founder_runs.push_back({from, d});
  }
}

// The thresholds of a marker's drops: the founders' draws at `founder`.
void marker_thresholds(float founder, Assoc_work& w) {
  float* const above = w.above.data();
  for (const auto& [from, to] : w.founder_runs) std::fill(above + from, above + to, founder);
}

// The test of one marker (doassoc).  With ahead given (work_out) the
// heterozygosities stay in ahead->f, not added to the sums, and the summary
// line is added to *text instead of being printed.
void test_marker(const Settings& s, const Scan_marker& m, const ped_class::Ped_data& ped, double& stored,
                 std::int32_t plevel, Assoc_work& w, Marker_result* ahead, std::string* text);

}  // namespace

bool reads_record(const Settings& s, const Scan_marker& m, const ped_class::Ped_data& ped) {
  return s.freqweight == allele_frequencies::freq_unweighted && !(m.fixed && s.fixfreq != nullptr) &&
         pending_snps::record_at(m.col, ped) > 0;
}

bool works_ahead(const Settings& s, const Scan_marker& m, std::int32_t plevel) {
  return s.iter <= 0 && plevel <= 0 && s.freqweight == allele_frequencies::freq_unweighted &&
         !(m.fixed && s.fixfreq != nullptr);
}

void work_out(const Settings& s, const Scan_marker& m, const ped_class::Ped_data& ped, std::int32_t plevel,
              Assoc_work& w, Marker_result& r, std::string& text) {
  r = Marker_result{};
  r.line = text.size();
  test_marker(s, m, ped, r.stored, plevel, w, &r, &text);
  r.length = text.size() - r.line;
}

void report(const Marker_result& r, std::string_view text, double& stored) {
  add_heterozygosities(r.f);
  if (r.length > 0) outstream::put(text.substr(r.line, r.length));
  stored = r.stored;
}

}  // namespace assoc

void doassoc(const assoc::Settings& s, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
             double& stored, std::int32_t plevel) {
  doassoc(s, m, ped, stored, plevel, assoc::own);
}

void doassoc(const assoc::Settings& s, const assoc::Scan_marker& m, const ped_class::Ped_data& ped,
             double& stored, std::int32_t plevel, assoc::Assoc_work& w) {
  assoc::test_marker(s, m, ped, stored, plevel, w, nullptr, nullptr);
}

namespace assoc {
namespace {

void test_marker(const Settings& s, const Scan_marker& m, const ped_class::Ped_data& ped, double& stored,
                 std::int32_t plevel, Assoc_work& w, Marker_result* ahead, std::string* text) {
  stored = 1.0;
  auto& rec = w.rec;
  if (rec.alleles.empty()) alleles_class::setup_freq(10, rec);
  if (m.fixed && s.fixfreq != nullptr) alleles_class::copyfreq(*s.fixfreq, rec);
  else freq(m.col, m.type, s.freqweight, ped, rec);
  const std::string_view name = m.name;
  const std::string_view trimmed = text::trim(name);
  if (rec.nall < 1) {
    if (plevel >= 1) outstream::line("No complete observations for " + std::string(trimmed));
    if (s.fselect >= 1) stored = 0.0;
    return;
  }

  // Shape.
  const std::int32_t mode = s.mode;
  const bool gtp = mode == assoc::genotypic;
  const bool allelic = !gtp;
  const std::int32_t nall = rec.nall;
  const std::int32_t ngtp = nall * (nall + 1) / 2;
  const bool xl = rec.xlinked != 0;
  const std::int32_t nrows = gtp ? ngtp : nall;
  const std::int32_t rows = nrows + (gtp && xl ? nall : 0);
  const std::string_view tag = allelic ? "AssX2-HWE" : "AssX2-Gtp";
  const bool cat = categorical_analysis(s);
  const bool binary = !cat;
  const std::int32_t iter = std::max(s.iter, 0);

  // The members, then one walk down the marker's column: at most two
  // alleles in a SNP store, the candidates by kind (level or category, sex
  // and genotype code), else member by member.
  candidates(s, ped, w);
  allele_frequencies::named_column(m.col, ped, rec, w.column);
  // A SNP still held as a .bed record: the candidates' codes from the
  // record's own codes (record_codes gives what named_codes gives for the
  // bytes the record writes).
  const std::int32_t record = reads_record(s, m, ped) ? pending_snps::record_at(m.col, ped) : 0;
  const bool coded = nall <= 2 && (record > 0 || allele_frequencies::named_codes(w.column, ped, rec, w.codes));
  auto& counted = w.counted;
  counted.clear();
  auto& kinds = w.kinds;
  const std::size_t nkeys = (cat ? w.values.size() : 2) + 1;
  std::int32_t missing_marker = 0, ntyped = 0;
  if (coded) {
    // The kinds counted in four tables taken in turn, then added: adding
    // to one count candidate after candidate would make each addition wait
    // for the one before.
    const std::size_t nk = 8 * nkeys;
    kinds.assign(4 * nk, 0);
    std::int32_t* const kc = kinds.data();
    const Candidate* const cs = w.candidates.data();
    const std::size_t n = w.candidates.size();
    if (record > 0 && w.mask_groups > 0 && iter == 0) {
      // Without gene dropping only the counts are needed: those of each
      // code in each group, from the record's words under the group's mask.
      std::array<std::uint8_t, 5> five{};
      allele_frequencies::record_codes(w.column, ped, record, five);
      const unsigned char* const bytes = ped.pending.records.get() + ix(record - 1) * ped.pending.reclen;
      for (std::size_t g = 0; g < w.mask_groups; ++g) {
        if (w.sampled[g] == 0) {
          kc[4 * g + five[4]] += w.unsampled[g];
          continue;
        }
        std::array<std::int64_t, 4> n{};
        if (cpu_features::popcount) {
          count_codes_popcnt(bytes, ped.pending.reclen, w.masks.data() + g * w.mask_words, w.mask_words, n);
        } else {
          count_codes(bytes, ped.pending.reclen, w.masks.data() + g * w.mask_words, w.mask_words, n);
        }
        std::int32_t* const at = kc + 4 * g;
        for (std::size_t c = 0; c < 4; ++c) at[five[c]] += static_cast<std::int32_t>(n[c]);
        at[five[4]] += w.unsampled[g];
      }
    } else if (record > 0) {
      if (w.codes.size() < ix(ped.nobs) + 1) w.codes.resize(ix(ped.nobs) + 1);
      std::array<std::uint8_t, 5> five{};
      allele_frequencies::record_codes(w.column, ped, record, five);
      const std::array<std::uint8_t, 8> code{five[0], five[1], five[2], five[3],
                                             five[4], five[4], five[4], five[4]};
      const unsigned char* const bytes = ped.pending.records.get() + ix(record - 1) * ped.pending.reclen;
      std::uint8_t* const codes = w.codes.data();
      for (std::size_t j = 0; j < n; ++j) {
        const std::uint32_t p = cs[j].place;
        const std::uint8_t k = code[((bytes[p >> 4] >> (p & 7u)) & 3u) | ((p >> 1) & 4u)];
        codes[cs[j].i] = k;
        ++kc[(j & 3u) * nk + ix(cs[j].slot) + k];
      }
    } else {
      // Group by group, the four codes' counts in the 16-bit lanes of one
      // register (emptied before a lane could overflow).
      const std::uint8_t* const codes = w.codes.data();
      const std::int32_t* const members = w.by_group.data();
      const std::size_t groups = w.group_start.size() - 1;
      const auto flush = [&](std::size_t g, std::uint64_t& lanes) {
        for (std::size_t c = 0; c < 4; ++c) kc[4 * g + c] += static_cast<std::int32_t>((lanes >> (16 * c)) & 0xffffu);
        lanes = 0;
      };
      for (std::size_t g = 0; g < groups; ++g) {
        std::uint64_t lanes = 0;
        for (std::size_t j = w.group_start[g], e = w.group_start[g + 1]; j < e;) {
          const std::size_t stop = std::min(e, j + 65535);
          for (; j < stop; ++j) lanes += std::uint64_t{1} << (16 * codes[members[j]]);
          flush(g, lanes);
        }
      }
    }
    for (std::size_t k = 0; k < nk; ++k) kc[k] += kc[nk + k] + kc[2 * nk + k] + kc[3 * nk + k];
    for (std::size_t k = 0; k < 8 * nkeys; ++k) {
      if (k % 4 == 0) missing_marker += kc[k];
      else ntyped += kc[k];
    }
  } else {
    if (counted.capacity() < w.candidates.size()) counted.reserve(w.candidates.size());
    const allele_frequencies::Named_walk walk = allele_frequencies::named_walk(w.column);
    for (const Candidate& c : w.candidates) {
      std::int32_t k1 = 0, k2 = 0;
      if (allele_frequencies::named_genotype(walk, w.column, c.i, ped, rec, k1, k2) && k1 >= 1 &&
          k2 >= 1) {
        counted.push_back({c.ped, c.row, cat ? c.level : c.cat, k1, k2, c.male});
      } else {
        ++missing_marker;
      }
    }
    ntyped = static_cast<std::int32_t>(counted.size());
  }

  // Categories: the levels present among the counted members.
  std::int32_t nlev = 2;
  auto& map = w.levelmap;
  if (cat) {
    const std::size_t nvalues = w.values.size();
    map.assign(nvalues + 1, 0);
    if (coded) {
      for (std::size_t l = 1; l <= nvalues; ++l)
        for (std::size_t k = 8 * l; k < 8 * l + 8; ++k)
          if (k % 4 != 0 && kinds[k] > 0) map[l] = 1;
    } else {
      for (const Counted& c : counted) map[ix(c.cat)] = 1;
    }
    w.levels.assign(nvalues + 1, 0.0);
    nlev = 0;
    for (std::size_t l = 1; l <= nvalues; ++l) {
      if (map[l] == 0) continue;
      map[l] = ++nlev;
      w.levels[ix(nlev)] = w.values[l - 1];
    }
    for (Counted& c : counted) c.cat = map[ix(c.cat)];
  }

  // The table.
  const std::size_t width = ix(nlev + 1);
  const std::size_t ncat = ix(std::max(nlev, 2) + 1);
  auto& table = w.table;
  table.assign(ix(rows) * width + 1, 0);
  w.nca.assign(ncat, 0);
  w.males.assign(ncat, 0);
  w.hom.assign(ncat, 0);
  auto& nca = w.nca;
  auto& males = w.males;
  auto& hom = w.hom;
  std::int32_t* const cells = table.data();
  // A male carries one X: at an X-linked marker his allele is one copy.
  auto add = [&](const Counted& c, std::int32_t k1, std::int32_t k2) {
    if (allelic) {
      ++cells[ix(k1 - 1) * width + ix(c.cat)];
      if (!(xl && c.male)) ++cells[ix(k2 - 1) * width + ix(c.cat)];
      return;
    }
    const std::int32_t hi = std::max(k1, k2), lo = std::min(k1, k2);
    const std::int32_t r = xl && c.male ? ngtp + k1 : hi * (hi - 1) / 2 + lo;
    ++cells[ix(r - 1) * width + ix(c.cat)];
  };
  auto totals = [&] {
    for (std::int32_t r = 1; r <= rows; ++r) {
      std::int32_t* const row = cells + ix(r - 1) * width;
      std::int32_t t = 0;
      for (std::size_t c = 1; c < width; ++c) t += row[c];
      row[width] = t;
    }
  };
  // The allele positions of a genotype code (1 the genotype 1/1, 2 1/2, 3 2/2).
  constexpr std::int32_t first_of[4] = {0, 1, 1, 2}, second_of[4] = {0, 1, 2, 2};
  if (coded) {
    for (std::size_t k = 1; k < nkeys; ++k) {
      const std::int32_t cc = cat ? map[k] : static_cast<std::int32_t>(k);
      if (cc < 1) continue;
      for (std::size_t code = 1; code < 8; ++code) {
        const std::int32_t n = kinds[8 * k + code];
        if (code % 4 == 0 || n == 0) continue;
        const std::int32_t k1 = first_of[code % 4], k2 = second_of[code % 4];
        if (allelic && xl && code >= 4) {
          cells[ix(k1 - 1) * width + ix(cc)] += n;
        } else if (allelic) {
          cells[ix(k1 - 1) * width + ix(cc)] += n;
          cells[ix(k2 - 1) * width + ix(cc)] += n;
          if (k1 == k2) hom[ix(cc)] += n;
        } else {
          const std::int32_t r = xl && code >= 4 ? ngtp + k1 : k2 * (k2 - 1) / 2 + k1;
          cells[ix(r - 1) * width + ix(cc)] += n;
        }
      }
    }
  } else {
    for (const Counted& c : counted) {
      add(c, c.k1, c.k2);
      if (allelic && c.k1 == c.k2 && !(xl && c.male)) ++hom[ix(c.cat)];
    }
  }
  totals();

  // Margins.
  auto& rowcode = w.rowcode;
  rowcode.assign(ix(rows + 1), 0);
  for (std::int32_t r = 1; r <= rows; ++r)
    rowcode[ix(r)] = allelic ? rec.alleles[ix(r)] : (r <= ngtp ? r : rec.alleles[ix(r - ngtp)]);
  std::int32_t used_rows = 0;
  for (std::int32_t r = 1; r <= rows; ++r) {
    const std::int32_t* const row = cells + ix(r - 1) * width;
    for (std::int32_t c = 1; c <= nlev; ++c) (r <= nrows ? nca : males)[ix(c)] += row[ix(c)];
    if (r <= nrows && row[width] > 0) ++used_rows;
  }
  const std::int32_t df = std::max((nlev - 1) * (used_rows - 1), 0);
  std::int32_t xflag = 0;
  if (gtp && xl) {
    for (std::int32_t c = 1; c <= nlev; ++c) {
      if (males[ix(c)] > 0 && nca[ix(c)] == 0) xflag = 1;
      else if (nca[ix(c)] > 0 && males[ix(c)] == 0) xflag = 2;
    }
  }

  // The statistic.
  const ctables::Chistat statistic = s.statistic == 1 ? ctables::pearson : ctables::gibbs;
  const bool empty_first = nca[1] + males[1] < 1;
  double x = 0.0, asy = 1.0;
  if (!empty_first) {
    x = statistic(1, nrows, nlev, nca, table);
    asy = statfuns::chip(x, df);
  }
  double share = 0.0;
  if (xflag == 1) {
    const std::int32_t t = males[1] + males[2];
    share = t > 0 ? static_cast<double>(males[2]) / t : 0.0;
  } else {
    const std::int32_t t = nca[1] + nca[2];
    share = t > 0 ? static_cast<double>(nca[2]) / t : 0.0;
  }
  auto deviate = [&](std::int32_t affected, std::int32_t total) {
    return empty_first ? 0.0 : teststats::binz(affected, total, share);
  };

  // Heterozygosities.
  Fstats f;
  if (allelic && !xl) {
    heterozygosities(nrows, nlev, table, nca, hom, f);
    if (ahead == nullptr) add_heterozygosities(f);
    else ahead->f = f;
  }

  // The displayed allele.
  std::int32_t shown = 1;
  auto at = [&](std::int32_t r, std::int32_t c) { return cells[ix(r - 1) * width + ix(c)]; };
  if (binary && mode == minor) {
    for (std::int32_t a = 2; a <= nall; ++a)
      if (at(a, 1) < at(shown, 1)) shown = a;
  } else if (binary && mode == risk) {
    for (std::int32_t a = 2; a <= nall; ++a)
      if (static_cast<std::int64_t>(at(shown, 1)) * at(a, 2) >
          static_cast<std::int64_t>(at(shown, 2)) * at(a, 1))
        shown = a;
  }
  const double case_freq = static_cast<double>(at(shown, 2)) / std::max(nca[2], 1);
  const double control_freq = static_cast<double>(at(shown, 1)) / std::max(nca[1], 1);

  // The table in full.
  const bool prevalence = gtp && binary && s.prevalence != basics::missing_real;
  std::string& t = w.text;
  const std::int32_t extra = 14 * std::max(nlev - 2, 0);
  if (plevel >= 1) {
    const std::string trait_notes(s.traitnotes);
    outstream::line();
    outstream::line("  ---- Association Analysis for " + text::quoted(trimmed) + " " +
                    std::string(ix(std::max<std::int64_t>(
                                    1, 15 + extra - static_cast<std::int64_t>(trimmed.size()))),
                                '-'));
    t = gtp ? "  Genotype" : "    Allele";
    if (cat) {
      for (std::int32_t c = 1; c <= nlev; ++c)
        t += "  " + wrtrait(w.levels[ix(c)], s.traittype, trait_notes, 9, 4, 12);
      t += "  Total";
      outstream::line(t);
      outstream::line("  " + std::string(ix(48 + extra), '-'));
    } else {
      t += "  Affected    Unaffected    Total    Dev";
      t += prevalence ? "   Penetrance   AR" : "     OR";
      outstream::line(t);
      outstream::line("  " + std::string(prevalence ? 67 : 57, '-'));
    }
    // One row's cells and total; binary: and its deviate.
    auto cells_of = [&](std::int32_t r, const std::vector<std::int32_t>& tot) {
      if (cat) {
        for (std::int32_t c = 1; c <= nlev; ++c) put_cell(t, at(r, c), tot[ix(c)]);
      } else {
        put_cell(t, at(r, 2), tot[2]);
        put_cell(t, at(r, 1), tot[1]);
      }
      formatter::put_iw(t, at(r, nlev + 1), 8);
    };
    if (allelic) {
      const std::int32_t mx = std::clamp(rec.maxall, 1, nall);
      const double ref = (at(mx, 2) + 0.5) / (at(mx, 1) + 0.5);
      for (std::int32_t a = 1; a <= nall; ++a) {
        t = "   " + wrall(rec.alleles[ix(a)], 3) + "  ";
        cells_of(a, nca);
        if (binary) {
          t += ' ';
          formatter::put_fw(t, deviate(at(a, 2), at(a, 3)), 6, 1);
          t += ' ';
          formatter::put_fw(t, (at(a, 2) + 0.5) / (at(a, 1) + 0.5) / ref, 7, 2);
        }
        outstream::line(t);
      }
    } else {
      if (prevalence) penetrance::start(w.model, s.prevalence, nall, nca[2], nca[1]);
      if (xl) outstream::line("  Females");
      for (std::int32_t j = 1; j <= nall; ++j) {
        for (std::int32_t i = 1; i <= j; ++i) {
          const std::int32_t r = j * (j - 1) / 2 + i;
          t = " " + wrgtp(rec.alleles[ix(i)], rec.alleles[ix(j)], '/', "", 1, 7);
          cells_of(r, nca);
          if (binary) {
            t += ' ';
            formatter::put_fw(t, deviate(at(r, 2), at(r, 3)), 6, 1);
            if (prevalence) penetrance::row(w.model, i, j, at(r, 2), at(r, 1), t);
          }
          outstream::line(t);
        }
      }
      if (prevalence) penetrance::finish(w.model);
      if (xl) {
        outstream::line("  Males");
        for (std::int32_t a = 1; a <= nall; ++a) {
          const std::int32_t r = ngtp + a;
          t = "   " + wrall(rec.alleles[ix(a)], 3) + "  ";
          cells_of(r, males);
          if (binary) {
            t += ' ';
            formatter::put_fw(t, xflag == 2 ? 0.0 : deviate(at(r, 2), at(r, 3)), 6, 1);
          }
          outstream::line(t);
        }
      }
    }
    outstream::line("  " + std::string(ix(49 + extra), '-'));
    t = formatter::aw("Total", 8);
    if (cat) {
      for (std::int32_t c = 1; c <= nlev; ++c) {
        t += "  ";
        formatter::put_iw(t, nca[ix(c)] + males[ix(c)], 5);
        t += "       ";
      }
    } else {
      for (const std::int32_t c : {2, 1}) {
        t += "  ";
        formatter::put_iw(t, nca[ix(c)] + males[ix(c)], 5);
        t += "       ";
      }
    }
    // Every allele copy (a male's X one) or every genotype counted.
    std::int32_t grand = 0;
    for (std::int32_t c = 1; c <= nlev; ++c) grand += nca[ix(c)] + males[ix(c)];
    formatter::put_iw(t, grand, 8);
    outstream::line(t);
    if (prevalence && plevel >= 2) penetrance::alleles(w.model, rec);
    if (xflag != 0) {
      outstream::line();
      outstream::line(xflag == 1 ? "NOTE:  There are no female cases in this X-linked"
                                 : "NOTE:  There are no male cases in this X-linked");
      outstream::line("       genotypic association analysis.");
    }
    outstream::line();
    outstream::line("       No. trait(+) marker(-) =" + iw(missing_marker, 6));
    outstream::line("       No. trait(+) marker(+) =" + iw(ntyped, 6));
    if (mode == fstats && !xl) {
      outstream::line();
      outstream::line("                   Ho, Hs, Ht =   " + fw(f.ho, 6, 4) + "   " +
                      fw(f.hs, 6, 4) + "   " + fw(f.ht, 6, 4));
      // An F of -1 or below keeps its digits, the field growing to hold them.
      outstream::line("                Fis, Fit, Fst =   " + formatter::fitted_real(f.fis, 6, 4) + "   " +
                      formatter::fitted_real(f.fit, 6, 4) + "   " + formatter::fitted_real(f.fst, 6, 4));
    }
    if (prevalence) penetrance::block(w.model, rec);
    outstream::line();
    outstream::line("       Contingency chi-square =" + fw(x, 7, 2));
    outstream::line("   Nominal degrees of freedom =" + iw(df, 4));
    outstream::line("              Nominal P-value =   " + pstring(asy));
  }

  // Gene dropping: the same members with the same categories, so the
  // column totals stay; only the rows change.
  montecarlo::Mc_state& mc = w.mc;
  montecarlo::mcstart(s.ordstat, x, mc);
  const bool drop = !s.founders_only && nca[1] != 0 && nca[2] != 0 && nlev >= 2 && iter != 0;
  double emp = 1.0;
  if (drop) {
    // The members the kind table counted, for the pseudosamples.
    if (coded) {
      if (counted.capacity() < w.candidates.size()) counted.reserve(w.candidates.size());
      const std::uint8_t* const codes = w.codes.data();
      for (const Candidate& c : w.candidates) {
        const std::uint8_t code = codes[c.i];
        if (code == 0) continue;
        counted.push_back({c.ped, c.row, cat ? map[ix(c.level)] : c.cat, first_of[code],
                           second_of[code], c.male});
      }
    }
    auto& g = w.g;
    if (g.size() < ix(ped.maxsiz + 1)) g.resize(ix(ped.maxsiz + 1));
    // An autosomal marker of two alleles drops 64 pseudosamples at once,
    // each the one the drop one at a time makes; the others, and seeds off
    // the generator's cycles, one at a time.
    rngs::Place place, first;
    std::int32_t draws = 0, count = 0, next = 0;
    // Drops that follow the inheritance pattern at a marker go one at a time.
    const bool conditioned = genedrop_sim::conditioned(s.ibd);
    bool bits = !conditioned && nall == 2 && !xl && rngs::here(place);
    const std::size_t members = counted.size();
    if (bits) {
      drop_plans(ped, w);
      if (w.bits.size() < ix(ped.maxsiz + 1)) w.bits.resize(ix(ped.maxsiz + 1));
      bits = w.complete;
      draws = w.draws;
      marker_thresholds(genedrop_bits::founder_threshold(rec.cumfreqs[1]), w);
      genedrop_bits::set_thresholds(draws, w.above, w.batch);
      w.start.assign(ix(nlev + 2), 0);
      if (coded) {
        // The typed members of each category, from the kind table.
        for (std::size_t k = 1; k < nkeys; ++k) {
          const std::int32_t cc = cat ? map[k] : static_cast<std::int32_t>(k);
          if (cc < 1) continue;
          for (std::size_t code = 1; code < 8; ++code)
            if (code % 4 != 0) w.start[ix(cc + 1)] += ix(kinds[8 * k + code]);
        }
      } else {
        for (const Counted& c : counted) ++w.start[ix(c.cat + 1)];
      }
      for (std::size_t l = 1; l < w.start.size(); ++l) w.start[l] += w.start[l - 1];
      // Each counted member's place among the words of its category, the
      // same in every batch.
      w.filled.resize(members);
      std::size_t* const place = w.filled.data();
      if (nlev == 2) {
        // Two categories: the next places in registers, not in memory
        // where each member's would wait on the one before.
        std::size_t one = w.start[1], two = w.start[2];
        for (std::size_t j = 0; j < members; ++j) {
          const bool second_category = counted[j].cat == 2;
          place[j] = second_category ? two : one;
          two += second_category ? 1 : 0;
          one += second_category ? 0 : 1;
        }
      } else {
        std::vector<std::size_t>& next_at = w.next_at;
        next_at.assign(w.start.begin(), w.start.end());
        for (std::size_t j = 0; j < members; ++j) place[j] = next_at[ix(counted[j].cat)]++;
      }
      if (w.words.size() < 2 * members) w.words.resize(2 * members);
      if (w.batch_counts.size() < 2 * ix(nlev + 1)) w.batch_counts.resize(2 * ix(nlev + 1));
    }
    // The batch's genotypes, then its counts by category: allelic, the
    // alleles 2 of the smaller and the larger allele; genotypic, the
    // genotypes 2/2 and 1/2.
    auto make = [&] {
      using genedrop_bits::Word;
      Word* const first_words = w.words.data();
      Word* const second = first_words + members;
      const std::size_t* const at = w.filled.data();
      std::int32_t draw = 0;
      std::size_t j = 0;
      for (const std::int32_t k : w.peds) {
        const genedrop_bits::Plan& plan = w.plans[ix(k)];
        genedrop_bits::run(plan, w.batch.columns.data(), draw, w.bits);
        draw += plan.draws;
        for (; j < members && counted[j].ped == k; ++j) {
          const genedrop_bits::Pair& b = w.bits[ix(counted[j].row)];
          first_words[at[j]] = b.low;
          second[at[j]] = allelic ? b.high : b.high & ~b.low;
        }
      }
      // A category of few members (a trait of many levels) is counted bit
      // by bit: cheaper than the counts of all 64 bit positions at once.
      auto count_words = [](const Word* x, std::size_t n, std::array<std::int32_t, 64>& counts) {
        if (n >= 8) {
          genedrop_bits::column_counts(x, n, counts);
          return;
        }
        counts.fill(0);
        for (std::size_t k = 0; k < n; ++k)
          for (Word b = x[k]; b != 0; b &= b - 1) ++counts[ix(std::countr_zero(b))];
      };
      for (std::int32_t l = 1; l <= nlev; ++l) {
        const std::size_t from = w.start[ix(l)], n = w.start[ix(l + 1)] - from;
        count_words(w.words.data() + from, n, w.batch_counts[2 * ix(l)]);
        count_words(second + from, n, w.batch_counts[2 * ix(l) + 1]);
      }
    };
    // Pseudosample r of the batch into the table.
    auto take = [&](std::size_t r) {
      for (std::int32_t l = 1; l <= nlev; ++l) {
        const std::int32_t n = static_cast<std::int32_t>(w.start[ix(l + 1)] - w.start[ix(l)]);
        const std::int32_t a = w.batch_counts[2 * ix(l)][r], b = w.batch_counts[2 * ix(l) + 1][r];
        if (allelic) {
          cells[ix(l)] = 2 * n - a - b;
          cells[width + ix(l)] = a + b;
        } else {
          cells[ix(l)] = n - a - b;
          cells[width + ix(l)] = b;
          cells[2 * width + ix(l)] = a;
        }
      }
    };
    // The seeds' place after the pseudosamples taken: first plus those of
    // the batch taken (worked out only when needed), or where a coin left it.
    bool on_batch = false;
    auto settle = [&] {
      if (on_batch) place = rngs::ahead(first, static_cast<std::int64_t>(next) * draws);
      on_batch = false;
    };
    while (montecarlo::mcmore(mc, iter, s.mincnt)) {
      std::fill(table.begin(), table.end(), 0);
      if (bits) {
        if (next == count) {
          settle();
          first = place;
          on_batch = true;
          next = 0;
          count = montecarlo::mcahead(mc, iter, s.mincnt, 64);
          genedrop_bits::draw_set_batch(first, count, draws, w.above, w.batch);
          make();
        }
        take(ix(next));
        ++next;
      } else {
        const Counted* c = counted.data();
        const Counted* const end = c + counted.size();
        // Conditioned on IBD at a marker: its untyped members' genotypes
        // are drawn again first, then the alleles are dropped along the
        // inheritance pattern sampled at it.
        int st = conditioned ? genotype_probs::newstart(s.ibd.col, *s.ibd.freqs, *s.ibd.work, plevel) : status::ok;
        for (const std::int32_t k : w.peds) {
          if (st != status::ok) break;
          if (conditioned) st = genedrop_sim::cisimped(k, s.ibd.col, rec, *s.ibd.freqs, *s.ibd.work, g, w.ibdroom);
          else if (xl) genedrop_sim::xsimped(k, ped, rec, g);
          else simped(k, ped, rec, g);
          for (; c != end && c->ped == k; ++c) {
            const auto& r = g[ix(c->row)];
            if (r[0] >= 1 && r[1] >= 1) add(*c, r[0], r[1]);
          }
        }
        // A drop cut short is not booked: an interrupt ends the loop as
        // mcmore ends it; any other failure ends the pseudosamples here.
        if (st != status::ok) {
          if (interrupt::irupt >= 1) continue;
          break;
        }
      }
      totals();
      const double sx = statistic(1, nrows, nlev, nca, table);
      // mcadd draws the coin of a tie: the seeds are moved there first, and
      // as the coin moves them off the batch's next start, the batch's
      // later pseudosamples are dropped again from after it.
      const bool coin = bits && montecarlo::mcdraws(mc, sx);
      if (coin) {
        settle();
        rngs::go_to(place);
      }
      montecarlo::mcadd(mc, sx);
      if (coin) {
        place = rngs::ahead(place, 1);
        next = count;
      }
      if (plevel >= 2) {
        outstream::line();
        montecarlo::mcsample(mc, sx);
        for (std::int32_t r = 1; r <= rows; ++r) {
          t = iw(rowcode[ix(r)], 8);
          if (cat) {
            for (std::int32_t col = 1; col <= nlev + 1; ++col) {
              if (col > 1 && (col - 1) % 10 == 0) {
                outstream::line(t);
                t.assign(8, ' ');
              }
              t += "  ";
              formatter::put_iw(t, at(r, col), 5);
            }
          } else {
            put_cell3(t, at(r, 2), nca[2]);
            put_cell3(t, at(r, 1), nca[1]);
            formatter::put_iw(t, at(r, 3), 8);
          }
          outstream::line(t);
        }
      }
    }
    if (bits) {
      settle();
      rngs::go_to(place);
    }
    emp = montecarlo::mcpval(mc);
  }
  if (plevel >= 1) {
    outstream::line("      Equalled or exceeded by = " + iw(mc.a, 0) + "/" + iw(mc.n, 0) +
                    " simulated values (" + std::string(text::trim(pstring(emp))) + ")");
    outstream::line(" Mean (Var) simulated chi-sqs =" + fw(mc.mean, 6, 1) + " (" +
                    fw(montecarlo::mcvar(mc), 6, 1) + ")");
    if (plevel >= 2) montecarlo::mctop(mc);
  }

  // The value stored.
  if (s.fselect == 1) stored = f.fst;
  else if (iter == 0) stored = asy;
  else if (drop) stored = emp;
  else stored = s.fselect >= 2 ? 0.0 : 1.0;

  if (!markerscan::summary_level(plevel)) return;
  const char sep = outstream::tabsep;
  if (mode == fstats || (binary && (mode == frequencies || mode == minor || mode == risk))) {
    // The lines of their own layout: name, typed, the mode's columns, then
    // the P-values, replicates, tag and flag.
    t.assign(name.substr(0, std::min<std::size_t>(name.size(), 20)));
    t.append(20 - t.size(), ' ');
    t += sep;
    formatter::put_iw(t, ntyped, 6);
    t += sep;
    if (mode == fstats) {
      // The populations are those with someone typed at the marker.
      std::int32_t npops = 0;
      for (std::int32_t c = 1; c <= nlev; ++c) npops += nca[ix(c)] > 0 ? 1 : 0;
      formatter::put_iw(t, nrows, 6);
      t += sep;
      formatter::put_iw(t, npops, 5);
      t += sep;
      for (const double v : {f.fis, f.fit, f.fst}) {
        t += formatter::fitted_real(v, 6, 4);
        t += sep;
      }
    } else {
      t += wrall(rec.alleles[ix(shown)], 6);
      t += sep;
      for (const double v : {case_freq, control_freq}) {
        formatter::put_fw(t, v, 6, 4);
        t += sep;
      }
      formatter::put_fw(t, x, 10, 1);
      t += sep;
    }
    put_pstring(t, asy);
    t += sep;
    put_pstring(t, emp);
    t += sep;
    formatter::put_iw(t, mc.n, 6);
    t += sep;
    t += mode == fstats ? std::string_view("Fstat") : tag;
    t += sep;
    t += teststats::phist(asy, emp);
    if (text == nullptr) {
      outstream::line(t);
    } else {
      *text += t;
      *text += '\n';
    }
  } else {
    const markerscan::Columns columns{allelic ? "Allels" : "Gtps  ", "Chi-square", 8, sep};
    const markerscan::Summary line{name, ntyped, nrows, x, asy, emp, mc.n, tag};
    if (text == nullptr) markerscan::line(columns, line, 8);
    else markerscan::format_line(columns, line, *text, 8);
  }
}

}  // namespace
}  // namespace assoc
