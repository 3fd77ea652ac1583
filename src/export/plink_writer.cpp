#include "export/plink_writer.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <span>
#include <type_traits>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/valuetext.hpp"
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
#include "foundations/units.hpp"

namespace plink_writer {

namespace {

using basics::ix;

struct Exported {
  std::int32_t locus = 0;
  std::int32_t rec = 0;  // 1 + the .bed record still held for the SNP, 0 none
  std::array<std::int64_t, 5> codes{};  // the record's code counts over the active members
  std::int32_t lo = 0;  // allele 1 (0 none), as freq lists it
  std::int32_t hi = 0;  // allele 2 (0 none)
};

// The allele text of a .bim field; SNP-store codes 1 and 2 show the letters
// of the locus note around its first "/".
std::string allele_field(std::int32_t code, std::int32_t k) {
  if (code == 0) return "0";
  if (locus_types::iscompressed(locus_data::loctyp[ix(k)]) && (code == 1 || code == 2)) {
    std::int32_t c1 = 1, c2 = 2;
    allele_frequencies::snp_allele_codes(locus_data::locnotes[ix(k)], c1, c2);
    code = code == 1 ? c1 : c2;
  }
  return std::string(text::trim(wrall(code, 3)));
}

void put_bim_line(const Exported& e, std::string& l) {
  const std::int32_t k = e.locus;
  l += bim_chromosome(locus_data::group[ix(k)], locus_data::loctyp[ix(k)]);
  l += ' ';
  l += text::pad(text::rtrim(locus_data::loc[ix(k)]), 20);
  l += ' ';
  formatter::put_fw(l, locus_data::map[ix(k)], 12, 6);
  l += ' ';
  const std::string bp(text::trim(numwords::frommega(locus_data::map[ix(k)])));
  l += text::pad(bp.substr(0, std::min<std::size_t>(10, bp.size())), 10);
  l += ' ';
  if (e.lo == 0 && e.hi != 0) {
    l += "0  ";
  } else {
    l += formatter::aw(allele_field(e.lo, k), 3);
  }
  l += ' ';
  l += formatter::aw(allele_field(e.hi, k), 3);
  l += '\n';
}

// One SNP's block: two bits a member of the list, from the low bits up.
template <typename Reader>
std::int64_t fill_block(const Reader& geno, const std::vector<std::int32_t>& members, std::int32_t lo,
                        std::span<unsigned char> block) {
  // The one-byte store's raw bytes hold a letter as its character code.
  if constexpr (std::is_same_v<Reader, ped_class::Onebyte_reader>) {
    if (lo > 10000) lo -= 10000;
  }
  std::fill(block.begin(), block.end(), static_cast<unsigned char>(0));
  std::int64_t present = 0;
  std::int32_t a1 = 0, a2 = 0;
  for (std::size_t k = 0; k < members.size(); ++k) {
    (void)geno(members[k], a1, a2);
    unsigned code = 1;  // missing, or filled in
    if (a1 > 0) {
      ++present;
      code = a1 != a2 ? 2u : a1 == lo ? 0u : 3u;
    }
    block[k >> 2] |= static_cast<unsigned char>(code << (2 * (k & 3)));
  }
  return present;
}

// The translation of whole record bytes for one palette: kept from SNP to
// SNP, as most records of a fileset share theirs.
struct Byte_table {
  unsigned signature = 256;  // none yet
  std::array<unsigned char, 256> lut{};
};

// One SNP's block from its held record: each record code is given the
// output code of its palette genotype.  With every individual written in
// sample order whole bytes are translated at once.
std::int64_t record_block(const ped_class::Ped_data& ped, const Exported& e, const std::vector<std::int32_t>& members,
                          bool whole_bytes, Byte_table& table, std::span<unsigned char> block) {
  const ped_class::Pending_snps& p = ped.pending;
  const auto r = static_cast<std::size_t>(e.rec - 1);
  std::array<unsigned, 5> out{};
  for (unsigned c = 0; c < 4; ++c) {
    const std::int32_t a1 = p.allele1[r][c], a2 = p.allele2[r][c];
    out[c] = a1 <= 0 ? 1u : a1 != a2 ? 2u : a1 == e.lo ? 0u : 3u;
  }
  out[4] = 1;  // no sample names the individual
  const unsigned char* rec = p.records.get() + r * p.reclen;
  if (whole_bytes) {
    const unsigned signature = out[0] | out[1] << 2 | out[2] << 4 | out[3] << 6;
    if (signature == 0xE4u) {  // the record's own codes
      std::copy_n(rec, block.size(), block.begin());
    } else if (signature == 0x27u) {
      // The two homozygotes exchanged (allele 1 of the record is the larger
      // code): a pair whose two bits agree has both flipped, eight bytes at
      // a time.
      std::size_t b = 0;
      for (; b + 8 <= block.size(); b += 8) {
        std::uint64_t x = 0;
        std::memcpy(&x, rec + b, 8);
        const std::uint64_t same = ~(x ^ (x >> 1)) & 0x5555555555555555ULL;
        x ^= same | (same << 1);
        std::memcpy(block.data() + b, &x, 8);
      }
      for (; b < block.size(); ++b) {
        const unsigned x = rec[b];
        const unsigned same = ~(x ^ (x >> 1)) & 0x55u;
        block[b] = static_cast<unsigned char>(x ^ (same | (same << 1)));
      }
    } else {
      if (signature != table.signature) {
        for (unsigned b = 0; b < 256; ++b) {
          unsigned v = 0;
          for (unsigned k = 0; k < 4; ++k) v |= out[(b >> (2 * k)) & 3u] << (2 * k);
          table.lut[b] = static_cast<unsigned char>(v);
        }
        table.signature = signature;
      }
      for (std::size_t b = 0; b < block.size(); ++b) block[b] = table.lut[rec[b]];
    }
    const std::size_t tail = members.size() % 4;
    if (tail != 0) block.back() &= static_cast<unsigned char>((1u << (2 * tail)) - 1u);
    // Every individual is written, so the counts of the codes are his.
    std::int64_t present = 0;
    for (unsigned c = 0; c < 4; ++c)
      if (out[c] != 1) present += e.codes[c];
    return present;
  }
  std::fill(block.begin(), block.end(), static_cast<unsigned char>(0));
  std::int64_t present = 0;
  for (std::size_t k = 0; k < members.size(); ++k) {
    const unsigned code = out[pending_snps::member_code(ped, e.rec, members[k])];
    if (code != 1) ++present;
    block[k >> 2] |= static_cast<unsigned char>(code << (2 * (k & 3)));
  }
  return present;
}

// A file of the fileset, written whole under a temporary name; the files
// of the fileset take their names together at the end.
struct Part {
  std::string name, what;
  int unit = 0;  // 0 not open
};

void could_not_write(const Part& p) {
  outstream::line("ERROR: Could not write " + p.what + " file " + text::quoted(p.name) + ".");
}

// The open parts dropped, their old files kept.
void drop(std::initializer_list<Part*> parts) {
  for (Part* p : parts)
    if (p->unit != 0) {
      (void)units::close(p->unit, true);
      p->unit = 0;
    }
}

bool open_part(Part& p, bool binary) {
  const int u = fileio::newlun();
  if (units::open(u, p.name, units::Status::whole, binary) != 0) {
    could_not_write(p);
    return false;
  }
  p.unit = u;
  return true;
}

// Whether the part's writes so far went through to its temporary file.
bool written_out(const Part& p) {
  units::flush(p.unit);
  if (!units::write_failed(p.unit)) return true;
  could_not_write(p);
  return false;
}

}  // namespace

std::string bim_chromosome(std::string_view group, std::int32_t loctyp) {
  const std::string_view g = text::trim(group);
  if (g.empty()) return "1 ";
  if (g == "X" && locus_types::isautosomal(loctyp)) return "XY";
  return text::pad(g, 2);
}

int wrbed(const Bed_options& o, alleles_class::Allele_data& buf, ped_class::Ped_data& ped) {
  const auto start = std::chrono::steady_clock::now();
  const std::string bim = o.prefix + ".bim", fam = o.prefix + ".fam", bed = o.prefix + ".bed";
  // The SNPs and their alleles.
  // SNPs still held as .bed records are counted from their codes, on
  // threads; should one be of a kind the codes do not count (X-linked,
  // haploid), the store is written out first and every SNP read from it.
  std::vector<std::int32_t> every;
  for (std::int32_t k = 1; k <= locus_data::nloci; ++k) {
    const std::int32_t t = locus_data::loctyp[ix(k)];
    if (t != locus_types::empty_slot && locus_types::isactivemarker(t)) every.push_back(k);
  }
  if (snp_records::settle_uncounted(ped, every, 0) != status::ok) return status::io;
  const std::vector<std::int32_t> runs = snp_records::active_runs(ped);
  std::vector<Exported> found(every.size());
  std::vector<std::int32_t> nall(every.size(), 0);
  auto take = [&](std::size_t n, alleles_class::Allele_data& b) {
    Exported& e = found[n];
    e.locus = every[n];
    e.rec = snp_records::marker_freq(ped, locus_data::locpos[ix(e.locus)], locus_data::loctyp[ix(e.locus)], runs, b,
                                     e.codes);
    nall[n] = b.nall;
    if (b.nall == 2) {
      e.lo = b.alleles[1];
      e.hi = b.alleles[2];
    } else if (b.nall == 1) {
      e.hi = b.alleles[1];
    }
  };
  if (ped.pending.count > 0) {
    parallel::for_ranges(every.size(), 512, [&](std::size_t first, std::size_t last) {
      alleles_class::Allele_data b;
      alleles_class::setup_freq(4, b);
      for (std::size_t n = first; n < last; ++n)
        if (pending_snps::record_at(locus_data::locpos[ix(every[n])], ped) > 0) take(n, b);
    });
  }
  for (std::size_t n = 0; n < every.size(); ++n)
    if (found[n].locus == 0) take(n, buf);
  std::vector<Exported> snps;
  for (std::size_t n = 0; n < every.size(); ++n)
    if (nall[n] <= 2) snps.push_back(found[n]);
  if (locus_data::locord.size() < snps.size() + 1) locus_data::locord.resize(snps.size() + 1, 0);
  for (std::size_t s = 0; s < snps.size(); ++s) locus_data::locord[s + 1] = snps[s].locus;
  Part bim_part{bim, ".bim"}, fam_part{fam, ".fam"}, bed_part{bed, ".bed"};
  const auto interrupted = [&] {
    drop({&bim_part, &fam_part, &bed_part});
    outstream::line("ERROR: Writing of PLINK files interrupted; nothing written.");
    return status::interrupted;
  };
  const auto failed = [&] {
    drop({&bim_part, &fam_part, &bed_part});
    return status::io;
  };
  // The lines are made on threads.
  if (!open_part(bim_part, false)) return status::io;
  if (block_output::write_pieces(bim_part.unit, snps.size(), block_output::grain(64), true,
                                 [&](std::size_t first, std::size_t last, block_output::Text& text) {
                                   std::string l;
                                   for (std::size_t s = first; s < last; ++s) {
                                     l.clear();
                                     put_bim_line(snps[s], l);
                                     text.add(l);
                                   }
                                 }) != status::ok)
    return interrupted();
  if (!written_out(bim_part)) return failed();

  snp_filter::filter_snp(o.filter_column, ped);
  std::vector<std::int32_t> members;
  std::string lines;
  auto id_of = [&](std::int32_t j) { return std::string(text::trim(ped.id[ix(j)])); };
  for (std::int32_t j = 1; j <= ped.nobs; ++j) {
    if (ped.untyped[ix(j)] != 0) continue;
    members.push_back(j);
    std::string l(text::trim(ped.pedigree[ix(ped.pedno[ix(j)])]));
    l += ' ' + id_of(j) + ' ';
    const std::int32_t f = ped.fa[ix(j)], m = ped.mo[ix(j)];
    l += f == basics::missing || f <= 0 ? "0 0" : id_of(f) + ' ' + (m > 0 ? id_of(m) : std::string("0"));
    const std::int32_t sex = ped.sex[ix(j)];
    l += sex == 1 || sex == 2 ? (sex == 1 ? " 1" : " 2") : " 0";
    if (o.trait_column == basics::missing) {
      l += " 2";
    } else {
      const double v = ped_class::plocus_el(ped, j, o.trait_column);
      l += ' ' + std::to_string(v == basics::missing_real || v != v ? 0LL : static_cast<long long>(v));
    }
    lines += l;
    lines += '\n';
  }
  if (!open_part(fam_part, false)) return failed();
  units::write(fam_part.unit, lines);
  if (!written_out(fam_part)) return failed();

  // The old files are replaced only once the new ones are complete.
  if (::access(bed.c_str(), F_OK) == 0)
    outstream::line("NOTE:  Overwriting existing .bed file " + text::quoted(bed) + ".");
  if (!open_part(bed_part, true)) return failed();
  const int u = bed_part.unit;
  units::write(u, std::string_view("\x6C\x1B\x01", 3));
  const std::size_t width = (members.size() + 3) / 4;
  const bool whole_bytes = ped.pending.count > 0 && ped.pending.in_order &&
                           members.size() == static_cast<std::size_t>(ped.nobs) && ped.pending.reclen == width;
  // The blocks of the SNPs held as records are made on threads; those of
  // the store's SNPs are filled in on this thread before their piece is
  // written.
  std::vector<std::int64_t> counted(snps.size(), 0);
  const int rc = block_output::write_pieces(
      u, snps.size(), block_output::grain(width), true,
      [&](std::size_t first, std::size_t last, block_output::Text& text) {
        auto* at = reinterpret_cast<unsigned char*>(text.room((last - first) * width));
        Byte_table table;
        for (std::size_t s = first; s < last; ++s)
          if (snps[s].rec > 0)
            counted[s] = record_block(ped, snps[s], members, whole_bytes, table,
                                      std::span<unsigned char>(at + (s - first) * width, width));
        text.end_at(reinterpret_cast<char*>(at + (last - first) * width));
      },
      [&](std::size_t first, std::size_t last, block_output::Text& text) {
        auto* at = reinterpret_cast<unsigned char*>(text.data());
        for (std::size_t s = first; s < last; ++s) {
          if (snps[s].rec > 0) continue;
          counted[s] = ped_class::with_column_reader(locus_data::locpos[ix(snps[s].locus)], ped, [&](auto geno) {
            return fill_block(geno, members, snps[s].lo, std::span<unsigned char>(at + (s - first) * width, width));
          });
        }
      });
  if (rc != status::ok) return interrupted();
  if (!written_out(bed_part)) return failed();
  std::int64_t present = 0;
  for (const std::int64_t c : counted) present += c;
  // The .bed file first: should it fail at the last, the old fileset is
  // whole.
  for (Part* p : {&bed_part, &bim_part, &fam_part}) {
    const int pu = p->unit;
    p->unit = 0;
    if (units::close(pu) != 0) {
      could_not_write(*p);
      return failed();
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outstream::line("Wrote " + formatter::iw(static_cast<std::int64_t>(members.size()), 0) + " individuals");
  outstream::line("      " + formatter::iw(present, 0) + " nonmissing SNP genotypes (" +
                  std::string(text::trim(formatter::fw(seconds, 12, 2))) + " s)");
  return status::ok;
}

}  // namespace plink_writer
