/*
 * Turns the records gathered for one pedigree into a checked, sorted pedigree in the Kept store.
 * tabid numbers each ID as it is met, and until late in processfam the parents in buffer are these
 * entry numbers, not records; ord leads from entry to record and key1 back. processfam adds
 * records for parents that have none, rejects impossible parentage, calls addsexes when asked, has
 * generations::famsort order the members and writes them out, or drops the pedigree with a
 * message. The Snp_bytes functions hold SNP rows by record number, in memory or on a scratch unit,
 * until that write. The record buffer and work arrays at file scope are shared between calls, so
 * one pedigree must be finished before the next is begun.
 */
#include "input/famassembly.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>

#include "foundations/wrsex.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/fileio.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/sorts.hpp"
#include "foundations/text.hpp"
#include "foundations/union_find.hpp"
#include "foundations/units.hpp"
#include "dataset/matrix_class.hpp"
#include "input/scratch_records.hpp"
#include "dataset/generations.hpp"

using comp_ops::isaff;

namespace {

using basics::missing;
constexpr std::size_t idlen = ped_class::name_length;

using basics::ix;

// Byte order of 25-character blank-padded IDs.
int compare_id(std::string_view a, std::string_view b) {
  if (a.size() >= idlen && b.size() >= idlen) {
    // The usual case, both padded to the width: the same byte order, eight
    // bytes at a time (read most significant first), then byte by byte.
    std::size_t k = 0;
    // With 25 characters this takes bytes 0 to 23 in three steps and leaves byte 24 to the loop
    // below. Bytes past the width are not compared.
    for (; k + 8 <= idlen; k += 8) {
      std::uint64_t x = 0, y = 0;
      std::memcpy(&x, a.data() + k, 8);
      std::memcpy(&y, b.data() + k, 8);
      if (x != y) {
        // The first byte that differs decides.
        const std::uint64_t d = x ^ y;
        // On a little-endian machine the lowest address is the least significant byte, so the
        // trailing zero bits of the XOR count the equal leading bytes. If the IDs first differ at
        // byte 2 of the block, there are 16 to 23 such bits, and the division by 8 gives 2.
        const int at = std::endian::native == std::endian::little ? std::countr_zero(d) / 8
                                                                  : std::countl_zero(d) / 8;
        // The comparison is unsigned, so bytes above 127 sort after the ASCII characters whatever
        // the sign of char.
        const auto ca = static_cast<unsigned char>(a[k + static_cast<std::size_t>(at)]);
        const auto cb = static_cast<unsigned char>(b[k + static_cast<std::size_t>(at)]);
        return ca < cb ? -1 : 1;
      }
    }
    for (; k < idlen; ++k) {
      const auto ca = static_cast<unsigned char>(a[k]), cb = static_cast<unsigned char>(b[k]);
      if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
  }
  // A shorter text is read as if padded with blanks, so "A1" equals "A1" followed by 23 blanks.
  for (std::size_t k = 0; k < idlen; ++k) {
    const auto ca = static_cast<unsigned char>(k < a.size() ? a[k] : ' ');
    const auto cb = static_cast<unsigned char>(k < b.size() ? b[k] : ' ');
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

// Position in indx[1..m] where id is or would go (1..m+1), and whether it is there.
std::int32_t locate(std::string_view id, std::int32_t m, const std::vector<std::int32_t>& indx,
                    const std::vector<std::string>& ids, bool& found) {
  // Needs indx[1..m] to list the entries in compare_id order. Places below lo hold smaller IDs and
  // places above hi larger ones, so lo ends where the ID belongs. With m = 3 and an ID between the
  // second and third, mid 2 moves lo to 3, mid 3 moves hi to 2, and 3 is returned; with m = 0 the
  // answer is 1.
  std::int32_t lo = 1, hi = m;
  while (lo <= hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    const int c = compare_id(id, ids[ix(indx[ix(mid)])]);
    if (c == 0) {
      found = true;
      return mid;
    }
    if (c < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  found = false;
  return lo;
}

// Names a person in messages as pedigree and ID without their padding, such as "12-7".
std::string who(std::string_view pedname, std::string_view id) {
  std::string s(text::trim(pedname));
  s += '-';
  s += text::trim(id);
  return s;
}

void blank_framed(const std::string& msg) {
  outstream::line();
  outstream::line(msg);
  outstream::line();
}

// Holds one record at a time and is cleared before each is built. The kept_ functions have a
// parameter of the same name, which hides it there.
scratch_records::Recbuf rec;

// Work arrays of addsexes, kept from one pedigree to the next so that
// assembling a pedigree allocates nothing once they have grown to the
// largest pedigree: the sex group of each record, its notes, the mating
// groups and their buckets of matings and members.
std::vector<std::int32_t> group, note, pstart, pairs, mstart, members, fill;
union_find::Sets mating_groups;

}  // namespace

namespace famassembly {

// Looks the ID up and adds inc to its count, or enters it with the count inc; entry gets its
// number either way. Numbers are given in order of arrival and do not change when indx is
// re-sorted, so they can be stored as parents. The vectors are not grown here and must have room
// for index m + 1.
void tabid(std::string_view id, std::int32_t& m, std::vector<std::int32_t>& indx,
           std::vector<std::string>& ids, std::vector<std::int32_t>& count, std::int32_t inc,
           std::int32_t& entry) {
  bool found = false;
  const std::int32_t at = locate(id, m, indx, ids, found);
  if (found) {
    entry = indx[ix(at)];
    count[ix(entry)] += inc;
    return;
  }
  ++m;
  // Padded into the entry's own text, which keeps its room from one
  // pedigree to the next.
  std::string& slot = ids[ix(m)];
  text::pad_into(slot, id, idlen);
  count[ix(m)] = inc;
  // Moves the places from at onwards up by one; m is already the new count. When m goes from 3 to
  // 4 and at is 2, places 2 and 3 move to 3 and 4, and place 2 takes entry 4. Copying from the
  // back keeps the overlapping ranges from overwriting each other.
  std::copy_backward(indx.begin() + at, indx.begin() + m, indx.begin() + m + 1);
  indx[ix(at)] = m;
  entry = m;
}

// Returns the entry number, or 0 for an ID that is not there; entries start at 1, so 0 cannot be
// mistaken for one.
std::int32_t findid(std::string_view id, std::int32_t m, const std::vector<std::int32_t>& indx,
                    const std::vector<std::string>& ids) {
  bool found = false;
  const std::int32_t at = locate(id, m, indx, ids, found);
  return found ? indx[ix(at)] : 0;
}

Snp_bytes::~Snp_bytes() { snp_bytes_close(*this); }

// Can be called again without harm, as the destructor does after an explicit close: unit is 0 by
// then. With records at 0, fill and get return an empty span.
void snp_bytes_close(Snp_bytes& s) {
  if (s.unit != 0) scratch_records::close_scratch(s.unit);
  s.unit = 0;
  s.rows.reset();
  s.row = {};
  s.records = 0;
}

// Returns 0 on success and 1 when neither memory nor a scratch unit can be had. The width and
// record count are already set by then, so after a 1 the store must not be filled or read.
int snp_bytes_open(Snp_bytes& s, std::int32_t records, std::size_t width) {
  s.width = width;
  s.records = records;
  const std::size_t n = ix(records) * width;
  // No SNP columns or no records need no storage; fill and get then give empty spans, and put
  // reports success.
  if (n == 0) return 0;
  if (!matrix_class::file_storage(static_cast<std::int64_t>(n))) {
    try {
      // Not zeroed: a page is touched first by the row written into it.
      s.rows = std::make_unique_for_overwrite<std::int8_t[]>(n);
    } catch (const std::bad_alloc&) {
      return 1;
    }
    return 0;
  }
  // On a unit only one row is held in memory, and it serves both writing and reading.
  s.row.assign(width, 0);
  const int unit = fileio::newlun();
  if (scratch_records::open_scratch(unit) != 0) return 1;
  s.unit = unit;
  return 0;
}

// Gives the place to write row r into. In memory this is the row itself; on a unit it is the one
// shared row, which must go through snp_bytes_put before another row is filled or read.
std::span<std::int8_t> snp_bytes_fill(Snp_bytes& s, std::int32_t r) {
  if (s.width == 0 || r < 1 || r > s.records) return {};
  if (s.unit == 0) return {s.rows.get() + ix(r - 1) * s.width, s.width};
  return {s.row.data(), s.width};
}

bool snp_bytes_put(Snp_bytes& s, std::int32_t r) {
  if (s.unit == 0 || s.width == 0) return true;
  if (r < 1 || r > s.records) return false;
  FILE* f = units::handle(s.unit);
  if (f == nullptr || units::write_failed(s.unit) || std::ferror(f) != 0) return false;
  // Byte positions on the unit count from 1: with rows of 100 bytes, row 3 starts at 201. Rows can
  // therefore be put in any order.
  if (units::seek(s.unit, static_cast<std::int64_t>(ix(r - 1) * s.width) + 1) != 0) return false;
  return scratch_records::snp_bytes_write(s.unit, s.row) && !units::write_failed(s.unit);
}

// An empty span means no such row, no SNP columns or a failed read, so callers have to compare its
// size with the width they expect. On a unit the span points to the shared row and holds good
// until the next fill or get.
std::span<const std::int8_t> snp_bytes_get(Snp_bytes& s, std::int32_t r) {
  if (s.width == 0 || r < 1 || r > s.records) return {};
  if (s.unit == 0) return {s.rows.get() + ix(r - 1) * s.width, s.width};
  // A failed write shows at the latest when it is flushed, before the read.
  FILE* f = units::handle(s.unit);
  if (f == nullptr || std::fflush(f) != 0 || units::write_failed(s.unit) || std::ferror(f) != 0) return {};
  if (units::seek(s.unit, static_cast<std::int64_t>(ix(r - 1) * s.width) + 1) != 0) return {};
  if (units::read_bytes(s.unit, s.row.data(), s.width) != 0) return {};
  return {s.row.data(), s.width};
}

// Appends a record to the member store or the pedigree store, in memory or on its unit. False
// means it could not be stored.
bool kept_write(Kept& k, bool members, const scratch_records::Recbuf& rec) {
  if (!k.in_memory) return scratch_records::rec_write(members ? k.wrk2 : k.wrk, rec);
  std::vector<char>& to = members ? k.members : k.peds;
  try {
    to.insert(to.end(), rec.b.data(), rec.b.data() + rec.used);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool kept_rewind(Kept& k) {
  k.peds_at = k.members_at = 0;
  if (k.in_memory) return true;
  return scratch_records::rewind_scratch(k.wrk) == 0 && scratch_records::rewind_scratch(k.wrk2) == 0;
}

bool kept_read(Kept& k, bool members, scratch_records::Recbuf& rec, std::size_t n) {
  if (!k.in_memory) return scratch_records::rec_read(members ? k.wrk2 : k.wrk, rec, n);
  const std::vector<char>& from = members ? k.members : k.peds;
  std::size_t& at = members ? k.members_at : k.peds_at;
  rec.used = 0;
  // The position moves on only after this check, by no more than was left, so the unsigned
  // subtraction does not wrap. A short remainder returns false and leaves the position where it
  // was.
  if (from.size() - at < n) return false;
  if (rec.b.size() < n) rec.b.resize(n + 256);
  std::copy_n(from.data() + at, n, rec.b.data());
  at += n;
  return true;
}

namespace {

// processfam's pedigree (sorted in ord, parents as positions key2) into
// the stores of kept held in memory.  0, or -1 when they cannot grow.
int keep_in_memory(Kept& kept, std::string_view pedname, std::int32_t n, std::int32_t nfound,
                   const std::array<std::int32_t, 5>& numloc, const ped_class::Ped_data& buffer,
                   const std::vector<std::int32_t>& ord, const std::vector<std::int32_t>& key1,
                   const std::vector<std::int32_t>& key2) {
  if (numloc[1] > 0) return -1;  // SNP rows go to the units only
  const auto padded = [](std::string_view s) {
    std::string t(s.substr(0, std::min(s.size(), idlen)));
    t.resize(idlen, ' ');
    return t;
  };
  ped_class::Given_members& g = kept.given;
  try {
    g.pedigree.push_back(padded(pedname));
    kept.sizes.push_back(n);
    kept.founders.push_back(nfound);
    for (std::int32_t k = 1; k <= n; ++k) {
      const std::int32_t q = ord[ix(k)];
      const bool founder = buffer.fa[ix(q)] == missing;
      g.id.push_back(padded(buffer.id[ix(key1[ix(q)])]));
      // fa holds a record number here, and key2 turns it into the place in sorted order. A
      // founder's missing code must not be used as an index, hence the test first.
      g.fa.push_back(founder ? missing : key2[ix(buffer.fa[ix(q)])]);
      g.mo.push_back(founder ? missing : key2[ix(buffer.mo[ix(q)])]);
      g.sex.push_back(buffer.sex[ix(q)]);
      if (numloc[2] > 0 || numloc[3] > 0) {
        scratch_records::rec_clear(rec);
        scratch_records::rec_rows(rec, buffer, q, numloc[2], numloc[3]);
        if (!kept_write(kept, true, rec)) return -1;
      }
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}

}  // namespace

// Adds a founder with nothing known but the sex passed in, as record n + 1. The arrays of buffer
// must already have room for it, and the caller still has to link the record to its ID through ord
// and key1. Returns 1 when its SNP row cannot be stored.
int mkdummy(std::int32_t& n, std::int32_t& nfound, std::int32_t sex,
            const std::array<std::int32_t, 5>& numloc, ped_class::Ped_data& buffer, Snp_bytes& snps) {
  ++n;
  ++nfound;
  buffer.fa[ix(n)] = missing;
  buffer.mo[ix(n)] = missing;
  buffer.sex[ix(n)] = sex;
  buffer.imztwin[ix(n)] = missing;
  for (std::int32_t q = 1; q <= numloc[2]; ++q) ped_class::glocus_el(buffer, n, q) = missing;
  for (std::int32_t q = 1; q <= numloc[3]; ++q) ped_class::plocus_el(buffer, n, q) = basics::missing_real;
  if (buffer.hassnps != 0 && matrix_class::matrix_active(buffer.slocus)) {
    const std::int8_t zero = 0;
    int ios = 0;
    matrix_class::matrix_set_row(std::span<const std::int8_t>(&zero, 1), n, buffer.slocus, ios);
  }
  // A row outside the store also comes back empty and is passed over here; processfam notices it
  // later, when the row it reads has the wrong size.
  const std::span<std::int8_t> row = snp_bytes_fill(snps, n);
  if (row.empty()) return 0;
  std::fill(row.begin(), row.end(), std::int8_t{0});
  return snp_bytes_put(snps, n) ? 0 : 1;
}

// Fills in unknown sexes from co-twins and matings, then checks each pair of parents. It must run
// while fa and mo are still ID entries, since father() and mother() go through ord to reach the
// record. On a conflict err becomes 1; except for twins the work goes on, so that further
// conflicts are reported too.
void addsexes(std::int32_t twincol, std::int32_t twincode, double twinval,
              std::string_view pedname, std::int32_t n, ped_class::Ped_data& buffer,
              const std::vector<std::int32_t>& key1, const std::vector<std::int32_t>& ord,
              std::int32_t& err, std::int32_t plevel) {
  err = 0;
  if (n < 1) return;
  group.assign(ix(n) + 1, 0);
  note.assign(ix(n) + 1, 0);
  auto& sex = buffer.sex;
  auto& ring = buffer.imztwin;
  for (std::int32_t r = 1; r <= n; ++r) {
    // note starts as the sex given and becomes 3 for a sex that follows from a known one, or 4 for
    // one assigned without such evidence.
    note[ix(r)] = sex[ix(r)];
    ring[ix(r)] = 0;
  }
  const auto idof = [&](std::int32_t r) -> std::string_view { return buffer.id[ix(key1[ix(r)])]; };
  const auto parents = [&](std::int32_t r) { return buffer.fa[ix(r)] != missing; };
  const auto father = [&](std::int32_t r) { return ord[ix(buffer.fa[ix(r)])]; };
  const auto mother = [&](std::int32_t r) { return ord[ix(buffer.mo[ix(r)])]; };
  const auto known = [&](std::int32_t r) { return sex[ix(r)] == 1 || sex[ix(r)] == 2; };

  // With every sex given there is nothing to infer: only the parents'
  // sexes are looked at.
  bool all_known = true;
  for (std::int32_t r = 1; r <= n && all_known; ++r) all_known = known(r);

  // 1. MZ co-twins share their sex.
  bool rings = false;
  if (twincol >= 1 && twincol <= buffer.plocus_cols) {
    const auto value = [&](std::int32_t r) { return ped_class::plocus_el(buffer, r, twincol); };
    const auto mz = [&](std::int32_t r) { return isaff(value(r), twinval, twincode) == 2.0; };
    // The rings are needed only to pass on a sex, so they are built only if some MZ twin lacks
    // one; otherwise imztwin stays 0 throughout.
    bool needed = false;
    for (std::int32_t r = 1; r <= n && !needed; ++r) needed = !known(r) && mz(r);
    if (needed) {
      rings = true;
      std::vector<std::int32_t> members;
      for (std::int32_t l = 1; l <= n; ++l) {
        if (!mz(l) || ring[ix(l)] != 0) continue;
        members.assign(1, l);
        const double v = value(l);
        // Twins are matched by an equal whole-number trait value. A value with a fraction matches
        // nobody, and the record becomes a ring of itself.
        if (v == std::trunc(v)) {
          for (std::int32_t r = l + 1; r <= n; ++r)
            if (ring[ix(r)] == 0 && value(r) == v) members.push_back(r);
        }
        // Each member points to the next and the last to the first: members 3, 7 and 9 give 3 to
        // 7, 7 to 9 and 9 to 3.
        for (std::size_t k = 0; k < members.size(); ++k)
          ring[ix(members[k])] = members[(k + 1) % members.size()];
        std::int32_t from = known(l) ? l : 0;
        if (from == 0)
          for (const std::int32_t t : members)
            if (known(t)) from = t;
        // With no known sex in the ring there is nothing to copy; the mating groups below may
        // still settle it through a partner of any co-twin.
        if (from == 0) continue;
        const std::int32_t ringsex = sex[ix(from)];
        for (const std::int32_t t : members) {
          if (!known(t)) {
            sex[ix(t)] = ringsex;
          } else if (sex[ix(t)] != ringsex) {
            outstream::line("ERROR: Inconsistent MZ twin sexes, " + who(pedname, idof(t)) + " (" +
                            wrsex(sex[ix(t)]) + ") and " + who(pedname, idof(from)) + " (" +
                            wrsex(ringsex) + ").");
            err = 1;
            return;
          }
        }
      }
    }
  }

  if (!all_known) {
    // 2. Mating groups: partners have opposite sexes.  A group can only
    // reach the records joined to its seed by matings and MZ rings, so its
    // passes visit just the matings of that part (in record order, as passes
    // over all records would), and a pedigree of many unrelated members costs
    // no more than one pass.
    mating_groups.reset(n);
    std::vector<std::int32_t>& root = mating_groups.root;
    const auto find = [&](std::int32_t i) { return mating_groups.find(i); };
    const auto unite = [&](std::int32_t a, std::int32_t b) { mating_groups.unite(a, b); };
    // The two parents are joined to each other, not to the child, whose sex says nothing about
    // theirs.
    for (std::int32_t r = 1; r <= n; ++r)
      if (parents(r)) unite(father(r), mother(r));
    if (rings)
      for (std::int32_t r = 1; r <= n; ++r)
        if (ring[ix(r)] >= 1) unite(r, ring[ix(r)]);
    for (std::int32_t r = 1; r <= n; ++r) root[ix(r)] = find(r);
    // Key 0 collects the records without parents. The others go under the root of the father,
    // which after the union is the mother's too, so one bucket holds all matings of a part.
    sorts::group_by(n, [&](std::int32_t r) { return parents(r) ? root[ix(father(r))] : 0; }, pstart, pairs,
                    fill);
    sorts::group_by(n, [&](std::int32_t r) { return root[ix(r)]; }, mstart, members, fill);

    for (std::int32_t s = 1; s <= n; ++s) {
      // One seed labels its whole part and gives it sexes, so the later records of that part are
      // known by now and are passed over.
      if (known(s)) continue;
      const std::int32_t part = root[ix(s)];
      // Labels are signed: +s means the same sex as the seed s, -s the opposite. The sexes
      // themselves are set once the group is complete.
      group[ix(s)] = s;
      std::int32_t plus = 0;  // the sex of the members labelled +s, 0 unknown
      std::int32_t nfather = 0, nmother = 0;
      const auto join = [&](std::int32_t t, bool isfather) {
        if (!known(t)) return;
        // Translates a member's known sex into that of the +s side. With codes 1 and 2, 3 - sex is
        // the other one: a known male (1) labelled -s implies that the seed is 2.
        const std::int32_t implied = group[ix(t)] > 0 ? sex[ix(t)] : 3 - sex[ix(t)];
        if (plus == 0) {
          plus = implied;
        } else if (implied != plus) {
          if (isfather) outstream::line("ERROR: Inconsistent sexes!");
          outstream::line("ERROR: Sex inconsistency due to " + who(pedname, idof(t)) + " !");
          err = 1;
        }
      };
      bool first = true, added = true;
      while (added) {
        added = false;
        for (std::int32_t k = pstart[ix(part)]; k < pstart[ix(part) + 1]; ++k) {
          const std::int32_t r = pairs[ix(k)];
          const std::int32_t f = father(r), m = mother(r);
          // Counts, for each child, whether the seed was entered as father or as mother. Later
          // passes go over the same matings, so counting there would inflate the numbers.
          if (first) {
            if (f == s) ++nfather;
            if (m == s) ++nmother;
          }
          const bool fin = std::abs(group[ix(f)]) == s, min = std::abs(group[ix(m)]) == s;
          // With both in the group there is nothing to add; with neither, a later pass may reach
          // them. A clash of labels is left to the check of parents: from seed A, the matings A x
          // B, B x C and A x C give A +, B - and C +, so A and C come out the same sex there.
          if (fin == min) continue;
          const std::int32_t joiner = fin ? m : f, other = fin ? f : m;
          if (group[ix(joiner)] != 0) continue;
          group[ix(joiner)] = group[ix(other)] > 0 ? -s : s;
          added = true;
          join(joiner, joiner == f);
        }
        if (rings) {
          for (std::int32_t k = mstart[ix(part)]; k < mstart[ix(part) + 1]; ++k) {
            const std::int32_t r = members[ix(k)];
            if (std::abs(group[ix(r)]) != s || ring[ix(r)] == 0) continue;
            for (std::int32_t t = ring[ix(r)]; t != r && t >= 1; t = ring[ix(t)]) {
              if (group[ix(t)] != 0) continue;
              // Co-twins share a sex, so the label is copied with its sign, where a partner gets
              // the opposite one.
              group[ix(t)] = group[ix(r)];
              added = true;
              join(t, false);
            }
          }
        }
        first = false;
      }
      const bool fixed = plus != 0;
      if (!fixed) {
        // No known sex was met, so the column the seed was entered in decides: twice mother and
        // never father gives 2. A tie, which includes a seed without children, draws at random, so
        // these results depend on the state of the generator.
        if (nmother > nfather) {
          plus = 2;
        } else if (nfather > nmother) {
          plus = 1;
        } else {
          plus = rngs::random() < 0.5f ? 1 : 2;
        }
      }
      for (std::int32_t k = mstart[ix(part)]; k < mstart[ix(part) + 1]; ++k) {
        const std::int32_t r = members[ix(k)];
        if (group[ix(r)] == s) {
          sex[ix(r)] = plus;
        } else if (group[ix(r)] == -s) {
          sex[ix(r)] = 3 - plus;
        } else {
          continue;
        }
        note[ix(r)] = fixed ? 3 : 4;
      }
    }
  }

  // 3. Parents: a father and a mother.
  for (std::int32_t r = 1; r <= n; ++r) {
    if (!parents(r)) continue;
    const std::int32_t f = father(r), m = mother(r);
    // The parents were entered the wrong way round for this child. The swap exchanges ID entries
    // in this record alone, and other children of the pair are put right on their own turn.
    if (sex[ix(f)] == 2 && sex[ix(m)] == 1) {
      std::swap(buffer.fa[ix(r)], buffer.mo[ix(r)]);
    } else if (known(f) && sex[ix(f)] == sex[ix(m)]) {
      err = 1;
      // Both sexes were assigned above rather than given, so the message names the seed of the
      // group they came from.
      const bool obliged = note[ix(f)] >= 3 && note[ix(m)] >= 3;
      outstream::line();
      outstream::line("ERROR: Parents of " + who(pedname, idof(r)) +
                      (obliged ? " are obliged to be the same sex:" : " appear to be the same sex:"));
      outstream::line("       " + std::string(text::trim(idof(f))) + " x " +
                      std::string(text::trim(idof(m))) + ".");
      if (obliged) {
        const std::int32_t seed = std::abs(group[ix(f)]);
        outstream::line("       Sexes inferred from relationships to " +
                        who(pedname, seed >= 1 ? idof(seed) : std::string_view{}) + ".");
      }
    }
  }

  // 4. The sexes given here.
  if (plevel >= 1) {
    outstream::line();
    outstream::line("Pedigree          ID          New sex");
    outstream::line("--------------- ------------  -------");
    for (std::int32_t r = 1; r <= n; ++r) {
      // "[i]" marks the sexes with note 4, which no known sex determined.
      if (note[ix(r)] != 3 && note[ix(r)] != 4) continue;
      outstream::line(text::pad(text::trim(pedname), 15) + " " + text::pad(text::trim(idof(r)), 12) +
                      "     " + wrsex(sex[ix(r)]) + " " + (note[ix(r)] == 4 ? "[i]" : "   "));
    }
    outstream::line();
  }
}

// Returns 0 when the pedigree was stored and also when it was dropped with a message; npeds and
// nind grow only if it passed the checks. A return of -1 means that storage failed. n and nfound
// grow with the dummy records, so the arrays need room for these.
int processfam(std::int32_t sexchek, std::int32_t twincol, std::int32_t twincode, double twinval,
               Kept& kept, std::int32_t& npeds, std::string_view pedname, std::int32_t& n,
               std::int32_t& nfound, const std::array<std::int32_t, 5>& numloc,
               std::int32_t& nind, ped_class::Ped_data& buffer, Snp_bytes& snps, std::int32_t& m,
               std::int32_t& depth, std::vector<std::int32_t>& ord, std::vector<std::int32_t>& key1,
               std::vector<std::int32_t>& key2, std::int32_t plevel) {
  depth = 1;
  if (n < 1) return 0;
  const std::string name(text::trim(pedname));
  bool bad = false;

  // 1. Every ID once; a record for every parent.
  for (std::int32_t e = 1; e <= m; ++e) {
    // key2 comes in as the number of records for each ID entry: 2 or more is a duplicate, and 0 an
    // ID that was named as a parent but has no record of its own.
    if (key2[ix(e)] >= 2) {
      blank_framed("ERROR: Duplicate record for individual " + who(name, buffer.id[ix(e)]) + ".");
      bad = true;
    } else if (key2[ix(e)] == 0) {
      if (plevel >= 0) blank_framed("NOTE:  Creating dummy record for " + who(name, buffer.id[ix(e)]) + ".");
      if (mkdummy(n, nfound, missing, numloc, buffer, snps) != 0) return -1;
      // Completes the links both ways for the new record, which the steps below rely on to get
      // from a parent's entry to a record and back.
      ord[ix(e)] = n;
      key1[ix(n)] = e;
    }
  }
  // 2. Nobody his own parent, nobody both parents.
  for (std::int32_t r = 1; r <= n; ++r) {
    const std::int32_t f = buffer.fa[ix(r)], mo = buffer.mo[ix(r)];
    if (f == missing) continue;
    // At this point parents and key1 are both entry numbers, so they can be compared directly.
    if (f == key1[ix(r)] || mo == key1[ix(r)]) {
      blank_framed("ERROR: Individual " + who(name, buffer.id[ix(key1[ix(r)])]) +
                   " is his own parent.");
      bad = true;
    }
    if (f == mo) {
      blank_framed("ERROR: Individual " + who(name, buffer.id[ix(f)]) + " is both father and mother of " +
                   who(name, buffer.id[ix(key1[ix(r)])]) + ".");
      bad = true;
    }
  }
  const auto drop = [&]() {
    outstream::line();
    outstream::line("Too many errors. Dropping pedigree " + name + ".");
  };
  if (bad) {
    drop();
    return 0;
  }
  if (sexchek != 0) {
    std::int32_t err = 0;
    addsexes(twincol, twincode, twinval, pedname, n, buffer, key1, ord, err, plevel);
    if (err != 0) {
      drop();
      return 0;
    }
  }
  // 5. Parents as record numbers.
  for (std::int32_t r = 1; r <= n; ++r) {
    if (buffer.fa[ix(r)] == missing) continue;
    // From here on fa and mo are record numbers, the form in which the sort and the writing below
    // use them. The conversion must not be done twice, nor before ord is reused for the sorted
    // order.
    buffer.fa[ix(r)] = ord[ix(buffer.fa[ix(r)])];
    buffer.mo[ix(r)] = ord[ix(buffer.mo[ix(r)])];
  }
  std::int32_t err = 0;
  generations::famsort(pedname, n, nfound, m, buffer.id, key1, buffer.fa, buffer.mo, key2, ord, depth, err, plevel);
  if (err != 0) {
    outstream::line("FAMSORT: Too many errors. Dropping pedigree " + name + ".");
    outstream::line();
    return 0;
  }

  // 7. Written in the sorted order, parents as positions.
  for (std::int32_t k = 1; k <= n; ++k) key2[ix(ord[ix(k)])] = k;
  ++npeds;
  nind += n;
  if (kept.in_memory) return keep_in_memory(kept, pedname, n, nfound, numloc, buffer, ord, key1, key2);
  scratch_records::rec_clear(rec);
  scratch_records::rec_text(rec, pedname, idlen);
  scratch_records::rec_i32(rec, n);
  scratch_records::rec_i32(rec, nfound);
  if (!kept_write(kept, false, rec)) return -1;
  const std::size_t ns = static_cast<std::size_t>(std::max(numloc[1], 0));
  if (ns > 0 && kept.in_memory) return -1;  // SNP rows go to the units only
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t q = ord[ix(k)];
    const bool founder = buffer.fa[ix(q)] == missing;
    scratch_records::rec_clear(rec);
    scratch_records::rec_text(rec, buffer.id[ix(key1[ix(q)])], idlen);
    scratch_records::rec_i32(rec, founder ? missing : key2[ix(buffer.fa[ix(q)])]);
    scratch_records::rec_i32(rec, founder ? missing : key2[ix(buffer.mo[ix(q)])]);
    scratch_records::rec_i32(rec, buffer.sex[ix(q)]);
    scratch_records::rec_rows(rec, buffer, q, numloc[2], numloc[3]);
    if (!kept_write(kept, true, rec)) return -1;
    if (ns > 0) {
      // The SNP row is fetched by the original record number q but written right after its
      // member's record, so whoever reads wrk2 must take the two in turn. The size test also
      // catches the empty span of a failed read.
      const std::span<const std::int8_t> row = snp_bytes_get(snps, q);
      if (row.size() != ns || !scratch_records::snp_bytes_write(kept.wrk2, row)) return -1;
    }
  }
  return 0;
}

}  // namespace famassembly
