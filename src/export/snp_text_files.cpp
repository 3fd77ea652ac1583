#include "export/snp_text_files.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/valuetext.hpp"
#include "export/map_files.hpp"
#include "export/snp_filter.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "loci/nucleotides.hpp"
#include "sampling/peeling.hpp"

namespace snp_text_files {

namespace {

using basics::ix;
using formatter::iw;

constexpr double missing = basics::missing_real;

// The members the filter writes, in stored order.
std::vector<std::int32_t> written(const Text_options& o, std::int32_t column, ped_class::Ped_data& ped) {
  snp_filter::filter_snp(column, ped);
  std::vector<std::int32_t> m;
  for (std::int32_t j = 1; j <= ped.nobs; ++j)
    if (ped.untyped[ix(j)] == 0) m.push_back(j);
  (void)o;
  return m;
}

// A diploid marker of one or two observed alleles, its frequencies in buf.
bool biallelic_diploid(std::int32_t k, alleles_class::Allele_data& buf, const ped_class::Ped_data& ped) {
  const std::int32_t t = locus_data::loctyp[ix(k)];
  if (!locus_types::isactdip(t)) return false;
  freq(locus_data::locpos[ix(k)], t, allele_frequencies::freq_unweighted, ped, buf);
  return buf.nall == 1 || buf.nall == 2;
}

// The chromosome field: the code when the position is known, else blanks.
std::string chromosome(std::int32_t k) {
  const std::string_view g = text::trim(locus_data::group[ix(k)]);
  if (locus_data::map[ix(k)] == missing || g.empty()) return "  ";
  return text::pad(g, 2);
}

// Allele positions of member j, 0 0 when not observed.
struct Walker {
  allele_frequencies::Named_column column;
  void start(std::int32_t k, const alleles_class::Allele_data& buf, const ped_class::Ped_data& ped) {
    allele_frequencies::named_column(locus_data::locpos[ix(k)], ped, buf, column);
  }
  void positions(std::int32_t j, const alleles_class::Allele_data& buf, const ped_class::Ped_data& ped,
                 std::int32_t& k1, std::int32_t& k2) const {
    const allele_frequencies::Named_walk w = allele_frequencies::named_walk(column);
    if (!allele_frequencies::named_genotype(w, column, j, ped, buf, k1, k2) || k1 <= 0 || k2 <= 0) k1 = k2 = 0;
  }
};

// The number of the two alleles other than the counted one (position c);
// -1 when not observed.
int dosage(std::int32_t k1, std::int32_t k2, std::int32_t c) {
  if (k1 <= 0 || k2 <= 0) return -1;
  return (k1 != c ? 1 : 0) + (k2 != c ? 1 : 0);
}

void put(int unit, std::string& line) {
  line += '\n';
  outstream::put_unit(unit, line);
  line.clear();
}

std::string key_text(double v, const std::string& miss) {
  if (v == missing || v != v) return miss;
  // Kept within the integers (a key of 1e300 names no chip anyway).
  constexpr double most = 9.0e18;
  return std::to_string(static_cast<long long>(std::clamp(v, -most, most)));
}

// The ID and chip of an FImpute row padded to column 36, so that the
// digits start in column 37 as the FImpute reader takes them; a head too
// wide for that is counted.
void fimpute_head(std::string& head, std::int64_t& crowded) {
  constexpr std::size_t digits_from = 36;
  if (head.size() <= digits_from) {
    head.resize(digits_from, ' ');
  } else {
    ++crowded;
  }
}

}  // namespace

void wrsnp2(const Text_options& o, alleles_class::Allele_data& buf, ped_class::Ped_data& ped) {
  const std::vector<std::int32_t> members = written(o, o.filter_column, ped);
  Walker walk;
  std::string line;
  for (std::int32_t k = 1; k <= locus_data::nloci; ++k) {
    if (!biallelic_diploid(k, buf, ped)) continue;
    walk.start(k, buf, ped);
    const double map = locus_data::map[ix(k)];
    line = chromosome(k) + " " + std::string(text::trim(locus_data::loc[ix(k)])) + " " +
           formatter::fw(map == missing ? 0.0 : map, 14, 5) + " ";
    const std::string note(text::trim(locus_data::locnotes[ix(k)]));
    const std::string first = note.substr(0, note.find(' '));
    if (!first.empty() && numwords::is_strict_int(first)) {
      line += first;
    } else {
      line += std::to_string(map == missing ? 0LL : static_cast<long long>(std::trunc(map * 1.0e6)));
    }
    for (const std::int32_t j : members) {
      std::int32_t k1 = 0, k2 = 0;
      walk.positions(j, buf, ped, k1, k2);
      line += ' ';
      line += static_cast<char>('0' + k1);
      line += ' ';
      line += static_cast<char>('0' + k2);
    }
    put(o.unit, line);
  }
}

void wrsnp_row(const Text_options& o, alleles_class::Allele_data& buf, ped_class::Ped_data& ped) {
  const std::vector<std::int32_t> members = written(o, o.filter_column, ped);
  const std::string sep = o.mode == roadtrips ? " " : o.separator.substr(0, 1);
  const std::string miss = o.mode == roadtrips ? "-9" : text::pad(o.missing, 2);
  std::string line;
  if (o.mode == with_names) {
    line = "snp";
    for (const std::int32_t j : members) line += sep + std::string(text::trim(ped.id[ix(j)]));
    put(o.unit, line);
  }
  Walker walk;
  for (std::int32_t k = 1; k <= locus_data::nloci; ++k) {
    if (!biallelic_diploid(k, buf, ped)) continue;
    walk.start(k, buf, ped);
    if (o.mode == with_names) line += text::trim(locus_data::loc[ix(k)]);
    for (const std::int32_t j : members) {
      std::int32_t k1 = 0, k2 = 0;
      walk.positions(j, buf, ped, k1, k2);
      const int d = dosage(k1, k2, 1);
      line += sep;
      line += d < 0 ? miss : iw(d, 2);
    }
    put(o.unit, line);
  }
}

void wrsnp_col(const Text_options& o, alleles_class::Allele_data& buf, ped_class::Ped_data& ped) {
  // The SNPs and their counted alleles.
  std::vector<std::int32_t> loci;
  std::vector<std::int32_t> counted;
  // Each SNP's alleles, to give the walks their positions again without
  // counting the alleles once per block of members.
  struct Listed {
    std::int32_t nall = 0, a1 = 0, a2 = 0, maxall = 0;
  };
  std::vector<Listed> listed;
  std::string ref(3, ' '), alt(3, ' ');
  std::int32_t unmapped = 0;
  for (std::int32_t k = 1; k <= locus_data::nloci; ++k) {
    const std::int32_t t = locus_data::loctyp[ix(k)];
    if (t == locus_types::empty_slot || !locus_types::isactivemarker(t)) continue;
    freq(locus_data::locpos[ix(k)], t, allele_frequencies::freq_unweighted, ped, buf);
    if (buf.nall > 2) continue;
    if (o.fimpute && !map_files::fimpute_snp(k)) {
      ++unmapped;
      continue;
    }
    // The note's reference allele (position 0 when nobody carries it, so
    // that every allele counts), else the commonest.
    std::int32_t c = buf.maxall >= 1 && buf.maxall <= buf.nall ? buf.maxall : 1;
    nucleotides::get_refalleles(locus_data::locnotes[ix(k)], ref, alt);
    const std::string_view r = text::trim(ref);
    if (!r.empty() && r != "0") {
      alleles_class::Allele_data shown = buf;
      if (locus_types::iscompressed(t)) allele_frequencies::get_snpallele2(locus_data::locnotes[ix(k)], shown);
      const std::int32_t code = r[0] >= '0' && r[0] <= '9' ? r[0] - '0' : 10000 + static_cast<unsigned char>(r[0]);
      c = 0;
      for (std::int32_t p = 1; p <= buf.nall; ++p)
        if (shown.alleles[ix(p)] == code) c = p;
    }
    loci.push_back(k);
    counted.push_back(c);
    listed.push_back({buf.nall, buf.nall >= 1 ? buf.alleles[1] : 0, buf.nall >= 2 ? buf.alleles[2] : 0, buf.maxall});
  }
  if (locus_data::locord.size() < loci.size() + 1) locus_data::locord.resize(loci.size() + 1, 0);
  for (std::size_t s = 0; s < loci.size(); ++s) locus_data::locord[s + 1] = loci[s];
  outstream::line("Writing " + iw(static_cast<std::int64_t>(loci.size()), 0) + " loci (<= 2 alleles).");
  if (unmapped > 0)
    outstream::line("NOTE:  Loci without a map position left out, as the FImpute map leaves them: " + iw(unmapped, 0) +
                    ".");
  const bool key = o.key_column != basics::missing;
  std::string line;
  if (o.mode == with_names) {
    line = "id";
    if (key) line += o.separator + " pheno ";
    for (const std::int32_t k : loci) line += o.separator + std::string(text::trim(locus_data::loc[ix(k)]));
    put(o.unit, line);
  }
  const std::vector<std::int32_t> members =
      written(o, o.filter_column == basics::missing && key ? o.key_column : o.filter_column, ped);
  std::int64_t crowded = 0;  // FImpute rows whose digits cannot start in column 37
  const auto note_crowded = [&crowded] {
    if (crowded > 0)
      outstream::line("NOTE:  Rows whose ID and chip leave their genotypes no room to start in column 37: " +
                      iw(crowded, 0) + ".");
  };
  // Members in blocks, every SNP walked for each block: the lines of a block
  // are built side by side from contiguous reads of each SNP's column, each
  // in its own stretch of one room, from the four texts a genotype can give.
  constexpr std::size_t block = 256;
  const std::array<std::string, 4> token = {o.separator + o.missing, o.separator + '0', o.separator + '1',
                                            o.separator + '2'};
  std::size_t widest = 0;
  for (const std::string& t : token) widest = std::max(widest, t.size());
  // Texts of up to 8 characters are copied as 8 bytes at once (the room
  // keeps 8 spare bytes at the end of each stretch).
  constexpr std::size_t word = 8;
  std::array<std::array<char, word>, 4> short_token{};
  std::array<std::size_t, 4> length{};
  for (std::size_t t = 0; t < 4; ++t) {
    length[t] = token[t].size();
    std::copy_n(token[t].begin(), std::min(word, length[t]), short_token[t].begin());
  }
  std::vector<std::string> heads(block);
  std::vector<char> room;
  std::array<char*, block> at{};
  Walker walk;
  // Where every SNP's genotypes come as codes of whole columns, they are
  // gathered first, two bits per member and SNP member-major, and the lines
  // written from them one after the other; other stores take the blocks.
  std::vector<std::uint8_t> gathered;
  std::vector<std::array<std::uint8_t, 4>> token_of;
  const std::size_t row = (loci.size() + 3) / 4;
  bool whole = true;
  {
    // SNPs a span at a time, so that each member's bytes are written once
    // per span rather than once per SNP.
    constexpr std::size_t span = 64;
    std::vector<std::vector<std::uint8_t>> codes(span);
    gathered.assign(members.size() * row, 0);
    token_of.resize(loci.size());
    for (std::size_t s0 = 0; s0 < loci.size() && whole; s0 += span) {
      const std::size_t s1 = std::min(loci.size(), s0 + span);
      for (std::size_t s = s0; s < s1 && whole; ++s) {
        buf.nall = listed[s].nall;
        buf.alleles[1] = listed[s].a1;
        buf.alleles[2] = listed[s].a2;
        buf.maxall = listed[s].maxall;
        // The token of each code: missing, then the dosages of 1/1, 1/2, 2/2.
        const std::int32_t c = counted[s];
        token_of[s] = {0, static_cast<std::uint8_t>(dosage(1, 1, c) + 1),
                       static_cast<std::uint8_t>(dosage(1, 2, c) + 1), static_cast<std::uint8_t>(dosage(2, 2, c) + 1)};
        std::vector<std::uint8_t>& code = codes[s - s0];
        if (buf.nall == 0) {  // nobody typed: every code 0
          code.assign(static_cast<std::size_t>(ped.nobs) + 1, 0);
          continue;
        }
        walk.start(loci[s], buf, ped);
        whole = allele_frequencies::named_codes(walk.column, ped, buf, code);
      }
      if (!whole) break;
      for (std::size_t m = 0; m < members.size(); ++m) {
        const auto j = static_cast<std::size_t>(members[m]);
        std::uint8_t* g = gathered.data() + m * row;
        for (std::size_t s = s0; s < s1; ++s)
          g[s / 4] = static_cast<std::uint8_t>(g[s / 4] | (codes[s - s0][j] << (2 * (s % 4))));
      }
    }
  }
  if (whole) {
    std::string l;
    std::vector<char> text;
    for (std::size_t m = 0; m < members.size(); ++m) {
      l.clear();
      if (o.mode == with_names) {
        const std::int32_t j = members[m];
        l += text::trim(ped.id[ix(j)]);
        if (key) l += o.separator + " " + key_text(ped_class::plocus_el(ped, j, o.key_column), o.missing) + " ";
        if (o.fimpute) fimpute_head(l, crowded);
      }
      text.resize(l.size() + loci.size() * widest + 1 + word);
      char* a = std::copy(l.begin(), l.end(), text.data());
      const std::uint8_t* g = gathered.data() + m * row;
      for (std::size_t s = 0; s < loci.size(); ++s) {
        const std::size_t t = token_of[s][(g[s / 4] >> (2 * (s % 4))) & 3u];
        if (widest <= word) {
          std::memcpy(a, short_token[t].data(), word);
          a += length[t];
        } else {
          a = std::copy(token[t].begin(), token[t].end(), a);
        }
      }
      *a++ = '\n';
      outstream::put_unit(o.unit, std::string_view(text.data(), static_cast<std::size_t>(a - text.data())));
    }
    note_crowded();
    return;
  }
  gathered = {};
  for (std::size_t first = 0; first < members.size(); first += block) {
    const std::size_t last = std::min(members.size(), first + block);
    std::size_t head = 0;
    for (std::size_t m = first; m < last; ++m) {
      std::string& l = heads[m - first];
      l.clear();
      if (o.mode == with_names) {
        const std::int32_t j = members[m];
        l += text::trim(ped.id[ix(j)]);
        if (key) l += o.separator + " " + key_text(ped_class::plocus_el(ped, j, o.key_column), o.missing) + " ";
        if (o.fimpute) fimpute_head(l, crowded);
      }
      head = std::max(head, l.size());
    }
    const std::size_t stretch = head + loci.size() * widest + 1 + word;
    room.resize(stretch * block);
    for (std::size_t m = first; m < last; ++m) {
      const std::string& l = heads[m - first];
      at[m - first] = std::copy(l.begin(), l.end(), room.data() + (m - first) * stretch);
    }
    for (std::size_t s = 0; s < loci.size(); ++s) {
      const std::int32_t k = loci[s];
      buf.nall = listed[s].nall;
      buf.alleles[1] = listed[s].a1;
      buf.alleles[2] = listed[s].a2;
      buf.maxall = listed[s].maxall;
      walk.start(k, buf, ped);
      for (std::size_t m = first; m < last; ++m) {
        std::int32_t k1 = 0, k2 = 0;
        walk.positions(members[m], buf, ped, k1, k2);
        const auto t = static_cast<std::size_t>(dosage(k1, k2, counted[s]) + 1);
        char*& a = at[m - first];
        if (widest <= word) {
          std::memcpy(a, short_token[t].data(), word);
          a += length[t];
        } else {
          a = std::copy(token[t].begin(), token[t].end(), a);
        }
      }
    }
    for (std::size_t m = first; m < last; ++m) {
      char* const begin = room.data() + (m - first) * stretch;
      *at[m - first]++ = '\n';
      outstream::put_unit(o.unit, std::string_view(begin, static_cast<std::size_t>(at[m - first] - begin)));
    }
  }
  note_crowded();
}

void wrsnp3(const Text_options& o, alleles_class::Allele_data& buf, ped_class::Ped_data& ped) {
  (void)written(o, o.filter_column, ped);
  Walker walk;
  std::string line;
  for (std::int32_t k = 1; k <= locus_data::nloci; ++k) {
    if (!biallelic_diploid(k, buf, ped)) continue;
    walk.start(k, buf, ped);
    const double map = locus_data::map[ix(k)];
    line = chromosome(k) + " " + std::string(text::trim(locus_data::loc[ix(k)])) + " " +
           std::to_string(map == missing ? 0LL : std::llround(map * 1.0e6)) + " ";
    alleles_class::Allele_data shown = buf;
    if (locus_types::iscompressed(locus_data::loctyp[ix(k)]))
      allele_frequencies::get_snpallele2(locus_data::locnotes[ix(k)], shown);
    line += wrall(shown.alleles[1], 3);
    line += ' ';
    line += buf.nall == 2 ? wrall(shown.alleles[2], 3) : std::string("0  ");
    for (std::int32_t p = 1; p <= ped.nped; ++p) {
      if (ped.actset[ix(p)] <= 0) continue;
      for (std::int32_t j = ped.num[ix(p - 1)] + 1; j <= ped.num[ix(p)]; ++j) {
        std::int32_t k1 = 0, k2 = 0;
        if (ped.untyped[ix(j)] == 0) walk.positions(j, buf, ped, k1, k2);
        const int g = k1 <= 0 ? 0 : k1 + k2 - 1;  // 1 the 1/1, 2 the 1/2, 3 the 2/2
        line += g == 1 ? " 1 0 0" : g == 2 ? " 0 1 0" : g == 3 ? " 0 0 1" : " 0 0 0";
      }
    }
    put(o.unit, line);
  }
}

void wrsnp4(const Text_options& o, alleles_class::Allele_data& buf, ped_class::Ped_data& ped) {
  const std::vector<std::int32_t> members = written(o, o.filter_column, ped);
  std::string line;
  if (o.key_column != basics::missing) {
    for (const std::int32_t j : members) {
      const double v = ped_class::plocus_el(ped, j, o.key_column);
      line += ' ';
      line += v == missing || v != v ? std::string("-9999") : std::to_string(static_cast<long long>(v));
    }
    put(o.unit, line);
  }
  peeling::Options po;
  po.mode = peeling::probabilities;
  po.dose_col = o.dose_column;
  po.maxit = 20;
  po.verbosity = -99;
  peeling::Marker_tables tables;
  peeling::Room room;
  for (std::int32_t k = 1; k <= locus_data::nloci; ++k) {
    if (!biallelic_diploid(k, buf, ped)) continue;
    double total = 0.0;
    std::int32_t impossible = 0;
    peeling::dopeel(po, locus_data::locpos[ix(k)], buf, ped, tables, room, total, impossible);
    for (const std::int32_t j : members) {
      line += ' ';
      line += formatter::fw(ped_class::plocus_el(ped, j, o.dose_column), 6, 4);
    }
    put(o.unit, line);
  }
}

}  // namespace snp_text_files
