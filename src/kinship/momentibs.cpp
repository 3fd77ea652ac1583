#include "kinship/momentibs.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/matrix_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/parallel.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "kinship/popgen_kinship.hpp"
#include "numerics/symmetric_matrix.hpp"

namespace {

using basics::ix;
using formatter::iw;
using symmetric_matrix::pos;

// Markers per block of the cross-product update, and the tile of the
// update: rows_per_tile individuals against cols_per_tile at a time.
constexpr std::size_t block_markers = 256;
constexpr std::size_t rows_per_tile = 4;
constexpr std::size_t cols_per_tile = 8;
// Rows of individuals one piece of parallel work takes.
constexpr std::size_t rows_per_band = 32;

// A marker used: its genotype columns and the centring 2p.
struct Used_marker {
  std::int32_t q = 0;
  std::int32_t counted = 0;  // the smaller allele code
  double two_p = 0.0;
};

// acc[r][c] = sum over t of zt[t][i0 + r] zt[t][j0 + c].  On x86-64 built
// twice, for the wide vector units where the processor has them.
#if defined(__x86_64__) && defined(__GNUC__)
#define KV_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define KV_WIDE_VECTORS
#endif
KV_WIDE_VECTORS void tile_products(
    const double* zt, std::size_t stride, std::size_t nt, std::size_t i0, std::size_t j0,
    double (&acc)[rows_per_tile][cols_per_tile]) {
  double s[rows_per_tile][cols_per_tile] = {};
  for (std::size_t t = 0; t < nt; ++t) {
    const double* z = zt + t * stride;
    for (std::size_t r = 0; r < rows_per_tile; ++r) {
      const double a = z[i0 + r];
      for (std::size_t c = 0; c < cols_per_tile; ++c) s[r][c] += a * z[j0 + c];
    }
  }
  for (std::size_t r = 0; r < rows_per_tile; ++r)
    for (std::size_t c = 0; c < cols_per_tile; ++c) acc[r][c] = s[r][c];
}

// S(i, j) += sum over the block's markers of z_i z_j, j <= i < k, for the
// packed lower triangle S (0-based individuals; S 1-based as the store).
void add_block(const std::vector<double>& zt, std::size_t stride, std::size_t nt, std::size_t k,
               std::vector<double>& s) {
  const std::size_t bands = (k + rows_per_band - 1) / rows_per_band;
  parallel::for_ranges(bands, 1, [&](std::size_t first, std::size_t last) {
    double acc[rows_per_tile][cols_per_tile];
    // The widest bands (the last rows) first, so the threads end together.
    for (std::size_t p = first; p < last; ++p) {
      // A block of a large matrix takes seconds: an interrupt leaves the
      // rest of it (the caller then discards the sums).
      if (interrupt::irupt > 0) return;
      const std::size_t band = bands - 1 - p;
      const std::size_t b0 = band * rows_per_band, b1 = std::min(k, b0 + rows_per_band);
      for (std::size_t j0 = 0; j0 < b1; j0 += cols_per_tile) {
        for (std::size_t i0 = b0; i0 < b1; i0 += rows_per_tile) {
          if (j0 > i0 + rows_per_tile - 1) continue;
          tile_products(zt.data(), stride, nt, i0, j0, acc);
          for (std::size_t r = 0; r < rows_per_tile && i0 + r < b1; ++r) {
            const std::size_t i = i0 + r;
            const std::int64_t row = pos(static_cast<std::int64_t>(i + 1), 0);
            const std::size_t cend = std::min(cols_per_tile, i + 1 - std::min(i + 1, j0));
            for (std::size_t c = 0; c < cend; ++c)
              s[ix(row + static_cast<std::int64_t>(j0 + c + 1))] += acc[r][c];
          }
        }
      }
    }
  });
}

}  // namespace

