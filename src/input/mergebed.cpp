#include "foundations/basics.hpp"
#include "input/mergebed.hpp"


#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dataset/genetic_maps.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/matrix_class.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/recast_data.hpp"
#include "foundations/fileio.hpp"
#include "foundations/filesys.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/pages.hpp"
#include "foundations/parallel.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "dataset/allele_tokens.hpp"
#include "dataset/footprint.hpp"
#include "dataset/matchid.hpp"
#include "input/reader_common.hpp"

using mergebed::Bed_options;
using mergebed::fromplink;

using timelib::clock_ms;
using numwords::fval2;

namespace {

using basics::ix;

using outstream::line;
using formatter::iw;

constexpr std::size_t field_length = 20;  // characters kept of each .bim word
// The .fam IDs are kept as wide as the dataset stores IDs, so that an ID
// that the pedigree reader kept whole (or cut) is matched as it is stored.
constexpr std::size_t id_length = ped_class::name_length;

void split_words(std::string_view s, std::size_t want, std::vector<std::string_view>& out,
                 std::size_t cut = field_length) {
  reader_common::split_fields(s, want, cut, out);
}

struct File_closer {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};

// Room in text for the whole of a plain file, which read_text then fills
// without growing it piece by piece.
void reserve_text(const std::string& name, const fileio::Ioport& port, std::string& text) {
  if (port.type != fileio::plain_port) return;
  std::error_code failed;
  const std::uintmax_t size = std::filesystem::file_size(name, failed);
  if (!failed && size < (std::uintmax_t{1} << 32)) text.reserve(static_cast<std::size_t>(size) + 1);
}

void abort_line() { line("ERROR: Aborted reading .bed file!"); }

// A locus whose genotypes have columns: the marker classes, dropped or not.
bool has_genotypes(std::int32_t type) {
  return locus_types::ismarker(type) && locus_types::basekind(type) != 0;
}

std::string bits8(unsigned char c) {
  std::string s(8, '0');
  for (int b = 0; b < 8; ++b)
    if ((c >> (7 - b)) & 1u) s[ix(b)] = '1';
  return s;
}

// out becomes s cut or blank-padded to n characters, in place: the locus
// table's slots already hold strings of their length, so declaring a .bim's
// SNPs allocates nothing per SNP.
void set_padded(std::string& out, std::string_view s, std::size_t n) {
  out.assign(s.substr(0, std::min(n, s.size())));
  out.resize(n, ' ');
}

// "<bp> (chr <chr>) <a1>/<a2>", the notes of a SNP from its .bim line.
void set_notes(std::string& out, std::string_view bp, std::string_view chr, std::string_view a1,
               std::string_view a2) {
  out.assign(bp);
  out += " (chr ";
  out += text::trim(chr);
  out += ") ";
  out += a1;
  out += '/';
  out += a2;
  out.resize(locus_data::notes_length, ' ');
}

// s without its trailing blanks: the form in which the name hash keys a
// blank-padded name.
std::string_view unpadded(std::string_view s) {
  const std::size_t n = s.find_last_not_of(' ');
  return n == std::string_view::npos ? std::string_view() : s.substr(0, n + 1);
}

// Fills out with the parts one after another, cut or blank-padded to its
// length.
template <std::size_t N>
void fill_text(char (&out)[N], std::initializer_list<std::string_view> parts) {
  std::size_t at = 0;
  for (const std::string_view part : parts) {
    const std::size_t n = std::min(part.size(), N - at);
    if (n > 0) std::memcpy(out + at, part.data(), n);  // an empty word may have no data
    at += n;
  }
  std::memset(out + at, ' ', N - at);
}

// s becomes the text t: written in place when s has its length already
// (as the locus table's slots have), so that no call is made per slot.
template <std::size_t N>
void put_text(std::string& s, const char (&t)[N]) {
  if (s.size() == N) {
    std::memcpy(s.data(), t, N);
  } else {
    s.assign(t, N);
  }
}

// Refuses requests that would reinterpret the bytes of an existing SNP
// store; prints why.
bool store_refuses(const Bed_options& o, const ped_class::Ped_data& ped) {
  if (ped.numloc[1] <= 0) return false;
  if (o.mode == mergebed_modes::compact) {
    line("ERROR: Compact mode needs a dataset without SNP genotypes.");
    abort_line();
    return true;
  }
  if (ped.hassnps == 2) {
    // Nothing merges into a packed store: the fileset can only be read as
    // a dataset of its own.
    line("ERROR: The dataset holds packed SNP genotypes, which a .bed cannot be merged into;");
    line("       read the fileset as a new dataset (\"rea pli <pre> com\") instead.");
    abort_line();
    return true;
  }
  return false;
}

// Whether a SNP-major .bed holds exactly the records of its .fam and .bim:
// 3 header bytes and one record of record_length bytes per SNP.  A file of
// another kind (or one that cannot be read) passes: its header is reported
// where the genotypes are read.  found and expected are the byte counts.
bool bed_size_fits(const std::string& bedname, std::int64_t snps, std::int64_t record_length,
                   std::int64_t& found, std::int64_t& expected) {
  expected = 3 + snps * record_length;
  found = expected;
  std::unique_ptr<std::FILE, File_closer> bed(std::fopen(bedname.c_str(), "rb"));
  if (!bed) return true;
  unsigned char head[3] = {0, 0, 0};
  if (std::fread(head, 1, 3, bed.get()) != 3 || head[0] != 0x6C || head[1] != 0x1B || head[2] != 1)
    return true;
  if (::fseeko(bed.get(), 0, SEEK_END) != 0) return true;
  const off_t end = ::ftello(bed.get());
  if (end < 0) return true;
  found = static_cast<std::int64_t>(end);
  return found == expected;
}

// The records of a SNP-major .bed, read from the file's start in large
// requests while the .bim is declared, each one's calls counted while its
// bytes are still in the cache.  Only the file and what the caller set up
// before are read; nothing of the dataset is touched.
struct Read_ahead {
  std::unique_ptr<unsigned char[], ped_class::Free_room> room;
  std::size_t bytes = 0;             // of room
  std::vector<std::int64_t> calls;   // [r] calls of record r (0-based), of the samples that name someone
  std::int32_t held = 0;             // whole records read
};

// Reads records first..last-1 (0-based) of reclen bytes from bedname into
// their places in ahead, the calls of each into ahead.calls, in requests of
// about half a megabyte; returns the records read whole before an error or
// the end of the file.
std::int32_t read_records(const std::string& bedname, std::size_t reclen, std::size_t first, std::size_t last,
                          std::span<const std::int32_t> sample, bool in_order, Read_ahead& ahead) {
  std::unique_ptr<std::FILE, File_closer> bed(std::fopen(bedname.c_str(), "rb"));
  if (!bed) return 0;
  std::setvbuf(bed.get(), nullptr, _IONBF, 0);
  if (::fseeko(bed.get(), static_cast<off_t>(3 + first * reclen), SEEK_SET) != 0) return 0;
  const std::size_t block = std::max<std::size_t>(1, (std::size_t{1} << 19) / reclen);
  std::size_t r = first;
  while (r < last) {
    const std::size_t want = std::min(block, last - r);
    unsigned char* const at = ahead.room.get() + r * reclen;
    const std::size_t got = std::fread(at, reclen, want, bed.get());
    for (std::size_t j = 0; j < got; ++j)
      ahead.calls[r + j] = pending_snps::record_calls({at + j * reclen, reclen}, sample, in_order);
    r += got;
    if (got < want) break;
  }
  return static_cast<std::int32_t>(r - first);
}

// Reads up to `records` records of reclen (> 0) bytes from bedname into
// ahead (whose calls has a slot for each); a file that cannot be opened or
// is of another kind leaves ahead empty, a short one the records before
// its end.  The file is read in several parts at once, each into its own
// place: most of the time goes in the system's making the room's pages,
// which it does for each part apart.
void read_ahead(const std::string& bedname, std::size_t reclen, std::int32_t records,
                std::span<const std::int32_t> sample, bool in_order, Read_ahead& ahead) {
  {
    std::unique_ptr<std::FILE, File_closer> bed(std::fopen(bedname.c_str(), "rb"));
    if (!bed) return;
    unsigned char head[3] = {0, 0, 0};
    if (std::fread(head, 1, 3, bed.get()) != 3 || head[0] != 0x6C || head[1] != 0x1B || head[2] != 1) return;
  }
  const std::size_t bytes = ix(records) * reclen;
  // The parts' reads bring in the room's pages.
  ahead.room.reset(pages::allocate_large(bytes, false));
  if (!ahead.room) return;
  ahead.bytes = std::max<std::size_t>(bytes, 1);
  // Up to six parts of a megabyte or more.
  constexpr std::size_t parts = 6;
  const std::size_t part =
      std::max({(ix(records) + parts - 1) / parts, (std::size_t{1} << 20) / reclen, std::size_t{1}});
  std::array<std::int32_t, parts> read{};
  try {
    parallel::for_ranges(ix(records), part, [&](std::size_t first, std::size_t last) {
      read[first / part] = read_records(bedname, reclen, first, last, sample, in_order, ahead);
    });
  } catch (...) {
    return;  // no room for the work: the records are read as without this
  }
  // The records read whole from the file's start.
  for (std::size_t p = 0; p * part < ix(records); ++p) {
    ahead.held += read[p];
    if (ix(read[p]) < std::min(part, ix(records) - p * part)) break;
  }
}

// Whether the one-byte SNP store holds every genotype of the palette.
bool onebyte_palette(const ped_class::Geno_palette& p) {
  for (std::size_t c = 0; c < 4; ++c)
    if (!ped_class::snp_storable(1, p.a1[c], p.a2[c])) return false;
  return true;
}

}  // namespace

