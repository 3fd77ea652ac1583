#include "export/vcf_writer.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
#include "export/block_output.hpp"
#include "export/snp_filter.hpp"
#include "export/snp_records.hpp"
#include "foundations/basics.hpp"
#include "foundations/fileio.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/parallel.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "loci/nucleotides.hpp"

namespace vcf_writer {

namespace {

using basics::ix;

constexpr std::int32_t letter_base = 10000;

// A locus of the SNP store holds codes 1 and 2 for the letters of its note.
void relabel_snp(std::int32_t k, alleles_class::Allele_data& shown) {
  if (!locus_types::iscompressed(locus_data::loctyp[ix(k)])) return;
  std::int32_t c1 = 1, c2 = 2;
  allele_frequencies::snp_allele_codes(locus_data::locnotes[ix(k)], c1, c2);
  for (std::int32_t p = 1; p <= shown.nall; ++p) {
    if (shown.alleles[ix(p)] == 1) shown.alleles[ix(p)] = c1;
    else if (shown.alleles[ix(p)] == 2) shown.alleles[ix(p)] = c2;
  }
}

// The frequency general format of the INFO field, blanks removed.
std::string af_text(double f) {
  std::string s = formatter::gw(f, 12, 5);
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// The written members whose record code is c: the code counts of the
// active members when every individual is written, else counted.
std::int64_t codes_over(const std::vector<std::int32_t>& members, const ped_class::Ped_data& ped, std::int32_t rec,
                        unsigned c, bool whole, const std::array<std::int64_t, 5>& codes) {
  if (whole) return codes[c];
  std::int64_t n = 0;
  for (const std::int32_t j : members)
    if (pending_snps::member_code(ped, rec, j) == c) ++n;
  return n;
}

// What every SNP line of a file reads: set up before the lines are made,
// read alone while they are made on threads.
struct Line_frame {
  const Vcf_options& o;
  const ped_class::Ped_data& ped;
  const std::vector<std::int32_t>& members;
  const std::vector<std::int32_t>& runs;  // the active members (snp_records::active_runs)
  bool whole;  // every individual written, in sample order
};

// The texts of the four samples of a record byte, kept from SNP to SNP
// while the SNPs' code texts are the same (the SNPs of a fileset share a
// few).  Where each code's text has four characters, as the GT of two
// one-digit allele numbers, the four samples' texts are 16 bytes copied at
// once, from one of a few tables kept by their code texts.
struct Byte_texts {
  struct Table {
    std::array<char, 16> key{};  // the four code texts
    std::array<std::array<char, 16>, 256> four{};
  };
  std::array<Table, 4> tables;
  std::size_t made = 0;  // tables made, the next to replace is made % 4
  std::string key;       // the code texts `text` was made for
  std::array<std::string, 256> text;
};
// One thread's room for the lines it makes.
struct Line_room {
  explicit Line_room(alleles_class::Allele_data& b) : buf(b) {}
  alleles_class::Allele_data& buf;  // the marker's frequencies
  alleles_class::Allele_data shown;
  std::vector<std::string> pair_text;  // genotype texts of a marker by allele positions
  Byte_texts bytes;
  std::vector<std::int32_t> number;  // VCF allele number of each allele position
  std::vector<std::int32_t> value;   // the reader's value of each allele position
  std::vector<std::int32_t> alts;
  std::vector<std::string> alt_names;
  std::vector<std::int64_t> copies;  // the written copies of each allele position
  std::string ref = std::string(3, ' '), alt = std::string(3, ' ');
};

// What a line leaves for the caller, who prints and counts in order.
struct Line_result {
  std::int64_t observed = 0;
  std::string note;  // a line to print, or empty
};

// The GT fields of the members from the record r (0-based): four samples a
// record byte when every individual is written in sample order, else each
// member's code in turn.
void record_genotypes(const Line_frame& f, std::size_t r, const std::array<std::string, 5>& code_text,
                      Byte_texts& bytes, block_output::Text& out) {
  const ped_class::Pending_snps& pend = f.ped.pending;
  const std::size_t n = f.members.size();
  if (!f.whole) {
    const auto rec = static_cast<std::int32_t>(r + 1);
    for (const std::int32_t j : f.members) out.add(code_text[pending_snps::member_code(f.ped, rec, j)]);
    return;
  }
  const unsigned char* record = pend.records.get() + r * pend.reclen;
  const std::size_t whole_bytes = n / 4;
  bool fixed = true;
  for (unsigned c = 0; c < 4; ++c) fixed = fixed && code_text[c].size() == 4;
  if (fixed) {
    std::array<char, 16> key{};
    for (unsigned c = 0; c < 4; ++c) std::memcpy(key.data() + 4 * c, code_text[c].data(), 4);
    const Byte_texts::Table* table = nullptr;
    for (std::size_t t = 0; t < std::min<std::size_t>(bytes.made, 4) && table == nullptr; ++t)
      if (bytes.tables[t].key == key) table = &bytes.tables[t];
    if (table == nullptr) {
      Byte_texts::Table& made = bytes.tables[bytes.made++ % 4];
      made.key = key;
      for (unsigned b = 0; b < 256; ++b)
        for (unsigned m = 0; m < 4; ++m) std::memcpy(made.four[b].data() + 4 * m, key.data() + 4 * ((b >> (2 * m)) & 3u), 4);
      table = &made;
    }
    char* at = out.room(16 * whole_bytes);
    for (std::size_t b = 0; b < whole_bytes; ++b, at += 16) std::memcpy(at, table->four[record[b]].data(), 16);
    out.end_at(at);
  } else {
    const std::string key = code_text[0] + "|" + code_text[1] + "|" + code_text[2] + "|" + code_text[3];
    if (key != bytes.key) {
      for (unsigned b = 0; b < 256; ++b) {
        std::string& s = bytes.text[b];
        s.clear();
        for (unsigned m = 0; m < 4; ++m) s += code_text[(b >> (2 * m)) & 3u];
      }
      bytes.key = key;
    }
    for (std::size_t b = 0; b < whole_bytes; ++b) out.add(bytes.text[record[b]]);
  }
  for (std::size_t m = whole_bytes * 4; m < n; ++m) out.add(code_text[(record[m / 4] >> (2 * (m % 4))) & 3u]);
}

// The line of the marker k, whose CHROM is chrom, added to out; nothing
// when k is no active marker or has no observed allele.
void snp_line(const Line_frame& f, std::int32_t k, std::string_view chrom, Line_room& room,
              block_output::Text& out, Line_result& res) {
  const Vcf_options& o = f.o;
  const ped_class::Ped_data& ped = f.ped;
  const std::vector<std::int32_t>& members = f.members;
  alleles_class::Allele_data& buf = room.buf;
  const std::int32_t t = locus_data::loctyp[ix(k)];
  if (t == locus_types::empty_slot || !locus_types::isactivemarker(t)) return;
  const std::int32_t q = locus_data::locpos[ix(k)];
  std::array<std::int64_t, 5> codes{};
  const std::int32_t rec = snp_records::marker_freq(ped, q, t, f.runs, buf, codes);
  if (buf.nall < 1) return;
  alleles_class::Allele_data& shown = room.shown;
  shown = buf;
  relabel_snp(k, shown);
  const std::int32_t nall = buf.nall;
  const std::int32_t major = buf.maxall >= 1 && buf.maxall <= nall ? buf.maxall : 1;
  std::vector<std::int32_t>& number = room.number;
  number.assign(ix(nall) + 1, 0);
  std::vector<std::int32_t>& alts = room.alts;
  alts.clear();
  for (std::int32_t p = 1, n = 1; p <= nall; ++p) {
    if (p == major) continue;
    number[ix(p)] = n++;
    alts.push_back(p);
  }
  std::string ref_name = wrall2(major, shown);
  std::vector<std::string>& alt_names = room.alt_names;
  alt_names.clear();
  for (std::int32_t p : alts) alt_names.push_back(wrall2(p, shown));
  // The note's reference pair.
  nucleotides::get_refalleles(locus_data::locnotes[ix(k)], room.ref, room.alt);
  const std::string note_ref(text::trim(room.ref)), note_alt(text::trim(room.alt));
  auto named = [](const std::string& s) { return !s.empty() && s != "0"; };
  bool note_allele = false;  // ALT is the note's allele, not one observed
  if (nall == 1) {
    if (ref_name == note_ref && named(note_alt)) {
      alt_names = {note_alt};
      note_allele = true;
    } else if (ref_name == note_alt && named(note_ref)) {
      alt_names = {note_ref};
      note_allele = true;
    }
  } else if (nall == 2 && named(note_alt) && note_alt == ref_name && note_ref == alt_names[0]) {
    // The note's pair the other way round: its reference (the rarer
    // allele here) becomes 0, and ALT, AC and AF are the commoner one's.
    std::swap(ref_name, alt_names[0]);
    std::swap(number[ix(major)], number[ix(alts[0])]);
    alts[0] = major;
    if (o.plevel >= 2)
      res.note = "Using " + ref_name + "/" + alt_names[0] + " as reference alleles for " +
                 std::string(text::rtrim(locus_data::loc[ix(k)]));
  }
  out.add(chrom);
  out.add('\t');
  out.add(text::trim(numwords::frommega(locus_data::map[ix(k)])));
  out.add('\t');
  out.add(text::trim(locus_data::loc[ix(k)]));
  out.add('\t');
  out.add(ref_name);
  out.add('\t');
  if (alt_names.empty()) {
    out.add('.');
  } else {
    for (std::size_t a = 0; a < alt_names.size(); ++a) {
      if (a > 0) out.add(',');
      out.add(alt_names[a]);
    }
  }
  out.add("\t.\t.\t");
  // The INFO field comes before the genotypes but counts the samples
  // written, as their GT fields show them: the counts are taken first, the
  // GT fields made after it.
  std::vector<std::int64_t>& copies = room.copies;
  copies.assign(ix(nall) + 1, 0);
  std::int64_t typed = 0;
  // The genotypes: the text of each pair of allele numbers, made once
  // for the marker.
  std::vector<std::string>& pair_text = room.pair_text;
  pair_text.assign(ix(nall + 1) * ix(nall + 1), std::string());
  auto text_of = [&](std::int32_t p1, std::int32_t p2) -> const std::string& {
    std::string& s = pair_text[ix(p1) * ix(nall + 1) + ix(p2)];
    if (s.empty()) s = "\t" + std::to_string(number[ix(p1)]) + "/" + std::to_string(number[ix(p2)]);
    return s;
  };
  std::array<std::string, 5> code_text;  // from the record: each code's palette genotype
  std::size_t gts_from = 0;                // store genotypes: where they begin in out
  if (rec > 0) {
    const ped_class::Pending_snps& pend = ped.pending;
    const auto r = ix(rec - 1);
    std::array<bool, 5> code_observed{};
    std::array<std::int32_t, 4> code_p1{}, code_p2{};
    for (unsigned c = 0; c < 5; ++c) {
      code_text[c] = "\t./.";
      if (c == 4) break;
      const std::int32_t p1 = allele_lookup::find_allele(pend.allele1[r][c], buf);
      const std::int32_t p2 = allele_lookup::find_allele(pend.allele2[r][c], buf);
      if (pend.allele1[r][c] > 0 && pend.allele2[r][c] > 0 && p1 > 0 && p2 > 0) {
        code_text[c] = text_of(p1, p2);
        code_observed[c] = true;
        code_p1[c] = p1;
        code_p2[c] = p2;
      }
    }
    for (unsigned c = 0; c < 4; ++c) {
      if (!code_observed[c]) continue;
      const std::int64_t n = codes_over(members, ped, rec, c, f.whole, codes);
      res.observed += n;
      typed += n;
      copies[ix(code_p1[c])] += n;
      copies[ix(code_p2[c])] += n;
    }
  } else {
    // From the store: the GT fields are made as they are counted, past the
    // end of the line, and moved into place after the INFO field.
    gts_from = out.size();
    ped_class::with_column_reader(q, ped, [&](auto geno) {
      std::vector<std::int32_t>& value = room.value;
      value.assign(ix(nall) + 1, 0);
      for (std::int32_t p = 1; p <= nall; ++p) {
        std::int32_t c = buf.alleles[ix(p)];
        if constexpr (std::is_same_v<decltype(geno), ped_class::Onebyte_reader>) {
          if (c > letter_base) c -= letter_base;
        }
        value[ix(p)] = c;
      }
      auto position_of = [&](std::int32_t a) {
        for (std::int32_t p = 1; p <= nall; ++p)
          if (value[ix(p)] == a) return p;
        return 0;
      };
      std::int32_t a1 = 0, a2 = 0;
      for (const std::int32_t j : members) {
        if (geno(j, a1, a2) && a1 > 0 && a2 > 0) {
          const std::int32_t p1 = position_of(a1), p2 = position_of(a2);
          if (p1 > 0 && p2 > 0) {
            ++res.observed;
            ++typed;
            ++copies[ix(p1)];
            ++copies[ix(p2)];
            out.add(text_of(p1, p2));
            continue;
          }
        }
        out.add("\t./.");
      }
    });
  }
  // The counts are those of the GT fields written: an X-linked marker's
  // frequencies count a male's allele once, his GT field twice.
  const std::int64_t an = 2 * typed;
  std::string info = "AC=";
  std::string af;
  if (!note_allele) {
    for (std::size_t a = 0; a < alts.size(); ++a) {
      if (a > 0) {
        info += ',';
        af += ',';
      }
      const std::int64_t ac = copies[ix(alts[a])];
      info += std::to_string(ac);
      af += an > 0 ? af_text(static_cast<double>(ac) / static_cast<double>(an)) : std::string(".");
    }
  } else {
    info += '0';
    af = af_text(0.0);
  }
  info += ";AN=" + std::to_string(an) + ";AF=" + af + "\tGT";
  if (rec > 0) {
    out.add(info);
    record_genotypes(f, ix(rec - 1), code_text, room.bytes, out);
  } else {
    // The store's GT fields after the INFO field.
    const std::size_t gts = out.size() - gts_from;
    char* at = out.room(info.size());
    char* const begin = at - gts;
    std::memmove(begin + info.size(), begin, gts);
    std::memcpy(begin, info.data(), info.size());
    out.end_at(at + info.size());
  }
  out.add('\n');
}

}  // namespace

std::string wrall2(std::int32_t k, const alleles_class::Allele_data& buf) {
  if (k == basics::missing) return "x";
  if (k <= 0 || k > buf.nall) return "-";
  const std::int32_t code = buf.alleles[ix(k)];
  if (code > letter_base) return std::string(1, static_cast<char>(code - letter_base));
  return std::string(static_cast<std::size_t>(k), 'A');
}

int wrvcf(const Vcf_options& o, alleles_class::Allele_data& buf, ped_class::Ped_data& ped) {
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::int32_t>& loci = *o.loci;
  const int u = fileio::newlun();
  if (units::open(u, o.file, units::Status::whole) != 0) {
    outstream::line("ERROR: Could not write VCF file " + text::quoted(o.file) + ".");
    return status::io;
  }
  std::string out;
  out += "##fileformat=VCFv4.1\n";
  out += "##filedate=" + std::to_string(timelib::isodate()) + "\n";
  out += "##source=Kindrova\n";
  out += "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n";
  out += "##INFO=<ID=AC,Number=A,Type=Integer,Description=\"Alternate allele count in called genotypes\">\n";
  out += "##INFO=<ID=AN,Number=1,Type=Integer,Description=\"Total number of alleles in called genotypes\">\n";
  out += "##INFO=<ID=AF,Number=A,Type=Float,Description=\"Alternate allele frequency from called genotypes\">\n";
  out += "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  snp_filter::filter_snp(o.filter_column, ped);
  std::vector<std::int32_t> members;
  std::unordered_set<std::string_view> names;
  std::string_view repeated;  // the first sample name written twice
  for (std::int32_t j = 1; j <= ped.nobs; ++j) {
    if (ped.untyped[ix(j)] != 0) continue;
    members.push_back(j);
    out += '\t';
    if (o.ped_id) {
      out += text::trim(ped.pedigree[ix(ped.pedno[ix(j)])]);
      out += '_';
    }
    const std::string_view id = text::trim(ped.id[ix(j)]);
    out += id;
    if (!o.ped_id && repeated.empty() && !names.insert(id).second) repeated = id;
  }
  out += '\n';
  units::write(u, out);
  // IDs numbered afresh in each pedigree repeat across pedigrees, and VCF
  // readers refuse a header that names a sample twice.
  if (!repeated.empty()) {
    outstream::line("NOTE:  Sample name " + text::quoted(repeated) + " is shared by individuals of different pedigrees,");
    outstream::line("       which VCF readers refuse: \"ped_id\" names each sample <pedigree>_<id>.");
  }

  const std::vector<std::int32_t> list(loci.begin() + 1, loci.begin() + 1 + std::max(o.nord, 0));
  if (snp_records::settle_uncounted(ped, list, 0) != status::ok) {
    (void)units::close(u, true);
    return status::io;
  }
  const std::vector<std::int32_t> runs = snp_records::active_runs(ped);
  const Line_frame frame{o, ped, members, runs,
                         ped.pending.count > 0 && ped.pending.in_order &&
                             members.size() == static_cast<std::size_t>(ped.nobs) &&
                             ped.pending.reclen == (members.size() + 3) / 4};
  bool records = true;  // every marker's genotypes are a record's
  for (const std::int32_t k : list) {
    const std::int32_t t = locus_data::loctyp[ix(k)];
    if (t != locus_types::empty_slot && locus_types::isactivemarker(t) &&
        pending_snps::record_at(locus_data::locpos[ix(k)], ped) == 0)
      records = false;
  }
  auto active = [](std::int32_t k) {
    const std::int32_t t = locus_data::loctyp[ix(k)];
    return t != locus_types::empty_slot && locus_types::isactivemarker(t);
  };
  // A marker without a name for its chromosome is on that of the line
  // before it: where there is one, whether a marker has a line (an
  // observed allele) is found out first.
  std::vector<std::uint8_t> has_line(list.size(), 1);
  if (std::any_of(list.begin(), list.end(),
                  [&](std::int32_t k) { return active(k) && text::trim(locus_data::group[ix(k)]).empty(); })) {
    const auto observe = [&](std::size_t first, std::size_t last, alleles_class::Allele_data& b) {
      std::array<std::int64_t, 5> codes{};
      for (std::size_t s = first; s < last; ++s) {
        const std::int32_t k = list[s];
        if (!active(k)) continue;
        (void)snp_records::marker_freq(ped, locus_data::locpos[ix(k)], locus_data::loctyp[ix(k)], runs, b, codes);
        has_line[s] = b.nall >= 1 ? 1 : 0;
      }
    };
    if (records) {
      parallel::for_ranges(list.size(), 256, [&](std::size_t first, std::size_t last) {
        alleles_class::Allele_data b;
        observe(first, last, b);
      });
    } else {
      observe(0, list.size(), buf);
    }
  }
  std::vector<std::string_view> chrom(list.size());
  std::string_view shown = "1";  // the CHROM of the last line
  for (std::size_t s = 0; s < list.size(); ++s) {
    const std::string_view g = text::trim(locus_data::group[ix(list[s])]);
    chrom[s] = g.empty() ? shown : g;
    if (!g.empty() && active(list[s]) && has_line[s] != 0) shown = g;
  }
  // The lines are made on threads from the records; a store's columns are
  // read on this thread alone.
  std::vector<Line_result> results(list.size());
  const auto make = [&](std::size_t first, std::size_t last, block_output::Text& text) {
    alleles_class::Allele_data own;
    Line_room room(records ? own : buf);
    for (std::size_t s = first; s < last; ++s) {
      results[s] = Line_result{};
      snp_line(frame, list[s], chrom[s], room, text, results[s]);
    }
  };
  std::int64_t observed = 0;
  const auto check = [&](std::size_t first, std::size_t last, block_output::Text&) {
    for (std::size_t s = first; s < last; ++s) {
      observed += results[s].observed;
      if (!results[s].note.empty()) outstream::line(results[s].note);
    }
  };
  if (block_output::write_pieces(u, list.size(), block_output::grain(4 * members.size() + 128), records, make,
                                 check) != status::ok) {
    (void)units::close(u, true);  // the old file is kept
    outstream::line("ERROR: Writing of VCF file " + text::quoted(o.file) + " interrupted; nothing written.");
    return status::interrupted;
  }
  if (units::close(u) != 0) {
    outstream::line("ERROR: Could not write VCF file " + text::quoted(o.file) + ".");
    return status::io;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outstream::line("Wrote " + formatter::iw(static_cast<std::int64_t>(members.size()), 0) + " individuals");
  outstream::line("      " + formatter::iw(observed, 0) + " nonmissing SNP genotypes (" +
                  std::string(text::trim(formatter::fw(seconds, 12, 2))) + " s)");
  return status::ok;
}

}  // namespace vcf_writer
