#include "linkage/twold.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <span>
#include <string>
#include <type_traits>

#include "association/tdt.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/basics.hpp"
#include "foundations/cpu_features.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/parallel.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "linkage/cubicld.hpp"
#include "linkage/ld2.hpp"
#include "linkage/ldtest.hpp"
#include "numerics/markerscan.hpp"

namespace twold {

namespace {

using basics::ix;
constexpr std::int32_t miss = ped_class::missing_value;

// Genotype index of allele positions i, j.
inline std::int64_t gindex(std::int64_t i, std::int64_t j) {
  // Without a branch: which of the two is larger follows the data.
  const std::int64_t hi = std::max(i, j), lo = std::min(i, j);
  return hi * (hi - 1) / 2 + lo;
}

// A name cut or padded to 14 columns (left-aligned), as the summary lines
// give it.
std::string name14(std::string_view name) { return text::pad(text::rtrim(name), 14); }

// The trimmed name right-aligned in 14 columns between double quotes.
std::string quoted14(std::string_view name) {
  std::string r = "\"";
  r += formatter::aw(text::rtrim(name), 14);
  r += '"';
  return r;
}

std::string a3(std::int32_t a) { return " " + formatter::iw(a, 3); }

char sex_letter(std::int32_t sex) {
  if (sex == 0) return ' ';
  if (sex == 1) return 'm';
  if (sex == 2) return 'f';
  return 'x';
}

// The first 10 characters of the pedigree name and of the member's ID.
std::string who10(const ped_class::Ped_data& work, std::int32_t i) {
  return text::pad(text::rtrim(work.pedigree[ix(work.pedno[ix(i)])]), 10) + text::pad(text::rtrim(work.id[ix(i)]), 10);
}

// The mother's transmitted and untransmitted allele to a son at an X-linked
// marker: her allele found in him, and her other one.
void from_mother(std::int32_t mo1, std::int32_t mo2, std::int32_t ch1, std::int32_t ch2, std::int32_t& t,
                 std::int32_t& u) {
  t = u = miss;
  if (mo1 == miss || mo1 <= 0) return;
  if (mo1 == ch1 || mo1 == ch2) {
    t = mo1;
    u = mo2;
  } else if (mo2 == ch1 || mo2 == ch2) {
    t = mo2;
    u = mo1;
  }
}

}  // namespace

void inchap(std::int32_t a, std::int32_t a2, std::int32_t b, std::int32_t b2, std::int64_t ngeno,
            std::int64_t npair, const alleles_class::Allele_data& al1, const alleles_class::Allele_data& al2,
            std::vector<double>& counts, std::int32_t kind) {
  using allele_frequencies::getnam;
  const std::int64_t k2 = al2.nall;
  std::int64_t cell = 0;
  if (kind == 3) {
    // (a, a2) is one haplotype: a2 is its marker-2 allele.
    if (a == miss || a2 == miss) return;
    const std::int64_t i = getnam(a, al1), j = getnam(a2, al2);
    if (i == miss || j == miss) return;
    cell = ngeno + npair + (i - 1) * k2 + j;
  } else {
    if (a == miss || a2 == miss || b == miss || b2 == miss) return;
    const std::int64_t i1 = getnam(a, al1), i2 = getnam(a2, al1);
    const std::int64_t j1 = getnam(b, al2), j2 = getnam(b2, al2);
    if (i1 == miss || i2 == miss || j1 == miss || j2 == miss) return;
    if (kind == 1) {
      cell = (gindex(i1, i2) - 1) * al2.ngtp + gindex(j1, j2);
    } else {
      cell = ngeno + gindex((i1 - 1) * k2 + j1, (i2 - 1) * k2 + j2);
    }
  }
  if (cell >= 1 && static_cast<std::size_t>(cell) < counts.size()) counts[static_cast<std::size_t>(cell)] += 1.0;
}

void tabhap(std::int32_t a, std::int32_t b, const alleles_class::Allele_data& al1,
            const alleles_class::Allele_data& al2, std::vector<std::int32_t>& table) {
  using allele_frequencies::getnam;
  if (a == miss || b == miss) return;
  const std::int64_t i = getnam(a, al1), j = getnam(b, al2);
  if (i == miss || j == miss) return;
  const std::int64_t cell = (i - 1) * al2.nall + j;
  if (cell >= 1 && static_cast<std::size_t>(cell) < table.size()) ++table[static_cast<std::size_t>(cell)];
}

namespace {

// The kind of a trio at one marker whose three genotypes are observed.
std::uint8_t trio_kind(std::int32_t c1, std::int32_t c2, std::int32_t f1, std::int32_t f2, std::int32_t m1,
                       std::int32_t m2) {
  const auto same = [](std::int32_t x1, std::int32_t x2, std::int32_t y1, std::int32_t y2) {
    return (x1 == y1 && x2 == y2) || (x1 == y2 && x2 == y1);
  };
  if (c1 != c2 && same(c1, c2, f1, f2) && same(c1, c2, m1, m2)) return trio_ambiguous;
  if (f1 == f2 && m1 == m2 && f1 == m1) return trio_uninformative;
  return trio_informative;
}

}  // namespace

bool useld(std::int32_t c1a, std::int32_t c1b, std::int32_t c2a, std::int32_t c2b, std::int32_t f1a,
           std::int32_t f1b, std::int32_t f2a, std::int32_t f2b, std::int32_t m1a, std::int32_t m1b,
           std::int32_t m2a, std::int32_t m2b) {
  if (c1a <= 0 || c2a <= 0 || f1a <= 0 || f2a <= 0 || m1a <= 0 || m2a <= 0) return false;
  return usable(trio_kind(c1a, c1b, f1a, f1b, m1a, m1b), trio_kind(c2a, c2b, f2a, f2b, m2a, m2b));
}

namespace {

// The children of a nuclear family that the bit planes hold, at most.
constexpr std::int32_t plane_kids = 4;
// The planes: father and mother observed, heterozygous, 2/2; then for
// each child slot: observed, heterozygous, 2/2, the trio ambiguous, the
// trio uninformative, the transmissions determined, and each of them
// allele 2 (paternal and maternal, transmitted and untransmitted).
enum Plane : std::int32_t { pl_of, pl_hetf, pl_homf, pl_om, pl_hetm, pl_homm, pl_kids };
enum Slot_plane : std::int32_t { sp_ok, sp_het, sp_hom, sp_amb, sp_uni, sp_det, sp_pt, sp_pu, sp_mt, sp_mu, sp_count };
// The planes of a column whose families have at most kids children.
constexpr std::size_t planes_for(std::int32_t kids) { return static_cast<std::size_t>(pl_kids + kids * sp_count); }
constexpr std::int32_t slot_plane(std::int32_t s, std::int32_t sp) { return pl_kids + s * sp_count + sp; }
// A column's planes lie a block of eight words at a time (a vector of eight
// words, or two of four): block b holds words 8b .. 8b + 7 of each plane in
// turn, so that a step of the pairs' walk finds every plane at a fixed
// distance from the block (the words past the families 0).
constexpr std::size_t block_words = 8;
inline std::size_t plane_blocks(std::int32_t words) {
  return (static_cast<std::size_t>(words) + block_words - 1) / block_words;
}
// Where word w of a plane is, in a column of nplanes planes.
constexpr std::size_t word_at(std::size_t nplanes, std::int32_t plane, std::size_t w) {
  return w / block_words * nplanes * block_words + static_cast<std::size_t>(plane) * block_words + w % block_words;
}

// Whether active pedigree p is a nuclear family: two founders, the
// parents of every other member; fa and mo its father and mother.
bool nuclear_family(const ped_class::Ped_data& work, std::int32_t p, std::int32_t& fa, std::int32_t& mo) {
  const std::int32_t base = work.num[ix(p - 1)], end = work.num[ix(p)];
  if (work.nfound[ix(p)] != 2 || end - base <= 2) return false;
  fa = work.fa[ix(base + 3)];
  mo = work.mo[ix(base + 3)];
  bool nuclear = fa != mo && (fa == base + 1 || fa == base + 2) && (mo == base + 1 || mo == base + 2);
  for (std::int32_t i = base + 3; i <= end && nuclear; ++i) nuclear = work.fa[ix(i)] == fa && work.mo[ix(i)] == mo;
  return nuclear;
}

// Whether the nuclear family of pedigree p goes into the bit planes.
bool in_planes(const ped_class::Ped_data& work, std::int32_t p) {
  return work.num[ix(p)] - work.num[ix(p - 1)] - 2 <= plane_kids;
}

// The active pedigrees, each marked nuclear or not, and those of the bit
// planes numbered.
void find_families(const ped_class::Ped_data& work, Work& room) {
  if (markerscan::current_scan != 0 && room.families_scan == markerscan::current_scan) return;
  room.families_scan = markerscan::current_scan;
  room.families.clear();
  std::int32_t bit = 0;
  room.all_in_planes = true;
  room.plane_kids = 0;
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    if (work.actset[ix(p)] < 1) continue;
    Work::Family f{p, 0, 0, -1};
    std::int32_t fa = 0, mo = 0;
    if (nuclear_family(work, p, fa, mo)) {
      f.father = fa;
      f.mother = mo;
      if (in_planes(work, p)) {
        f.bit = bit++;
        room.plane_kids = std::max(room.plane_kids, work.num[ix(p)] - work.num[ix(p - 1)] - 2);
      }
    }
    room.all_in_planes = room.all_in_planes && f.bit >= 0;
    room.families.push_back(f);
  }
  room.plane_families = bit;
  // Where the members of the planes are in a .bed record.
  room.places.clear();
  if (work.pending.count == 0 || !room.all_in_planes) return;
  const std::size_t n = ix(bit);
  room.places.assign(n * ix(2 + room.plane_kids), 8u);
  for (const Work::Family& f : room.families) {
    const std::size_t b = ix(f.bit);
    room.places[b] = pending_snps::code_place(work, f.father);
    room.places[n + b] = pending_snps::code_place(work, f.mother);
    const std::int32_t first = work.num[ix(f.p - 1)] + 3;
    for (std::int32_t i = first; i <= work.num[ix(f.p)]; ++i)
      room.places[ix(2 + i - first) * n + b] = pending_snps::code_place(work, i);
  }
  const std::size_t rows = ix(2 + room.plane_kids);
  room.run_byte.assign(rows, -1);
  room.run_shift.assign(rows, 0);
  for (std::size_t r = 0; r < rows; ++r) {
    const std::uint32_t* at = room.places.data() + r * n;
    bool run = n > 0 && (at[0] & 8u) == 0;
    for (std::size_t f = 1; f < n && run; ++f) run = at[f] == at[0] + (static_cast<std::uint32_t>(f) << 4);
    if (!run) continue;
    room.run_byte[r] = static_cast<std::int32_t>(at[0] >> 4);
    room.run_shift[r] = at[0] & 7u;
  }
}

// The bit planes of a SNP's column from its .bed record r, every active
// pedigree a family of the planes: each member's genotype read once, the
// trios' kinds and transmissions worked out 64 families at a time by the
// rules of trio_kind and tdt::trans at two alleles (allele 2 where a bit is
// set).  The trio of three heterozygotes is given the mother's allele 2
// and the father's 1 (the phase a draw would give it changes no count:
// draw_trios).
void record_planes(const Marker& m, std::int32_t r, const ped_class::Ped_data& work, const Work& room, Column& c) {
  c.words = 0;
  if (m.alleles->nall != 2 || r <= 0 || !locus_types::isautosomal(m.type) || !room.all_in_planes) return;
  allele_frequencies::Named_column col;
  allele_frequencies::named_column(m.q, work, *m.alleles, col);
  std::array<std::uint8_t, 5> five{};
  allele_frequencies::record_codes(col, work, r, five);
  // The genotype of each code: 0 none, 1 = 1/1, 2 = 1/2, 3 = 2/2.
  const std::array<std::uint8_t, 8> code{five[0], five[1], five[2], five[3], five[4], five[4], five[4], five[4]};
  const unsigned char* const record = work.pending.records.get() + ix(r - 1) * work.pending.reclen;
  const std::int32_t nf = room.plane_families, kids = room.plane_kids;
  c.words = (nf + 63) / 64;
  const std::size_t words = ix(c.words), np = planes_for(room.plane_kids);
  c.planes.assign(plane_blocks(c.words) * block_words * np, 0);
  std::uint64_t* const q = c.planes.data();
  const auto plane = [&](std::int32_t pl, std::size_t w) -> std::uint64_t& { return q[word_at(np, pl, w)]; };
  // Observed, heterozygous and 2/2 of one member of each family in a word.
  // Each genotype's bits for eight codes in the bytes of a word at once:
  // a byte's low bit set where the code gives bit 1 (sel[0]) or bit 2
  // (sel[1]) of the genotype.
  std::array<std::array<std::uint64_t, 4>, 2> sel{};
  for (std::size_t k = 0; k < 4; ++k) {
    sel[0][k] = (code[k] & 1u) != 0 ? ~std::uint64_t{0} : 0;
    sel[1][k] = (code[k] & 2u) != 0 ? ~std::uint64_t{0} : 0;
  }
  const std::size_t reclen = work.pending.reclen;
  const auto genotypes = [&](std::int32_t role, std::size_t w, std::int32_t observed, std::int32_t het,
                             std::int32_t hom) {
    const std::uint32_t* const at = room.places.data() + ix(role) * ix(nf);
    const std::size_t from = 64 * w, to = std::min(from + 64, ix(nf));
    std::uint64_t lo = 0, hi = 0;
    std::size_t f = from;
    if (const std::int32_t first = room.run_byte[ix(role)]; first >= 0) {
      // Codes in consecutive bytes: eight at a time, each byte's low bit
      // gathered into one bit of eight by the multiplication.
      constexpr std::uint64_t ones = 0x0101010101010101ull, gather = 0x0102040810204080ull;
      const unsigned shift = room.run_shift[ix(role)];
      for (; f + 8 <= to && ix(first) + f + 8 <= reclen; f += 8) {
        std::uint64_t x;
        std::memcpy(&x, record + ix(first) + f, 8);
        const std::uint64_t b0 = (x >> shift) & ones, b1 = (x >> (shift + 1)) & ones;
        const std::uint64_t e0 = ~b0 & ~b1 & ones, e1 = b0 & ~b1, e2 = ~b0 & b1, e3 = b0 & b1;
        const std::uint64_t l = (e0 & sel[0][0]) | (e1 & sel[0][1]) | (e2 & sel[0][2]) | (e3 & sel[0][3]);
        const std::uint64_t h = (e0 & sel[1][0]) | (e1 & sel[1][1]) | (e2 & sel[1][2]) | (e3 & sel[1][3]);
        lo |= ((l * gather) >> 56) << (f - from);
        hi |= ((h * gather) >> 56) << (f - from);
      }
    }
    for (; f < to; ++f) {
      const unsigned g = code[pending_snps::code_at(record, at[f])];
      lo |= std::uint64_t{g & 1u} << (f - from);
      hi |= std::uint64_t{g >> 1} << (f - from);
    }
    plane(observed, w) = lo | hi;
    plane(het, w) = hi & ~lo;
    plane(hom, w) = hi & lo;
  };
  for (std::size_t w = 0; w < words; ++w) {
    genotypes(0, w, pl_of, pl_hetf, pl_homf);
    genotypes(1, w, pl_om, pl_hetm, pl_homm);
    const std::uint64_t of = plane(pl_of, w), hf = plane(pl_hetf, w), tf = plane(pl_homf, w);
    const std::uint64_t om = plane(pl_om, w), hm = plane(pl_hetm, w), tm = plane(pl_homm, w);
    const std::uint64_t f11 = of & ~hf & ~tf, m11 = om & ~hm & ~tm;
    for (std::int32_t s = 0; s < kids; ++s) {
      genotypes(2 + s, w, slot_plane(s, sp_ok), slot_plane(s, sp_het), slot_plane(s, sp_hom));
      const std::uint64_t oc = plane(slot_plane(s, sp_ok), w), hc = plane(slot_plane(s, sp_het), w),
                          tc = plane(slot_plane(s, sp_hom), w);
      const std::uint64_t all = oc & of & om, c11 = oc & ~hc & ~tc;
      const std::uint64_t a = all & hc & hf & hm, d = 0;
      // The child 1/1 and 2/2, each parent carrying its allele; the
      // heterozygote with the mother's 1 and the father's 2 (h12) or the
      // other way round (h21).
      const std::uint64_t d11 = all & c11 & ~tf & ~tm, d22 = all & tc & ~f11 & ~m11;
      const std::uint64_t het = all & hc & ~a;
      const std::uint64_t h12 = het & ~tm & (hf | tf), h21 = het & ~h12 & (hm | tm) & ~tf;
      plane(slot_plane(s, sp_amb), w) = a;
      plane(slot_plane(s, sp_uni), w) = all & ((f11 & m11) | (tf & tm));
      plane(slot_plane(s, sp_det), w) = d11 | d22 | h12 | h21 | a;
      plane(slot_plane(s, sp_mt), w) = d22 | h21 | (a & ~d);
      plane(slot_plane(s, sp_pt), w) = d22 | h12 | (a & d);
      plane(slot_plane(s, sp_mu), w) = ((d11 | h12) & hm) | ((d22 | h21) & tm) | (a & d);
      plane(slot_plane(s, sp_pu), w) = ((d11 | h21) & hf) | ((d22 | h12) & tf) | (a & ~d);
    }
  }
}

// The bit planes of a SNP's column.
void build_planes(const ped_class::Ped_data& work, const Work& room, Column& c) {
  std::int32_t n = 0;
  for (const Work::Family& f : room.families) n = std::max(n, f.bit + 1);
  c.words = (n + 63) / 64;
  const std::size_t np = planes_for(room.plane_kids);
  c.planes.assign(plane_blocks(c.words) * block_words * np, 0);
  if (c.words == 0) return;
  // The family's word of the first plane and its bit there.
  std::uint64_t* at = nullptr;
  std::uint64_t one = 0;
  const auto set = [&](std::int32_t plane, bool on) { at[ix(plane) * block_words] |= on ? one : 0; };
  const auto genotype = [&](std::int32_t i, std::int32_t observed, std::int32_t het, std::int32_t hom) {
    const auto u = ix(i);
    if (c.a[u] == miss) return;
    set(observed, true);
    set(het, c.a[u] != c.b[u]);
    set(hom, c.a[u] == 2);
  };
  for (const Work::Family& f : room.families) {
    if (f.bit < 0) continue;
    at = c.planes.data() + word_at(np, 0, ix(f.bit / 64));
    one = std::uint64_t{1} << (f.bit % 64);
    const std::int32_t p = f.p;
    genotype(f.father, pl_of, pl_hetf, pl_homf);
    genotype(f.mother, pl_om, pl_hetm, pl_homm);
    const std::int32_t first = work.num[ix(p - 1)] + 3;
    for (std::int32_t i = first; i <= work.num[ix(p)]; ++i) {
      const std::int32_t s = i - first;
      const auto u = ix(i);
      genotype(i, slot_plane(s, sp_ok), slot_plane(s, sp_het), slot_plane(s, sp_hom));
      set(slot_plane(s, sp_amb), c.trio[u] == trio_ambiguous);
      set(slot_plane(s, sp_uni), c.trio[u] == trio_uninformative);
      const bool det = c.mt[u] != miss && c.pt[u] != miss && c.mu[u] != miss && c.pu[u] != miss;
      set(slot_plane(s, sp_det), det);
      set(slot_plane(s, sp_pt), det && c.pt[u] == 2);
      set(slot_plane(s, sp_pu), det && c.pu[u] == 2);
      set(slot_plane(s, sp_mt), det && c.mt[u] == 2);
      set(slot_plane(s, sp_mu), det && c.mu[u] == 2);
    }
  }
}

}  // namespace