std::uint32_t mergebed::bim_name_tag(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (const char c : unpadded(name)) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

void mergebed::parse_bim_line(std::string_view line, const Bim_parse& how, Bim_line& out) {
  namespace md = mergebed_modes;
  if (reader_common::has_nul(line)) {
    out.kind = Bim_line::nul_byte;
    return;
  }
  std::array<std::string_view, 6> words;
  reader_common::split_fields(line, field_length, words);
  if (words[0].empty()) {
    out.kind = Bim_line::blank;
    return;
  }
  if (words[1].empty()) {
    out.kind = Bim_line::unnamed;
    return;
  }
  out.kind = Bim_line::named;
  fill_text(out.name, {words[1]});
  const std::string_view key = text::rtrim(std::string_view(out.name, sizeof out.name));
  out.key_length = static_cast<std::uint8_t>(key.size());
  out.tag = bim_name_tag(key);
  out.hash = idhash_class::string_hash(key, how.table_size);
  std::string code(2, ' ');
  recast_data::chr_convert(how.chrcoding, words[0], code);
  fill_text(out.code, {code});
  double bp = 0.0;
  int bad = 0;
  fval2(words[3], bp, bad);
  out.position = bad != 0 ? locus_data::missing_value : bp * 1e-6;
  const std::string_view c = text::rtrim(code);
  const bool join = how.mode == md::join;
  std::int32_t t = 33;
  if (c == "X" || (join && c == "x")) t = 34;
  if (join) {
    if (c == "Y" || c == "y") t = 38;
    if (c == "MT" || c == "mt") t = 37;
  }
  out.type = t;
  fill_text(out.group, {join && c == "XY" ? "X" : c});
  fill_text(out.notes, {words[3], " (chr ", text::trim(join ? words[0] : c), ") ", words[4], "/", words[5]});
  double cm = 0.0;
  int badcm = 0;
  fval2(words[2], cm, badcm);
  out.cm = badcm != 0 ? locus_data::missing_value : cm;
  out.allele1 = out.allele2 = out.swap = 0;
  if (how.mode != md::compact) {
    if (words[4].size() == 1 && words[5].size() == 1) {
      out.allele1 = allele_tokens::aval(words[4], 1);
      out.allele2 = allele_tokens::aval(words[5], 1);
      out.swap = out.allele1 > out.allele2 ? 1 : 0;
    } else {
      out.allele1 = 10065;
      out.allele2 = 10066;
    }
  }
}

void mergebed::fromplink(std::int32_t code, std::int32_t allele1, std::int32_t allele2, std::int32_t swap,
               std::int32_t& a1, std::int32_t& a2, std::int64_t& count) {
  switch (code) {
    case 0:
      a1 = a2 = allele1;
      ++count;
      return;
    case 2:
      if (swap != 0) {
        a1 = allele2;
        a2 = allele1;
      } else {
        a1 = allele1;
        a2 = allele2;
      }
      ++count;
      return;
    case 3:
      a1 = a2 = allele2;
      ++count;
      return;
    default:
      a1 = a2 = ped_class::missing_value;
      return;
  }
}

int mergebed::mergebed(const Bed_options& o, std::string_view prefix_in, idhash_class::Hash_table& hashtab,
             ped_class::Ped_data& ped, std::array<std::int32_t, 5>& numloc, std::int32_t plevel) {
  using namespace locus_data;
  namespace md = mergebed_modes;
  const bool declares = o.mode != md::merge;
  const std::string prefix(text::trim(prefix_in));
  const std::int64_t start = clock_ms();
  const std::string bedname = prefix + ".bed";
  if (!reader_common::file_exists(bedname)) {
    line("ERROR: Could not open .bed file " + text::quoted(bedname) + ".");
    return 1;
  }
  if (store_refuses(o, ped)) return 1;

  // Samples.
  std::string famname = prefix + ".fam";
  if (!reader_common::file_exists(famname)) {
    if (reader_common::file_exists(famname + ".gz")) {
      famname += ".gz";
    } else {
      line("ERROR: Could not open .fam file " + text::quoted(famname) + ".");
      abort_line();
      return 1;
    }
  }
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(famname, port, "r", ios);
  if (ios != 0) {
    line("ERROR: Could not open .fam file " + text::quoted(famname) + ".");
    abort_line();
    return 1;
  }
  if (o.idmatch == 2) line("NOTE: Merging individual records based in id only.");
  if (reader_common::ensure_idhash(o.idmatch, ped, hashtab, plevel) != 0) {
    fileio::close_port(port, ios);
    abort_line();
    return 1;
  }

  // The file is held whole and read line by line from memory.
  std::string fam_text;
  reserve_text(famname, port, fam_text);
  fileio::read_text(port, fam_text, ios);
  fileio::close_port(port, ios);
  std::vector<std::string_view> words;
  std::vector<std::int32_t> sample(1, 0);  // per .fam sample: matched individual, 0 none
  // The flags as they were, for the refusals after the .fam that leave the
  // dataset as it was.
  const std::vector<std::uint8_t> untyped_before = ped.untyped;
  ped.untyped.assign(ix(ped.nobs) + 1, 1);
  std::int32_t matched = 0, famline = 0;
  std::size_t fam_at = 0;
  std::string_view fam_line;
  while (fileio::next_line(fam_text, fam_at, fam_line)) {
    ++famline;
    if (reader_common::has_nul(fam_line)) {
      reader_common::nul_error(".fam file " + text::quoted(famname), famline);
      abort_line();
      ped.untyped = untyped_before;
      return 1;
    }
    split_words(fam_line, 2, words, id_length);
    if (words[0].empty()) continue;  // a blank line is no sample
    const std::int32_t i = matchid::matchid(o.idmatch, words[0], words[1], ped, hashtab, 0);
    if (i > 0) {
      ++matched;
      ped.untyped[ix(i)] = 0;
    } else if (declares) {
      line("ERROR: Cannot match " + std::string(words[0]) + "--" + std::string(words[1]) +
           " from .fam file.");
      abort_line();
      ped.untyped = untyped_before;
      return 1;
    } else if (plevel >= 2) {
      line("NOTE:  Cannot match " + std::string(words[0]) + "--" + std::string(words[1]) +
           " from .fam file.");
    }
    sample.push_back(i);
  }
  const std::int32_t nsamples = static_cast<std::int32_t>(sample.size()) - 1;
  // SNPs.
  std::string bimname = prefix + ".bim";
  if (reader_common::file_exists(bimname)) {
    fileio::open_port(bimname, port, "r", ios);
    if (ios != 0) {
      line("ERROR: Could not open .bim file " + text::quoted(bimname) + ".");
      line("ERROR: Aborted reading in .bed file!");
      return 1;
    }
  } else {
    bimname += ".gz";
    if (!reader_common::file_exists(bimname)) {
      line("ERROR: Could not find .bim file " + text::quoted(bimname) + ".");
      return 1;
    }
    fileio::open_port(bimname, port, "r", ios);
    if (ios != 0) {
      line("ERROR: Could not open .bim file " + text::quoted(bimname) + ".");
      return 1;
    }
  }
  // The file is held whole, counted and then declared line by line.
  std::string bim_text;
  reserve_text(bimname, port, bim_text);
  fileio::read_text(port, bim_text, ios);
  fileio::close_port(port, ios);
  std::int32_t counted = 0, needed = 0;
  std::vector<std::string_view> bim_lines;
  bim_lines.reserve(ix(std::count(bim_text.begin(), bim_text.end(), '\n')) + 1);
  {
    std::size_t at = 0;
    std::string_view l;
    while (fileio::next_line(bim_text, at, l)) {
      bim_lines.push_back(l);
      if (text::len_trim(l) > 0) ++counted;
    }
  }
  // A new one-byte store in memory takes the records as they are in the
  // file: they are read beside the declaration, for the reading below to
  // take when every record of the file proves to be kept in turn.
  const std::size_t reclen = (ix(nsamples) + 3) / 4;
  bool in_order = nsamples == ped.nobs;
  for (std::int32_t j = 1; in_order && j <= nsamples; ++j) in_order = sample[ix(j)] == j;
  Read_ahead ahead;
  std::unique_ptr<parallel::Beside> reading;
  if (o.defer && o.mode == md::join && !matrix_class::matrix_active(ped.slocus) && reclen > 0 && counted > 0) {
    // No more records than the file holds (one of another size is refused
    // below, before its records are looked at).
    std::error_code failed;
    const std::uintmax_t size = std::filesystem::file_size(bedname, failed);
    const std::int32_t records =
        failed || size < 3 ? 0 : static_cast<std::int32_t>(std::min<std::uintmax_t>(ix(counted), (size - 3) / reclen));
    if (records > 0) {
      ahead.calls.resize(ix(records));
      reading = std::make_unique<parallel::Beside>([&, records] { read_ahead(bedname, reclen, records, sample, in_order, ahead); });
    }
  }
  // Sized for every .bim name, so that declaring them rebuilds nothing.
  lochash_class::make_lochash(nloci, loc, lochash, declares ? lochash_class::room_for(nloci + counted) : 0);
  // Every line is parsed beforehand, on a few threads, while the table
  // grows (which takes about as long as parsing a third of the lines):
  // what is left to do line by line is to look the name up, declare and
  // record.
  const Bim_parse how{o.mode, o.chrcoding, lochash.size};
  std::unique_ptr<Bim_line[]> parsed(new Bim_line[bim_lines.size()]);
  const std::size_t parse_grain = std::max<std::size_t>(8192, (bim_lines.size() + 2) / 3);
  const auto parse_lines = [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) mergebed::parse_bim_line(bim_lines[i], how, parsed[i]);
  };
  parallel::Beside parsing([&] { parallel::for_ranges(bim_lines.size(), parse_grain, parse_lines); });
  locus_data::setup_plink(counted, needed, o.mode);
  const std::int32_t nloci_before = nloci;
  const std::array<std::int32_t, 5> numloc_before = numloc;
  const std::int32_t out_before = nloci > 0 ? outpos[ix(nloci)] : 0;
  // When fewer names were declared than lines counted, the hash is built
  // again for the names there are, as the readers' callers find it: the
  // table is then of the size that the locus count gives it.
  const auto settle_hash = [&] {
    if (declares && nloci != nloci_before + counted) lochash_class::make_lochash(nloci, loc, lochash);
  };
  std::vector<std::uint32_t> tags(loc.size(), 0);
  for (std::int32_t e = 1; e <= nloci; ++e) tags[ix(e)] = mergebed::bim_name_tag(loc[ix(e)]);
  // Per locus: the .bim line (as numbered in the file) that feeds it, 0
  // none; and what that line filled in of a locus declared before.
  std::vector<std::int32_t> fed_by(loc.size(), 0);
  std::vector<std::uint8_t> filled(ix(nloci_before) + 1, 0);
  constexpr std::uint8_t filled_map = 1, filled_group = 2, filled_notes = 4;
  // Refusals after the .bim has been read leave the dataset as it was: the
  // new loci go again and the loci declared before lose what was filled in.
  const auto roll_back = [&] {
    for (std::int32_t e = 1; e <= nloci_before; ++e) {
      if ((filled[ix(e)] & filled_map) != 0) map[ix(e)] = 0.0;
      if ((filled[ix(e)] & filled_group) != 0) group[ix(e)].assign(group[ix(e)].size(), ' ');
      if ((filled[ix(e)] & filled_notes) != 0) locnotes[ix(e)].assign(locnotes[ix(e)].size(), ' ');
    }
    nloci = nloci_before;
    ped.untyped = untyped_before;
  };
  try {
    parsing.wait();
  } catch (...) {
    // No room for the threads' work: the lines are parsed here instead.
    parse_lines(0, bim_lines.size());
  }
  // find_hashtab, with the tags compared first.
  // The name's hash is left for the insertion that may follow.
  std::int32_t key_hash = 0;
  const auto find_name = [&](std::string_view key, std::int32_t h, std::uint32_t t) {
    key_hash = lochash.size == how.table_size ? h : idhash_class::string_hash(key, lochash.size);
    return idhash_class::find_hashval(lochash, key_hash, [&](std::int32_t e) {
      return static_cast<std::size_t>(e) < tags.size() && tags[ix(e)] == t && unpadded(loc[ix(e)]) == key;
    });
  };

  std::vector<std::int32_t> feeds(1, 0);  // per .bim line: locus index, 0 unused
  std::vector<std::int32_t> allele1(1, 0), allele2(1, 0), swap(1, 0);
  for (auto* v : {&feeds, &allele1, &allele2, &swap}) v->reserve(ix(counted) + 1);
  std::int32_t used = 0, fresh = 0, positioned = 0, lines = 0, fileline = 0;
  std::int32_t columns = numloc[1];  // SNP byte columns (join) or SNPs (compact) in use
  std::int32_t repeated = 0;  // locus of a name that a second line feeds
  bool nul = false;          // the line fileline holds a NUL byte
  // The first slot a name's lookup reads is asked for some lines ahead:
  // the table is far larger than the caches.
  constexpr std::size_t ahead_lines = 16;
  for (std::size_t i = 0; i < bim_lines.size(); ++i) {
    ++fileline;
    const Bim_line& f = parsed[i];
    if (i + ahead_lines < bim_lines.size() && parsed[i + ahead_lines].kind == Bim_line::named &&
        lochash.size == how.table_size && ix(lochash.size) < lochash.slots.size())
      __builtin_prefetch(lochash.slots.data() + ix(parsed[i + ahead_lines].hash) + 1);
    if (f.kind == Bim_line::nul_byte) {
      nul = true;
      break;
    }
    if (f.kind == Bim_line::blank) continue;  // a blank line is no SNP: no .bed record
    ++lines;
    std::int32_t a = 0, b = 0, sw = 0;
    std::int32_t k = 0;
    if (f.kind == Bim_line::named) {
      const std::string_view key(f.name, f.key_length);
      k = find_name(key, f.hash, f.tag);
      const std::string_view code(f.code, sizeof f.code);
      const double mbp = f.position;
      if (k > 0 && !has_genotypes(loctyp[ix(k)])) {
        if (plevel >= 0) {
          split_words(bim_lines[i], 6, words);
          line("NOTE:  Skipping " + std::string(words[1]) + ": the name is no marker locus.");
        }
        k = 0;
      } else if (k > 0 && fed_by[ix(k)] != 0) {
        repeated = k;
        break;
      } else if (k > 0) {
        if (map[ix(k)] == 0.0) {
          map[ix(k)] = mbp;
          filled[ix(k)] |= filled_map;
        }
        if (text::len_trim(group[ix(k)]) == 0) {
          set_padded(group[ix(k)], code, group_length);
          filled[ix(k)] |= filled_group;
        }
        if (text::len_trim(locnotes[ix(k)]) == 0) {
          split_words(bim_lines[i], 6, words);
          set_notes(locnotes[ix(k)], words[3], code, words[4], words[5]);
          filled[ix(k)] |= filled_notes;
        }
      } else if (declares && nloci < capacity()) {
        k = ++nloci;
        ++fresh;
        put_text(loc[ix(k)], f.name);
        tags[ix(k)] = f.tag;
        loctyp[ix(k)] = f.type;
        if (o.mode == md::join) {
          locpos[ix(k)] = -(columns + 1);
          columns += 2;
        } else {
          locpos[ix(k)] = -(columns + 1);
          columns += 1;
        }
        put_text(group[ix(k)], f.group);
        map[ix(k)] = mbp;
        outpos[ix(k)] = out_before + 2 * fresh;
        put_text(locnotes[ix(k)], f.notes);
        lochash_class::insert_lochash(key, key_hash, k, loc, lochash);
        if (mbp != 0.0) ++positioned;
      }
      if (k > 0) {
        ++used;
        fed_by[ix(k)] = fileline;
        a = f.allele1;
        b = f.allele2;
        sw = f.swap;
      }
    }
    feeds.push_back(k);
    allele1.push_back(a);
    allele2.push_back(b);
    swap.push_back(sw);
  }
  if (nul) {
    reader_common::nul_error(".bim file " + text::quoted(bimname), fileline);
    abort_line();
    roll_back();
    return 1;
  }
  // A name on two lines would feed one locus two SNPs' genotypes and
  // alleles.
  if (repeated > 0) {
    line("ERROR: SNP " + text::quoted(loc[ix(repeated)]) + " is named on lines " +
         iw(fed_by[ix(repeated)], 0) + " and " + iw(fileline, 0) + " of " + text::quoted(bimname) + ".");
    abort_line();
    roll_back();
    return 1;
  }
  // A .bed of another sample or SNP count would be decoded with records
  // out of step.
  {
    std::int64_t found = 0, expected = 0;
    if (!bed_size_fits(bedname, lines, static_cast<std::int64_t>(reclen), found, expected)) {
      line("ERROR: File " + text::quoted(bedname) + " has " + iw(found, 0) + " bytes, but the " +
           iw(nsamples, 0) + " samples of the .fam and " + iw(lines, 0) + " SNPs of the .bim need " +
           iw(expected, 0) + ".");
      abort_line();
      roll_back();
      return 1;
    }
  }

  if (o.mode == md::compact) {
    if (fresh > 0) {
      numloc[1] += fresh / 2 + 1;
      numloc[4] += fresh / 2 + 1;
    }
  } else {
    numloc[1] += 2 * fresh;
    numloc[4] += 2 * fresh;
  }
  // The units in force follow the positions the new loci hold, so that the
  // map is shown and labelled in the unit it is held in.
  if (declares && fresh > 0 && positioned == 0) {
    // Each new locus takes the cM word of the line that declared it.
    bool genetic = false;
    std::int32_t r = 0;  // .bed record of line i
    for (std::size_t i = 0; i < bim_lines.size(); ++i) {
      if (parsed[i].kind == Bim_line::blank) continue;
      const std::int32_t k = feeds[ix(++r)];
      if (k <= nloci_before) continue;
      const double cm = parsed[i].cm;
      map[ix(k)] = cm;
      if (cm != 0.0 && cm != missing_value) genetic = true;
    }
    if (genetic && genetic_maps::hold_genetic_positions()) line("NOTE:  Map positions are in centiMorgans.");
  } else if (declares && positioned > 0 && genetic_maps::hold_physical_positions()) {
    line("NOTE:  Map positions are in megabase pairs.");
  }

  line();
  line("Pedigree file           = " + prefix + ".fam");
  line("Total number of markers = " + iw(lines, 0));
  line("Number eligible markers = " + iw(used, 0));
  if (declares) line("Number of new markers   = " + iw(fresh, 0));
  settle_hash();
  if (used == 0) return 0;

  std::vector<std::int32_t> uselines;
  uselines.reserve(ix(used));
  for (std::int32_t k = 1; k <= lines; ++k)
    if (feeds[ix(k)] > 0) uselines.push_back(k);
  if (plevel >= 1) {
    std::vector<std::int32_t> shown;
    for (std::size_t j = 0; j < std::min<std::size_t>(10, uselines.size()); ++j)
      shown.push_back(feeds[ix(uselines[j])]);
    reader_common::list_markers(shown);
  }
  // The SNP store.
  ped_class::snpstorage = o.mode == md::compact ? 2 : 1;
  // A new one-byte store may have its columns written later.
  bool defer = o.defer && o.mode == md::join && !matrix_class::matrix_active(ped.slocus);
  if (declares) {
    const std::int32_t want = o.mode == md::join ? numloc[1] + 3 : numloc[1];
    int status = 0;
    if (want > ped.numcol[1] || ped.hassnps != ped_class::snpstorage ||
        !matrix_class::matrix_active(ped.slocus)) {
      ped_class::expand_sgeno(std::max(want, ped.numcol[1]), ped, status);
    }
    if (status != 0) {
      line("ERROR: Could not allocate memory.");
      nloci = nloci_before;
      numloc = numloc_before;
      lochash_class::make_lochash(nloci, loc, lochash);
      return 1;
    }
  }
  ped.numloc[1] = numloc[1];
  ped.numloc[4] = numloc[4];
  defer = defer && ped.hassnps == 1 && ped.slocus.storage_type == matrix_class::storage_memory;
  // Compact mode fills a new packed store, whose genotype writes read the
  // byte they share first: a page first read is faulted in twice (once
  // for the read, once for the write), so the store, zero already, is
  // written through once beforehand.
  if (o.mode == md::compact && ped.slocus.storage_type == matrix_class::storage_memory &&
      matrix_class::matrix_zero(ped.slocus) != status::ok) {
    line("ERROR: Could not clear the SNP store.");  // a store in memory always can
    return 1;
  }
  line("Number of individuals   = " + iw(matched, 0) + " (" +
       formatter::fw(nsamples > 0 ? static_cast<double>(matched) / nsamples : 0.0, 5, 3) + ")");
  line("Number of genotypes     = " +
       iw(static_cast<std::int64_t>(used) * static_cast<std::int64_t>(matched), 0));
  line(std::string("Storage type            = ") +
       (ped.slocus.storage_type == matrix_class::storage_file ? "file" : "memory"));
  // The genotype table.
  std::unique_ptr<std::FILE, File_closer> bed(std::fopen(bedname.c_str(), "rb"));
  if (!bed) {
    line();
    line("ERROR: Could not open .bed file " + text::quoted(bedname) + ".");
    return 1;
  }
  // The records are read one after another: a buffer of many at a time
  // spares a system call per few records (the large requests below go
  // past it, straight into their places).
  std::setvbuf(bed.get(), nullptr, _IOFBF, std::size_t{1} << 16);
  unsigned char magic[3] = {0, 0, 0};
  if (std::fread(magic, 1, 2, bed.get()) != 2) {
    line();
    line("ERROR: Could not read " + text::quoted(bedname) + "!");
    return 1;
  }
  if (magic[0] == 'I' && magic[1] == 'P') {
    line();
    line("ERROR: File " + text::quoted(bedname) +
         " is a MENDEL SNP binary file containing ordered genotypes.");
    return 1;
  }
  if (magic[0] != 0x6C || magic[1] != 0x1B) {
    line();
    line("ERROR: File " + text::quoted(bedname) + " has wrong magic number:  " + bits8(magic[0]) +
         " " + bits8(magic[1]));
    return 1;
  }
  if (std::fread(magic + 2, 1, 1, bed.get()) != 1) {
    line();
    line("ERROR: Could not read " + text::quoted(bedname) + "!");
    return 1;
  }
  if (magic[2] == 0) {
    line("ERROR: File " + text::quoted(bedname) + " is individual-major mode.");
    line("       Individual-major mode not implemented!");
    return 1;
  }
  if (magic[2] != 1) {
    outstream::screen_line("ERROR: Unknown .bed file mode: " + formatter::zw(magic[2], 2, 2));
    return 1;
  }
  if (plevel >= 1) line("NOTE:  File " + text::quoted(bedname) + " is SNP-major mode.");

  const std::int32_t step = lines >= 20 ? lines / 10 : 1;
  std::vector<unsigned char> record(std::max<std::size_t>(reclen, 1));
  // Each record is decoded into one code per individual (the .bed code, or
  // keep_genotype for the individuals the .fam does not name) and stored
  // through a palette of the four genotypes the codes stand for.
  std::vector<std::uint8_t> codes(ix(ped.nobs), ped_class::keep_genotype);
  std::vector<std::int8_t> work;
  if (reading) reading->wait();
  const std::int32_t first_line = uselines[0];
  // The genotypes that the codes of line k's record stand for.
  const bool packed = o.mode == md::compact;
  const auto palette_of = [&](std::int32_t k) {
    ped_class::Geno_palette palette;
    std::int64_t calls = 0;
    for (std::int32_t c = 0; c < 4; ++c)
      fromplink(c, packed ? 1 : allele1[ix(k)], packed ? 2 : allele2[ix(k)], packed ? 0 : swap[ix(k)],
                palette.a1[ix(c)], palette.a2[ix(c)], calls);
    return palette;
  };
  // Whether every record is kept and they follow one another in the file.
  bool whole = defer && reclen > 0;
  for (std::int32_t J = 1; J <= used && whole; ++J) {
    const std::int32_t k = uselines[ix(J - 1)];
    whole = k == first_line + J - 1 && locpos[ix(feeds[ix(k)])] <= 0 && onebyte_palette(palette_of(k));
  }
  // The records read beside are those kept when they begin the file.
  const bool read_beside = whole && first_line == 1 && ahead.held > 0;
  // Into a new one-byte store in memory the records are kept as read and
  // written into the store's columns when first needed (pending_snps).
  // (Without the room for them the columns are written at once.)
  if (!read_beside) {
    // Records read beside that are not taken make no room for those read below.
    ahead.room.reset();
    ahead.held = 0;
  }
  if (defer) {
    const int begun = read_beside ? pending_snps::begin(ped, reclen, sample, in_order, std::move(ahead.room), ahead.bytes)
                                  : pending_snps::begin(ped, reclen, sample, in_order, used);
    if (begun != status::ok) defer = false;
  }
  // A stop leaves the columns of the records read before it written.
  const auto stop = [&] {
    if (ped.pending.count > 0 && pending_snps::settle(ped) != status::ok)
      line("ERROR: Could not store the genotypes read.");
    ped.pending = ped_class::Pending_snps{};
    return 1;
  };
  std::int64_t nonmissing = 0;
  std::int64_t expected = -1;  // file offset after the last record read
  // When every record is kept and they follow one another in the file,
  // they are read in large requests straight into their places, a block
  // at a time just before they are counted, so that their bytes are
  // counted while still in the cache (in_place of them read; a short read
  // leaves the rest to the reads below, which report it).
  std::int32_t in_place = 0;
  bool bulk = false;        // the large requests are made
  bool bulk_short = false;  // one came back short
  std::int32_t block = 1;   // records per request
  // Those read beside are in place already (the reads below take up any
  // left after a short read, and report it).
  const std::int32_t counted_beside = defer && read_beside ? std::min(ahead.held, used) : 0;
  if (counted_beside > 0) {
    in_place = counted_beside;
  } else if (defer && whole) {
    const std::int64_t offset = 3 + static_cast<std::int64_t>(first_line - 1) * static_cast<std::int64_t>(reclen);
    if (::fseeko(bed.get(), static_cast<off_t>(offset), SEEK_SET) == 0) {
      bulk = true;
      expected = offset;
      block = static_cast<std::int32_t>(std::max<std::size_t>(1, (std::size_t{1} << 19) / reclen));
    }
  }
  for (std::int32_t J = 1; J <= used; ++J) {
    const std::int32_t k = uselines[ix(J - 1)];
    const std::int64_t offset = 3 + static_cast<std::int64_t>(k - 1) * static_cast<std::int64_t>(reclen);
    unsigned char* const into = defer ? pending_snps::next_record(ped) : record.data();
    if (bulk && !bulk_short && J > in_place) {
      // Every record before this one is kept, so the next ones go where
      // this one does, in the room reserved for all of them.
      const std::int32_t want = std::min(block, used - in_place);
      const auto got = static_cast<std::int32_t>(std::fread(into, reclen, ix(want), bed.get()));
      in_place += got;
      expected += static_cast<std::int64_t>(got) * static_cast<std::int64_t>(reclen);
      // A short read leaves the stream at its end or failed: the reads
      // below then start again where the whole records end.
      if (got < want) {
        bulk_short = true;
        expected = -1;
      }
    }
    if (J > in_place) {
      if (bulk && J == in_place + 1) std::clearerr(bed.get());
      if (offset != expected && ::fseeko(bed.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
        line("ERROR: File " + text::quoted(bedname) + " is truncated!");
        return stop();
      }
      if (reclen > 0 && std::fread(into, 1, reclen, bed.get()) != reclen) {
        line("ERROR: File " + text::quoted(bedname) + " is truncated!");
        return stop();
      }
      expected = offset + static_cast<std::int64_t>(reclen);
    }
    if (J % step == 0) line("Reading data for marker " + iw(J, 0) + " of " + iw(used, 0));
    const std::span<const unsigned char> rec(into, reclen);
    const std::int32_t l = feeds[ix(k)];
    const std::int32_t q = locpos[ix(l)];
    const ped_class::Geno_palette palette = palette_of(k);
    if (defer && q <= 0 && onebyte_palette(palette)) {
      nonmissing += J <= counted_beside ? ahead.calls[ix(J - 1)] : pending_snps::record_calls(rec, sample, in_order);
      pending_snps::keep(ped, q, palette.a1, palette.a2);
      continue;
    }
    nonmissing += pending_snps::decode_record(rec, sample, in_order, codes);
    // A palette the store refuses is reported with the columns read before
    // it written, as a reader that writes at once leaves them.
    if (ped.pending.count > 0 && q <= 0 && pending_snps::settle(ped) != status::ok) return stop();
    if (ped_class::set_geno_column(q, q > 0 ? q + 1 : 1 - q, codes, palette, ped, work) != 0) {
      line("ERROR: Could not store the genotypes of " + std::string(text::rtrim(loc[ix(l)])) + ".");
      return stop();
    }
  }
  bed.reset();

  line();
  line("Read in  " + iw(matched, 0) + " individuals");
  line("         " + iw(nonmissing, 0) + " nonmissing SNP genotypes (" +
       reader_common::seconds(start) + " s)");
  line(footprint::dataset_occupies(ped));
  line();
  return 0;
}
