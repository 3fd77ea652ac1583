/*
 * Writes single pedigrees to a pair of scratch files and reads the complete pair back as the new
 * dataset. wrkout appends one pedigree, its links renumbered to their new positions, and advances
 * the caller's running counts; pedin takes the final counts, allocates a fresh record, has
 * read_store fill and check it, and puts it in place of the loaded one. The loaded dataset
 * survives a failure unless it had to be freed to make room.
 */
#include "input/scratch_store.hpp"

#include <algorithm>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "dataset/footprint.hpp"
#include "input/scratch_records.hpp"
#include "input/reader_common.hpp"

using timelib::clock_ms;
using scratch_store::pedin_empty;
using scratch_store::pedin_kept;

namespace {

using basics::missing;
constexpr std::size_t idlen = ped_class::name_length;

using basics::ix;

scratch_records::Recbuf rec;

using reader_common::seconds;

// Reads the store into fresh (allocated); false on a short read or a
// record that does not fit the counts.
bool read_store(int pedunit, int memberunit, std::int32_t npeds, std::int32_t nind,
                const std::array<std::int32_t, 5>& need, ped_class::Ped_data& fresh) {
  if (units::rewind(pedunit) != 0) return false;
  fresh.num[0] = 0;
  fresh.maxsiz = fresh.maxact = 0;
  for (std::int32_t p = 1; p <= npeds; ++p) {
    if (!scratch_records::rec_read(pedunit, rec, idlen + 12)) return false;
    fresh.pedigree[ix(p)] = scratch_records::rec_get_text(rec, idlen);
    fresh.actset[ix(p)] = scratch_records::rec_get_i32(rec);
    // The file holds running totals, not sizes: ends of 5, 5 and 9 mean pedigrees of 5, 0 and 4
    // members. num[0] = 0 makes the first size come out right.
    const std::int32_t end = scratch_records::rec_get_i32(rec);
    const std::int32_t nf = scratch_records::rec_get_i32(rec);
    const std::int32_t size = end - fresh.num[ix(p - 1)];
    if (size < 0 || end > nind || nf < 0 || nf > size) return false;
    fresh.num[ix(p)] = end;
    fresh.nfound[ix(p)] = nf;
    fresh.maxsiz = std::max(fresh.maxsiz, size);
    if (fresh.actset[ix(p)] >= 1) fresh.maxact = std::max(fresh.maxact, size);
  }
  // Otherwise some members would belong to no pedigree.
  if (fresh.num[ix(npeds)] != nind) return false;

  if (units::rewind(memberunit) != 0) return false;
  // The 16 bytes are the twin, father, mother and sex integers. With 4 allele and 3 phenotype
  // columns the length is idlen + 16 + 8 + 24.
  const std::size_t len = idlen + 16 + 2 * ix(need[2]) + 8 * ix(need[3]);
  const auto valid = [&](std::int32_t k) { return k == missing || (k >= 1 && k <= nind); };
  // p moves along with j and steps over empty pedigrees: with ends 5, 5 and 9, member 6 goes from
  // pedigree 1 straight to 3.
  std::int32_t p = 1;
  scratch_records::Snp_rows snps;
  for (std::int32_t j = 1; j <= nind; ++j) {
    if (!scratch_records::rec_read(memberunit, rec, len)) return false;
    fresh.id[ix(j)] = scratch_records::rec_get_text(rec, idlen);
    fresh.imztwin[ix(j)] = scratch_records::rec_get_i32(rec);
    fresh.fa[ix(j)] = scratch_records::rec_get_i32(rec);
    fresh.mo[ix(j)] = scratch_records::rec_get_i32(rec);
    fresh.sex[ix(j)] = scratch_records::rec_get_i32(rec);
    if (!valid(fresh.imztwin[ix(j)]) || !valid(fresh.fa[ix(j)]) || !valid(fresh.mo[ix(j)]))
      return false;
    scratch_records::rec_get_rows(rec, fresh, j, need[2], need[3]);
    // The SNP row lies directly behind its member record in the same file; leaving it unread would
    // shift every later record.
    if (fresh.hassnps != 0 && !scratch_records::snp_row_read(memberunit, fresh, j, need[1], snps)) return false;
    while (p < npeds && j > fresh.num[ix(p)]) ++p;
    fresh.pedno[ix(j)] = p;
  }
  return fresh.hassnps == 0 || scratch_records::snp_rows_end(fresh, snps);
}

}  // namespace

