#include "input/packer.hpp"
#include "foundations/basics.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/matrix_class.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "input/restructure.hpp"

namespace {

using basics::ix;

// Old column of each kept column (slot 0 unused), per store.
struct Column_maps {
  std::vector<std::int32_t> alleles{0}, phenos{0}, snps{0};
};

// Compacts the locus table: drops loci with bit 16, renumbers the columns
// of the others and records where their data were.  With keep_packed, the
// markers of a packed SNP store stay as they are, dropped or not.
void compact_table(bool keep_packed, std::int32_t packed_columns, std::array<std::int32_t, 5>& numloc,
                   Column_maps& maps, int plevel) {
  using namespace locus_data;
  std::int32_t kept = 0, removed = 0;
  for (std::int32_t k = 1; k <= nloci; ++k) {
    const std::int32_t type = loctyp[ix(k)];
    const bool packed_snp = keep_packed && locus_types::iscompressed(type);
    if (!packed_snp && (type & locus_types::dropped_flag) != 0) {
      if (plevel >= 2) outstream::line("Deleting locus " + loc[ix(k)]);
      ++removed;
      continue;
    }
    std::int32_t pos = locpos[ix(k)];
    if (packed_snp || locus_types::kind(type) == locus_types::computed) {
      // keeps its place
    } else if (!locus_types::ismarker(type)) {
      if (pos > 0) maps.phenos.push_back(pos);
      pos = static_cast<std::int32_t>(maps.phenos.size()) - 1;
    } else if (pos > 0) {
      maps.alleles.push_back(pos);
      maps.alleles.push_back(pos + 1);
      pos = static_cast<std::int32_t>(maps.alleles.size()) - 2;
    } else if (pos < 0) {
      maps.snps.push_back(-pos);
      maps.snps.push_back(1 - pos);
      pos = 2 - static_cast<std::int32_t>(maps.snps.size());
    }
    ++kept;
    if (kept != k) {
      loc[ix(kept)] = loc[ix(k)];
      loctyp[ix(kept)] = type;
      locnotes[ix(kept)] = locnotes[ix(k)];
      group[ix(kept)] = group[ix(k)];
      map[ix(kept)] = map[ix(k)];
    }
    locpos[ix(kept)] = pos;
  }
  if (removed > 0) {
    outstream::line("Permanently deleted " + formatter::iw(removed, 0) + " loci.");
    outstream::line();
  }
  nloci = kept;
  numloc[1] = keep_packed ? packed_columns : static_cast<std::int32_t>(maps.snps.size()) - 1;
  numloc[2] = static_cast<std::int32_t>(maps.alleles.size()) - 1;
  numloc[3] = static_cast<std::int32_t>(maps.phenos.size()) - 1;
  numloc[4] = numloc[1] + numloc[2] + numloc[3];
}

// One step of rearranging a store's columns: column `to` gets the bytes
// of column `from`, where 0 stands for a buffer of one column.
struct Column_move {
  std::int32_t to = 0, from = 0;
};

// The steps that give each new column c (1..kept) the contents that old
// column from[c] had, whatever the order of the kept columns: a column is
// only written once nothing still has to be read from it.  A chain of
// moves that ends at a column whose contents nobody needs is done from
// that end; a cycle is opened by saving one column in the buffer.
//   from {0, 5, 2, 1}: 3 <- 1, 1 <- 5 (2 stays)
//   from {0, 2, 1}:    buffer <- 1, 1 <- 2, 2 <- buffer
std::vector<Column_move> column_moves(const std::vector<std::int32_t>& from) {
  const std::int32_t kept = static_cast<std::int32_t>(from.size()) - 1;
  std::int32_t top = kept;
  for (std::int32_t c = 1; c <= kept; ++c) top = std::max(top, from[ix(c)]);
  // needed[o]: the new column that takes old column o's contents, 0 none.
  std::vector<std::int32_t> needed(ix(top) + 1, 0);
  for (std::int32_t c = 1; c <= kept; ++c) needed[ix(from[ix(c)])] = c;
  std::vector<bool> done(ix(kept) + 1, false);
  std::vector<Column_move> moves;
  // Chains first: their first column's old contents are free to go.
  for (std::int32_t c = 1; c <= kept; ++c) {
    if (from[ix(c)] == c) done[ix(c)] = true;
    if (done[ix(c)] || needed[ix(c)] != 0) continue;
    for (std::int32_t t = c; t <= kept && !done[ix(t)]; t = from[ix(t)]) {
      moves.push_back({t, from[ix(t)]});
      done[ix(t)] = true;
    }
  }
  // What is left are cycles of columns that all need one another.
  for (std::int32_t c = 1; c <= kept; ++c) {
    if (done[ix(c)]) continue;
    moves.push_back({0, c});
    std::int32_t t = c;
    for (; from[ix(t)] != c; t = from[ix(t)]) {
      moves.push_back({t, from[ix(t)]});
      done[ix(t)] = true;
    }
    moves.push_back({t, 0});
    done[ix(t)] = true;
  }
  return moves;
}

// Puts every kept column of a value store (glocus or plocus, column-major
// with nobs rows) in its new place and blanks the columns freed after the
// kept ones, which stay as spare columns.
template <typename T>
void move_columns(std::vector<T>& store, std::int32_t nobs, std::int32_t used, const std::vector<std::int32_t>& from,
                  T blank) {
  const std::size_t n = ix(nobs);
  std::vector<T> buffer(n);
  const auto column = [&](std::int32_t c) { return c == 0 ? buffer.data() : store.data() + ix(c - 1) * n; };
  for (const Column_move& m : column_moves(from)) std::copy_n(column(m.from), n, column(m.to));
  const std::int32_t kept = static_cast<std::int32_t>(from.size()) - 1;
  for (std::int32_t c = kept + 1; c <= used; ++c) std::fill_n(column(c), n, blank);
}

// The same for the byte columns of a one-byte SNP store, in memory or in
// its file; the freed columns become 0 (missing).  Returns the store's
// status (0, or the failed transfer's).
int move_snp_columns(matrix_class::Matrix_i1& store, std::int32_t used, const std::vector<std::int32_t>& from) {
  const std::size_t n = ix(store.nrows);
  const std::int32_t kept = static_cast<std::int32_t>(from.size()) - 1;
  if (store.storage_type == matrix_class::storage_coded) {
    // A coded store moves its SNPs' pairs of columns whole (codes and
    // table); columns that would split a pair are moved in memory.
    std::vector<std::int32_t> pairs{0};
    bool whole = kept % 2 == 0;
    for (std::int32_t c = 1; c + 1 <= kept && whole; c += 2) {
      whole = from[ix(c)] % 2 == 1 && from[ix(c + 1)] == from[ix(c)] + 1;
      pairs.push_back((from[ix(c)] + 1) / 2);
    }
    if (whole) {
      std::vector<std::array<std::int32_t, 2>> steps;
      for (const Column_move& m : column_moves(pairs)) steps.push_back({m.to, m.from});
      (void)matrix_class::matrix_move_pairs(store, steps, kept / 2);
      return 0;
    }
    if (matrix_class::matrix_uncode(store) != status::ok) return status::nomem;
  }
  if (store.storage_type == matrix_class::storage_memory) {
    // In memory the bytes move in place, a run of adjacent columns that go
    // to adjacent columns at once (the steps between them read nothing
    // that the run writes, and the move keeps what it reads).
    std::vector<std::int8_t> saved(n);
    std::int8_t* const bytes = store.b.data();
    const auto column = [&](std::int32_t c) { return c == 0 ? saved.data() : bytes + ix(c - 1) * n; };
    const std::vector<Column_move> moves = column_moves(from);
    for (std::size_t m = 0; m < moves.size();) {
      std::size_t e = m + 1;
      if (moves[m].to != 0 && moves[m].from != 0) {
        while (e < moves.size() && moves[e].to == moves[e - 1].to + 1 && moves[e].from == moves[e - 1].from + 1 &&
               moves[e].from != 0)
          ++e;
      }
      std::memmove(column(moves[m].to), column(moves[m].from), (e - m) * n);
      m = e;
    }
    if (used > kept) std::memset(column(kept + 1), 0, ix(used - kept) * n);
    return 0;
  }
  std::vector<std::int8_t> saved(n), passing(n);
  int ios = 0;
  for (const Column_move& m : column_moves(from)) {
    if (m.to == 0) {
      matrix_class::matrix_get_col(store, m.from, saved, ios);
    } else if (m.from == 0) {
      matrix_class::matrix_set_col(saved, m.to, store, ios);
    } else {
      matrix_class::matrix_get_col(store, m.from, passing, ios);
      if (ios == 0) matrix_class::matrix_set_col(passing, m.to, store, ios);
    }
    if (ios != 0) return ios;
  }
  const std::int8_t zero = 0;
  for (std::int32_t c = kept + 1; c <= used && ios == 0; ++c)
    matrix_class::matrix_set_col(std::span<const std::int8_t>(&zero, 1), c, store, ios);
  return ios;
}

// Writes the SNP columns still held as .bed records into the store.
void settle_records(ped_class::Ped_data& ped) {
  if (ped.pending.count > 0 && pending_snps::settle(ped) != status::ok)
    outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
}

}  // namespace

