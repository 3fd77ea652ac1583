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
#include "dataset/pending_snps.hpp"
#include "export/block_output.hpp"
#include "export/map_files.hpp"
#include "export/snp_filter.hpp"
#include "export/snp_records.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/parallel.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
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

// A marker of wrsnp_col's list: whether it is written, its counted allele
// and its alleles, and, held as a .bed record, that record and the token
// each of its codes gives.
struct Found {
  static constexpr int skipped = 0, kept = 1, unmapped = 2;
  int kind = skipped;
  std::int32_t counted = 0;
  std::array<std::int32_t, 4> listed{};  // nall, allele 1, allele 2, maxall
  std::int32_t rec = 0;                  // 1 + the record, 0 none
  // The token of each genotype code (0 missing, 1 the 1/1, 2 1/2, 3 2/2)
  // and of each two-bit code of the record: 0 the missing text, then the
  // texts of the dosages 0, 1 and 2.
  std::array<std::uint8_t, 4> token_of{};
  std::array<std::uint8_t, 4> record_token{};
  // Gives buf the marker's alleles again, for the walks of its column.
  void take_alleles(alleles_class::Allele_data& buf) const {
    if (alleles_class::capacity(buf) < 2) alleles_class::setup_freq(2, buf);
    buf.nall = listed[0];
    buf.alleles[1] = listed[1];
    buf.alleles[2] = listed[2];
    buf.maxall = listed[3];
  }
};

// The texts a genotype can give in a row: copied 8 bytes at once when none
// is longer (the room keeps 8 spare bytes past each row).
struct Tokens {
  static constexpr std::size_t word = 8;
  std::array<std::string, 4> text;
  std::array<std::array<char, word>, 4> short_text{};
  std::array<std::size_t, 4> length{};
  std::size_t widest = 0;
  Tokens(const std::string& separator, const std::string& missing)
      : text{separator + missing, separator + '0', separator + '1', separator + '2'} {
    for (std::size_t t = 0; t < 4; ++t) {
      length[t] = text[t].size();
      widest = std::max(widest, length[t]);
      std::copy_n(text[t].begin(), std::min(word, length[t]), short_text[t].begin());
    }
  }
  char* put(char* at, std::size_t t) const {
    if (widest <= word) {
      std::memcpy(at, short_text[t].data(), word);
      return at + length[t];
    }
    return std::copy(text[t].begin(), text[t].end(), at);
  }
  // The genotypes of a row at `at`: for each of the n SNPs s the token
  // token[s][c] of its two-bit code c, codes[s / 4] >> 2 * (s % 4).
  char* put_row(char* at, const std::uint8_t* codes, const std::array<std::uint8_t, 4>* token, std::size_t n) const {
    if (widest > word) {
      for (std::size_t s = 0; s < n; ++s) at = put(at, token[s][(codes[s / 4] >> (2 * (s % 4))) & 3u]);
      return at;
    }
    // Copies of the tables, which the writes through `at` cannot touch.
    std::array<std::uint64_t, 4> w{};
    std::array<std::size_t, 4> len = length;
    for (std::size_t t = 0; t < 4; ++t) std::memcpy(&w[t], short_text[t].data(), word);
    std::size_t s = 0;
    for (; s + 4 <= n; s += 4) {
      const unsigned b = codes[s / 4];
      const std::size_t t0 = token[s][b & 3u], t1 = token[s + 1][(b >> 2) & 3u];
      const std::size_t t2 = token[s + 2][(b >> 4) & 3u], t3 = token[s + 3][b >> 6];
      std::memcpy(at, &w[t0], word);
      at += len[t0];
      std::memcpy(at, &w[t1], word);
      at += len[t1];
      std::memcpy(at, &w[t2], word);
      at += len[t2];
      std::memcpy(at, &w[t3], word);
      at += len[t3];
    }
    for (; s < n; ++s) {
      const std::size_t t = token[s][(codes[s / 4] >> (2 * (s % 4))) & 3u];
      std::memcpy(at, &w[t], word);
      at += len[t];
    }
    return at;
  }
};

// The head of a member's row: ID and chip, padded for FImpute.
std::string row_head(const Text_options& o, std::int32_t j, const ped_class::Ped_data& ped, std::int64_t& crowded) {
  std::string l;
  if (o.mode != with_names) return l;
  l += text::trim(ped.id[ix(j)]);
  if (o.key_column != basics::missing)
    l += o.separator + " " + key_text(ped_class::plocus_el(ped, j, o.key_column), o.missing) + " ";
  if (o.fimpute) fimpute_head(l, crowded);
  return l;
}

