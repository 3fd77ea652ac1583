#include "genomic/vcftools.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>
#include <vector>

#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "genomic/tabixtools.hpp"
#include "input/reader_common.hpp"

namespace vcftools {

using basics::ix;

std::string_view drop_chr(std::string_view chrom) {
  return chrom.starts_with("chr") ? chrom.substr(3) : chrom;
}

void tab_fields(std::string_view line, std::size_t want, std::vector<std::string_view>& out) {
  out.clear();
  std::size_t p = 0;
  while (out.size() < want && p <= line.size()) {
    const std::size_t e = std::min(line.find('\t', p), line.size());
    out.push_back(line.substr(p, e - p));
    p = e + 1;
  }
  if (want != std::numeric_limits<std::size_t>::max())
    while (out.size() < want) out.emplace_back();
}

namespace {

constexpr std::size_t id_length = 80;

std::string first80(std::string_view line) {
  return std::string(text::rtrim(line.substr(0, std::min(line.size(), id_length))));
}

// The ID of an "##INFO=" line: between the first "<ID=" and the first comma.
std::string info_id(std::string_view line) {
  const std::size_t open = line.find("<ID=");
  const std::size_t comma = line.find(',');
  if (open == std::string_view::npos || comma == std::string_view::npos || comma < open + 4)
    return std::string(id_length, ' ');
  return text::pad(line.substr(open + 4, comma - open - 4), id_length);
}

}  // namespace

int metavcf_vars(fileio::Ioport& port, std::string& line, std::string_view names,
                 std::int32_t plevel) {
  std::vector<std::string> wanted(1);
  if (text::len_trim(names) > 0) {
    const int n = scanner::countargs(names, ',');
    wanted.assign(static_cast<std::size_t>(n) + 1, std::string(id_length, ' '));
    int got = 0;
    scanner::args(names, got, wanted, ',');
  }
  const int nwanted = static_cast<int>(wanted.size()) - 1;
  int ninfo = 0, found = 0;
  std::string last_id(id_length, ' ');
  // A header already in hand (a file without meta-information, opened
  // with openvcf) ends the block before anything is read: reading on would
  // take the first record for the header.
  bool in_hand = std::string_view(line).starts_with("#CHROM");
  for (;;) {
    int ios = 0;
    if (!in_hand) fileio::readline(port, line, ios);
    in_hand = false;
    if (ios != 0) {
      fileio::close_port(port, ios);
      return -1;
    }
    const std::string_view l(line);
    if (l.starts_with("#CHROM") || !l.starts_with("#")) {
      if (nwanted == 0) {
        outstream::line("No. INFO vars  = " + std::to_string(ninfo) + " (..." +
                        std::string(text::rtrim(last_id)) + ")");
        return 0;
      }
      return std::max(0, nwanted - found);
    }
    if (l.starts_with("##INFO=")) {
      ++ninfo;
      last_id = info_id(l);
      bool match = false;
      for (int i = 1; i <= nwanted; ++i)
        if (text::pad(wanted[static_cast<std::size_t>(i)], id_length) == last_id) match = true;
      if (match) {
        ++found;
        if (plevel > 0) outstream::line(first80(l));
      } else if (plevel > 1) {
        outstream::line(first80(l));
      }
    } else if (plevel > 1) {
      outstream::line(first80(l));
    } else if (l.starts_with("##ReferenceSeq=")) {
      outstream::line("Reference Seq = " + std::string(text::trim(l.substr(15))));
    } else if (l.starts_with("##SampleSize=")) {
      outstream::line("Sample Size   = " + std::string(text::trim(l.substr(13))));
    }
  }
}


// ---------------------------------------------------------------------------
// Opening and counting
// ---------------------------------------------------------------------------

int openvcf(std::string_view file, fileio::Ioport& port, std::string& line) {
  const std::string name(text::trim(file));
  int ios = 0;
  fileio::open_port(name, port, "r", ios);
  if (ios != 0) {
    outstream::line("ERROR: Could not open VCF file " + text::quoted(name) + ".");
    return -1;
  }
  fileio::readline(port, line, ios);
  if (ios != 0) {
    outstream::line("ERROR: Could not read VCF file " + text::quoted(name) + ".");
    int cs = 0;
    fileio::close_port(port, cs);
    return -1;
  }
  const std::string_view l(line);
  if (!l.starts_with("##fileformat") && !l.starts_with("##SnpEffVersion")) {
    outstream::line("NOTE:  Expected meta-information headed by \"##fileformat=...\" in:");
    outstream::line("        \"" + text::pad(l.substr(0, std::min<std::size_t>(60, l.size())), 60) +
                    "...\"");
  }
  return 0;
}

std::int32_t count_vcflines(std::string_view file) {
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(text::trim(file), port, "r", ios);
  if (ios != 0) return 0;
  std::string line(1, ' ');
  std::int32_t count = 0;
  bool data = false;
  for (;;) {
    fileio::readline(port, line, ios);
    if (ios != 0) break;
    if (!data && line[0] == '#') continue;
    data = true;
    ++count;
  }
  fileio::close_port(port, ios);
  return count;
}

void increment_vcfcounts(std::int32_t pos, std::string_view ref, std::string_view alt,
                         std::string_view filter, std::string_view info, bool newchrom,
                         Vcf_counts& c) {
  ++c.nrec;
  if (pos < c.lastpos && !newchrom) c.sorted = 0;
  c.lowpos = std::min(c.lowpos, pos);
  c.highpos = std::max(c.highpos, pos);
  c.lastpos = pos;
  if (text::trim(ref).size() != text::trim(alt).size()) ++c.nindel;
  if (text::rtrim(filter) == "PASS") ++c.npass;
  if (info.find("SVTYPE") != std::string_view::npos) ++c.nsv;
}

std::int32_t ismappos(std::string_view word) {
  const std::string_view w = text::trim(word);
  const std::size_t colon = w.find(':');
  if (colon == std::string_view::npos || w.find(':', colon + 1) != std::string_view::npos) return 0;
  if (!isint(w.substr(colon + 1)) || text::len_trim(w.substr(colon + 1)) == 0) return 0;
  const std::string_view chr = drop_chr(w.substr(0, colon));
  if (chr == "MT" || chr == "X" || chr == "Y" || chr == "XY" || (!chr.empty() && isint(chr)))
    return 2;
  return 1;
}

// ---------------------------------------------------------------------------
// Query, summary and declaration
// ---------------------------------------------------------------------------

namespace {

// Chromosome names in the order of the summary: shorter names first, names
// of one length character by character (1 ... 9, X, Y, 10 ... 22, MT).
struct Chromosome_order {
  bool operator()(const std::string& a, const std::string& b) const {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  }
};

// The ID a record is shown and matched under.
std::string display_id(std::string_view id, std::string_view chrom, std::string_view pos) {
  if (id != ".") return std::string(id);
  std::string r = chrom.starts_with("chr") ? "" : "chr";
  r += chrom;
  r += ':';
  r += pos;
  return r;
}

std::string cut(std::string_view s, std::size_t n) {
  return std::string(s.substr(0, std::min(s.size(), n)));
}

constexpr std::int32_t whole_range = 1073741824;
constexpr std::int64_t large_file = 10000000;

}  // namespace

std::int32_t queryvcf(std::string_view file, std::int32_t job, std::vector<std::string> words,
                      std::array<std::int32_t, 5>& numloc, std::int32_t skip, std::int32_t plevel) {
  using outstream::line;
  const std::string name(text::trim(file));
  std::int32_t human = 0;
  if (!words.empty() && (words.back() == "hum" || words.back() == "human")) {
    human = 2;
    words.pop_back();
  }
  for (auto& w : words) w = cut(w, 20);
  std::string chrom;
  std::int32_t start = 0, end = whole_range;
  bool chrom_given = false, interval_given = false, list_mode = false;
  if (words.size() > 2) {
    list_mode = true;
  } else if (!words.empty()) {
    const std::string w1 = words[0], w2 = words.size() > 1 ? words[1] : std::string();
    if (ismappos(w1) > 0) {
      const std::size_t c = w1.find(':');
      chrom = w1.substr(0, c);
      start = ival(w1.substr(c + 1));
      if (ismappos(w2) > 0) end = ival(w2.substr(w2.find(':') + 1));
      else if (!w2.empty() && isint(w2)) end = ival(w2);
      chrom_given = true;
      interval_given = true;
    } else if (isint(w1) && (w2.empty() || isint(w2))) {
      start = ival(w1);
      if (!w2.empty()) end = ival(w2);
      interval_given = true;
    } else {
      list_mode = true;
    }
  }
  if (plevel > 0) {
    line();
    if (list_mode) {
      line("Selecting loci in list:");
      for (const auto& w : words) line("  " + w);
    } else {
      line("Selecting loci in map interval " + chrom + (chrom_given ? ":" : " ") +
           std::to_string(start) + " -- " + std::to_string(end) + " bp.");
    }
    line();
  }

  std::error_code ec;
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(name, ec));
  const bool indexed = std::filesystem::is_regular_file(name + ".tbi", ec);
  fileio::Ioport port;
  std::string buf(record_length, ' ');
  if (openvcf(name, port, buf) != 0) return 0;
  if (metavcf_vars(port, buf, "", plevel) != 0) return 0;
  std::int32_t subjects = 0;
  {
    std::vector<std::string_view> h;
    tab_fields(buf, std::numeric_limits<std::size_t>::max(), h);
    subjects = static_cast<std::int32_t>(h.size()) - skip - 8;
    if (subjects > 0 &&
        (skip != 0 || (h.size() > static_cast<std::size_t>(skip) + 8 &&
                       h[static_cast<std::size_t>(skip) + 8] == "FORMAT")))
      --subjects;
    subjects = std::max(subjects, 0);
  }
  auto summary_head = [&] {
    line();
    line("VCF file           = " + name);
    line("File size          = " + std::to_string(size) + " bytes");
    line("Number of subjects = " + std::to_string(subjects) + " (with genotype data)");
  };
  int ios = 0;
  if (indexed && size > large_file) {
    fileio::close_port(port, ios);
    summary_head();
    if (tabixtools::read_tbi(name + ".tbi", tabixtools::tbi_index) == 0)
      tabixtools::show_tbi(tabixtools::tbi_index, plevel);
    if (job == declare_job) {
      line();
      line("ERROR: No loci declared: this file is too large to be scanned.");
    }
    return 0;
  }

