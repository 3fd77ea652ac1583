#include "export/vcf_writer.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "export/snp_filter.hpp"
#include "dataset/pending_snps.hpp"
#include "export/snp_records.hpp"
#include "foundations/basics.hpp"
#include "foundations/fileio.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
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

  std::vector<std::int32_t> list(loci.begin() + 1, loci.begin() + 1 + std::max(o.nord, 0));
  if (snp_records::settle_uncounted(ped, list, 0) != status::ok) {
    (void)units::close(u, true);
    return status::io;
  }
  const std::vector<std::int32_t> runs = snp_records::active_runs(ped);
  alleles_class::Allele_data shown;
  std::vector<std::string> pair_text;   // genotype texts of a marker by allele positions
  std::array<std::string, 256> byte_text;  // the texts of four samples of a record byte
  std::string byte_key;                 // the palette byte_text was made for
  // Every individual written, in sample order: record bytes stand for
  // four samples each.
  const bool whole = ped.pending.count > 0 && ped.pending.in_order &&
                     members.size() == static_cast<std::size_t>(ped.nobs) &&
                     ped.pending.reclen == (members.size() + 3) / 4;
  std::vector<std::int32_t> number;   // VCF allele number of each allele position
  std::vector<std::int32_t> value;    // the reader's value of each allele position
  std::string chrom = "1", ref(3, ' '), alt(3, ' ');
  std::string gts;                    // the GT fields of a record
  std::vector<std::int64_t> copies;   // the written copies of each allele position
  std::int64_t observed = 0;
  for (const std::int32_t k : list) {
    const std::int32_t t = locus_data::loctyp[ix(k)];
    if (t == locus_types::empty_slot || !locus_types::isactivemarker(t)) continue;
    const std::int32_t q = locus_data::locpos[ix(k)];
    std::array<std::int64_t, 5> codes{};
    const std::int32_t rec = snp_records::marker_freq(ped, q, t, runs, buf, codes);
    if (buf.nall < 1) continue;
    shown = buf;
    relabel_snp(k, shown);
    const std::int32_t nall = buf.nall;
    const std::int32_t major = buf.maxall >= 1 && buf.maxall <= nall ? buf.maxall : 1;
    number.assign(ix(nall) + 1, 0);
    std::vector<std::int32_t> alts;
    for (std::int32_t p = 1, n = 1; p <= nall; ++p) {
      if (p == major) continue;
      number[ix(p)] = n++;
      alts.push_back(p);
    }
    std::string ref_name = wrall2(major, shown);
    std::vector<std::string> alt_names;
    for (std::int32_t p : alts) alt_names.push_back(wrall2(p, shown));
    // The note's reference pair.
    nucleotides::get_refalleles(locus_data::locnotes[ix(k)], ref, alt);
    const std::string note_ref(text::trim(ref)), note_alt(text::trim(alt));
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
        outstream::line("Using " + ref_name + "/" + alt_names[0] + " as reference alleles for " +
                        std::string(text::rtrim(locus_data::loc[ix(k)])));
    }
    const std::string_view g = text::trim(locus_data::group[ix(k)]);
    if (!g.empty()) chrom = std::string(g);
    out.clear();
    out += chrom;
    out += '\t';
    out += text::trim(numwords::frommega(locus_data::map[ix(k)]));
    out += '\t';
    out += text::trim(locus_data::loc[ix(k)]);
    out += '\t';
    out += ref_name;
    out += '\t';
    if (alt_names.empty()) {
      out += '.';
    } else {
      for (std::size_t a = 0; a < alt_names.size(); ++a) {
        if (a > 0) out += ',';
        out += alt_names[a];
      }
    }
    out += "\t.\t.\t";
    // The genotypes come first, into gts: with a filter, AC and AN count
    // the samples written, as their GT fields show them.
    gts.clear();
    copies.assign(ix(nall) + 1, 0);
    std::int64_t typed = 0;
    // The genotypes: the text of each pair of allele numbers, made once
    // for the marker.
    pair_text.assign(ix(nall + 1) * ix(nall + 1), std::string());
    auto text_of = [&](std::int32_t p1, std::int32_t p2) -> const std::string& {
      std::string& s = pair_text[ix(p1) * ix(nall + 1) + ix(p2)];
      if (s.empty()) s = "\t" + std::to_string(number[ix(p1)]) + "/" + std::to_string(number[ix(p2)]);
      return s;
    };
    if (rec > 0) {
      // From the record: each code's palette genotype.
      const ped_class::Pending_snps& pend = ped.pending;
      const auto r = ix(rec - 1);
      std::array<std::string, 5> code_text;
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
        const std::int64_t n = codes_over(members, ped, rec, c, whole, codes);
        observed += n;
        typed += n;
        copies[ix(code_p1[c])] += n;
        copies[ix(code_p2[c])] += n;
      }
      if (whole) {
        // Four samples a record byte, their texts joined once per palette.
        const std::string key = code_text[0] + "|" + code_text[1] + "|" + code_text[2] + "|" + code_text[3];
        if (key != byte_key) {
          for (unsigned b = 0; b < 256; ++b) {
            std::string& s = byte_text[b];
            s.clear();
            for (unsigned m = 0; m < 4; ++m) s += code_text[(b >> (2 * m)) & 3u];
          }
          byte_key = key;
        }
        const unsigned char* bytes = pend.records.get() + r * pend.reclen;
        const std::size_t whole_bytes = members.size() / 4;
        for (std::size_t b = 0; b < whole_bytes; ++b) gts += byte_text[bytes[b]];
        for (std::size_t m = whole_bytes * 4; m < members.size(); ++m)
          gts += code_text[(bytes[m / 4] >> (2 * (m % 4))) & 3u];
      } else {
        for (const std::int32_t j : members) gts += code_text[pending_snps::member_code(ped, rec, j)];
      }
    } else {
      ped_class::with_column_reader(q, ped, [&](auto geno) {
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
              ++observed;
              ++typed;
              ++copies[ix(p1)];
              ++copies[ix(p2)];
              gts += text_of(p1, p2);
              continue;
            }
          }
          gts += "\t./.";
        }
      });
    }
    const bool filtered = o.filter_column != basics::missing;
    const std::int64_t an = 2 * static_cast<std::int64_t>(filtered ? typed : buf.ntyped);
    out += "AC=";
    std::string af;
    if (!note_allele) {
      for (std::size_t a = 0; a < alts.size(); ++a) {
        if (a > 0) {
          out += ',';
          af += ',';
        }
        if (filtered) {
          const std::int64_t ac = copies[ix(alts[a])];
          out += std::to_string(ac);
          af += an > 0 ? af_text(static_cast<double>(ac) / static_cast<double>(an)) : std::string(".");
        } else {
          const double f = buf.freqs[ix(alts[a])];
          out += std::to_string(static_cast<long long>(std::llround(static_cast<double>(an) * f)));
          af += af_text(f);
        }
      }
    } else {
      out += '0';
      af = af_text(0.0);
    }
    out += ";AN=" + std::to_string(an) + ";AF=" + af + "\tGT";
    out += gts;
    out += '\n';
    units::write(u, out);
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