// The rows of the members from the SNPs' .bed records.  The members are
// taken in blocks of a few hundred: their codes of every record are first
// gathered on threads, two bits per member and SNP member-major (a record's
// cache line holds the codes of 256 samples), then their rows are made on
// threads from them and written in turn.  Adds the rows counted by
// fimpute_head to crowded; status::interrupted at a ctrl-C (the file then
// unfinished), else status::ok.
int rows_from_records(const Text_options& o, const ped_class::Ped_data& ped, const std::vector<std::int32_t>& members,
                      const std::vector<const Found*>& kept, const Tokens& tokens, std::int64_t& crowded_rows) {
  const ped_class::Pending_snps& pend = ped.pending;
  const std::size_t ns = kept.size(), nm = members.size();
  std::vector<const unsigned char*> record(ns);
  std::vector<std::array<std::uint8_t, 4>> token(ns);
  for (std::size_t s = 0; s < ns; ++s) {
    record[s] = pend.records.get() + ix(kept[s]->rec - 1) * pend.reclen;
    token[s] = kept[s]->record_token;
  }
  // Where each member's code is in a record (pending_snps::code_place; 8
  // when no sample names him: his genotypes are all missing).
  std::vector<std::uint32_t> place(nm);
  for (std::size_t m = 0; m < nm; ++m) place[m] = pending_snps::code_place(ped, members[m]);
  std::vector<std::int64_t> crowded(nm, 0);
  // Blocks of members whose codes take about 4 MiB, at least 64 members.
  const std::size_t row = (ns + 3) / 4;
  constexpr std::size_t gathered_bytes = std::size_t{4} << 20;
  const std::size_t block = std::max<std::size_t>(64, gathered_bytes / std::max<std::size_t>(row, 1) / 64 * 64);
  std::vector<std::uint8_t> codes(std::min(block, nm) * row);
  std::vector<block_output::Text> ring;
  const std::size_t per = block_output::grain(ns * tokens.widest + 64);
  for (std::size_t b0 = 0; b0 < nm; b0 += block) {
    if (interrupt::irupt >= 1) return status::interrupted;
    const std::size_t b1 = std::min(nm, b0 + block);
    // Four SNPs at a time: one byte of each member's codes.  Four members
    // who are the samples of one record byte take theirs from the four
    // records' bytes at once: the codes of member k are the two bits at
    // 2k of each byte, gathered into one byte by a multiplication that
    // moves the four pairs side by side without overlap.
    parallel::for_ranges(row, 256, [&](std::size_t first, std::size_t last) {
      for (std::size_t q = first; q < last; ++q) {
        std::array<const unsigned char*, 4> r{};
        for (std::size_t x = 0; x < 4; ++x) r[x] = 4 * q + x < ns ? record[4 * q + x] : record[4 * q];
        std::uint8_t* g = codes.data() + q;
        std::size_t m = b0;
        for (; m + 4 <= b1; m += 4, g += 4 * row) {
          const std::uint32_t p = place[m];
          if ((p & 7u) != 0 || place[m + 1] != p + 2 || place[m + 2] != p + 4 || place[m + 3] != p + 6) break;
          const std::size_t at = p >> 4;
          const std::uint64_t x = r[0][at] | static_cast<std::uint64_t>(r[1][at]) << 8 |
                                  static_cast<std::uint64_t>(r[2][at]) << 16 | static_cast<std::uint64_t>(r[3][at]) << 24;
          for (unsigned k = 0; k < 4; ++k)
            g[k * row] = static_cast<std::uint8_t>((((x >> (2 * k)) & 0x03030303u) * 0x41041u) >> 18);
        }
        for (; m < b1; ++m, g += row) {
          const std::uint32_t p = place[m];
          if (p == 8) continue;
          const std::size_t at = p >> 4;
          const unsigned shift = p & 7u;
          *g = static_cast<std::uint8_t>(((r[0][at] >> shift) & 3u) | ((r[1][at] >> shift) & 3u) << 2 |
                                         ((r[2][at] >> shift) & 3u) << 4 | ((r[3][at] >> shift) & 3u) << 6);
        }
      }
    });
    const int rc = block_output::write_pieces(
        o.unit, b1 - b0, per, true,
        [&](std::size_t first, std::size_t last, block_output::Text& text) {
          for (std::size_t m = b0 + first; m < b0 + last; ++m) {
            const std::string head = row_head(o, members[m], ped, crowded[m]);
            char* a = text.room(head.size() + ns * tokens.widest + 1 + Tokens::word);
            a = std::copy(head.begin(), head.end(), a);
            if (place[m] == 8) {  // no sample names him: every genotype missing
              for (std::size_t s = 0; s < ns; ++s) a = tokens.put(a, 0);
            } else {
              a = tokens.put_row(a, codes.data() + (m - b0) * row, token.data(), ns);
            }
            *a++ = '\n';
            text.end_at(a);
          }
        },
        nullptr, &ring);
    if (rc != status::ok) return rc;
  }
  for (const std::int64_t c : crowded) crowded_rows += c;
  return status::ok;
}