namespace packer {

void packloci(std::array<std::int32_t, 5>& numloc, int plevel) {
  Column_maps maps;
  compact_table(false, 0, numloc, maps, plevel);
}

int packer(int mode, int wrk, int wrk2, std::array<std::int32_t, 5>& numloc, ped_class::Ped_data& ped,
           int plevel) {
  if (mode != 1) {
    Column_maps maps;
    const bool packed = ped.hassnps == 2;
    compact_table(packed, ped.numloc[1], numloc, maps, plevel);
    move_columns(ped.glocus, ped.nobs, ped.numloc[2], maps.alleles, static_cast<std::int16_t>(basics::missing));
    move_columns(ped.plocus, ped.nobs, ped.numloc[3], maps.phenos, basics::missing_real);
    // SNPs still held as .bed records move as records, the store's columns
    // left unwritten; otherwise the records are written and the columns
    // move.
    const bool renumbered = !packed && ped.hassnps == 1 && ped.pending.count > 0 &&
                            pending_snps::renumber(ped, ped.numloc[1], maps.snps);
    if (!renumbered) {
      settle_records(ped);
      if (!packed && ped.hassnps == 1 && move_snp_columns(ped.slocus, ped.numloc[1], maps.snps) != 0) {
        outstream::line("ERROR: The SNP store could not be rewritten.");
      }
    }
    for (int c = 1; c <= 4; ++c) ped.numloc[ix(c)] = numloc[ix(c)];
  } else {
    for (int c = 1; c <= 4; ++c) numloc[ix(c)] = ped.numloc[ix(c)];
  }
  if (mode == 2) return restructure::rebuilt;
  std::int32_t gone_peds = 0, gone_members = 0;
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (ped.actset[ix(p)] >= 1) continue;
    ++gone_peds;
    gone_members += ped.num[ix(p)] - ped.num[ix(p - 1)];
  }
  if (gone_peds == 0) return restructure::rebuilt;
  // The pedigrees are copied from the store's columns.
  settle_records(ped);
  restructure::Store store;
  if (!restructure::open(store, wrk, wrk2)) return restructure::unchanged;
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (ped.actset[ix(p)] >= 1) {
      restructure::copy(store, p, ped);
    } else if (plevel >= 2) {
      outstream::line("Deleting pedigree " + ped.pedigree[ix(p)]);
    }
  }
  const int status = restructure::reload(store, ped);
  if (status == restructure::rebuilt) {
    outstream::line();
    outstream::line("Permanently deleted " + formatter::iw(gone_peds, 6) + " pedigrees (" +
                    formatter::iw(gone_members, 7) + " individuals).");
    outstream::line();
  }
  return status;
}

}  // namespace packer