void take_draws(std::int64_t n) {
  rngs::Place p;
  if (rngs::here(p)) {
    rngs::go_to(rngs::ahead(p, n));
    return;
  }
  for (std::int64_t k = 0; k < n; ++k) (void)rngs::random();
}

std::int64_t trio_draws(const Work& room, const Column& c) {
  std::int64_t n = 0;
  const std::size_t words = ix(c.words);
  const std::size_t np = planes_for(room.plane_kids);
  for (std::int32_t s = 0; s < room.plane_kids; ++s)
    for (std::size_t w = 0; w < words; ++w) n += std::popcount(c.planes[word_at(np, slot_plane(s, sp_amb), w)]);
  return n;
}

void draw_trios(const Work& room, const Column& c) { take_draws(trio_draws(room, c)); }

void record_column(const Marker& m, const ped_class::Ped_data& work, const Work& room, Column& c) {
  record_planes(m, pending_snps::record_at(m.q, work), work, room, c);
}

void code_records(const std::vector<std::int32_t>& loci, const std::vector<std::int32_t>& locpos,
                  const std::vector<std::int32_t>& loctyp, std::int32_t weighting, const ped_class::Ped_data& work,
                  Work& room, std::vector<Coded>& coded, bool draw) {
  find_families(work, room);
  if (coded.size() < loci.size()) coded.resize(loci.size());
  const Work& shared = room;
  // The draws each column's trios take, counted beside its coding (their
  // sum is what the generator is moved on by).
  std::vector<std::int64_t> draws(draw ? loci.size() : 0, 0);
  parallel::for_ranges(loci.size(), 64, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      Coded& c = coded[i];
      const std::int32_t k = loci[i];
      freq(locpos[ix(k)], loctyp[ix(k)], weighting, work, c.freqs);
      c.locus = k;
      record_column({locpos[ix(k)], {}, loctyp[ix(k)], &c.freqs}, work, shared, c.column);
      if (draw) draws[i] = trio_draws(shared, c.column);
    }
  });
  if (!draw) return;
  std::int64_t n = 0;
  for (const std::int64_t d : draws) n += d;
  take_draws(n);
}