// A file left unfinished at a ctrl-C: its caller drops it.
int interrupted(const Text_options& o) {
  outstream::line("ERROR: Writing of file " + text::quoted(text::trim(units::name(o.unit))) + " interrupted; nothing written.");
  return status::interrupted;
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

int wrsnp_col(const Text_options& o, alleles_class::Allele_data& buf, ped_class::Ped_data& ped) {
  // The SNPs and their counted alleles.  SNPs still held as .bed records
  // are counted from their codes, on threads; should one be of a kind the
  // codes do not count (X-linked, haploid), the store is written out first
  // and every SNP read from it.
  std::vector<std::int32_t> every;
  for (std::int32_t k = 1; k <= locus_data::nloci; ++k) {
    const std::int32_t t = locus_data::loctyp[ix(k)];
    if (t != locus_types::empty_slot && locus_types::isactivemarker(t)) every.push_back(k);
  }
  if (snp_records::settle_uncounted(ped, every, 0) != status::ok) return status::io;
  const std::vector<std::int32_t> runs = snp_records::active_runs(ped);
  std::vector<Found> found(every.size());
  auto look = [&](std::size_t n, alleles_class::Allele_data& b, allele_frequencies::Named_column& column) {
    const std::int32_t k = every[n];
    Found& f = found[n];
    std::array<std::int64_t, 5> codes{};
    f.rec = snp_records::marker_freq(ped, locus_data::locpos[ix(k)], locus_data::loctyp[ix(k)], runs, b, codes);
    if (b.nall > 2) return;
    if (o.fimpute && !map_files::fimpute_snp(k)) {
      f.kind = Found::unmapped;
      return;
    }
    // The note's reference allele (position 0 when nobody carries it, so
    // that every allele counts), else the commonest.
    std::int32_t c = b.maxall >= 1 && b.maxall <= b.nall ? b.maxall : 1;
    std::string ref(3, ' '), alt(3, ' ');
    nucleotides::get_refalleles(locus_data::locnotes[ix(k)], ref, alt);
    const std::string_view r = text::trim(ref);
    if (!r.empty() && r != "0") {
      alleles_class::Allele_data shown = b;
      if (locus_types::iscompressed(locus_data::loctyp[ix(k)]))
        allele_frequencies::get_snpallele2(locus_data::locnotes[ix(k)], shown);
      const std::int32_t code = r[0] >= '0' && r[0] <= '9' ? r[0] - '0' : 10000 + static_cast<unsigned char>(r[0]);
      c = 0;
      for (std::int32_t p = 1; p <= b.nall; ++p)
        if (shown.alleles[ix(p)] == code) c = p;
    }
    f.kind = Found::kept;
    f.counted = c;
    f.listed = {b.nall, b.nall >= 1 ? b.alleles[1] : 0, b.nall >= 2 ? b.alleles[2] : 0, b.maxall};
    f.token_of = {0, static_cast<std::uint8_t>(dosage(1, 1, c) + 1), static_cast<std::uint8_t>(dosage(1, 2, c) + 1),
                  static_cast<std::uint8_t>(dosage(2, 2, c) + 1)};
    if (f.rec > 0 && b.nall > 0) {
      // The token of each code of the record (nobody typed: every code
      // missing).
      std::array<std::uint8_t, 5> five{};
      allele_frequencies::named_column(locus_data::locpos[ix(k)], ped, b, column);
      allele_frequencies::record_codes(column, ped, f.rec, five);
      for (std::size_t x = 0; x < 4; ++x) f.record_token[x] = f.token_of[five[x]];
    }
  };
  if (ped.pending.count > 0) {
    parallel::for_ranges(every.size(), 512, [&](std::size_t first, std::size_t last) {
      alleles_class::Allele_data b;
      alleles_class::setup_freq(4, b);
      allele_frequencies::Named_column column;
      for (std::size_t n = first; n < last; ++n)
        if (pending_snps::record_at(locus_data::locpos[ix(every[n])], ped) > 0) look(n, b, column);
    });
  }
  {
    allele_frequencies::Named_column column;
    for (std::size_t n = 0; n < every.size(); ++n)
      if (pending_snps::record_at(locus_data::locpos[ix(every[n])], ped) == 0) look(n, buf, column);
  }
  std::vector<std::int32_t> loci;
  std::vector<const Found*> kept;
  std::int32_t unmapped = 0;
  bool records = ped.pending.count > 0;  // every SNP written is a record's
  for (std::size_t n = 0; n < every.size(); ++n) {
    if (found[n].kind == Found::unmapped) ++unmapped;
    if (found[n].kind != Found::kept) continue;
    loci.push_back(every[n]);
    kept.push_back(&found[n]);
    if (found[n].rec == 0) records = false;
  }
  // Records beside SNPs of the store: the store is written out, and read.
  if (!records && ped.pending.count > 0 && pending_snps::settle(ped) != status::ok) return status::io;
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
  const Tokens tokens(o.separator, o.missing);
  if (records) {
    if (rows_from_records(o, ped, members, kept, tokens, crowded) != status::ok) return interrupted(o);
    note_crowded();
    return status::ok;
  }
  // Members in blocks, every SNP walked for each block: the lines of a block
  // are built side by side from contiguous reads of each SNP's column, each
  // in its own stretch of one room, from the four texts a genotype can give.
  constexpr std::size_t block = 256;
  std::vector<std::string> heads(block);
  std::vector<char> room;
  std::array<char*, block> at{};
  Walker walk;
  // Where every SNP's genotypes come as codes of whole columns, they are
  // gathered first, two bits per member and SNP member-major, and the lines
  // made from them on threads; other stores take the blocks.
  std::vector<std::uint8_t> gathered;
  const std::size_t row = (loci.size() + 3) / 4;
  bool whole = true;
  {
    // SNPs a span at a time, so that each member's bytes are written once
    // per span rather than once per SNP.
    constexpr std::size_t span = 64;
    std::vector<std::vector<std::uint8_t>> codes(span);
    gathered.assign(members.size() * row, 0);
    for (std::size_t s0 = 0; s0 < loci.size() && whole; s0 += span) {
      const std::size_t s1 = std::min(loci.size(), s0 + span);
      for (std::size_t s = s0; s < s1 && whole; ++s) {
        kept[s]->take_alleles(buf);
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
    std::vector<std::int64_t> crowded_at(members.size(), 0);
    const int rc = block_output::write_pieces(
        o.unit, members.size(), block_output::grain(loci.size() * tokens.widest + 64), true,
        [&](std::size_t first, std::size_t last, block_output::Text& text) {
          for (std::size_t m = first; m < last; ++m) {
            const std::string head = row_head(o, members[m], ped, crowded_at[m]);
            char* a = text.room(head.size() + loci.size() * tokens.widest + 1 + Tokens::word);
            a = std::copy(head.begin(), head.end(), a);
            const std::uint8_t* g = gathered.data() + m * row;
            for (std::size_t s = 0; s < loci.size(); ++s)
              a = tokens.put(a, kept[s]->token_of[(g[s / 4] >> (2 * (s % 4))) & 3u]);
            *a++ = '\n';
            text.end_at(a);
          }
        });
    if (rc != status::ok) return interrupted(o);
    for (const std::int64_t c : crowded_at) crowded += c;
    note_crowded();
    return status::ok;
  }
  gathered = {};
  for (std::size_t first = 0; first < members.size(); first += block) {
    if (interrupt::irupt >= 1) return interrupted(o);
    const std::size_t last = std::min(members.size(), first + block);
    std::size_t head = 0;
    for (std::size_t m = first; m < last; ++m) {
      heads[m - first] = row_head(o, members[m], ped, crowded);
      head = std::max(head, heads[m - first].size());
    }
    const std::size_t stretch = head + loci.size() * tokens.widest + 1 + Tokens::word;
    room.resize(stretch * block);
    for (std::size_t m = first; m < last; ++m) {
      const std::string& l = heads[m - first];
      at[m - first] = std::copy(l.begin(), l.end(), room.data() + (m - first) * stretch);
    }
    for (std::size_t s = 0; s < loci.size(); ++s) {
      const std::int32_t k = loci[s];
      kept[s]->take_alleles(buf);
      walk.start(k, buf, ped);
      for (std::size_t m = first; m < last; ++m) {
        std::int32_t k1 = 0, k2 = 0;
        walk.positions(members[m], buf, ped, k1, k2);
        at[m - first] = tokens.put(at[m - first], static_cast<std::size_t>(dosage(k1, k2, kept[s]->counted) + 1));
      }
    }
    for (std::size_t m = first; m < last; ++m) {
      char* const begin = room.data() + (m - first) * stretch;
      *at[m - first]++ = '\n';
      outstream::put_unit(o.unit, std::string_view(begin, static_cast<std::size_t>(at[m - first] - begin)));
    }
  }
  note_crowded();
  return status::ok;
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
