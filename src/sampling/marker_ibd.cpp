/*
 * Estimates how much every pair of members of a pedigree shares by descent at a marker, and lists
 * the result. markeribd loads a pedigree into a chain state, draws founder labels again and again
 * (with genotypes too when someone is untyped) and passes each draw to tally, which keeps the
 * packed mean and squared-deviation matrices. wribd prepares every marker's frequencies, then
 * takes the active pedigrees in turn: it runs markeribd per marker, parks the results in rows when
 * there are several markers, and lets combine merge them before printing. The samplers depend on
 * the pedigree's untyped flags, which markeribd saves and puts back.
 */
#include "sampling/marker_ibd.hpp"

#include <string>

#include "dataset/allele_frequencies.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "numerics/genedrop_sim.hpp"
#include "sampling/metropolis.hpp"
#include "sampling/sampler_state.hpp"

namespace marker_ibd {

namespace {

using basics::ix;
using basics::missing;

// Position of pair (k, j), j <= k, in a packed matrix.
inline std::size_t pos(std::int32_t k, std::int32_t j) {
  // The product is formed in 64 bits. Pair (3, 2) lands at 3 * 2 / 2 + 2 = 5, after the three
  // cells of rows 1 and 2 and the cell of (3, 1).
  return ix(static_cast<std::int64_t>(k) * (k - 1) / 2 + j);
}

// The running mean and sum of squared deviations of every pair's score
// after sample t.
void tally(std::int32_t size, std::int32_t t, const sampler_state::founder_label_set& labels,
           std::span<double> mean, std::span<double> ssd) {
  // No samples are stored, so t must run 1, 2, 3 without gaps. At t = 1, w is 1 and v is 0: the
  // mean becomes the first score and ssd gains nothing. Scores 0.5 then 1 give d = 0.5, mean 0.75
  // and ssd 0.25 * 0.5 = 0.125.
  const double w = 1.0 / t, v = static_cast<double>(t - 1) / t;
  for (std::int32_t k = 1; k <= size; ++k) {
    const auto& lk = labels[ix(k)];
    for (std::int32_t j = 1; j <= k; ++j) {
      const auto& lj = labels[ix(j)];
      const double x = sampler_state::share(lk[0], lk[1], lj[0], lj[1]);
      const std::size_t p = pos(k, j);
      // The deviation is from the mean before this sample, which is what the factor v assumes; it
      // has to be taken before the mean moves.
      const double d = x - mean[p];
      mean[p] += d * w;
      ssd[p] += d * d * v;
    }
  }
}

}  // namespace

// Only status::incomplete has its own wording; every other code gets the second note.
void left_out(std::int32_t code, std::string_view pedname) {
  const std::string name(text::trim(pedname));
  if (code == status::incomplete)
    outstream::line("NOTE:  Pedigree " + name + " left out: an untyped member has no usable starting genotype.");
  else
    outstream::line("NOTE:  Pedigree " + name + " left out: its genotypes are inconsistent.");
}

void store_filled_in(std::int32_t marker, std::int32_t ped, const alleles_class::Allele_data& alleles,
                     const std::vector<std::array<std::int32_t, 2>>& set, ped_class::Ped_data& work) {
  const std::int32_t base = work.num[ix(ped - 1)];
  const std::int32_t size = work.num[ix(ped)] - base;
  for (std::int32_t k = 1; k <= size; ++k) {
    const std::int32_t g = base + k;
    // These must be the flags the sampler ran with, so that a typed member keeps the observed
    // genotype.
    if (work.untyped[ix(g)] == 0) continue;
    const auto& r = set[ix(k)];
    // Rows hold positions in the allele list, not codes; one outside 1..nall has no code to look
    // up.
    if (r[0] < 1 || r[1] < 1 || r[0] > alleles.nall || r[1] > alleles.nall) continue;
    (void)ped_class::set_geno(g, marker, marker + 1, work, -alleles.alleles[ix(r[0])],
                              -alleles.alleles[ix(r[1])]);
  }
}

bool start_missing(std::int32_t ped, const ped_class::Ped_data& work,
                   const std::vector<std::array<std::int32_t, 2>>& set) {
  const std::int32_t base = work.num[ix(ped - 1)];
  const std::int32_t size = work.num[ix(ped)] - base;
  for (std::int32_t k = 1; k <= size; ++k)
    if (work.untyped[ix(base + k)] != 0 && (set[ix(k)][0] == missing || set[ix(k)][1] == missing)) return true;
  return false;
}

int markeribd(std::int32_t marker, std::int32_t iter, std::int32_t burnin, const alleles_class::Allele_data& alleles,
              std::int32_t ped, ped_class::Ped_data& work, std::span<double> mean, std::span<double> ssd,
              relationship_fn relationship, std::int32_t plevel) {
  const std::int32_t base = work.num[ix(ped - 1)];
  const std::int32_t size = work.num[ix(ped)] - base;
  // Slot 0 plus all pairs: 3 members need pos(3, 3) + 1 = 7 cells.
  const std::size_t cells = pos(size, size) + 1;
  // tally starts from these zeros. The length of mean alone bounds the loop, so ssd must be at
  // least as long.
  for (std::size_t p = 0; p < cells && p < mean.size(); ++p) mean[p] = ssd[p] = 0.0;
  if (size < 1) return status::ok;
  // Copied before loadset, which receives work for writing; every return below this point goes
  // through restore.
  const std::vector<std::uint8_t> saved(work.untyped.begin() + base + 1, work.untyped.begin() + base + size + 1);
  auto restore = [&] {
    for (std::int32_t k = 1; k <= size; ++k) work.untyped[ix(base + k)] = saved[ix(k - 1)];
  };
  sampler_state::genotype_set current;
  sampler_state::founder_label_set labels;
  sampler_state::chain_scratch scratch;
  sampler_state::setup_chain(size, current, labels, scratch);
  std::int32_t nuntyped = 0;
  sampler_state::loadset(marker, ped, alleles, work, current, nuntyped);
  const std::int32_t typed = size - nuntyped;
  // Here ssd keeps the zeros written above, which combine takes as an exact value.
  if (typed < 2) {
    restore();
    relationship(ped, work, mean);
    return status::ok;
  }
  // A sampled member needs a genotype to start from.
  if (start_missing(ped, work, current)) {
    restore();
    return status::incomplete;
  }
  // Samples may already have been tallied when a step fails, so the partial estimates are wiped as
  // well as the flags restored.
  auto fail = [&](int code) {
    for (std::size_t p = 0; p < cells && p < mean.size(); ++p) mean[p] = ssd[p] = 0.0;
    restore();
    return code;
  };
  const std::string_view pedname = work.pedigree[ix(ped)];
  sampler_state::workpointers(ped, work, scratch.fa, scratch.mo, scratch.twin);
  // Only with every member typed are the genotypes fixed: an untyped
  // member, founder or not, is sampled, or the labels would be those of
  // the one genotype it happens to start from.
  if (nuntyped == 0) {
    for (std::int32_t t = 1; t <= iter; ++t) {
      const int st = simibd(2, pedname, size, work.nfound[ix(ped)], scratch.fa, scratch.mo,
                                          scratch.twin, current, labels);
      // The running mean is valid after any number of samples, so a run cut short keeps what it
      // has tallied so far.
      if (st == status::interrupted) break;
      if (st != status::ok) return fail(st);
      tally(size, t, labels, mean, ssd);
      if (interrupt::irupt != 0) break;
    }
    restore();
    return status::ok;
  }
  // Slot 0 is unused, hence ngtp + 1 entries; drop reads these as the weights of founder
  // genotypes.
  sampler_state::genotype_freqs freqs(ix(alleles.ngtp + 1), 0.0);
  alleles_class::genot(alleles, freqs);
  sampler_state::untyped_matings matings;
  sampler_state::tabmat(ped, work, matings);
  if (plevel >= 3) {
    outstream::line();
    outstream::line("Metropolis simulation of pedigree " + text::pad(pedname, 25));
    outstream::line("Untyped Individuals: " + formatter::iw(nuntyped, 4));
    outstream::line("Possible genotypes : " + formatter::iw(alleles.ngtp, 4));
    outstream::line("UnT x UnT matings  : " + formatter::iw(matings.npairs, 4));
    outstream::line("Burn-in (iters)    : " + formatter::iw(burnin, 4));
  }
  std::int32_t outcome = 0;
  // Burn-in steps move the chain on without being tallied or listed. A failure here already ends
  // the run.
  for (std::int32_t t = 1; t <= burnin && interrupt::irupt == 0; ++t) {
    const int st = metropolis::drop(t, ped, work, matings, alleles, freqs, current, labels, scratch, outcome, 0);
    if (st != status::ok) return fail(st);
  }
  for (std::int32_t t = 1; t <= iter; ++t) {
    const int st = metropolis::drop(t, ped, work, matings, alleles, freqs, current, labels, scratch, outcome, plevel);
    if (st != status::ok) return fail(st);
    tally(size, t, labels, mean, ssd);
    // Tested after the tally, not at the loop head, so an interrupt during burn-in still leaves
    // one sample in the estimate when iter is at least 1.
    if (interrupt::irupt != 0) break;
  }
  // Must precede restore: it picks the members to fill in by the flags the sampler used.
  store_filled_in(marker, ped, alleles, current, work);
  restore();
  return status::ok;
}

void combine(std::int32_t nmark, std::size_t cells, ibd_matrices& m) {
  // Starts at 1 because slot 0 holds no pair.
  for (std::size_t p = 1; p < cells; ++p) {
    double num = 0.0, den = 0.0;
    bool exact = false;
    for (std::int32_t t = 1; t <= nmark; ++t) {
      const std::size_t q = ix(static_cast<std::int64_t>(t) * m.stride) + p;
      // Exact comparison works because equal scores in every sample leave ssd at precisely 0: the
      // first sets the mean, and each later d is 0. It also keeps the divisions below from
      // dividing by 0.
      if (m.mibdsd[q] == 0.0) {
        exact = true;
        m.c[p] = m.mibd[q];
        m.csd[p] = 0.0;
        break;
      }
      // Means 0.5 and 1 with dispersions 2 and 4 give num = 0.25 + 0.25 and den = 0.5 + 0.25, so
      // 0.667, nearer the less scattered marker. The sums of squares are not divided by the sample
      // count, which cancels when the markers have equally many samples.
      num += m.mibd[q] / m.mibdsd[q];
      den += 1.0 / m.mibdsd[q];
    }
    if (!exact) {
      m.c[p] = num / den;
      m.csd[p] = -1.0;
    }
  }
}

void wribd(std::int32_t nmark, const std::vector<std::int32_t>& list, const std::vector<std::int32_t>& loctyp,
           const std::vector<std::int32_t>& locpos, ped_class::Ped_data& work, std::int32_t burnin,
           std::int32_t iter, std::int32_t mode, ibd_matrices m, relationship_fn relationship,
           std::int32_t plevel) {
  if (mode == 2)
    outstream::line(formatter::aw("ped", 14) + " " + formatter::aw("id1", 12) + " " + formatter::aw("id2", 12) +
                    " " + formatter::aw("ibd", 6) + " " + formatter::aw("kin", 6));
  std::vector<alleles_class::Allele_data> records(ix(nmark + 1));
  for (std::int32_t t = 1; t <= nmark; ++t) {
    const std::int32_t l = list[ix(t)];
    alleles_class::setup_freq(10, records[ix(t)]);
    // Counted once per marker before any pedigree is sampled, so genotypes filled in during the
    // listing do not enter these frequencies.
    freq(locpos[ix(l)], loctyp[ix(l)], 0, work, records[ix(t)]);
  }
  std::string gtp, out;
  for (std::int32_t ped = 1; ped <= work.nped && interrupt::irupt == 0; ++ped) {
    if (work.actset[ix(ped)] < 1) continue;
    const std::int32_t base = work.num[ix(ped - 1)];
    const std::int32_t n = work.num[ix(ped)] - base;
    const std::size_t cells = pos(n, n) + 1;
    // A pedigree too large for the caller's matrices is passed over without a note.
    if (cells > m.c.size()) continue;
    int st = status::ok;
    for (std::int32_t t = 1; t <= nmark && st == status::ok; ++t) {
      st = markeribd(locpos[ix(list[ix(t)])], iter, burnin, records[ix(t)], ped, work, m.c, m.csd, relationship,
                     plevel - 1);
      // A single marker's result is already in c and csd, ready to print. With several, it is
      // copied to row t because the next call overwrites both.
      if (st != status::ok || nmark < 2) break;
      const std::size_t row = ix(static_cast<std::int64_t>(t) * m.stride);
      for (std::size_t p = 1; p < cells; ++p) {
        m.mibd[row + p] = m.c[p];
        m.mibdsd[row + p] = m.csd[p];
      }
    }
    // One failing marker leaves the pedigree out for all of them.
    if (st != status::ok) {
      left_out(st, work.pedigree[ix(ped)]);
      continue;
    }
    if (nmark > 1) combine(nmark, cells, m);
    if (mode != 2) {
      outstream::line();
      outstream::line("Pedigree " + text::pad(work.pedigree[ix(ped)], 25));
      for (std::int32_t k = 1; k <= n; ++k) {
        out = text::pad(work.id[ix(base + k)], 10);
        for (std::int32_t t = 1; t <= nmark; ++t) {
          prgtp(base + k, locpos[ix(list[ix(t)])], work, gtp, 7);
          out += ' ';
          out += gtp.substr(0, 7);
        }
        out += ' ';
        for (std::int32_t j = 1; j <= k; ++j) {
          // A new line starts after 50 values, so before j = 51, 101 and so on; continuation lines
          // are indented by 6 blanks.
          if (j > 1 && (j - 1) % 50 == 0) {
            outstream::line(out);
            out.assign(6, ' ');
          }
          formatter::put_fw(out, m.c[pos(k, j)], 5, 2);
        }
        outstream::line(out);
      }
      continue;
    }
    relationship(ped, work, m.a);
    for (std::int32_t k = 1; k <= n; ++k) {
      for (std::int32_t j = 1; j <= k; ++j) {
        out = text::pad(work.pedigree[ix(ped)], 14);
        out += ' ';
        out += text::pad(work.id[ix(base + k)], 12);
        out += ' ';
        out += text::pad(work.id[ix(base + j)], 12);
        out += ' ';
        formatter::put_fw(out, m.c[pos(k, j)], 6, 3);
        out += ' ';
        formatter::put_fw(out, m.a[pos(k, j)], 6, 3);
        outstream::line(out);
      }
    }
  }
}

void prgtp(std::int32_t i, std::int32_t marker, const ped_class::Ped_data& work, std::string& text, int width) {
  std::int32_t a1 = missing, a2 = missing;
  // markeribd has stored filled-in genotypes by the time wribd prints; this test keeps them out of
  // the listing.
  if (ped_class::observed(i, marker, work)) ped_class::get_geno(i, marker, marker + 1, work, a1, a2);
  wrgtp(a1, a2, text, '/', {}, 1, width);
}

}  // namespace marker_ibd