  const bool rows_all = !list_mode && ((interval_given && plevel > 0) || (!interval_given && plevel > 1));
  if (plevel >= 0) {
    line();
    line("Locus           Position (bp)");
    line("--------------- ----------------");
  }
  std::map<std::string, int, Chromosome_order> chromosomes;
  Vcf_counts counts;
  std::int32_t records = 0;
  std::string previous;
  std::vector<std::string_view> f;
  const std::size_t nf = static_cast<std::size_t>(skip) + 8;
  for (;;) {
    if (interrupt::irupt != 0) break;
    fileio::readline(port, buf, ios);
    if (ios != 0) break;
    ++records;
    tab_fields(text::rtrim(buf), nf, f);
    const std::size_t s = static_cast<std::size_t>(skip);
    std::string_view chr = f[s], posw = f[s + 1], id = f[s + 2], ref = f[s + 3], alt = f[s + 4],
                     filter = f[s + 6], info = f[s + 7];
    const std::int32_t pos = ival(posw);
    bool counted = false;
    std::string shown;
    if (list_mode) {
      chr = drop_chr(chr);
      shown = display_id(id, chr, posw);
      const std::string key = cut(shown, 20);
      counted = std::find(words.begin(), words.end(), key) != words.end();
    } else {
      counted = (!chrom_given || cut(chr, 20) == chrom) && start <= pos && pos <= end;
      shown = display_id(id, chr, posw);
    }
    const std::string chr2 = cut(chr, 2);
    const bool newchrom = chr2 != previous;
    if (!list_mode) previous = chr2;
    if (!counted) continue;
    if (list_mode) previous = chr2;
    ++chromosomes[std::string(chr)];
    increment_vcfcounts(pos, ref, alt, filter, cut(info, 20), newchrom, counts);
    const std::string place = formatter::aw(cut(std::string(chr) + ":" + std::string(posw), 12), 12);
    if (list_mode) {
      if (plevel >= -1)
        line(text::pad(cut(shown, 15), 15) + " " + place + " [" + std::string(ref) + "/" +
             std::string(alt) + "] " + std::string(info) + " " + std::string(filter));
      if (counts.nrec >= static_cast<std::int32_t>(words.size())) break;
    } else if (rows_all || (plevel >= 0 && counts.nrec <= 19)) {
      line(text::pad(cut(shown, 15), 15) + " " + place + " " + std::string(ref) + " " +
           std::string(alt) + " " + cut(info, 128) + " " + std::string(filter));
    }
  }
  if (!list_mode && !rows_all && plevel >= 0 && counts.nrec > 19) line("...");

