#include "input/packer.hpp"
#include "foundations/basics.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/matrix_class.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "pedigree/restructure.hpp"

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

// Moves every kept column of the stores to its new place, in one pass
// (new columns never lie after their old ones), and clears the columns
// freed at the end, which stay as spare columns.
template <typename T>
void move_columns(std::vector<T>& store, std::int32_t nobs, std::int32_t used, const std::vector<std::int32_t>& from,
                  T blank) {
  const std::size_t n = ix(nobs);
  const std::int32_t kept = static_cast<std::int32_t>(from.size()) - 1;
  for (std::int32_t c = 1; c <= kept; ++c) {
    if (from[ix(c)] == c) continue;
    const auto src = store.begin() + static_cast<std::ptrdiff_t>(ix(from[ix(c)] - 1) * n);
    std::copy(src, src + static_cast<std::ptrdiff_t>(n), store.begin() + static_cast<std::ptrdiff_t>(ix(c - 1) * n));
  }
  for (std::int32_t c = kept + 1; c <= used; ++c) {
    const auto dst = store.begin() + static_cast<std::ptrdiff_t>(ix(c - 1) * n);
    std::fill(dst, dst + static_cast<std::ptrdiff_t>(n), blank);
  }
}

int move_snp_columns(ped_class::Ped_data& ped, std::int32_t used, const std::vector<std::int32_t>& from) {
  const std::int32_t kept = static_cast<std::int32_t>(from.size()) - 1;
  for (std::int32_t c = 1; c <= used; ++c) {
    if (c <= kept && from[ix(c)] == c) continue;
    for (std::int32_t i = 1; i <= ped.nobs; ++i) {
      const std::int8_t v = c <= kept ? matrix_class::matrix_el(ped.slocus, i, from[ix(c)]) : std::int8_t{0};
      const int rc = matrix_class::matrix_put(ped.slocus, i, c, v);
      if (rc != 0) return rc;
    }
  }
  return 0;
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
    if (!packed && ped.hassnps == 1 && move_snp_columns(ped, ped.numloc[1], maps.snps) != 0) {
      outstream::line("ERROR: The SNP store could not be rewritten.");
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
