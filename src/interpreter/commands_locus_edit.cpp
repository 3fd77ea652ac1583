// Commands that decide which loci take part and what they are called:
// `kee`, `dro`, `und` (keep, drop, reactivate loci by list or by a
// property after `whe`), `ren` (rename a locus), `pac` (make drops and
// deselections final), the trait transforms (`qua`, `sta`, `dat`,
// `per`, `snp`), the merging of rare alleles (`com`) and of two markers
// (`mer loc`), relatives' values (`get`), the locus order (`ord`), and the direct edits of named individuals: `edi`
// (set one value) and `cop` (copy one individual's data onto another).

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/basics.hpp"
#include "checks/dataset_summaries.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/map_position_list.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/fileio.hpp"
#include "foundations/filesys.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/parallel.hpp"
#include "foundations/text.hpp"
#include "dataset/valuetext.hpp"
#include "descriptive/hwe.hpp"
#include "descriptive/mating.hpp"
#include "numerics/statistic_store.hpp"
#include "descriptive/strattyp.hpp"
#include "foundations/rngs.hpp"
#include "foundations/timelib.hpp"
#include "numerics/statresults.hpp"
#include "numerics/bonf.hpp"
#include "numerics/markerscan.hpp"
#include "numerics/statfuns.hpp"
#include "dataset/read_data.hpp"
#include "expressions/editing.hpp"
#include "expressions/relvalues.hpp"
#include "loci/mergeloci.hpp"
#include "expressions/recoding.hpp"
#include "expressions/transforms.hpp"
#include "foundations/timelib.hpp"
#include "dataset/allele_tokens.hpp"
#include "input/ordvar.hpp"
#include "input/packer.hpp"
#include "input/whichcat.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "kinship/kinship_io.hpp"
#include "input/restructure.hpp"
#include "linkage/twold.hpp"

using filesys::concat;
using numwords::fval2;
using allele_frequencies::get_snpallele2;
using numwords::is_strict_int;
using numwords::is_strict_real;
using comp_ops::isaff;
using numwords::read_fval;