int momentibs(const Momentibs_options& opt, const locus_data::Locus_view& loci,
              const ped_class::Ped_data& ped, int plevel) {
  // Class 1: the autosomal markers of either store, not dropped.
  std::int32_t m = 0;
  for (std::int32_t l = 1; l <= loci.nloci; ++l)
    if (locus_types::same_loctyp(loci.loctyp[ix(l)], 1)) ++m;
  std::vector<std::int32_t> chosen;
  const std::int32_t tcol = opt.trait > 0 ? loci.locpos[ix(opt.trait)] : 0;
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (ped.actset[ix(p)] <= 0) continue;
    const std::int32_t first = ped.num[ix(p - 1)] + 1;
    const std::int32_t last =
        opt.mode == momentibs_founders ? ped.num[ix(p - 1)] + ped.nfound[ix(p)] : ped.num[ix(p)];
    for (std::int32_t i = first; i <= last; ++i) {
      if (opt.mode == momentibs_trait && opt.trait > 0 &&
          comp_ops::isaff(ped_class::plocus_el(ped, i, tcol), opt.threshold, opt.op) != 2.0)
        continue;
      chosen.push_back(i);
    }
  }
  const auto k = static_cast<std::int64_t>(chosen.size());
  if (plevel >= 0 || k < 2 || m == 0) {
    outstream::line();
    outstream::line(std::string(52, '-'));
    outstream::line("Shrinkage type SNP IBS based kinship estimates");
    outstream::line(std::string(52, '-'));
    outstream::line();
    if (opt.mode == momentibs_trait && opt.trait > 0) {
      outstream::line("Subsetting on " + text::quoted(loci.loc[ix(opt.trait)]) + ".");
      comp_ops::defpro(opt.op, opt.threshold, true);
    }
    outstream::line("Number of individuals = " + iw(k, 0));
    outstream::line("Number of markers     = " + iw(m, 0));
    outstream::line();
  }
  if (k < 2) return status::kin_too_few;
  if (m == 0) return status::kin_no_markers;

  // The markers used: two alleles, at least one typed member.
  std::vector<Used_marker> used;
  double sumpq = 0.0;
  alleles_class::Allele_data fr;
  for (std::int32_t l = 1; l <= loci.nloci; ++l) {
    if (!locus_types::same_loctyp(loci.loctyp[ix(l)], 1)) continue;
    freq(loci.locpos[ix(l)], loci.loctyp[ix(l)], allele_frequencies::freq_unweighted, ped, fr);
    if (fr.nall != 2 || fr.ntyped < 1) continue;
    const double p = fr.freqs[1];
    sumpq += p * (1.0 - p);
    used.push_back({loci.locpos[ix(l)], fr.alleles[1], 2.0 * p});
  }
  // Without a diallelic marker the estimates would be 0/0: nothing is built.
  if (used.empty() || sumpq <= 0.0) {
    outstream::line("ERROR: No diallelic marker to estimate kinship from.");
    return status::kin_no_markers;
  }
  const std::int64_t count = k * (k + 1) / 2;
  std::vector<double> s;
  bool ok = count <= popgen_kinship::max_elements;
  if (ok) {
    try {
      s.assign(ix(count + 1), 0.0);
    } catch (const std::bad_alloc&) {
      ok = false;
    } catch (const std::length_error&) {
      ok = false;
    }
  }
  if (!ok) {
    outstream::line("ERROR: Failed to allocate " + iw(count, 0) + " element kinship matrix.");
    return status::kin_alloc;
  }
  outstream::line("Calculating " + iw(count, 0) + " kinship coefficients.");

  // The centred sums of products in one pass: with Z the k x c matrix of z
  // over the c counted markers, S = Z Z' - c mean mean'.  Markers go in
  // blocks of block_markers, z stored marker by marker (padded to whole
  // tiles with zeros), so that the update is a product of two blocks.
  const auto uk = static_cast<std::size_t>(k);
  const std::size_t stride = (uk + cols_per_tile - 1) / cols_per_tile * cols_per_tile + cols_per_tile;
  std::vector<double> zt(block_markers * stride, 0.0);
  std::vector<double> zsum(uk, 0.0);
  std::vector<std::uint8_t> any(block_markers, 0);
  std::int64_t counted = 0;
  // A SNP store kept in a file is read through one buffer: one thread then.
  const bool in_memory = ped.hassnps == 0 || matrix_class::shared_reads(ped.slocus);
  for (std::size_t b0 = 0; b0 < used.size(); b0 += block_markers) {
    if (interrupt::irupt > 0) break;
    const std::size_t nb = std::min(block_markers, used.size() - b0);
    parallel::for_ranges(nb, in_memory ? 8 : nb, [&](std::size_t first, std::size_t last) {
      for (std::size_t t = first; t < last; ++t) {
        const Used_marker& u = used[b0 + t];
        double* z = zt.data() + t * stride;
        bool seen = false;
        for (std::size_t a = 0; a < uk; ++a) {
          std::int32_t a1 = 0, a2 = 0;
          ped_class::get_geno(chosen[a], u.q, u.q + 1, ped, a1, a2);
          // Missing and filled-in (negated) genotypes give 0.
          if (a1 < 1) {
            z[a] = 0.0;
            continue;
          }
          seen = true;
          z[a] = static_cast<double>((a1 == u.counted) + (a2 == u.counted)) - u.two_p;
        }
        any[t] = seen ? 1 : 0;
      }
    });
    // A marker at which nobody chosen is observed adds nothing (its z are 0).
    for (std::size_t t = 0; t < nb; ++t) {
      if (any[t] == 0) continue;
      ++counted;
      const double* z = zt.data() + t * stride;
      for (std::size_t a = 0; a < uk; ++a) zsum[a] += z[a];
    }
    add_block(zt, stride, nb, uk, s);
  }
  if (interrupt::irupt > 0) {
    outstream::line("NOTE:  Interrupted: no kinship estimates made.");
    return status::interrupted;
  }
  // Centre, and scale to the relationship scale: 0.5 / sumpq.
  const double scale = 0.5 / sumpq;
  const double c = static_cast<double>(counted);
  for (std::size_t i = 0; i < uk; ++i) {
    const std::int64_t row = pos(static_cast<std::int64_t>(i + 1), 0);
    const double mi = c > 0 ? zsum[i] / c : 0.0;
    for (std::size_t j = 0; j <= i; ++j) {
      const double mj = c > 0 ? zsum[j] / c : 0.0;
      double& v = s[ix(row + static_cast<std::int64_t>(j + 1))];
      v = (v - c * mi * mj) * scale;
    }
  }
  if (opt.mode == momentibs_store) {
    const std::int64_t n = ped.nobs;
    if (k == n) {
      // Everybody chosen: the estimates are the store.  Its rows sum to
      // zero (each marker centred on the frequency among them) and each
      // individual is centred on its own mean: rank below both the order
      // and the number of markers counted.
      std::vector<double> values(std::move(s));
      popgen_kinship::adopt_kinmat(n, std::move(values), plevel);
      popgen_kinship::kinmat_rank_limit = std::max<std::int64_t>(std::min(counted, n) - 1, 0);
      return status::ok;
    }
    if (const int st = popgen_kinship::setup_kinmat(n, n * (n + 1) / 2, 0.0, plevel); st != status::ok)
      return st;
    auto& kin = popgen_kinship::kinmat;
    for (std::size_t a = 0; a < uk; ++a) {
      const std::int64_t row = pos(static_cast<std::int64_t>(a + 1), 0);
      for (std::size_t b = 0; b <= a; ++b)
        kin[ix(pos(chosen[a], chosen[b]))] = s[ix(row + static_cast<std::int64_t>(b + 1))];
    }
    return status::ok;
  }
  outstream::line("ped1 id1 ped2 id2 kin");
  std::string rec;
  for (std::size_t a = 0; a < uk; ++a) {
    const std::int32_t i = chosen[a];
    const std::int64_t row = pos(static_cast<std::int64_t>(a + 1), 0);
    for (std::size_t b = 0; b <= a; ++b) {
      const std::int32_t j = chosen[b];
      rec.clear();
      rec += text::trim(ped.pedigree[ix(ped.pedno[ix(i)])]);
      rec += ' ';
      rec += text::trim(ped.id[ix(i)]);
      rec += ' ';
      rec += text::trim(ped.pedigree[ix(ped.pedno[ix(j)])]);
      rec += ' ';
      rec += text::trim(ped.id[ix(j)]);
      rec += ' ';
      formatter::put_fw(rec, s[ix(row + static_cast<std::int64_t>(b + 1))], 7, 5);
      outstream::line(rec);
    }
  }
  return status::ok;
}