  summary_head();
  line("Number of markers  = " + std::to_string(counts.nrec) +
       (interval_given ? " (out of total " + std::to_string(records) + ")" : std::string()));
  if (counts.nrec > 0) {
    line("Number passing QC  = " + std::to_string(counts.npass) + " (" +
         formatter::fw(static_cast<double>(counts.npass) / counts.nrec, 5, 3) + ")");
    line("Number indels      = " + std::to_string(counts.nindel));
    line("Number SVs         = " + std::to_string(counts.nsv));
    line("Total genotypes    = " +
         std::to_string(static_cast<std::int64_t>(counts.nrec) * subjects));
    std::string out = "Chromosomes        =";
    int on_line = 0;
    for (const auto& [c, n] : chromosomes) {
      if (on_line == 11) {
        line(out);
        out = std::string(20, ' ');
        on_line = 0;
      }
      out += " " + c;
      ++on_line;
    }
    line(out);
    line("Map range (bp)     = " + std::to_string(counts.lowpos) + " -- " +
         std::to_string(counts.highpos));
    if (counts.sorted == 0) line("NOTE:  Loci are not sorted by position!");
  }
  std::int32_t declared = 0;
  if (job == declare_job) {
    line();
    if (list_mode) {
      line("ERROR: No loci declared. This command subsets by map range only!");
      line("       One can read in all loci then later retain those required.");
    } else {
      line("Declaring " + std::to_string(counts.nrec) + " loci.");
      if (counts.nrec > 0)
        declared = rdvcf(port, name, human, counts.nrec, chrom, counts.lowpos, counts.highpos,
                         numloc, skip);
    }
  }
  if (port.type != fileio::closed_port) fileio::close_port(port, ios);
  return declared;
}