bool advance(Ahead& a, std::size_t i, const std::vector<std::int32_t>& locpos, const std::vector<std::int32_t>& loctyp,
             std::int32_t weighting, const ped_class::Ped_data& work, Work& room) {
  if (i < a.end) return false;
  std::swap(a.blocks[0], a.blocks[1]);
  a.blocks[0].resize(a.end - a.first);
  a.first = i;
  a.end = std::min(a.order.size(), i + a.block);
  a.loci.assign(a.order.begin() + static_cast<std::ptrdiff_t>(a.first),
                a.order.begin() + static_cast<std::ptrdiff_t>(a.end));
  code_records(a.loci, locpos, loctyp, weighting, work, room, a.blocks[1]);
  a.blocks[1].resize(a.loci.size());
  return true;
}

Rooms::Rooms(const Work& scan)
    : scan_(scan), rooms_(parallel::workers()), made_(rooms_.size(), 0), busy_(rooms_.size(), 0) {}

Rooms::Held::Held(Rooms& rooms) : rooms_(rooms) {
  {
    const std::lock_guard<std::mutex> lock(rooms.m_);
    while (slot_ + 1 < rooms.busy_.size() && rooms.busy_[slot_] != 0) ++slot_;
    rooms.busy_[slot_] = 1;
  }
  if (rooms.made_[slot_] == 0) {
    rooms.rooms_[slot_] = rooms.scan_;
    rooms.made_[slot_] = 1;
  }
}

Rooms::Held::~Held() {
  const std::lock_guard<std::mutex> lock(rooms_.m_);
  rooms_.busy_[slot_] = 0;
}

bool quiet_pairs(const Options& o) { return o.plevel < -1 && o.maxhap >= 4; }

bool records_serve(const ped_class::Ped_data& work, Work& room, std::int32_t plevel, bool unweighted,
                   const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
                   std::int32_t nloci) {
  room.from_records = false;
  if (work.pending.count == 0 || plevel >= 3 || !unweighted) return false;
  for (std::int32_t k = 1; k <= nloci; ++k) {
    const std::int32_t t = loctyp[ix(k)];
    if (!locus_types::isactivemarker(t)) continue;
    if (!locus_types::isautosomal(t) || pending_snps::record_at(locpos[ix(k)], work) == 0) return false;
  }
  room.families_scan = 0;
  find_families(work, room);
  room.from_records = room.all_in_planes && !room.families.empty();
  return room.from_records;
}

void code_column(const Marker& m, const ped_class::Ped_data& work, Work& room, Column& c) {
  const alleles_class::Allele_data& al = *m.alleles;
  if (room.from_records) {
    find_families(work, room);
    c.words = 0;
    const std::int32_t r = pending_snps::record_at(m.q, work);
    record_planes(m, r, work, room, c);
    draw_trios(room, c);
    return;
  }
  const std::size_t n = ix(work.nobs) + 1;
  c.a.assign(n, miss);
  c.b.assign(n, miss);
  allele_frequencies::Named_column col;
  allele_frequencies::named_column(m.q, work, al, col);
  const allele_frequencies::Named_walk walk = allele_frequencies::named_walk(col);
  // A SNP of a SNP store: its genotypes as codes in one walk (1 = 1/1,
  // 2 = 1/2, 3 = 2/2, 0 none).
  const bool coded = al.nall <= 2 && allele_frequencies::named_codes(col, work, al, room.codes);
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    if (work.actset[ix(p)] < 1) continue;
    if (coded) {
      constexpr std::array<std::int32_t, 4> lower{miss, 1, 1, 2}, upper{miss, 1, 2, 2};
      for (std::int32_t i = work.num[ix(p - 1)] + 1; i <= work.num[ix(p)]; ++i) {
        const std::size_t k = std::min<std::size_t>(room.codes[ix(i)], 3);
        c.a[ix(i)] = lower[k];
        c.b[ix(i)] = upper[k];
      }
      continue;
    }
    for (std::int32_t i = work.num[ix(p - 1)] + 1; i <= work.num[ix(p)]; ++i) {
      std::int32_t k1 = 0, k2 = 0;
      if (!allele_frequencies::named_genotype(walk, col, i, work, al, k1, k2)) continue;
      if (k1 == miss || k2 == miss || k1 <= 0 || k2 <= 0) continue;
      if (k1 > k2) std::swap(k1, k2);
      c.a[ix(i)] = k1;
      c.b[ix(i)] = k2;
    }
  }
  // The trios' kinds and transmissions at this marker, worked out once for
  // all the pairs the marker is in.
  c.trio.assign(n, trio_unobserved);
  c.mt.assign(n, miss);
  c.pt.assign(n, miss);
  c.mu.assign(n, miss);
  c.pu.assign(n, miss);
  const bool xlinked = locus_types::isxlinked(m.type);
  // One trio's kind and transmissions.
  const auto one = [&](std::size_t u, std::size_t uf, std::size_t um, bool son) {
    c.trio[u] = trio_kind(c.a[u], c.b[u], c.a[uf], c.b[uf], c.a[um], c.b[um]);
    if (son) from_mother(c.a[um], c.b[um], c.a[u], c.b[u], c.mt[u], c.mu[u]);
    else tdt::trans(c.a[uf], c.b[uf], c.a[um], c.b[um], c.a[u], c.b[u], c.mt[u], c.pt[u], c.mu[u], c.pu[u], 0);
  };
  // A SNP has 27 trios of genotypes (54 with the sons of an X-linked
  // marker): each worked out once and looked up, but for the trio of three
  // heterozygotes, whose transmissions are drawn at random trio by trio.
  struct Entry {
    std::uint8_t kind = trio_unobserved;
    std::int32_t mt = miss, pt = miss, mu = miss, pu = miss;
  };
  std::array<Entry, 54> table{};
  const bool snp = al.nall == 2;
  const auto code = [&](std::size_t u) { return static_cast<std::size_t>(c.a[u] + c.b[u] - 2); };  // 0, 1, 2
  if (snp) {
    constexpr std::int32_t lo[3] = {1, 1, 2}, hi[3] = {1, 2, 2};
    for (std::size_t e = 0; e < table.size(); ++e) {
      const std::size_t gc = (e / 9) % 3, gf = (e / 3) % 3, gm = e % 3;
      const bool son = e >= 27;
      if (!son && gc == 1 && gf == 1 && gm == 1) continue;  // drawn trio by trio
      Entry& t = table[e];
      t.kind = trio_kind(lo[gc], hi[gc], lo[gf], hi[gf], lo[gm], hi[gm]);
      if (son) from_mother(lo[gm], hi[gm], lo[gc], hi[gc], t.mt, t.mu);
      else tdt::trans(lo[gf], hi[gf], lo[gm], hi[gm], lo[gc], hi[gc], t.mt, t.pt, t.mu, t.pu, 0);
    }
  }
  for (std::int32_t p = 1; p <= work.nped; ++p) {
    if (work.actset[ix(p)] < 1) continue;
    const std::int32_t base = work.num[ix(p - 1)], end = work.num[ix(p)];
    for (std::int32_t i = base + work.nfound[ix(p)] + 1; i <= end; ++i) {
      const std::int32_t f = work.fa[ix(i)], mo = work.mo[ix(i)];
      if (f == miss || mo == miss || f <= base || f > end || mo <= base || mo > end) continue;
      const auto u = ix(i), uf = ix(f), um = ix(mo);
      if (c.a[u] == miss || c.a[uf] == miss || c.a[um] == miss) continue;
      const bool son = xlinked && work.sex[u] != 2;
      if (!snp) {
        one(u, uf, um, son);
        continue;
      }
      const std::size_t e = (son ? 27 : 0) + code(u) * 9 + code(uf) * 3 + code(um);
      if (!son && e == 13) {
        one(u, uf, um, son);
        continue;
      }
      const Entry& t = table[e];
      c.trio[u] = t.kind;
      c.mt[u] = t.mt;
      c.pt[u] = t.pt;
      c.mu[u] = t.mu;
      c.pu[u] = t.pu;
    }
  }
  c.words = 0;
  if (al.nall == 2 && locus_types::isautosomal(m.type)) {
    find_families(work, room);
    build_planes(work, room, c);
  }
}