namespace commands_locus_edit {

namespace {

using basics::ix;

using interpreter::key;
using interpreter::word;

constexpr std::int32_t nauto = 16;

enum Mode : int { keep = 1, drop = 2, undrop = 3 };

std::string name_of(std::int32_t k) { return std::string(text::rtrim(locus_data::loc[ix(k)])); }

void selected(std::int32_t k, std::string_view rest) {
  if (interpreter::plevel >= 1) outstream::line("Selected " + name_of(k) + std::string(rest));
}

void title(const std::string& text) {
  outstream::line();
  outstream::line(text);
  outstream::line();
}

// The comparison of a criterion: an operator word at word 4 with its
// threshold, or word 4 as the threshold under the default operator.
bool read_comparison(int default_code, int& code, double& threshold) {
  if (comp_ops::iscomp(word(4))) {
    int pos = 4;
    return comp_ops::docomp(pos, interpreter::words, code, threshold);
  }
  code = default_code;
  threshold = fval(word(4));
  return true;
}

alleles_class::Allele_data& frequencies(std::int32_t k) {
  using namespace locus_data;
  alleles_class::Allele_data& buf = alleles_class::allele_buffer;
  freq(locpos[ix(k)], loctyp[ix(k)], interpreter::freqmode, pedigree_data::work, buf);
  return buf;
}

bool holds(double value, double threshold, int code) { return isaff(value, threshold, code) == 2.0; }

// ---------------------------------------------------------------------------
// Criteria: each clears the marks of the loci it examines and marks those
// that meet it.  False ends the command without the apply phase.
// ---------------------------------------------------------------------------

bool by_frequencies(int mode, const std::string& criterion) {
  using namespace locus_data;
  const std::int32_t active = mode == undrop ? 0 : 1;
  int code = 0;
  double threshold = 0.0;
  if (criterion == "all") {
    if (!read_comparison(20, code, threshold)) return false;
    title("Selecting markers with number of alleles" + comp_ops::compsign(code) + " " +
          formatter::iw(static_cast<std::int32_t>(threshold), 0));
  } else if (criterion == "max") {
    if (!read_comparison(mode == drop ? 18 : 17, code, threshold)) return false;
    title("Selecting markers with max allele freq" + comp_ops::compsign(code) + " " +
          formatter::fw(threshold, 6, 4));
  } else if (criterion == "mon") {
    title("Selecting monomorphic markers.");
  } else {
    title("Selecting diallelic markers.");
  }
  for (std::int32_t k = 1; k <= nloci; ++k) {
    wloc[ix(k)] = 0;
    if (!locus_types::iseligiblemarker(loctyp[ix(k)], 0, active)) continue;
    const alleles_class::Allele_data& buf = frequencies(k);
    bool mark = false;
    if (criterion == "mon") {
      mark = buf.nall < 2;
      if (mark) selected(k, " as monomorphic.");
    } else if (criterion == "all") {
      mark = holds(buf.nall, threshold, code);
      if (mark) selected(k, " with " + formatter::iw(buf.nall, 0) + " alleles.");
    } else if (criterion == "max") {
      // A marker without typed members has no most frequent allele.
      mark = buf.nall >= 1 && holds(buf.freqs[ix(buf.maxall)], threshold, code);
    } else {
      mark = buf.nall == 2;
      if (mark) selected(k, " as diallelic.");
    }
    wloc[ix(k)] = mark ? 1 : 0;
  }
  return true;
}

bool by_spectrum(int mode) {
  using namespace interpreter;
  using namespace locus_data;
  std::string head = "Selecting markers with allele spectrum " + text::quoted(word(4));
  for (int w = 5; w <= narg; ++w) head += " " + text::quoted(word(w));
  title(head);
  const std::int32_t active = mode == undrop ? 0 : 1;
  const bool packed_store = pedigree_data::work.hassnps == 2;
  for (std::int32_t k = 1; k <= nloci; ++k) {
    wloc[ix(k)] = 0;
    if (!locus_types::iseligiblemarker(loctyp[ix(k)], 0, active)) continue;
    alleles_class::Allele_data& buf = frequencies(k);
    std::int32_t n = buf.nall;
    if (packed_store && locus_types::iscompressed(loctyp[ix(k)])) {
      get_snpallele2(locnotes[ix(k)], buf);
      n = 2;
    }
    if (n < 1) continue;  // nothing to compare
    for (int w = 4; w <= narg && wloc[ix(k)] == 0; ++w) {
      const std::string spectrum = word(w);
      bool all_in = true;
      for (std::int32_t a = 1; a <= n && all_in; ++a) {
        // wrall right-justifies: the allele's text is its printed form without blanks.
        const std::string allele(text::trim(wrall(buf.alleles[ix(a)], 3)));
        all_in = spectrum.find(allele) != std::string::npos;
      }
      if (all_in) wloc[ix(k)] = 1;
    }
    if (wloc[ix(k)] != 0) selected(k, "");
  }
  return true;
}

// The typing counts of coutyp into wloc, and nact: for the SNPs of a
// fileset still held as .bed records on several threads, each piece
// counting its slice of the loci (coutyp reads only its arguments) in a
// room of its own, freed when every piece is done.  The count is not
// interrupted, as coutyp's is not.
void count_typed(std::int32_t& nact) {
  using namespace locus_data;
  const ped_class::Ped_data& ped = pedigree_data::work;
  if (ped.pending.count == 0) {
    dataset_summaries::coutyp(nloci, loctyp, locpos, ped, nact, wloc);
    return;
  }
  std::vector<std::int32_t> none;
  dataset_summaries::coutyp(0, loctyp, locpos, ped, nact, none);
  if (wloc.size() < ix(nloci) + 1) wloc.resize(ix(nloci) + 1, 0);
  wloc[0] = 0;
  struct alignas(64) Slice {
    std::vector<std::int32_t> loctyp, locpos, counts;
  };
  // Pieces of at least a grain: the grain of a piece's first locus is its own.
  std::vector<Slice> slices(ix(nloci) / markerscan::ahead_grain + 1);
  parallel::for_ranges(ix(nloci), markerscan::ahead_grain, [&](std::size_t s0, std::size_t e0) {
    Slice& s = slices[s0 / markerscan::ahead_grain];
    const auto from = static_cast<std::int32_t>(s0) + 1, to = static_cast<std::int32_t>(e0) + 1;
    const std::int32_t n = to - from;
    s.loctyp.assign(loctyp.begin() + from - 1, loctyp.begin() + to);  // slot 0 unused
    s.locpos.assign(locpos.begin() + from - 1, locpos.begin() + to);
    std::int32_t members = 0;
    dataset_summaries::coutyp(n, s.loctyp, s.locpos, ped, members, s.counts);
    std::copy(s.counts.begin() + 1, s.counts.begin() + n + 1, wloc.begin() + from);
  });
}

bool by_typing(int mode, bool missing_counts) {
  using namespace locus_data;
  std::int32_t nact = 0;
  count_typed(nact);
  std::int32_t largest = 0;
  for (std::int32_t k = 1; k <= nloci; ++k) {
    if (missing_counts) wloc[ix(k)] = nact - wloc[ix(k)];
    largest = std::max(largest, wloc[ix(k)]);
  }
  int code = 0;
  double threshold = 0.0;
  if (!read_comparison(mode == drop ? 18 : 17, code, threshold)) return false;
  std::int32_t n = 0;
  if (threshold >= 1.0) n = static_cast<std::int32_t>(threshold);
  else if (threshold > 0.0) n = static_cast<std::int32_t>(threshold * largest);
  title("Selecting loci with " + comp_ops::compsign(code) + " " + formatter::iw(n, 0) +
        (missing_counts ? " missing values." : " observed values."));
  for (std::int32_t k = 1; k <= nloci; ++k) {
    const std::int32_t count = wloc[ix(k)];
    if (holds(count, n, code)) {
      wloc[ix(k)] = 1;
      selected(k, " N typed=" + formatter::iw(count, 0));
    } else {
      wloc[ix(k)] = 0;
    }
  }
  return true;
}

bool by_chromosome(int mode) {
  using namespace interpreter;
  using namespace locus_data;
  if (narg < 4) {
    outstream::line("ERROR: Need to specify a chromosome name.");
    return false;
  }
  int last = narg;
  std::int32_t cls = 0;
  if (key(last) == "tra") {
    --last;
    cls = 8;
  }
  std::string head = cls == 8 ? "Selecting traits on chromosome" : "Selecting markers on chromosome";
  for (int w = 4; w <= last; ++w) head += " " + word(w);
  outstream::line();
  outstream::line(head);
  const std::int32_t active = mode == undrop ? 0 : 1;
  for (std::int32_t k = 1; k <= nloci; ++k) {
    wloc[ix(k)] = 0;
    if (!locus_types::iseligiblemarker(loctyp[ix(k)], cls, active)) continue;
    for (int w = 4; w <= last; ++w) {
      if (text::pad(word(w), group_length) != group[ix(k)]) continue;
      wloc[ix(k)] = 1;
      selected(k, " on chr " + std::string(text::rtrim(group[ix(k)])));
      break;
    }
  }
  return true;
}

bool by_file() {
  using namespace interpreter;
  using namespace locus_data;
  std::string name = text::pad(word(4), path_length);
  if (narg < 4) {
    fpicker(name, plevel);
    if (text::len_trim(name) == 0) return false;  // the chooser has said why
  } else {
    concat(datdir, name);
  }
  fileio::Ioport port;
  int ios = 0;
  std::error_code ec;
  const std::string path(text::rtrim(name));
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    outstream::line("ERROR: File " + text::quoted(name) + " not found.");
    return false;
  }
  fileio::open_port(path, port, "r", ios);
  if (ios != 0) {
    outstream::line("ERROR: Unable to open " + text::quoted(path) + ".");
    return false;
  }
  // (readnames builds the name table where it is not up to date: built
  // again each time, a table of 100,000 names would take longer than the
  // reading of the list.)
  locus_list::readnames(port, nloci, loc, lochash, wloc);
  fileio::close_port(port, ios);
  return true;
}

// ---------------------------------------------------------------------------
// Computed criteria: coverage of a trait's categories, neighbours, map
// thinning, every N-th locus, stored statistics, HWE and homozygosity.
// Each clears the marks of every locus before it examines any, so marks
// left by an earlier command never act.
// ---------------------------------------------------------------------------

void clear_marks() {
  using namespace locus_data;
  for (std::int32_t k = 1; k <= nloci; ++k) wloc[ix(k)] = 0;
}

std::string free_number(double v) { return std::string(text::trim(formatter::free_real(v))); }

bool by_coverage() {
  using namespace interpreter;
  using namespace locus_data;
  std::int32_t t = missing;
  if (narg >= 4) locus_list::gettrait(word(4), 8, 0, nloci, loc, lochash, loctyp, t, 0);
  if (t == missing) {
    outstream::line("ERROR: Need to specify trait to cover.");
    return false;
  }
  int code = 16;
  double threshold = 0.0;
  if (comp_ops::iscomp(word(5))) {
    int pos = 5;
    if (!comp_ops::docomp(pos, words, code, threshold)) return false;
  } else if (narg >= 5 && !read_fval(word(5), threshold)) {
    return false;
  }
  if (!(threshold >= 0.0)) threshold = 0.0;
  const std::string trait(text::rtrim(loc[ix(t)]));
  title("Selecting where number missed categories of " + text::quoted(trait) + " " + comp_ops::compsign(code) +
        " " + formatter::iw(static_cast<std::int64_t>(threshold), 0));
  clear_marks();
  const std::string description = "Missed categories at " + text::quoted(trait);
  // The store holds the counts from here on; loci without one read missing.
  setup_stat(description, 2);
  // The typing counts by the trait's levels, silently: the number of its
  // categories without a typed member goes to the store for every locus.
  strattyp::strattyp(t, nloci, loc, loctyp, locpos, locnotes, locord, nord, pedigree_data::work, locstat, -2);
  statistic_store::selstat(description, threshold, code, plevel);
  return true;
}

bool by_neighbours(int mode) {
  using namespace interpreter;
  using namespace locus_data;
  std::int32_t per_side = 5;
  int last = narg;
  if (narg >= 5 && is_strict_int(word(narg))) {
    const std::int32_t n = ival(word(narg));
    per_side = n >= 4 ? n / 2 : 1;
    --last;
  }
  clear_marks();
  locus_list::loadnam(4, last, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc, nord, locord, 0,
                      mode == undrop ? 2 : 1);
  for (std::int32_t j = 1; j <= nord; ++j) {
    locus_list::neighbours(locord[ix(j)], 1, per_side, nloci, loctyp, wloc);
    locus_list::neighbours(locord[ix(j)], -1, per_side, nloci, loctyp, wloc);
  }
  return true;
}

bool by_distance(int mode) {
  using namespace interpreter;
  using namespace locus_data;
  double d = 0.0;
  if (narg < 4) {
    outstream::line("ERROR: Need to specify the minimum map distance.");
    return false;
  }
  if (!read_fval(word(4), d)) return false;
  title("Selecting markers so as separated by " + free_number(d) + " map units.");
  clear_marks();
  const std::int32_t active = mode == undrop ? 0 : 1;
  double last = 0.0;
  std::string last_group;
  bool any = false;
  for (std::int32_t k = 1; k <= nloci; ++k) {
    if (!locus_types::iseligiblemarker(loctyp[ix(k)], 0, active) || map[ix(k)] == basics::missing_real) continue;
    // Distances run within a chromosome: a new chromosome starts from 0.
    const double from = any && group[ix(k)] == last_group ? last : 0.0;
    const double gap = map[ix(k)] - from;
    if (gap < d) continue;
    wloc[ix(k)] = 1;
    last = map[ix(k)];
    last_group = group[ix(k)];
    any = true;
    selected(k, " on intermarker gap " + formatter::fw(gap, 9, 3));
  }
  if (mode == drop) {
    for (std::int32_t k = 1; k <= nloci; ++k) {
      if (locus_types::iseligiblemarker(loctyp[ix(k)], 0, 1)) wloc[ix(k)] = wloc[ix(k)] == 0 ? 1 : 0;
    }
  }
  return true;
}

// The r2 thinning: a chain of kept markers, each candidate compared with
// the last kept ones, nearest first, and set aside as soon as one pair's
// r2 exceeds the threshold.
bool by_r2(int mode) {
  using namespace interpreter;
  using namespace locus_data;
  double threshold = 0.0;
  if (narg < 4) {
    outstream::line("ERROR: No threshold for r2 given!");
    return false;
  }
  if (!read_fval(word(4), threshold)) return false;
  if (!(threshold > 0.0 && threshold <= 1.0)) {
    outstream::line("ERROR: The r2 threshold must lie above 0 and at most 1.");
    return false;
  }
  // SNPs still held as .bed records are compared from the records.
  twold::Work room;
  const bool records = twold::records_serve(pedigree_data::work, room, plevel - 2,
                                            freqmode == allele_frequencies::freq_unweighted, loctyp, locpos, nloci);
  if (pedigree_data::work.pending.count > 0 && !records &&
      pending_snps::settle(pedigree_data::work) != status::ok) {
    outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
    return false;
  }
  title("Selecting markers so intermarker r2 <" + formatter::fw(threshold, 9, 3));
  clear_marks();
  for (std::int32_t k = 1; k <= nloci; ++k)
    if (locus_types::isactive(loctyp[ix(k)])) wloc[ix(k)] = 1;
  // The comparisons of a candidate, at most.
  constexpr std::size_t most = 21;
  twold::Options o;
  o.mode = ldmodel;
  o.maxhap = maxhap;
  o.iter = iter;
  o.selector = 1;
  o.plevel = plevel - 2;
  const markerscan::Scan_guard scan;
  // The kept chain's last markers with their frequencies and allele
  // positions, newest at (kept - 1) % most, so that each marker is read once.
  std::vector<twold::Coded> chain(most);
  twold::Coded candidate;
  std::size_t kept = 0;
  const auto marker = [&](const twold::Coded& c) {
    return twold::Marker{locpos[ix(c.locus)], loc[ix(c.locus)], loctyp[ix(c.locus)], &c.freqs};
  };
  const auto code = [&](std::int32_t k, twold::Coded& c) {
    freq(locpos[ix(k)], loctyp[ix(k)], freqmode, pedigree_data::work, c.freqs);
    c.locus = k;
    twold::code_column(marker(c), pedigree_data::work, room, c.column);
  };
  // SNPs read from their records, nothing printed pair by pair: the loci
  // the chain takes in turn are coded a block at a time on the threads,
  // and each one's r2 with the `most` loci before it in that order worked
  // out there too (the chain is those loci but where one was set aside);
  // the chain then follows as below, looking the values up.
  twold::Ahead ahead;
  std::vector<std::int32_t>& order = ahead.order;
  if (records && twold::quiet_pairs(o)) {
    std::int32_t first = 1;
    while (first <= nloci && !locus_types::isactdip(loctyp[ix(first)])) ++first;
    for (std::int32_t k = first; k <= nloci; ++k) {
      const std::int32_t t = loctyp[ix(k)];
      if (k > first && !(locus_types::isactive(t) && locus_types::same_loctyp(t, loctyp[ix(first)]))) continue;
      // (Loci of one type code: the chain's last kept locus then never
      // changes which loci it compares.)
      if (t != loctyp[ix(first)]) {
        order.clear();
        break;
      }
      order.push_back(k);
    }
  }
  constexpr std::size_t grain = 32;
  std::vector<double> ahead_r2;  // [(i - ahead.first) * most + d - 1] r2 of order[i - d] with order[i]
  // (Made once the scan has found its families.)
  std::unique_ptr<twold::Rooms> rooms;
  std::size_t pos = 0;
  const auto next_block = [&]() {
    const std::size_t n = ahead.end - ahead.first;
    ahead_r2.assign(n * most, 0.0);
    if (!rooms) rooms = std::make_unique<twold::Rooms>(room);
    parallel::for_ranges(n, grain, [&](std::size_t from, std::size_t to) {
      const twold::Rooms::Held held(*rooms);
      twold::Work& own = held.room();
      for (std::size_t j = from; j < to; ++j) {
        const std::size_t i = ahead.first + j;
        const twold::Coded& later = twold::coded_at(ahead, i);
        for (std::size_t d = 1; d <= std::min(most, i); ++d) {
          const twold::Coded& earlier = twold::coded_at(ahead, i - d);
          twold::twold(o, marker(earlier), earlier.column, marker(later), later.column, pedigree_data::work, own,
                       ahead_r2[j * most + d - 1]);
        }
      }
    });
  };
  // The chain's places in order, beside the chain and the candidate.
  std::vector<std::size_t> chain_pos(most, 0);
  std::size_t candidate_pos = 0;
  const auto take = [&](std::int32_t k, twold::Coded& c, std::size_t& at) {
    if (order.empty()) {
      code(k, c);
      return;
    }
    if (twold::advance(ahead, pos, locpos, loctyp, freqmode, pedigree_data::work, room)) next_block();
    c = twold::coded_at(ahead, pos);
    at = pos++;
  };
  std::int32_t last = missing;
  for (std::int32_t k = 1; k <= nloci && interrupt::irupt == 0; ++k) {
    const std::int32_t t = loctyp[ix(k)];
    if (last == missing) {
      if (!locus_types::isactdip(t)) continue;
      wloc[ix(k)] = 2;
      last = k;
      take(k, chain[0], chain_pos[0]);
      kept = 1;
      continue;
    }
    if (!locus_types::isactive(t) || !locus_types::same_loctyp(t, loctyp[ix(last)])) continue;
    take(k, candidate, candidate_pos);
    wloc[ix(k)] = 2;
    const std::size_t n = std::min(kept, most);
    for (std::size_t back = 1; back <= n; ++back) {
      const std::size_t slot = (kept - back) % most;
      const twold::Coded& earlier = chain[slot];
      const std::size_t d = candidate_pos - chain_pos[slot];
      if (!order.empty() && d >= 1 && d <= most) {
        statresults::pval = ahead_r2[(candidate_pos - ahead.first) * most + d - 1];
      } else {
        twold::twold(o, marker(earlier), earlier.column, marker(candidate), candidate.column, pedigree_data::work,
                     room, statresults::pval);
      }
      if (statresults::pval > threshold) {
        wloc[ix(k)] = 0;
        break;
      }
    }
    if (wloc[ix(k)] != 2) continue;
    if (plevel >= 1)
      outstream::line("Selected " + text::quoted(loc[ix(k)]) + " with intermarker r2 to " + text::quoted(loc[ix(last)]) +
                      " of " + formatter::fw(statresults::pval, 9, 3));
    last = k;
    std::swap(chain[kept % most], candidate);
    std::swap(chain_pos[kept % most], candidate_pos);
    ++kept;
  }
  if (candidate.locus != 0) alleles_class::allele_buffer2 = candidate.freqs;
  // Keeping and dropping alike leave the markers set aside dropped and
  // the others as they are.
  if (mode == drop) {
    for (std::int32_t k = 1; k <= nloci; ++k)
      wloc[ix(k)] = wloc[ix(k)] == 0 && locus_types::isactive(loctyp[ix(k)]) ? 1 : 0;
  }
  return true;
}

bool by_every() {
  using namespace interpreter;
  using namespace locus_data;
  const std::string w = word(4);
  const bool whole = is_strict_int(w);
  const std::int32_t n = whole ? ival(w) : 0;
  double p = 0.0;
  int ios = 0;
  if (!whole) fval2(w, p, ios);
  if (!(n >= 2) && (whole || ios != 0 || !(p > 0.0 && p < 1.0))) {
    outstream::line("ERROR: " + text::quoted(w) +
                    " is neither a whole number of at least 2 nor a proportion between 0 and 1.");
    return false;
  }
  clear_marks();
  if (n >= 2) {
    title("Selecting every " + formatter::iw(n, 0) + "th locus.");
    std::int32_t count = 0;
    for (std::int32_t k = 1; k <= nloci; ++k) {
      if (!locus_types::isactive(loctyp[ix(k)])) continue;
      if (++count % n != 0) continue;
      wloc[ix(k)] = 1;
      selected(k, "");
    }
    return true;
  }
  title("Selecting " + formatter::fw(p, 6, 1) + "proportion of loci.");
  for (std::int32_t k = 1; k <= nloci; ++k) {
    if (!locus_types::isactive(loctyp[ix(k)]) || !(rngs::random() < p)) continue;
    wloc[ix(k)] = 1;
    selected(k, "");
  }
  return true;
}

// The comparison of `tes`, `hwe` and `hom`: an operator from word 4, or
// word 4 as the threshold, or the Sidak level for the active diploid
// markers; >= keeps the loci that pass, <= drops those that fail.
bool read_test_comparison(int mode, int& code, double& threshold) {
  using namespace interpreter;
  if (comp_ops::iscomp(word(4))) {
    int pos = 4;
    if (!comp_ops::docomp(pos, words, code, threshold)) return false;
  } else {
    code = mode == drop ? 18 : 17;
    if (narg >= 4 && is_strict_real(word(4))) {
      threshold = fval(word(4));
    } else {
      threshold = bonf::bonf(locus_list::cntmark(locus_data::nloci, locus_data::loctyp, 1), 0.05);
    }
  }
  if (locus_data::locstat_typ == 0 && !(threshold >= 0.0 && threshold <= 1.0)) {
    outstream::line("Inappropriate P-value for exclusion: " + free_number(threshold));
    return false;
  }
  return true;
}

// How hwe_from_bytes judged a marker.
enum class Judged { no, by_p, by_bounds };

// The judgement of `dro|kee|und whe hwe` on the marker at q of type t
// without a simulation, taken from the one-byte store's bytes as the `hwe`
// test takes it (hwe::snp_table on the genotype table of the members of the
// active pedigrees): runs are those members
// (dataset_summaries::active_runs), rec and counts are kept by the caller.
// by_p: P (the P of the `hwe` scan at this verbosity) is in p and passes
// tells whether it meets the comparison (code, threshold).  by_bounds: the
// exact test's P lies where the comparison's answer is the same for every
// value (hwe::hwe2_bounds): passes tells it, p is not worked out.  no,
// with nothing decided, for a marker that the test alone reads right.
// The exact test runs in room: for a SNP held as a record the call writes
// only rec, counts, room, p and passes, so that several may run at once.
Judged hwe_from_bytes(std::int32_t q, std::int32_t t, const std::vector<std::int32_t>& runs,
                      alleles_class::Allele_data& rec, std::vector<std::int32_t>& counts, int code,
                      double threshold, double& p, bool& passes, hwe::Exact_room& room) {
  hwe::Snp_table tab;
  // The exact test decides where the scan would print it (two alleles).
  const bool exact = markerscan::summary_level(interpreter::plevel);
  if (!hwe::snp_table(q, t, pedigree_data::work, runs, true, rec, counts, tab,
                      exact ? hwe::Snp_tests::chi_square_for_one : hwe::Snp_tests::chi_square))
    return Judged::no;
  if (tab.nall == 2 && exact) {
    if (code >= 15 && code <= 20) {
      double lo = 0.0, hi = 1.0;
      hwe::hwe2_bounds(tab.hom1, tab.het, tab.hom2, lo, hi);
      if (threshold < lo || threshold > hi) {
        passes = holds(lo, threshold, code);
        return Judged::by_bounds;
      }
    }
    double p1 = 0.0;
    hwe::hwe2(tab.hom1, tab.het, tab.hom2, p1, tab.exact, room);
  }
  const hwe::Hwe_pvalues v{tab.asy, tab.exact, 1.0, false};
  p = hwe::scan_pvalue(v, 1, interpreter::plevel);
  passes = holds(p, threshold, code);
  return Judged::by_p;
}

bool by_test(int mode, const std::string& criterion) {
  using namespace interpreter;
  using namespace locus_data;
  int code = 0;
  double threshold = 0.0;
  if (!read_test_comparison(mode, code, threshold)) return false;
  const std::string comparison = comp_ops::compsign(code) + " " + free_number(threshold);
  clear_marks();
  if (criterion == "tes") {
    const bool pvalues = locstat_typ == 0;
    title((pvalues ? "Selecting markers where test P-value " : "Selecting markers where test statistic ") +
          comparison);
    statistic_store::selstat(pvalues ? " P-value" : " test", threshold, code, plevel);
    return true;
  }
  const bool hwe = criterion == "hwe";
  title((hwe ? "Selecting markers where HWE P-value " : "Selecting markers where homozygosity ") + comparison);
  if (hwe && iter >= 1 && nloci >= 101) {
    outstream::line("NOTE:  Since the number of MC iterations is nonzero,");
    outstream::line("       this command may take a prolonged time (Ctrl-C to interrupt).");
  }
  // The members that every marker's test counts are found once: the
  // dataset stays as it is until the last marker has been judged.
  const markerscan::Scan_guard scan;
  const auto candidate = [&](std::int32_t t) {
    return mode == undrop ? !locus_types::isactive(t) && locus_types::isactdip(locus_types::basekind(t))
                          : locus_types::isactdip(t);
  };
  // Without a simulation, and while the test would print nothing, the
  // SNPs of the one-byte store are judged from its bytes; the last marker
  // is tested as `hwe` tests it, so that the test's work state ends as the
  // scan leaves it.
  std::int32_t last = 0;
  for (std::int32_t k = 1; k <= nloci; ++k)
    if (candidate(loctyp[ix(k)])) last = k;
  const bool from_bytes = hwe && iter < 1 && plevel <= 1;
  std::vector<std::int32_t> runs;
  std::vector<std::uint8_t> codes;
  std::vector<std::int8_t> work;
  // A dropped marker is judged as the marker it becomes when undropped:
  // an X-linked one by the X-linked test, not as an autosomal one.
  const auto type_of = [&](std::int32_t k) { return loctyp[ix(k)] & ~locus_types::dropped_flag; };
  // The judgements from the bytes, worked out on several threads a block
  // at a time (slot k - first of the block from first), each grain of a
  // block with a work room of its own kept for the whole command, on cache
  // lines of its own.
  struct From_bytes {
    Judged judged = Judged::no;
    double p = 0.0;
    bool passes = false;
  };
  struct alignas(64) Room {
    alleles_class::Allele_data rec;
    std::vector<std::int32_t> counts;
    hwe::Exact_room exact;
  };
  std::vector<From_bytes> judgements;
  std::vector<Room> rooms;
  std::vector<double> lf;
  if (from_bytes) {
    dataset_summaries::active_runs(pedigree_data::work, runs);
    std::int32_t members = 0;
    for (std::size_t r = 0; r < runs.size(); r += 2) members += runs[r + 1] - runs[r] + 1;
    hwe::exact_table(members, lf);
    judgements.resize(ix(std::min(nloci, markerscan::ahead_block)));
    rooms.resize(judgements.size() / markerscan::ahead_grain + 1);
    for (Room& r : rooms) r.exact.lf = &lf;
  }
  const auto ahead = [&](std::int32_t first, std::int32_t from, std::int32_t to) {
    Room& room = rooms[ix(from - first) / markerscan::ahead_grain];
    for (std::int32_t k = from; k < to; ++k) {
      From_bytes& j = judgements[ix(k - first)];
      j.judged = Judged::no;
      if (!candidate(loctyp[ix(k)]) || k == last) continue;
      j.judged = hwe_from_bytes(locpos[ix(k)], type_of(k), runs, room.rec, room.counts, code, threshold, j.p,
                                j.passes, room.exact);
    }
  };
  bool stored = true;
  const auto serial = [&](std::int32_t first, std::int32_t end) {
    for (std::int32_t k = first; k < end && stored && interrupt::irupt == 0; ++k) {
      if (!candidate(loctyp[ix(k)])) continue;
      const std::int32_t t = type_of(k);
      double& p = statresults::pval;
      bool passes = false;
      if (hwe) {
        // Run silently, judged by the P that `hwe` prints and stores.
        const Judged judged = from_bytes ? judgements[ix(k - first)].judged : Judged::no;
        if (judged != Judged::no) {
          passes = judgements[ix(k - first)].passes;
          if (judged == Judged::by_p) p = judgements[ix(k - first)].p;
        }
        if (judged == Judged::by_bounds) {
          // Judged without P: nothing to print beside the marker at this
          // verbosity (the P is shown from verbosity 1, where no bounds
          // are taken).
          if (!passes) continue;
          wloc[ix(k)] = 1;
          continue;
        }
        if (judged == Judged::no) {
          // The test reads the store: a SNP still held as a record has its
          // columns written first.
          if (pending_snps::write_column(pedigree_data::work, locpos[ix(k)], codes, work) != status::ok) {
            outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
            stored = false;
            return;
          }
          dohwe(loc[ix(k)], locpos[ix(k)], t, iter, mincnt, 0, ordstat, pedigree_data::work, p, 1, plevel - 3);
          p = hwe::scan_pvalue(hwe::hwe_pvalues, 1, plevel);
          passes = holds(p, threshold, code);
        }
      } else {
        mating::counthom(locpos[ix(k)], pedigree_data::work, p);
        passes = holds(p, threshold, code);
      }
      if (!passes) continue;
      wloc[ix(k)] = 1;
      selected(k, (hwe ? " HWE P=" : " Obs Hom = ") + pstring(p));
    }
  };
  if (from_bytes) markerscan::in_blocks(nloci, markerscan::ahead_block, ahead, serial);
  else serial(1, nloci + 1);
  return stored;
}

// The marks of a criterion after `whe`; false when the command ends.
bool select_by_criterion(int mode) {
  using namespace interpreter;
  using namespace locus_data;
  const std::string c = key(3);
  const std::string whole = word(3);
  if (c == "mon" || c == "dia" || c == "snp" || c == "all" || c == "max") {
    return by_frequencies(mode, c == "snp" ? std::string("dia") : c);
  }
  if (c == "spe") return by_spectrum(mode);
  if (c == "num" || c == "mis") return by_typing(mode, c == "mis");
  if (c == "chr") return by_chromosome(mode);
  if (c == "pos" && narg >= 4) {
    map_position_list::loadpos(4, narg, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc,
                               nord, locord, mode == undrop ? 2 : 1);
    return true;
  }
  if (c == "in" && whole == "in") return by_file();
  // Thinnings and per-locus tests.
  if (c == "cov") return by_coverage();
  if (c == "nea") return by_neighbours(mode);
  if (c == "dis") return by_distance(mode);
  if (whole == "r2") return by_r2(mode);
  if (c == "eve" && narg == 4) return by_every();
  if (c == "tes" || c == "hwe" || c == "hom") return by_test(mode, c);
  locus_list::search_annot(3, narg, words, nloci, locnotes, wloc, nord, locord);
  return true;
}

void apply(int mode) {
  using namespace locus_data;
  std::int32_t nmark = 0;
  for (std::int32_t k = nauto + 1; k <= nloci; ++k) {
    std::int32_t& t = loctyp[ix(k)];
    const bool marked = wloc[ix(k)] >= 1;
    if (mode == keep) {
      if (locus_types::isactive(t)) t += locus_types::dropped_flag;
      if (marked) {
        t -= locus_types::dropped_flag;
        ++nmark;
      }
    } else if (mode == drop) {
      if (marked && locus_types::isactive(t)) {
        t += locus_types::dropped_flag;
        ++nmark;
      }
    } else if (marked && !locus_types::isactive(t) && locus_types::kind(t) != locus_types::deleted) {
      t -= locus_types::dropped_flag;
      ++nmark;
    }
  }
  if (interpreter::plevel < 0) return;
  const std::string n = formatter::iw(nmark, 0);
  if (mode == keep) outstream::line(nmark == 1 ? "Keeping 1 active locus." : "Keeping " + n + " active loci.");
  else if (mode == drop) outstream::line(nmark == 1 ? "Dropping 1 active locus." : "Dropping " + n + " active loci.");
  else outstream::line(nmark == 1 ? "Reactivated 1 locus." : "Reactivated " + n + " loci.");
}

int do_filter(int mode) {
  using namespace interpreter;
  using namespace locus_data;
  if (key(2) == "whe") {
    if (!select_by_criterion(mode)) return dispatch::ended;
  } else {
    locus_list::loadnam(2, narg, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc, nord, locord, 0,
                        mode == undrop ? 2 : 1);
  }
  apply(mode);
  return dispatch::ended;
}

int do_kee() { return do_filter(keep); }
int do_dro() { return do_filter(drop); }
int do_und() { return do_filter(undrop); }

// ---------------------------------------------------------------------------
// ren <old> [to] <new> [nocheck]
// ---------------------------------------------------------------------------

int do_ren() {
  using namespace interpreter;
  using namespace locus_data;
  if (word(2) == "map") return dispatch::passed;  // the map-file form is the locus files' own
  if (narg < 3) {
    outstream::line("ERROR: Need to specify old and new names, or a map file");
    return dispatch::ended;
  }
  if (!lochash.uptodate) lochash_class::make_lochash(nloci, loc, lochash);
  std::int32_t k = missing;
  locus_list::gettrait(word(2), 0, 0, nloci, loc, lochash, loctyp, k, 0);
  int last = narg;
  const bool nocheck = word(last) == "nocheck";
  if (nocheck) --last;
  const std::string typed = word(last);
  // The name as it will be stored.
  const std::string stored = text::pad(typed.substr(0, std::min(typed.size(), name_length)), name_length);
  const std::string old = word(2);
  if (text::rtrim(stored) == old) return dispatch::ended;
  if (k != missing && text::rtrim(stored) == text::rtrim(loc[ix(k)])) return dispatch::ended;
  if (!nocheck && locus_list::isinuse(namechek, text::rtrim(stored), loc, lochash)) {
    outstream::line("ERROR: " + text::quoted(typed) + " in use or reserved, so cannot rename " +
                    text::quoted(old) + ".");
    return dispatch::ended;
  }
  if (k == missing) return dispatch::ended;
  if (plevel >= 0)
    outstream::line("Renaming locus " + text::quoted(loc[ix(k)]) + " to " + text::quoted(typed) + ".");
  loc[ix(k)] = stored;
  lochash_class::make_lochash(nloci, loc, lochash);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// pac [loc|ped]
// ---------------------------------------------------------------------------

void refind_twins() {
  using namespace locus_data;
  if (text::rtrim(twintrait).empty() || twinning == interpreter::missing) return;
  std::int32_t k = interpreter::missing;
  locus_list::gettrait(text::rtrim(twintrait), 0, 0, nloci, loc, lochash, loctyp, k, -1);
  twinning = k;
}

// The marker of `set fre` is known by its name; its slot may have moved.
void refind_fixed() {
  using namespace interpreter;
  using namespace locus_data;
  if (fixindex == missing) return;
  std::int32_t k = missing;
  locus_list::gettrait(text::rtrim(fixmarker), 0, 0, nloci, loc, lochash, loctyp, k, -1);
  fixindex = k;
}

// After packing the loci: a declared twin indicator that was packed away
// is forgotten, so that no later check looks for it.
void forget_packed_twins() {
  using namespace locus_data;
  if (text::rtrim(twintrait).empty()) return;
  std::int32_t k = interpreter::missing;
  locus_list::gettrait(text::rtrim(twintrait), 0, 0, nloci, loc, lochash, loctyp, k, -1);
  if (k != interpreter::missing) return;
  outstream::line("NOTE:  Declared twinning indicator was permanently deleted.");
  twintrait.assign(name_length, ' ');
  twintype = interpreter::missing;
  twinning = interpreter::missing;
}

int do_pac() {
  using namespace interpreter;
  using namespace locus_data;
  if (red == 0) {
    packer::packloci(numloc, plevel);
    lochash_class::make_lochash(nloci, loc, lochash);
    forget_packed_twins();
    return dispatch::ended;
  }
  const std::string k2 = key(2);
  const int mode = k2 == "ped" ? 1 : k2 == "loc" ? 2 : 3;
  const int status = packer::packer(mode, wrk, wrk2, numloc, pedigree_data::work, plevel);
  if (status == restructure::lost) red = 0;
  if (mode != 2) pedigree_data::hashtab.uptodate = false;
  // Repacked pedigrees leave the kinship matrix describing the old order.
  if (mode != 2 && status != restructure::unchanged && kinship_io::kinmat_allocated())
    kinship_io::discard_kin(plevel);
  if (mode != 1) {
    lochash_class::make_lochash(nloci, loc, lochash);
    forget_packed_twins();
    refind_twins();
    refind_fixed();
  }
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// edi <ped> <per>|all <loc> [to] <val1> [<val2>]
// ---------------------------------------------------------------------------

int do_edi() {
  using namespace interpreter;
  using namespace locus_data;
  std::int32_t k = missing;
  if (narg >= 4) locus_list::gettrait(word(4), 0, 0, nloci, loc, lochash, loctyp, k, 0);
  if (k == missing) {
    outstream::line("ERROR: need to specify locus to edit.");
    return dispatch::ended;
  }
  if (narg < 5) {
    outstream::line("ERROR: Need to specify the new value.");
    return dispatch::ended;
  }
  const std::int32_t type = loctyp[ix(k)];
  const std::string last = word(narg);
  double v1 = 0.0, v2 = 0.0;
  // Alleles are coded as the file readers code them, for the store that
  // holds the marker.
  const std::int32_t store = locpos[ix(k)] <= 0 ? pedigree_data::work.hassnps : 0;
  // A word that is no allele (reported by the allele coder) edits nothing,
  // where a missing-allele word ("x", "-", ".") clears the allele.
  bool unreadable = false;
  const auto allele = [&](std::string_view w) {
    const std::string_view t = text::trim(w);
    const std::int32_t a = allele_tokens::marker_allele(t, store, locnotes[ix(k)]);
    if (a == missing && !t.empty() && (t.size() > 1 || allele_tokens::single_code(t[0], 1) != missing))
      unreadable = true;
    return a;
  };
  if (locus_types::isactdip(type)) {
    const std::size_t slash = last.find('/');
    if (slash != std::string::npos) {
      v1 = allele(std::string_view(last).substr(0, slash));
      v2 = allele(std::string_view(last).substr(slash + 1));
    } else {
      v1 = allele(word(narg - 1));
      v2 = allele(last);
    }
  } else if (locus_types::ishaploid(type)) {
    v1 = allele(last);
  } else if (locus_types::kind(type) == locus_types::categorical) {
    v1 = whichcat::get_whichcat(last, get_notes(loc[ix(k)], locnotes[ix(k)], notes_length));
  } else {
    v1 = fval(last);
  }
  if (unreadable) return dispatch::ended;
  editing::edit(word(2), word(3), locpos[ix(k)], loc[ix(k)], type, v1, v2, pedigree_data::work, plevel);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// cop <ped1> <per1> <ped2> <per2> [mer|ins]
// ---------------------------------------------------------------------------

int do_cop() {
  using namespace interpreter;
  using namespace locus_data;
  if (narg < 5) {
    outstream::line("ERROR: Need to specify <from_ped> <from_id> <to_ped> <to_id>.");
    return dispatch::ended;
  }
  const int mode = word(6) == "mer" || word(6) == "ins" ? 2 : 1;
  editing::copydata(mode, word(2), word(3), word(4), word(5), nloci, loc, loctyp, locpos, pedigree_data::work,
                    pedigree_data::hashtab, plevel);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// Trait transforms: qua, sta, dat, per, snp
// ---------------------------------------------------------------------------

std::int32_t trait_of(int n, std::int32_t cls1, std::int32_t cls2) {
  using namespace locus_data;
  std::int32_t k = interpreter::missing;
  if (n <= interpreter::narg)
    locus_list::gettrait(word(n), cls1, cls2, nloci, loc, lochash, loctyp, k, 0);
  return k;
}

int do_qua() {
  using namespace interpreter;
  using namespace locus_data;
  locus_list::loadnam(2, narg, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc, nord, locord, 0, 1);
  transforms::quantnorm(nord, locord, loc, locpos, loctyp, pedigree_data::work, plevel);
  return dispatch::ended;
}

int do_sta() {
  if (!interpreter::values_bounded()) return dispatch::ended;
  using namespace locus_data;
  const std::int32_t k = trait_of(2, locus_types::quantitative, locus_types::quantitative);
  if (k == interpreter::missing) {
    outstream::line("ERROR: Need to specify locus to standardize.");
    return dispatch::ended;
  }
  const int mode = key(3) == "fam" ? 2 : 1;
  outstream::line();
  outstream::line("Standardizing " + text::quoted(loc[ix(k)]) +
                  (mode == 2 ? " WITHIN each family to mean=0, variance=1." : " to mean=0, variance=1."));
  transforms::stand(locpos[ix(k)], pedigree_data::work, mode);
  return dispatch::ended;
}

int do_dat() {
  using namespace interpreter;
  using namespace locus_data;
  const double epoch = julian_epoch::epoch;
  if (narg < 2) {
    const int today = timelib::isodate();
    outstream::line();
    outstream::line("Date: " + formatter::iw(today, 9) + " = " +
                    formatter::iw(static_cast<std::int64_t>(timelib::tojulian(today) - epoch), 9));
    return dispatch::ended;
  }
  double number = 0.0;
  int ios = 0;
  fval2(word(2), number, ios);
  if (ios == 0) {
    const double result = key(3) == "gre" ? timelib::togreg(number + epoch) : timelib::tojulian(number) - epoch;
    outstream::line();
    outstream::line("Date: " + word(2) + " = " + formatter::iw(static_cast<std::int64_t>(result), 9));
    return dispatch::ended;
  }
  if (red == 0) {
    outstream::line("ERROR: Dataset not yet read in.");
    outstream::line("NOTE:  Date format is yyyymmdd.");
    return dispatch::ended;
  }
  const std::int32_t k = trait_of(2, locus_types::quantitative, locus_types::quantitative);
  if (k == missing) {
    outstream::line("ERROR: Need to specify date (variable).");
    return dispatch::ended;
  }
  const int mode = key(3) == "gre" ? 2 : key(3) == "yea" ? 3 : 1;
  transforms::dateconv(loc[ix(k)], locpos[ix(k)], pedigree_data::work, mode);
  return dispatch::ended;
}

int do_per() {
  using namespace locus_data;
  const std::int32_t k = trait_of(2, locus_types::trait, locus_types::trait);
  if (k == interpreter::missing) {
    outstream::line("ERROR: Need to specify trait to permute.");
    return dispatch::ended;
  }
  outstream::line();
  outstream::line("Permuting values of " + text::quoted(loc[ix(k)]) + " within pedigrees.");
  transforms::permdata(locpos[ix(k)], pedigree_data::work);
  return dispatch::ended;
}

int do_snp() {
  using namespace locus_data;
  const std::int32_t m = trait_of(2, locus_types::marker, locus_types::xmarker);
  const std::int32_t t = trait_of(3, locus_types::trait, locus_types::trait);
  if (m == interpreter::missing || t == interpreter::missing) {
    outstream::line("ERROR: Need to specify marker and locus to hold dummy encoding.");
    return dispatch::ended;
  }
  const std::string k4 = key(4);
  const int mode = k4 == "dom" ? 2 : k4 == "rec" ? 3 : 1;
  transforms::snpenc(locpos[ix(m)], locpos[ix(t)], mode, pedigree_data::work);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// com <mar1> .. <marN> [<thr>]
// ---------------------------------------------------------------------------

int do_com() {
  using namespace interpreter;
  using namespace locus_data;
  double threshold = 0.05;
  int last = narg;
  double value = 0.0;
  int ios = 0;
  if (narg >= 3) {
    fval2(word(narg), value, ios);
    if (ios == 0) {
      threshold = value;
      --last;
    }
  }
  locus_list::loadnam(2, last, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc, nord, locord, 0, 1);
  std::vector<double> from, into;
  for (std::int32_t j = 1; j <= nord; ++j) {
    const std::int32_t k = locord[ix(j)];
    if (!locus_types::isactivemarker(loctyp[ix(k)])) continue;
    outstream::line("Combining rare alleles for " + name_of(k) + ".");
    const alleles_class::Allele_data& buf = frequencies(k);
    std::int32_t count = 0;
    recoding::combine(threshold, into, count, from, buf);
    if (count < 2) continue;
    recoding::recode(loc[ix(k)], locpos[ix(k)], loctyp[ix(k)], threshold == 2.0 ? count : 1, into, count, from,
                     pedigree_data::work, plevel);
  }
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// mer loc <target> <donor> [<thr>]
// ---------------------------------------------------------------------------

int do_mer_loc() {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t t = trait_of(3, locus_types::marker, locus_types::xmarker);
  const std::int32_t d = trait_of(4, locus_types::marker, locus_types::xmarker);
  if (t == missing || d == missing) {
    outstream::line();
    outstream::line("ERROR:  Need to specify target and donor marker loci!");
    outstream::line();
    return dispatch::ended;
  }
  const double threshold = narg == 5 ? fval(word(5)) : 0.005;
  mergeloci::mergeloci(t, d, threshold, nloci, loc, loctyp, locpos, locnotes, group, map, pedigree_data::work, plevel);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// get <rel> <stat> <loc> [<new>]
// ---------------------------------------------------------------------------

int do_get() {
  using namespace interpreter;
  using namespace locus_data;
  const std::int32_t k = trait_of(4, locus_types::trait, locus_types::trait);
  if (k == missing) {
    outstream::line("ERROR: Need to specify relationship, statistic, trait.");
    return dispatch::ended;
  }
  std::int32_t target = missing;
  if (narg >= 5) target = trait_of(narg, locus_types::trait, locus_types::trait);
  outstream::line();
  outstream::line("Trait values in relatives for " + text::quoted(loc[ix(k)]) + " summarized as " +
                  text::quoted(word(3)) + ".");
  if (target != missing) outstream::line("Storing summary statistic in variable " + text::quoted(loc[ix(target)]) + ".");
  relvalues::getrelval(key(2), key(3), loc[ix(k)], loctyp[ix(k)], locpos[ix(k)],
                       target != missing ? locpos[ix(target)] : missing, pedigree_data::work, plevel);
  return dispatch::ended;
}

// ---------------------------------------------------------------------------
// ord <loc1> .. <locN>
// ---------------------------------------------------------------------------

int do_ord() {
  using namespace interpreter;
  using namespace locus_data;
  locus_list::loadnam(2, narg, words, nloci, loc, lochash, loctyp, group, map, locstat, wloc, nord, locord, 0, 1);
  ordvar::ordvar(nord, locord);
  lochash_class::make_lochash(nloci, loc, lochash);
  // The twin indicator and the marker of `set fre` are known by their
  // slots, which may have moved.
  refind_twins();
  refind_fixed();
  return dispatch::ended;
}

// The loci named, and those chosen by their place on the map or by file,
// are chosen without a genotype; the typed counts of `mis`, the r2 thinning
// and, without a simulation and while nothing per marker is printed, the
// genotype tables of `hwe` read the records themselves (or write the
// columns they need).
bool filter_reads_records() {
  using interpreter::key;
  using interpreter::word;
  if (key(2) != "whe") return true;
  const std::string c = key(3);
  if (c == "chr" || c == "nea" || c == "dis" || c == "eve" || c == "pos") return true;
  return c == "mis" || (c == "hwe" && interpreter::iter < 1 && interpreter::plevel <= 1) ||
         (c == "in" && word(3) == "in") || word(3) == "r2";
}
// Packing the loci moves the records with their SNPs.
bool pac_reads_records() { return interpreter::key2 == "loc"; }

}  // namespace

void register_commands() {
  dispatch::add("kee", do_kee);
  dispatch::add("dro", do_dro);
  dispatch::add("und", do_und);
  dispatch::add("ren", do_ren);
  dispatch::add("pac", do_pac);
  dispatch::add("edi", do_edi, true);
  dispatch::add("cop", do_cop, true);
  dispatch::add("qua", do_qua, true);
  dispatch::add("sta", do_sta, true);
  dispatch::add("dat", do_dat);
  dispatch::add("per", do_per);
  dispatch::add("snp", do_snp, true);
  dispatch::add("com", do_com, true);
  dispatch::add("get", do_get, true);
  dispatch::add("ord", do_ord);
  dispatch::add_form("mer", "loc", do_mer_loc, true);
  for (const char* k : {"kee", "dro", "und"}) dispatch::leave_records(k, "", filter_reads_records);
  dispatch::leave_records("ren", "", dispatch::always);
  dispatch::leave_records("pac", "", pac_reads_records);
}

}  // namespace commands_locus_edit