namespace {

// Locus type and stored chromosome of a record's CHROM (without "chr").
void locus_kind(std::string_view chr, std::int32_t human, std::int32_t& type, std::string& code) {
  using namespace locus_types;
  code = std::string(chr);
  type = snpstore_flag + marker;
  if (human == 2) {
    if (chr == "23") code = "X";
    else if (chr == "24") code = "Y";
    else if (chr == "25") code = "XY";
    else if (chr == "26") code = "MT";
  }
  if (code == "X" || code == "x") type = snpstore_flag + xmarker;
  else if (code == "Y" || code == "y") type = snpstore_flag + ymarker;
  else if (code == "MT" || code == "mt" || code == "Mt") {
    type = snpstore_flag + mitochond;
    code = "MT";
  }
}

}  // namespace

std::string record_note(std::string_view ref, std::string_view alt, std::string_view filter,
                        std::string_view info) {
  std::string note = "[" + std::string(text::trim(cut(ref, 10))) + "/" +
                     std::string(text::trim(cut(alt, 10))) + "]";
  if (filter != "." && filter != "PASS") note += " " + std::string(filter);
  note += " " + cut(info, 40);
  return cut(note, locus_data::notes_length);
}

std::int32_t rdvcf(fileio::Ioport& port, std::string_view file, std::int32_t human,
                   std::int32_t count, std::string_view chrom, std::int32_t lowpos,
                   std::int32_t highpos, std::array<std::int32_t, 5>& numloc, std::int32_t skip) {
  using namespace locus_data;
  const std::int32_t want = nloci + count + 1;
  if (capacity() < want) expand_loci(((want / 5) + 1) * 5 - capacity(), 0);
  lochash_class::make_lochash(nloci, loc, lochash);
  std::string buf(record_length, ' ');
  const std::string seq(drop_chr(text::trim(chrom)));
  bool through_index = false, pending = false;
  int ios = 0;
  if (tabixtools::load_tbi(file, tabixtools::tbi_index) && !seq.empty()) {
    // The index holds the names as the file writes them: try both forms.
    int st = tabixtools::moveto_tbi(tabixtools::tbi_index, seq, lowpos, port, buf);
    if (st == -1) st = tabixtools::moveto_tbi(tabixtools::tbi_index, "chr" + seq, lowpos, port, buf);
    if (st < 0) {
      lochash_class::make_lochash(nloci, loc, lochash);
      return 0;
    }
    through_index = true;
    pending = true;
  } else {
    fileio::rewind_port(port, ios);
    for (;;) {
      fileio::readline(port, buf, ios);
      if (ios != 0) break;
      if (buf[0] != '#') {
        pending = true;
        break;
      }
    }
  }
  std::int32_t declared = 0;
  std::vector<std::string_view> f;
  const std::size_t s = static_cast<std::size_t>(skip);
  while (pending) {
    reader_common::split_fields(buf, s + 8, 40, f);
    std::int32_t pos = -1;
    if (is_strict_int(f[s + 1])) pos = ival(f[s + 1]);
    const std::string_view chr = drop_chr(f[s]);
    if (through_index && pos > highpos) break;
    if ((seq.empty() || chr == seq) && lowpos <= pos && pos <= highpos) {
      std::string id = display_id(f[s + 2], chr, f[s + 1]);
      if (is_strict_int(id)) id = "m" + id;
      id = cut(id, 20);
      if (!locus_list::isinuse(1, id, loc, lochash)) {
        if (nloci + 1 >= capacity()) {
          expand_loci(std::max<std::int32_t>(5, count / 4), 0);
          lochash_class::make_lochash(nloci, loc, lochash);
        }
        const std::int32_t k = ++nloci;
        std::int32_t type = 0;
        std::string code;
        locus_kind(chr, human, type, code);
        loc[ix(k)] = text::pad(id, 20);
        loctyp[ix(k)] = type;
        locpos[ix(k)] = -(numloc[1] + 1);
        numloc[1] += 2;
        outpos[ix(k)] = numloc[4] + 1;
        numloc[4] += 2;
        locnotes[ix(k)] = text::pad(record_note(f[s + 3], f[s + 4], f[s + 6], f[s + 7]), notes_length);
        group[ix(k)] = text::pad(cut(code, 2), 2);
        map[ix(k)] = pos * 0.000001;
        lochash_class::insert_lochash(loc[ix(k)], k, loc, lochash);
        ++declared;
      }
    }
    fileio::readline(port, buf, ios);
    pending = ios == 0;
  }
  lochash_class::make_lochash(nloci, loc, lochash);
  return declared;
}

}  // namespace vcftools