void gather(const Options& o, const Marker& m1, const Marker& m2, const ped_class::Ped_data& work, Work& room,
            bool fill_counts) {
  code_column(m1, work, room, room.c1);
  code_column(m2, work, room, room.c2);
  gather(o, m1, room.c1, m2, room.c2, work, room, fill_counts);
}

namespace {

// What the nuclear families of the bit planes give a pair of SNPs
// (Counts): the unphased genotypes [3 x + y] (x, y: 0 1/1, 1 1/2, 2 2/2 at
// the first and second SNP) of the independent members and, apart or
// among them, of the members of trios that showed no phase (coarse), and
// the phase-known haplotype pairs, each pair of haplotypes once whichever
// comes first: [4 (a - 1) + b - 1] for a <= b (haplotype (i, j) = 2 (i - 1)
// + j), the cells a > b unused.
// The counting works on words of 64 families or on vectors of several
// such words: W the word, C what counting its bits gives (bits(W)), A the
// sums those are added to across the words (fold).  A plain word's bits
// are counted into an integer; a vector of four words (AVX2, which has no
// instruction for it) into the bit count of each of its 32 bytes, added
// up in bytes for a few steps of the walk and then folded into the
// integers; a vector of eight words where the processor counts each
// word's bits itself.
// (The cells are set by clear(), only those in use: a zeroed block of this
// size costs a pair more than its counting where the families are few.)
template <class C>
struct Counts {
  std::array<C, 9> unphased;  // independent members
  std::array<C, 9> coarse;    // members of trios that showed no phase
  std::array<C, 16> pairs;
};
// The cells of the pairs in use, a <= b.
constexpr std::array<std::size_t, 10> pair_cells = {0, 1, 2, 3, 5, 6, 7, 10, 11, 15};
template <bool split, class C>
[[gnu::always_inline]] inline void clear(Counts<C>& n) {
  for (std::size_t c = 0; c < 9; ++c) n.unphased[c] = C{};
  if constexpr (split)
    for (std::size_t c = 0; c < 9; ++c) n.coarse[c] = C{};
  for (const std::size_t c : pair_cells) n.pairs[c] = C{};
}

[[gnu::always_inline]] inline std::int32_t bits(std::uint64_t v) { return std::popcount(v); }
[[gnu::always_inline]] inline std::uint64_t load(const std::uint64_t* p, std::uint64_t) { return *p; }
[[gnu::always_inline, maybe_unused]] inline void fold(std::int32_t& a, std::int32_t c) { a += c; }
[[gnu::always_inline]] inline bool any(std::uint64_t v) { return v != 0; }
// The steps of the walk whose counts C holds before they are folded (bytes
// hold five: a cell gets at most 8 x 6 a step).
template <class C>
constexpr std::size_t steps_per_fold = 1;
// The vector roads are built by gcc alone: clang refuses a vector handed
// between inlined routines that are not themselves built for it.
#if !defined(__clang__)
#define KINDROVA_VECTOR_PLANES 1
// (Vectors are passed only between routines inlined into the ones built
// for such processors: no call passes one, whatever the calling convention.)
#pragma GCC diagnostic ignored "-Wpsabi"
using Vector4 = std::uint64_t __attribute__((vector_size(32)));
using Bytes32 = std::uint8_t __attribute__((vector_size(32)));
using Vector8 = std::uint64_t __attribute__((vector_size(64)));
[[gnu::always_inline]] inline Vector4 load(const std::uint64_t* p, Vector4) {
  Vector4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline Vector8 load(const std::uint64_t* p, Vector8) {
  Vector8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// (Inlined into the routines built for such processors.)  Each byte's
// bits: its two halves looked up in a table of sixteen.
[[gnu::target("avx2")]] inline Bytes32 bits(Vector4 v) {
  const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2,
                                         2, 3, 2, 3, 3, 4);
  const __m256i low = _mm256_set1_epi8(0x0f);
  const auto x = reinterpret_cast<__m256i>(v);
  const __m256i lo = _mm256_and_si256(x, low), hi = _mm256_and_si256(_mm256_srli_epi16(x, 4), low);
  return reinterpret_cast<Bytes32>(_mm256_add_epi8(_mm256_shuffle_epi8(table, lo), _mm256_shuffle_epi8(table, hi)));
}
[[gnu::target("avx2")]] inline void fold(std::int32_t& a, Bytes32 c) {
  const __m256i s = _mm256_sad_epu8(reinterpret_cast<__m256i>(c), _mm256_setzero_si256());
  const __m128i t = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
  a += static_cast<std::int32_t>(_mm_cvtsi128_si64(t) + _mm_extract_epi64(t, 1));
}
template <>
constexpr std::size_t steps_per_fold<Bytes32> = 5;
[[gnu::target("avx2")]] inline bool any(Vector4 v) {
  return _mm256_testz_si256(reinterpret_cast<__m256i>(v), reinterpret_cast<__m256i>(v)) == 0;
}
[[gnu::target("avx512f,avx512vpopcntdq")]] inline Vector8 bits(Vector8 v) {
  return reinterpret_cast<Vector8>(_mm512_popcnt_epi64(reinterpret_cast<__m512i>(v)));
}
[[gnu::target("avx512f")]] inline bool any(Vector8 v) {
  return _mm512_test_epi64_mask(reinterpret_cast<__m512i>(v), reinterpret_cast<__m512i>(v)) != 0;
}
#endif

// Members of mask by their genotypes at the two SNPs into cells, but for
// the first cell of each row (x, 0), which gets the row's total: rows()
// makes it the cell at the end.  (Without branches but for a mask without
// members: which cells a word fills follows the data.)
template <class W, class C>
[[gnu::always_inline]] inline void genotype_counts(W mask, W het1, W hom1, W het2, W hom2, std::array<C, 9>& cells) {
  if (!any(mask)) return;
  const W by1[3] = {mask & ~het1 & ~hom1, mask & het1, mask & hom1};
  for (std::int32_t x = 0; x < 3; ++x) {
    const W m = by1[x];
    cells[ix(3 * x)] += bits(m);
    cells[ix(3 * x + 1)] += bits(m & het2);
    cells[ix(3 * x + 2)] += bits(m & hom2);
  }
}
// The rows' totals of genotype_counts into their first cells.
inline void rows(std::array<std::int32_t, 9>& cells) {
  for (std::size_t x = 0; x < 3; ++x) cells[3 * x] -= cells[3 * x + 1] + cells[3 * x + 2];
}

// Pairs of haplotypes (x1, x2) and (y1, y2) of the members of mask, allele
// 2 where a bit is set.  A member's pair is (a, b) or (b, a), never both,
// so the two are counted in one.
template <class W, class C>
[[gnu::always_inline]] inline void pair_counts(W mask, W x1, W x2, W y1, W y2, std::array<C, 16>& pairs) {
  const W xs[4] = {mask & ~x1 & ~x2, mask & ~x1 & x2, mask & x1 & ~x2, mask & x1 & x2};
  const W ys[4] = {~y1 & ~y2, ~y1 & y2, y1 & ~y2, y1 & y2};
  for (std::int32_t a = 0; a < 4; ++a) {
    pairs[ix(5 * a)] += bits(xs[a] & ys[a]);
    for (std::int32_t b = a + 1; b < 4; ++b) pairs[ix(4 * a + b)] += bits((xs[a] & ys[b]) | (xs[b] & ys[a]));
  }
}
// Cells counted in a step added to the sums.
template <std::size_t n, class C>
[[gnu::always_inline]] inline void add_cells(const std::array<C, n>& step, std::array<C, n>& sums) {
  for (std::size_t c = 0; c < n; ++c) sums[c] += step[c];
}

// The counts of a pair of SNP columns with bit planes, as the nuclear road
// of gather takes the families one by one, a word or vector at a time:
// kids the most children a family of the planes has.  With split the
// members of trios that showed no phase are counted apart (coarse), else
// among the independent members (the closed form needs no more).
template <std::int32_t kids, bool split, class W, class C, class A>
[[gnu::always_inline]] inline void plane_counts_body(const Column& c1, const Column& c2, bool parental,
                                                     Counts<A>& total) {
  constexpr std::size_t step = sizeof(W) / sizeof(std::uint64_t);
  constexpr std::size_t np = planes_for(kids);
  const std::size_t nw = (ix(c1.words) + step - 1) / step * step;
  const std::uint64_t* q1 = c1.planes.data();
  const std::uint64_t* q2 = c2.planes.data();
  // The sums of a few steps, in C, then folded into the totals; where C is
  // A, the totals themselves.
  constexpr std::size_t fold_every = steps_per_fold<C>;
  Counts<C> own;
  if constexpr (!std::is_same_v<C, A>) clear<split>(own);
  Counts<C>& n = [&]() -> Counts<C>& {
    if constexpr (std::is_same_v<C, A>) return total;
    else return own;
  }();
  std::size_t steps = 0;
  for (std::size_t w = 0; w < nw; w += step) {
    const std::uint64_t* const b1 = q1 + word_at(np, 0, w);
    const std::uint64_t* const b2 = q2 + word_at(np, 0, w);
    // (Inlined, as every routine a vector passes through.)
    const auto p1 = [&](std::int32_t plane) __attribute__((always_inline)) {
      return load(b1 + ix(plane) * block_words, W{});
    };
    const auto p2 = [&](std::int32_t plane) __attribute__((always_inline)) {
      return load(b2 + ix(plane) * block_words, W{});
    };
    const W tf = p1(pl_of) & p2(pl_of), tm = p1(pl_om) & p2(pl_om), both = tf & tm;
    W taken{}, tried{}, pt1{}, pu1{}, mt1{}, mu1{}, pt2{}, pu2{}, mt2{}, mu2{}, det{};
    // The first child of each family whose trio is observed at both markers.
    std::array<W, kids> first_tried{};
    for (std::int32_t k = 0; k < kids; ++k) {
      const auto s1 = [&](std::int32_t sp) __attribute__((always_inline)) { return p1(slot_plane(k, sp)); };
      const auto s2 = [&](std::int32_t sp) __attribute__((always_inline)) { return p2(slot_plane(k, sp)); };
      // The trio observed at both markers, and the trio rule; the first
      // such child of a family gives its phase.
      const W observed = both & s1(sp_ok) & s2(sp_ok);
      first_tried[ix(k)] = observed & ~tried;
      tried |= observed;
      const W usable = observed & ~(s1(sp_amb) & ~s2(sp_uni)) & ~(s2(sp_amb) & ~s1(sp_uni));
      const W first = usable & ~taken;
      taken |= usable;
      const W d = first & s1(sp_det) & s2(sp_det);
      det |= d;
      pt1 |= d & s1(sp_pt);
      pu1 |= d & s1(sp_pu);
      mt1 |= d & s1(sp_mt);
      mu1 |= d & s1(sp_mu);
      pt2 |= d & s2(sp_pt);
      pu2 |= d & s2(sp_pu);
      mt2 |= d & s2(sp_mt);
      mu2 |= d & s2(sp_mu);
    }
    // (Each step's counts summed in registers, then added to the sums.)
    {
      std::array<C, 16> pairs{};
      if (parental) {
        pair_counts(det, pt1, pt2, pu1, pu2, pairs);
        pair_counts(det, mt1, mt2, mu1, mu2, pairs);
      } else {
        pair_counts(det, mt1, mt2, pt1, pt2, pairs);
      }
      for (const std::size_t c : pair_cells) n.pairs[c] += pairs[c];
    }
    // Parents without a trio observed at both markers are independent
    // members; with one parent typed, that one; with neither, every typed
    // child.  A trio observed that shows no phase gives its parents (in the
    // offspring mode its child) to the trios' block.
    const W alone = both & ~tried, unshown = tried & ~taken;
    const W neither = ~tf & ~tm;
    if constexpr (split) {
      genotype_counts(alone | (tf & ~tm), p1(pl_hetf), p1(pl_homf), p2(pl_hetf), p2(pl_homf), n.unphased);
      genotype_counts(alone | (tm & ~tf), p1(pl_hetm), p1(pl_homm), p2(pl_hetm), p2(pl_homm), n.unphased);
      if (parental) {
        genotype_counts(unshown, p1(pl_hetf), p1(pl_homf), p2(pl_hetf), p2(pl_homf), n.coarse);
        genotype_counts(unshown, p1(pl_hetm), p1(pl_homm), p2(pl_hetm), p2(pl_homm), n.coarse);
      }
      for (std::int32_t k = 0; k < kids; ++k) {
        const auto s1 = [&](std::int32_t sp) __attribute__((always_inline)) { return p1(slot_plane(k, sp)); };
        const auto s2 = [&](std::int32_t sp) __attribute__((always_inline)) { return p2(slot_plane(k, sp)); };
        genotype_counts(neither & s1(sp_ok) & s2(sp_ok), s1(sp_het), s1(sp_hom), s2(sp_het), s2(sp_hom), n.unphased);
        if (!parental)
          genotype_counts(first_tried[ix(k)] & unshown, s1(sp_het), s1(sp_hom), s2(sp_het), s2(sp_hom), n.coarse);
      }
    } else {
      // The same members in fewer counts: the masks of one member's planes
      // are disjoint (alone, one parent typed and unshown; neither parent
      // typed and a child's trio observed).
      const W shown_not = parental ? unshown : W{};
      std::array<C, 9> cells{};
      genotype_counts(alone | (tf & ~tm) | shown_not, p1(pl_hetf), p1(pl_homf), p2(pl_hetf), p2(pl_homf), cells);
      genotype_counts(alone | (tm & ~tf) | shown_not, p1(pl_hetm), p1(pl_homm), p2(pl_hetm), p2(pl_homm), cells);
      for (std::int32_t k = 0; k < kids; ++k) {
        const auto s1 = [&](std::int32_t sp) __attribute__((always_inline)) { return p1(slot_plane(k, sp)); };
        const auto s2 = [&](std::int32_t sp) __attribute__((always_inline)) { return p2(slot_plane(k, sp)); };
        const W child = (neither & s1(sp_ok) & s2(sp_ok)) | (parental ? W{} : first_tried[ix(k)] & unshown);
        genotype_counts(child, s1(sp_het), s1(sp_hom), s2(sp_het), s2(sp_hom), cells);
      }
      add_cells(cells, n.unphased);
    }
    if constexpr (!std::is_same_v<C, A>) {
      if (++steps == fold_every || w + step >= nw) {
        for (std::size_t c = 0; c < 9; ++c) fold(total.unphased[c], own.unphased[c]);
        if constexpr (split)
          for (std::size_t c = 0; c < 9; ++c) fold(total.coarse[c], own.coarse[c]);
        for (const std::size_t c : pair_cells) fold(total.pairs[c], own.pairs[c]);
        clear<split>(own);
        steps = 0;
      }
    }
  }
}

// (Each number of children its own loop.)
template <bool split, class W, class C, class A>
[[gnu::always_inline]] inline void plane_counts_of(const Column& c1, const Column& c2, std::int32_t kids,
                                                   bool parental, Counts<A>& n) {
  switch (kids) {
    case 1: plane_counts_body<1, split, W, C>(c1, c2, parental, n); break;
    case 2: plane_counts_body<2, split, W, C>(c1, c2, parental, n); break;
    case 3: plane_counts_body<3, split, W, C>(c1, c2, parental, n); break;
    default: plane_counts_body<plane_kids, split, W, C>(c1, c2, parental, n); break;
  }
}

// One road per kind of processor, each the same counts.
template <bool split>
void plane_counts_words(const Column& c1, const Column& c2, std::int32_t kids, bool parental,
                        Counts<std::int32_t>& n) {
  plane_counts_of<split, std::uint64_t, std::int32_t>(c1, c2, kids, parental, n);
}
// The same with the processor's population count.
template <bool split>
[[gnu::target("popcnt")]] void plane_counts_popcnt(const Column& c1, const Column& c2, std::int32_t kids,
                                                   bool parental, Counts<std::int32_t>& n) {
  plane_counts_of<split, std::uint64_t, std::int32_t>(c1, c2, kids, parental, n);
}
#if defined(KINDROVA_VECTOR_PLANES)
template <class A>
std::int32_t lanes(A x) {
  std::int64_t t = 0;
  for (std::size_t k = 0; k < sizeof(A) / sizeof(std::uint64_t); ++k) t += static_cast<std::int64_t>(x[k]);
  return static_cast<std::int32_t>(t);
}
template <bool split, class A>
void add_lanes(const Counts<A>& v, Counts<std::int32_t>& n) {
  for (std::size_t c = 0; c < 9; ++c) n.unphased[c] = lanes(v.unphased[c]);
  if constexpr (split)
    for (std::size_t c = 0; c < 9; ++c) n.coarse[c] = lanes(v.coarse[c]);
  for (const std::size_t c : pair_cells) n.pairs[c] = lanes(v.pairs[c]);
}
// Four words at a time (AVX2).
template <bool split>
[[gnu::target("avx2,popcnt"), gnu::flatten]] void plane_counts_avx2(const Column& c1, const Column& c2,
                                                                    std::int32_t kids, bool parental,
                                                                    Counts<std::int32_t>& n) {
  plane_counts_of<split, Vector4, Bytes32>(c1, c2, kids, parental, n);
}
// Eight words at a time, where the processor counts the bits of each word
// of a vector at once.
template <bool split>
[[gnu::target("avx512f,avx512vpopcntdq"), gnu::flatten]] void plane_counts_avx512(const Column& c1,
                                                                                  const Column& c2,
                                                                                  std::int32_t kids, bool parental,
                                                                                  Counts<std::int32_t>& n) {
  Counts<Vector8> v;
  clear<split>(v);
  plane_counts_of<split, Vector8, Vector8>(c1, c2, kids, parental, v);
  add_lanes<split>(v, n);
}
// The road this processor takes: 2 eight words, 1 four words, 0 a word at
// a time.
const int cpu_vectors = (__builtin_cpu_init(), __builtin_cpu_supports("avx512vpopcntdq") != 0 &&
                                                   __builtin_cpu_supports("avx512f") != 0
                                               ? 2
                                           : __builtin_cpu_supports("avx2") != 0 ? 1
                                                                                 : 0);
#endif

// The counts of a pair of SNP columns with bit planes on the road taken
// (room: its plane_kids).
template <bool split>
void plane_counts(const Column& c1, const Column& c2, std::int32_t kids, bool parental, Counts<std::int32_t>& n) {
  clear<split>(n);
  Road r = road;
  if (r == Road::best || !offers(r)) {
    r = cpu_features::popcount ? Road::popcount : Road::words;
#if defined(KINDROVA_VECTOR_PLANES)
    if (cpu_vectors == 2) r = Road::vectors8;
    else if (cpu_vectors == 1) r = Road::vectors4;
#endif
  }
  switch (r) {
#if defined(KINDROVA_VECTOR_PLANES)
    case Road::vectors8: plane_counts_avx512<split>(c1, c2, kids, parental, n); break;
    case Road::vectors4: plane_counts_avx2<split>(c1, c2, kids, parental, n); break;
#endif
    case Road::popcount: plane_counts_popcnt<split>(c1, c2, kids, parental, n); break;
    default: plane_counts_words<split>(c1, c2, kids, parental, n); break;
  }
  rows(n.unphased);
  if constexpr (split) rows(n.coarse);
}

}  // namespace

bool offers(Road r) {
  switch (r) {
    case Road::best:
    case Road::words: return true;
    case Road::popcount: return cpu_features::popcount;
#if defined(KINDROVA_VECTOR_PLANES)
    case Road::vectors4: return cpu_vectors >= 1;
    case Road::vectors8: return cpu_vectors == 2;
#endif
    default: return false;
  }
}

void gather(const Options& o, const Marker& m1, const Column& c1, const Marker& m2, const Column& c2,
            const ped_class::Ped_data& work, Work& room, bool fill_counts) {
  const alleles_class::Allele_data& al1 = *m1.alleles;
  const alleles_class::Allele_data& al2 = *m2.alleles;
  const std::int64_t k1 = al1.nall, k2 = al2.nall;
  const std::int64_t h = k1 * k2;
  const std::int64_t g2 = al2.ngtp;
  const std::int64_t ngeno = static_cast<std::int64_t>(al1.ngtp) * g2;
  const std::int64_t npair = h * (h + 1) / 2;
  // Room behind the cells for the K1 + K2 allele frequencies of the fit.
  const std::int64_t size = fill_counts ? ngeno + npair + h + k1 + k2 + 1 : 1;
  // The sizes are worked out in 64 bits; a table that the fits cannot index (32
  // bits) is more than memory holds anyway: the program stops as for any
  // allocation beyond the memory limit.
  constexpr std::int64_t most_cells = std::numeric_limits<std::int32_t>::max();
  if (size > most_cells || h + 1 > most_cells || (fill_counts && h * h > most_cells)) units::out_of_memory();
  room.counts.assign(static_cast<std::size_t>(size), 0.0);
  room.tally.assign(static_cast<std::size_t>(size), 0);
  room.coarse_tally.assign(static_cast<std::size_t>(fill_counts ? ngeno + 1 : 1), 0);
  room.table.assign(static_cast<std::size_t>(h + 1), 0);
  Gathered& g = room.gathered;
  g = Gathered{};
  const bool autosomal = locus_types::isautosomal(m1.type);
  const bool xlinked = locus_types::isxlinked(m1.type);
  const bool parental = o.mode == 1;
  const bool listing = o.plevel >= 3;
  if (listing) {
    outstream::line("  Informative Parent     Trans  Not Tr");
    outstream::line("Pedigree  ID      Sex    1   2   1   2");
  }
  // Counted in integers (an integer cell added to again and again waits
  // less than a real one), copied into the count vector at the end.
  std::int32_t* counts = room.tally.data();
  std::int32_t* table = room.table.data();
  // Observations by allele positions (missing: not counted).
  const auto unphased = [&](std::int32_t a, std::int32_t a2, std::int32_t b, std::int32_t b2) {
    ++g.unphased;
    if (fill_counts) ++counts[(gindex(a, a2) - 1) * g2 + gindex(b, b2)];
  };
  // A member of a trio that showed no phase: unphased, and in the trios' block.
  std::int32_t* coarse_counts = room.coarse_tally.data();
  const auto coarse = [&](std::int32_t a, std::int32_t a2, std::int32_t b, std::int32_t b2) {
    unphased(a, a2, b, b2);
    ++g.coarse;
    if (fill_counts) ++coarse_counts[(gindex(a, a2) - 1) * g2 + gindex(b, b2)];
  };
  const auto pair = [&](std::int32_t a, std::int32_t a2, std::int32_t b, std::int32_t b2) {
    if (a == miss || a2 == miss || b == miss || b2 == miss) return;
    g.paired += 2;
    if (fill_counts) ++counts[ngeno + gindex((a - 1) * k2 + b, (a2 - 1) * k2 + b2)];
  };
  const auto single = [&](std::int32_t a, std::int32_t b) {
    if (a == miss || b == miss) return;
    ++g.single;
    if (fill_counts) ++counts[ngeno + npair + (a - 1) * k2 + b];
  };
  const auto tab = [&](std::int32_t a, std::int32_t b) {
    if (a != miss && b != miss) ++table[(a - 1) * k2 + b];
  };
  // Allele codes for the listing.
  const auto code1 = [&](std::int32_t a) { return a == miss ? miss : al1.alleles[ix(a)]; };
  const auto code2 = [&](std::int32_t b) { return b == miss ? miss : al2.alleles[ix(b)]; };
  const auto list_parent = [&](std::int32_t i, char role, std::int32_t t1, std::int32_t t2, std::int32_t u1,
                               std::int32_t u2) {
    outstream::line(who10(work, i) + " " + role + "  " + a3(code1(t1)) + a3(code2(t2)) + a3(code1(u1)) +
                    a3(code2(u2)));
  };
  const std::int32_t* a1 = c1.a.data();
  const std::int32_t* b1 = c1.b.data();
  const std::int32_t* a2 = c2.a.data();
  const std::int32_t* b2 = c2.b.data();
  const std::uint8_t* trio1 = c1.trio.data();
  const std::uint8_t* trio2 = c2.trio.data();
  const std::size_t most = ix(std::max(work.maxsiz, 1)) + 1;
  if (room.flags.size() < most) room.flags.resize(most);
  if (room.tried.size() < most) room.tried.resize(most);
  std::uint8_t* flag = room.flags.data();
  std::int32_t* tried = room.tried.data();
  find_families(work, room);
  // Pairs of SNPs: the nuclear families of the bit planes 64 at a time, as
  // the nuclear road below takes them one by one.
  const bool planes = k1 == 2 && k2 == 2 && autosomal && !listing && c1.words > 0 && c1.words == c2.words;
  if (planes) {
    Counts<std::int32_t> n;
    plane_counts<true>(c1, c2, room.plane_kids, parental, n);
    for (std::int32_t x = 0; x < 9; ++x) {
      g.unphased += n.unphased[ix(x)] + n.coarse[ix(x)];
      g.coarse += n.coarse[ix(x)];
      if (fill_counts) {
        counts[(x / 3) * g2 + x % 3 + 1] += n.unphased[ix(x)] + n.coarse[ix(x)];
        coarse_counts[(x / 3) * g2 + x % 3 + 1] += n.coarse[ix(x)];
      }
    }
    for (std::int32_t c = 0; c < 16; ++c) {
      const std::int32_t hx = 1 + (c >> 2), hy = 1 + (c & 3);
      if (hx > hy) continue;
      const std::int32_t k = n.pairs[ix(c)];
      g.paired += 2 * k;
      if (fill_counts) counts[ngeno + gindex(hx, hy)] += k;
      table[hx] += k;
      table[hy] += k;
    }
  }
  // The families the planes do not hold, one by one.
  for (const Work::Family& family : planes && room.all_in_planes ? std::span<const Work::Family>{}
                                                                 : std::span<const Work::Family>{room.families}) {
    const std::int32_t p = family.p;
    if (planes && family.bit >= 0) continue;
    if (family.father != 0 && autosomal && !listing) {
      // A nuclear family at an autosomal pair: both parents typed, the
      // first child whose trio shows phase gives their haplotypes (or its
      // own); without one, a trio observed at both markers gives its
      // parents (in the offspring mode its child) to the trios' block, and
      // without that the parents are independent members; one parent typed
      // is one independent member; neither, every typed child is.
      const std::int32_t f = family.father, m = family.mother;
      const std::int32_t first = work.num[ix(p - 1)] + 3, end = work.num[ix(p)];
      const bool tf = a1[f] != miss && a2[f] != miss, tm = a1[m] != miss && a2[m] != miss;
      if (tf && tm) {
        std::int32_t i = first, seen = 0;
        for (; i <= end && !usable(trio1[i], trio2[i]); ++i)
          if (seen == 0 && trio1[i] != trio_unobserved && trio2[i] != trio_unobserved) seen = i;
        if (i <= end) {
          const auto u = ix(i);
          if (parental) {
            pair(c1.pt[u], c1.pu[u], c2.pt[u], c2.pu[u]);
            tab(c1.pt[u], c2.pt[u]);
            tab(c1.pu[u], c2.pu[u]);
            pair(c1.mt[u], c1.mu[u], c2.mt[u], c2.mu[u]);
            tab(c1.mt[u], c2.mt[u]);
            tab(c1.mu[u], c2.mu[u]);
          } else {
            pair(c1.mt[u], c1.pt[u], c2.mt[u], c2.pt[u]);
            tab(c1.mt[u], c2.mt[u]);
            tab(c1.pt[u], c2.pt[u]);
          }
        } else if (seen != 0 && !parental) {
          coarse(a1[seen], b1[seen], a2[seen], b2[seen]);
        } else {
          const std::int32_t one = std::min(f, m), two = std::max(f, m);
          if (seen != 0) {
            coarse(a1[one], b1[one], a2[one], b2[one]);
            coarse(a1[two], b1[two], a2[two], b2[two]);
          } else {
            unphased(a1[one], b1[one], a2[one], b2[one]);
            unphased(a1[two], b1[two], a2[two], b2[two]);
          }
        }
      } else if (tf) {
        unphased(a1[f], b1[f], a2[f], b2[f]);
      } else if (tm) {
        unphased(a1[m], b1[m], a2[m], b2[m]);
      } else {
        for (std::int32_t i = first; i <= end; ++i)
          if (a1[i] != miss && a2[i] != miss) unphased(a1[i], b1[i], a2[i], b2[i]);
      }
      continue;
    }
    const std::int32_t base = work.num[ix(p - 1)];
    const std::int32_t size = work.num[ix(p)] - base;
    const std::int32_t nfound = work.nfound[ix(p)];
    // Position within the pedigree of a parent, 0 for none.
    const auto local = [&](std::int32_t i) { return i != miss && i > base && i <= base + size ? i - base : 0; };
    // Flags in pedigree order.
    for (std::int32_t j = 1; j <= size; ++j) {
      const std::int32_t i = base + j;
      flag[j] = 0;
      if (a1[i] == miss || a2[i] == miss) continue;
      if (j <= nfound) {
        flag[j] = 1;
        continue;
      }
      const std::int32_t jf = local(work.fa[ix(i)]), jm = local(work.mo[ix(i)]);
      flag[j] = (jf != 0 && flag[jf] != 0) || (jm != 0 && flag[jm] != 0) ? 0 : 1;
    }
    // A parent used for a trio is unflagged, and with a non-founder parent
    // his flagged full and half siblings too.
    const auto unflag = [&](std::int32_t jp) {
      flag[jp] = 0;
      if (jp <= nfound) return;
      const std::int32_t ip = base + jp;
      const std::int32_t pf = work.fa[ix(ip)], pm = work.mo[ix(ip)];
      for (std::int32_t j = nfound + 1; j <= size; ++j) {
        const std::int32_t i = base + j;
        if (flag[j] != 0 && ((pf != miss && work.fa[ix(i)] == pf) || (pm != miss && work.mo[ix(i)] == pm)))
          flag[j] = 0;
      }
    };
    // tried[j]: member j was a flagged parent of a trio observed at both
    // markers (in the offspring mode a mother holds her first such child).
    for (std::int32_t j = 1; j <= size; ++j) tried[j] = 0;
    for (std::int32_t j = nfound + 1; j <= size; ++j) {
      const std::int32_t i = base + j;
      const std::int32_t jf = local(work.fa[ix(i)]), jm = local(work.mo[ix(i)]);
      const bool fflag = jf != 0 && flag[jf] != 0;
      const bool mflag = jm != 0 && flag[jm] != 0;
      if (!fflag && !mflag) continue;
      // A trio needs both parents and the child observed at both markers.
      if (trio1[i] == trio_unobserved || trio2[i] == trio_unobserved) continue;
      const bool son = xlinked && work.sex[ix(i)] != 2;
      if (fflag && !son && tried[jf] == 0) tried[jf] = j;
      if (mflag && tried[jm] == 0) tried[jm] = j;
      if (!usable(trio1[i], trio2[i])) continue;
      const std::int32_t f = base + jf, m = base + jm;
      const std::int32_t mt1 = c1.mt[ix(i)], pt1 = c1.pt[ix(i)], mu1 = c1.mu[ix(i)], pu1 = c1.pu[ix(i)];
      const std::int32_t mt2 = c2.mt[ix(i)], pt2 = c2.pt[ix(i)], mu2 = c2.mu[ix(i)], pu2 = c2.pu[ix(i)];
      if (!son) {
        if (fflag) {
          if (autosomal && parental) {
            pair(pt1, pu1, pt2, pu2);
            tab(pt1, pt2);
            tab(pu1, pu2);
          } else if (xlinked) {
            single(pt1, pt2);
            tab(pt1, pt2);
          }
          unflag(jf);
          if (listing) list_parent(f, 'm', pt1, pt2, pu1, pu2);
        }
      }
      if (mflag) {
        if (parental) {
          pair(mt1, mu1, mt2, mu2);
          tab(mt1, mt2);
          tab(mu1, mu2);
        } else if (son) {
          single(mt1, mt2);
          tab(mt1, mt2);
        } else {
          pair(mt1, pt1, mt2, pt2);
          tab(mt1, mt2);
          tab(pt1, pt2);
        }
        unflag(jm);
        if (listing) list_parent(m, 'f', mt1, mt2, mu1, mu2);
      }
    }
    const auto list_unphased = [&](std::int32_t i) {
      outstream::line(who10(work, i) + " " + sex_letter(work.sex[ix(i)]) + "  " + a3(code1(a1[i])) + "/" +
                      formatter::iw(code1(b1[i]), 3) + a3(code2(a2[i])) + "/" + formatter::iw(code2(b2[i]), 3));
    };
    // In the offspring mode a couple whose trios showed no phase gives the
    // first child observed with them, as a trio that shows phase gives
    // its child's haplotypes; a father of such trios alone is used up as
    // by a trio that shows phase.
    if (!parental) {
      for (std::int32_t j = 1; j <= size; ++j) {
        if (flag[j] == 0 || tried[j] == 0) continue;
        const std::int32_t i = base + tried[j];
        if (local(work.mo[ix(i)]) != j) continue;
        const std::int32_t jf = local(work.fa[ix(i)]);
        if (xlinked && work.sex[ix(i)] != 2) {
          single(a1[i], a2[i]);
        } else {
          coarse(a1[i], b1[i], a2[i], b2[i]);
          if (listing) list_unphased(i);
        }
        unflag(j);
        if (jf != 0 && flag[jf] != 0) unflag(jf);
      }
      for (std::int32_t j = 1; j <= size; ++j)
        if (flag[j] != 0 && tried[j] != 0) unflag(j);
    }
    // Independent members: whoever is still flagged; in the parental mode
    // those of trios that showed no phase go to the trios' block.
    for (std::int32_t j = 1; j <= size; ++j) {
      if (flag[j] == 0) continue;
      const std::int32_t i = base + j;
      if (xlinked && work.sex[ix(i)] != 2) {
        single(a1[i], a2[i]);
        if (listing)
          outstream::line(who10(work, i) + " " + sex_letter(work.sex[ix(i)]) + "  " + a3(code1(a1[i])) +
                          a3(code2(a2[i])) + "  - " + "  - ");
      } else {
        if (tried[j] != 0) coarse(a1[i], b1[i], a2[i], b2[i]);
        else unphased(a1[i], b1[i], a2[i], b2[i]);
        if (listing) list_unphased(i);
      }
    }
  }
  g.nsingle = g.single > 0 ? static_cast<std::int32_t>(h) : 0;
  if (fill_counts) {
    room.coarse.assign(static_cast<std::size_t>(ngeno + 1), 0.0);
    for (std::int64_t c = 1; c <= ngeno; ++c) room.coarse[ix(c)] = coarse_counts[c];
  }
  if (g.unphased == 0 && g.paired == 0) {
    g.data_type = 0;
    return;
  }
  if (g.paired == 0) g.data_type = 1;
  else if (g.unphased == 0) g.data_type = 2;
  else g.data_type = 3;
  if (!fill_counts) return;
  // Into the count vector, with the empty sections squeezed out.
  double* out = room.counts.data();
  const auto move = [&](std::int64_t from, std::int64_t to, std::int64_t n) {
    for (std::int64_t c = 0; c < n; ++c) out[to + c] = counts[from + c];
  };
  if (g.data_type == 1) {
    move(1, 1, ngeno);
    move(1 + ngeno + npair, 1 + ngeno, h);
  } else if (g.data_type == 2) {
    move(1 + ngeno, 1, npair + h);
  } else {
    move(1, 1, ngeno + npair + h);
  }
}

void head() {
  outstream::line("Marker 1       Marker 2            N mean D'    r2 Chi-sq  df  asy P");
  outstream::line("-------------- -------------- ------ ------- ----- ------ --- ------");
}

void twold(const Options& o, const Marker& m1, const Marker& m2, const ped_class::Ped_data& work, Work& room,
           double& result) {
  result = o.selector < 1 ? 1.0 : 0.0;
  if (m1.alleles->nall < 2 || m2.alleles->nall < 2) return;
  if (locus_types::kind(m1.type) == locus_types::kind(m2.type)) {
    code_column(m1, work, room, room.c1);
    code_column(m2, work, room, room.c2);
  }
  twold(o, m1, room.c1, m2, room.c2, work, room, result);
}

namespace {

// A line of the summary table, printed or kept in lines.
void emit(std::string* lines, std::string_view text) {
  if (lines == nullptr) {
    outstream::line(text);
    return;
  }
  lines->append(text);
  *lines += '\n';
}

// The summary line of a pair without usable observations.
std::string unusable_line(const Marker& m1, const Marker& m2) {
  return name14(m1.name) + " " + name14(m2.name) + " " + "     " + "0    -        -     -  -     LD";
}

// A pair of SNP columns with bit planes, every active pedigree a family of
// the planes, at the summary verbosities: the planes counted once into the
// cells that gather fills for the closed form, then only what the pair
// prints or leaves worked out.  False, nothing done, for any other pair.
bool snp_pair(const Options& o, const Marker& m1, const Column& c1, const Marker& m2, const Column& c2,
              const ped_class::Ped_data& work, Work& room, double& result, std::string* lines) {
  if (m1.alleles->nall != 2 || m2.alleles->nall != 2 || o.plevel > 0 || o.maxhap < 4) return false;
  if (!locus_types::isautosomal(m1.type) || c1.words == 0 || c1.words != c2.words) return false;
  find_families(work, room);
  if (!room.all_in_planes) return false;
  Counts<std::int32_t> n;
  plane_counts<false>(c1, c2, room.plane_kids, o.mode == 1, n);
  std::int64_t unphased = 0, paired = 0;
  for (const std::int32_t k : n.unphased) unphased += k;
  std::array<std::int32_t, 11> pairs{};  // [gindex(a, b)]
  for (std::int32_t c = 0; c < 16; ++c) {
    const std::int32_t hx = 1 + (c >> 2), hy = 1 + (c & 3);
    if (hx > hy) continue;
    paired += n.pairs[ix(c)];
    pairs[ix(gindex(hx, hy))] += n.pairs[ix(c)];
  }
  const bool print = o.plevel >= -1;
  if (unphased == 0 && paired == 0) {
    if (print) emit(lines, unusable_line(m1, m2));
    return true;
  }
  // The count vector as gather leaves it: the genotypes, the pairs or both.
  const std::int32_t data_type = paired == 0 ? 1 : unphased == 0 ? 2 : 3;
  std::array<double, 20> counts{};
  if (data_type != 2)
    for (std::size_t x = 0; x < 9; ++x) counts[x + 1] = n.unphased[x];
  if (data_type != 1) {
    const std::size_t base = data_type == 3 ? 9 : 0;
    for (std::size_t c = 1; c <= 10; ++c) counts[base + c] = pairs[c];
  }
  const cubicld::Estimate est = cubicld::estimate(data_type, counts, print || o.selector == ld2::select_p);
  result = est.p;
  if (print && lines != nullptr) {
    cubicld::summary_line(*lines, m1.name, m2.name, est);
    *lines += '\n';
  } else if (print) {
    std::string line;
    cubicld::summary_line(line, m1.name, m2.name, est);
    outstream::line(line);
  }
  if (o.selector == ld2::select_r2) result = est.r2;
  else if (o.selector == ld2::select_dprime) result = est.dprime;
  return true;
}

void pair_of(const Options& o, const Marker& m1, const Column& c1, const Marker& m2, const Column& c2,
             const ped_class::Ped_data& work, Work& room, double& result, std::string* lines) {
  result = o.selector < 1 ? 1.0 : 0.0;
  const alleles_class::Allele_data& al1 = *m1.alleles;
  const alleles_class::Allele_data& al2 = *m2.alleles;
  if (al1.nall < 2 || al2.nall < 2) return;
  if (o.plevel >= 1) {
    outstream::line();
    outstream::line("Assoc for locus " + quoted14(m1.name) + " c. locus " + quoted14(m2.name));
    outstream::line(std::string(51, '-'));
    outstream::line();
  }
  if (locus_types::kind(m1.type) != locus_types::kind(m2.type)) {
    if (o.plevel >= 1) {
      outstream::line("NOTE:  Mixed sex-linked and autosomal markers!");
      outstream::line("          Pooled D' (HEDRICK) =   0.0");
    } else if (o.plevel >= -1) {
      const char sep = outstream::tabsep;
      std::string l = name14(m1.name);
      l += sep;
      l += name14(m2.name);
      l += sep;
      l += formatter::iw(0, 6);
      l += sep;
      l += " " + formatter::fw(0.0, 6, 3);
      l += sep;
      l += formatter::fw(0.0, 6, 1);
      l += sep;
      l += formatter::fw(0.0, 6, 1);
      l += sep;
      l += formatter::iw(0, 4);
      l += sep;
      l += formatter::fw(1.0, 6, 4);
      l += sep;
      l += "LD ";
      emit(lines, l);
    }
    return;
  }
  // Columns taken from the records are the bit planes alone.
  if (room.from_records && (c1.words == 0 || c1.words != c2.words)) return;
  if (snp_pair(o, m1, c1, m2, c2, work, room, result, lines)) return;
  const std::int64_t h = static_cast<std::int64_t>(al1.nall) * al2.nall;
  const bool table_test = h > o.maxhap;
  gather(o, m1, c1, m2, c2, work, room, !table_test);
  const Gathered& g = room.gathered;
  if (g.data_type == 0) {
    if (o.plevel >= 1) outstream::line("No usable observations.");
    else if (o.plevel >= -1)
      emit(lines, unusable_line(m1, m2));
    return;
  }
  const ld2::Pair pair{m1.name, m2.name, &al1, &al2};
  if (table_test) {
    ldtest::ldtest(pair, room.table, o.iter, o.selector, o.plevel, result);
    if (o.plevel >= 1) {
      outstream::line();
      outstream::line("NOTE:  Skipped full log-linear model (max haplotypes set at " + formatter::iw(o.maxhap, 0) + ").");
      outstream::line("       Number of possible haplotypes was " + formatter::iw(h, 0) + ".");
    }
    return;
  }
  if (al1.nall == 2 && al2.nall == 2 && o.plevel <= 0) {
    cubicld::cubicld(m1.name, m2.name, g.data_type, room.counts, o.selector, o.plevel, result);
    return;
  }
  const ld2::Layout layout{g.data_type, al1.ngtp * al2.ngtp, static_cast<std::int32_t>(h * h), g.nsingle,
                          g.coarse > 0 ? &room.coarse : nullptr};
  ld2::ld2(pair, layout, room.counts, o.selector, o.plevel, result);
}

}  // namespace

void twold(const Options& o, const Marker& m1, const Column& c1, const Marker& m2, const Column& c2,
           const ped_class::Ped_data& work, Work& room, double& result) {
  pair_of(o, m1, c1, m2, c2, work, room, result, nullptr);
}

void twold(const Options& o, const Marker& m1, const Column& c1, const Marker& m2, const Column& c2,
           const ped_class::Ped_data& work, Work& room, double& result, std::string& lines) {
  pair_of(o, m1, c1, m2, c2, work, room, result, &lines);
}

bool summary_pairs(const Options& o) { return o.plevel <= 0 && o.maxhap >= 4; }

}  // namespace twold