int wrkout(int pedunit, int memberunit, std::int32_t i, const ped_class::Ped_data& ped,
           std::int32_t& npeds, std::int32_t& nind) {
  const std::int32_t o = ped.num[ix(i - 1)];
  const std::int32_t k = ped.num[ix(i)] - o;
  const std::int32_t f = ped.nfound[ix(i)];
  const std::int32_t s = nind;
  scratch_records::rec_clear(rec);
  scratch_records::rec_text(rec, ped.pedigree[ix(i)], idlen);
  scratch_records::rec_i32(rec, ped.actset[ix(i)]);
  scratch_records::rec_i32(rec, s + k);
  scratch_records::rec_i32(rec, f);
  if (!scratch_records::rec_write(pedunit, rec)) return -1;
  // Turns an old position into a new one and cuts links that leave the pedigree. With o = 10, k =
  // 4 and s = 6, member 12 becomes 8, while a link to 15 becomes missing.
  const auto renumber = [&](std::int32_t x) { return x > o && x <= o + k ? x - o + s : missing; };
  const bool snps = ped.hassnps != 0;
  for (std::int32_t j = o + 1; j <= o + k; ++j) {
    scratch_records::rec_clear(rec);
    scratch_records::rec_text(rec, ped.id[ix(j)], idlen);
    // MZ co-twin links inside the pedigree are kept for founders as well.
    scratch_records::rec_i32(rec, renumber(ped.imztwin[ix(j)]));
    // The first f members of a pedigree are its founders, and their parents are written as missing
    // whatever ped holds.
    scratch_records::rec_i32(rec, j <= o + f ? missing : renumber(ped.fa[ix(j)]));
    scratch_records::rec_i32(rec, j <= o + f ? missing : renumber(ped.mo[ix(j)]));
    scratch_records::rec_i32(rec, ped.sex[ix(j)]);
    scratch_records::rec_rows(rec, ped, j, ped.numloc[2], ped.numloc[3]);
    if (!scratch_records::rec_write(memberunit, rec)) return -1;
    if (snps && !scratch_records::snp_row_write(memberunit, ped, j, ped.numloc[1])) return -1;
  }
  // Raised only after the last member: a failed call leaves the counts alone, though some of its
  // records may already be in the files.
  ++npeds;
  nind += k;
  return 0;
}

int pedin(int pedunit, int memberunit, std::int32_t npeds, std::int32_t nind,
          const std::array<std::int32_t, 5>& need, const std::array<std::int32_t, 5>& declared,
          ped_class::Ped_data& ped) {
  const std::int64_t start = clock_ms();
  // Done before anything is allocated or freed, so a write error found late still leaves the
  // loaded dataset whole.
  if (scratch_records::rewind_scratch(pedunit) != 0 || scratch_records::rewind_scratch(memberunit) != 0) {
    outstream::line("ERROR: pedin() could not read back the scratch pedigree store!");
    return pedin_kept;
  }
  const std::array<std::int32_t, 4> nd = {0, need[1], need[2], need[3]};
  const std::array<std::int32_t, 4> dc = {0, declared[1], declared[2], declared[3]};
  // The SNP bytes were written in the loaded dataset's storage kind.
  const std::int32_t keepkind = ped_class::snpstorage;
  if (ped.hassnps != 0) ped_class::snpstorage = ped.hassnps;
  bool freed = false;
  ped_class::Ped_data fresh;
  int status = 0;
  ped_class::setup_peds(npeds, nind, nd, dc, fresh, status, 0);
  // With too_small or a negative status the loaded dataset is not given up, and there is no second
  // try.
  if (status == status::nomem || (status > 0 && status != status::too_small)) {
    // No room for two datasets: the scratch files hold everything, so the
    // loaded one can go.
    ped_class::cleanup_peds(ped);
    freed = true;
    ped_class::setup_peds(npeds, nind, nd, dc, fresh, status, 0);
  }
  ped_class::snpstorage = keepkind;
  if (status != 0) {
    outstream::line("ERROR: pedin() could not allocate pedigree storage!");
    return freed ? pedin_empty : pedin_kept;
  }
  if (!read_store(pedunit, memberunit, npeds, nind, need, fresh)) {
    ped_class::cleanup_peds(fresh);
    outstream::line("ERROR: pedin() could not read back the scratch pedigree store!");
    return freed ? pedin_empty : pedin_kept;
  }
  // When both datasets fitted in memory, the old one goes only here, after the new one has been
  // read and checked in full.
  ped_class::cleanup_peds(ped);
  ped = std::move(fresh);
  outstream::line("Reread   " + formatter::iw(npeds, 0) + " pedigrees, " + formatter::iw(nind, 0) +
                  " individuals (" + seconds(start) + " s).");
  outstream::line(footprint::dataset_occupies(ped));
  return 0;
}
