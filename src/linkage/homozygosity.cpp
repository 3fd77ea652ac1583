/*
 * Measures homozygosity at the autosomal markers in two ways. globhom sorts the markers along the
 * chromosomes and walks people over them, turning homozygous counts, expected homozygosity and
 * runs into two inbreeding estimates per person, taken either from held .bed records or from the
 * genotype store. mulhom keeps table order, takes the affected people typed at every marker, and
 * compares their mean longest run with pseudosamples. For those, simhap drops founder haplotypes
 * through a pedigree and clcrun scores the same people, sharing one Sim_room; run_values serves
 * observed and simulated data alike. Arrays indexed by marker number are one-based with slot 0
 * spare.
 */
#include "linkage/homozygosity.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/chromosomes.hpp"
#include "dataset/genetic_maps.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/valuetext.hpp"
#include "foundations/comp_ops.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "linkage/homozygosity_records.hpp"
#include "numerics/genedrop.hpp"
#include "numerics/montecarlo.hpp"
#include "numerics/teststats.hpp"

namespace homozygosity {

namespace {

using basics::ix;
using basics::missing;
using basics::missing_real;

// The autosomal markers of the locus table, in table order.
std::vector<std::int32_t> autosomal_markers() {
  // The result holds locus numbers, not genotype columns; callers go through locpos for the
  // column.
  std::vector<std::int32_t> list;
  for (std::int32_t j = 1; j <= locus_data::nloci; ++j)
    if (locus_types::same_loctyp(locus_data::loctyp[ix(j)], 1)) list.push_back(j);
  return list;
}

// "Markers: " and the names, wrapped before column 78.
void list_markers(const std::vector<std::int32_t>& markers) {
  outstream::line();
  std::string text = "Markers:";
  for (const std::int32_t j : markers) {
    const std::string_view name = text::rtrim(locus_data::loc[ix(j)]);
    if (text.size() + 1 + name.size() > 78) {
      outstream::line(text);
      text = std::string(8, ' ');
    }
    text += ' ';
    text += name;
  }
  outstream::line(text);
}

std::string percent(std::int32_t part, std::int32_t whole) {
  // With nobody counted the share is 0.0, so the division is skipped.
  const float share = whole > 0 ? 100.0f * static_cast<float>(part) / static_cast<float>(whole) : 0.0f;
  return formatter::fw(share, 5, 1);
}

// Signs are dropped before the alleles are compared, so -2 and 2 count as the same allele. There
// is no test for a missing genotype here; mulhom calls this after observed has accepted the person
// at all the markers.
bool homozygous(std::int32_t i, std::int32_t q, const ped_class::Ped_data& ped) {
  std::int32_t a1 = 0, a2 = 0;
  ped_class::get_geno(i, q, q + 1, ped, a1, a2);
  return std::abs(a1) == std::abs(a2);
}

using homozygosity_records::Person_totals;
using homozygosity_records::Sorted_marker;

// The state of one person's pass over the sorted markers.
struct Person_pass {
  std::int32_t code = 0;  // blank
  // first and largest bound the map stretch typed on the current chromosome; passed adds up the
  // stretches of chromosomes already left. Covered length is therefore passed + largest - first at
  // any moment.
  double first = 0.0, largest = 0.0, passed = 0.0;
  std::int32_t runlen = 0;
  // The open run's first and last placed markers (sorted numbers; 0 when no
  // positioned marker has opened it, whose position slot holds 0).
  std::int32_t start = 0, end = 0;
  // longest counts markers, and longest_length is the map length of that same run, which need not
  // be the greatest map length among the person's runs.
  std::int32_t longest = 0;
  double longest_length = 0.0;
  double rohsum = 0.0, expsum = 0.0;
  // A heterozygote at expected homozygosity q subtracts q / (1 - q) and a homozygote adds 1. With
  // inbreeding F the expectation is q + F(1 - q) - q(1 - F) = F, so the mean over markers
  // estimates F directly.
  double hetsum = 0.0;  // q / (1 - q) over the heterozygous markers
  std::int32_t nhom = 0, n = 0;

  // With start and end both 0 the two reads hit slot 0 and give 0, so no separate test for an
  // unplaced run is needed.
  double run_length(const std::vector<double>& pos) const { return pos[ix(end)] - pos[ix(start)]; }
  // Books the open run and clears it. The strict comparison keeps the earlier of two runs with
  // equally many markers, and a run exactly minrun long adds nothing to rohsum. Calling it again
  // on an empty run changes nothing.
  void close_run(double minrun, const std::vector<double>& pos) {
    const double length = run_length(pos);  // 0 for a run without positions
    if (runlen > longest) {
      longest = runlen;
      longest_length = length;
    }
    if (start != 0 && length > minrun) rohsum += length;
    runlen = 0;
    start = 0;
    end = 0;
  }
};

}  // namespace

double globhom_onelocus(std::int32_t q, std::int32_t loctyp, const ped_class::Ped_data& ped,
                        alleles_class::Allele_data& room) {
  freq(q, loctyp, allele_frequencies::freq_unweighted, ped, room);
  double h = 0.0;
  // Sum of squared allele frequencies, the homozygosity expected under random mating: frequencies
  // 0.7 and 0.3 give 0.49 + 0.09 = 0.58.
  for (std::int32_t a = 1; a <= room.nall; ++a) h += room.freqs[ix(a)] * room.freqs[ix(a)];
  return h;
}

// True when records are pending and each autosomal marker has one. An empty marker list is tested
// separately because all_of would accept it.
bool globhom_reads_records(const ped_class::Ped_data& ped) {
  const std::vector<std::int32_t> list = autosomal_markers();
  return ped.pending.count > 0 && !list.empty() &&
         std::all_of(list.begin(), list.end(), [&](std::int32_t j) {
           return pending_snps::record_at(locus_data::locpos[ix(j)], ped) > 0;
         });
}

void globhom(ped_class::Ped_data& ped, const Globhom_options& o) {
  using namespace locus_data;
  const std::vector<std::int32_t> list = autosomal_markers();
  if (list.empty()) {
    outstream::line("NOTE:  No eligible markers!");
    return;
  }
  const auto m = static_cast<std::int32_t>(list.size());
  std::vector<Sorted_marker> mk(list.size());
  // chr is the numeric sort key, whereas the chr member set below identifies a chromosome by its
  // two-character code. The walk compares the latter to notice a change of chromosome.
  std::vector<std::int32_t> chr(list.size());
  for (std::size_t j = 0; j < list.size(); ++j) {
    const std::int32_t l = list[j];
    mk[j].locus = l;
    mk[j].q = locpos[ix(l)];
    mk[j].pos = map[ix(l)];
    mk[j].code = group[ix(l)].size() >= 2 ? group[ix(l)].substr(0, 2) : text::pad(group[ix(l)], 2);
    chr[j] = chromosomes::chrnum(mk[j].code);
  }
  std::vector<std::string> codes;  // the distinct non-blank codes
  for (Sorted_marker& s : mk) {
    if (text::len_trim(s.code) == 0) continue;
    const auto at = std::find(codes.begin(), codes.end(), s.code);
    // The number is taken before push_back, which may invalidate the iterator. A code not yet met
    // gets the next number, as at equals end: codes 1, 2, 1 are numbered 1, 2, 1. Blank codes are
    // skipped above.
    s.chr = static_cast<std::int32_t>(at - codes.begin()) + 1;
    if (at == codes.end()) codes.push_back(s.code);
  }
  // Chromosome number, then a missing position before every known one, then
  // position; equal keys keep table order.
  std::vector<std::size_t> order(list.size());
  for (std::size_t j = 0; j < order.size(); ++j) order[j] = j;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const bool ka = mk[a].pos != missing_real, kb = mk[b].pos != missing_real;
    // Missing positions are replaced by 0.0 in the key, so they tie with one another and the
    // stable sort leaves them in table order.
    return std::make_tuple(chr[a], ka, ka ? mk[a].pos : 0.0) < std::make_tuple(chr[b], kb, kb ? mk[b].pos : 0.0);
  });
  std::vector<Sorted_marker> sorted(list.size());
  for (std::size_t j = 0; j < order.size(); ++j) sorted[j] = mk[order[j]];
  // Positions by sorted number for the runs (slot 0: no position).
  std::vector<double> placed_pos(ix(m + 1), 0.0);
  // Markers without a position keep 0.0 here, but they can never become a run's start or end, so
  // that value is not used as a position.
  for (std::int32_t j = 1; j <= m; ++j)
    if (sorted[ix(j - 1)].pos != missing_real) placed_pos[ix(j)] = sorted[ix(j - 1)].pos;
  alleles_class::Allele_data room;
  for (Sorted_marker& s : sorted) {
    // The frequencies come from this data set, and the one room is reused from marker to marker.
    // For an expected homozygosity of 0.58, qhet becomes 0.58 / 0.42 = 1.38.
    s.qexp = globhom_onelocus(s.q, loctyp[ix(s.locus)], ped, room);
    // A marker with one allele has no heterozygote to count.
    s.qhet = s.qexp < 1.0 ? s.qexp / (1.0 - s.qexp) : 0.0;
  }

  if (o.plevel >= 2) {
    std::vector<std::int32_t> names;
    for (const Sorted_marker& s : sorted) names.push_back(s.locus);
    list_markers(names);
  }
  outstream::line();
  outstream::line("Pedigree      ID              NMark    Hom    E(Hom)    F     F_roh   Longest Run");
  outstream::line("------------- -------------- -------- ------- ------- ------- ------- --------------");

  // Used for display alone: run lengths, cover and minrun are compared in the map's own units, and
  // lengths are divided by this when printed.
  const double unit = genetic_maps::mapconstant;
  // Three denominators: individuals counts everybody reported on, persons those with at least one
  // typed marker, and froh_persons those whose typed markers also cover some map length.
  std::int32_t persons = 0, individuals = 0, froh_persons = 0;
  double fsum_all = 0.0, froh_all = 0.0, longest_all = 0.0, maxcover = 0.0;
  std::string row;
  // The line of individual id of pedigree kp from his totals, his F_roh
  // stored, and the summary's sums.
  auto report = [&](std::int32_t id, std::int32_t kp, const Person_totals& p) {
    ++individuals;
    if (p.n == 0) return;
    // The last chromosome is still open, so its stretch is added to passed. Typed from 10 to 110
    // on one chromosome and 5 to 55 on the next, passed is 100 and cover is 100 + 55 - 5 = 150.
    const double cover = p.largest + p.passed - p.first;
    maxcover = std::max(maxcover, cover);
    const double n = p.n;
    // A person whose typed markers cover no map length has no F_roh.
    const double froh = cover > 0.0 ? p.rohsum / cover : missing_real;
    ++persons;
    // Sum over markers of the single-marker estimates of F; dividing by n gives the person's
    // value. It can be negative when heterozygotes are in excess.
    const double fsum = p.nhom - p.hetsum;
    fsum_all += fsum / n;
    longest_all += p.longest;
    if (froh != missing_real) {
      froh_all += froh;
      ++froh_persons;
    }
    // A missing F_roh is stored too, replacing whatever the target column held. People with no
    // typed marker returned earlier, so their value is left as it was.
    if (o.target != missing) ped_class::plocus_el(ped, id, o.target) = froh;
    row.clear();
    const std::string& pname = ped.pedigree[ix(kp)];
    row += text::pad(pname.substr(0, std::min<std::size_t>(14, pname.size())), 14);
    row += text::pad(ped.id[ix(id)].substr(0, std::min<std::size_t>(14, ped.id[ix(id)].size())), 14);
    formatter::put_iw(row, p.n, 9);
    row += ' ';
    formatter::put_fw(row, p.nhom / n, 7, 4);
    row += ' ';
    formatter::put_fw(row, p.expsum / n, 7, 4);
    row += ' ';
    formatter::put_fw(row, fsum / n, 7, 4);
    row += ' ';
    if (froh != missing_real)
      formatter::put_fw(row, froh, 7, 4);
    else
      row += formatter::aw("x", 7);  // the missing value's text, not its code
    row += ' ';
    formatter::put_iw(row, p.longest, 0);
    row += ' ';
    row += formatter::gw(p.longest_length / unit, 12, 6);
    outstream::line(row);
  };

  if (homozygosity_records::holds_every_marker(sorted, ped)) {
    // SNPs still held as the .bed records they were read as: every
    // individual at once from the records themselves.
    std::vector<Person_totals> totals;
    // Fills the same Person_totals that the walk below builds, indexed by individual number, so
    // report serves both branches.
    homozygosity_records::person_totals(sorted, o.minrun, ped, totals);
    for (std::int32_t k = 1; k <= ped.nped && interrupt::irupt == 0; ++k) {
      if (ped.actset[ix(k)] < 1) continue;
      for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
        if (interrupt::irupt != 0) break;
        report(i, k, totals[ix(i)]);
      }
    }
  } else {
    // People are taken a block at a time, every marker walked once for the
    // block: a store column holds the people of a marker side by side.
    constexpr std::size_t block = 2048;
    std::vector<Person_pass> pass(block);
    std::vector<std::int32_t> who(block), pedof(block);
    // k and i persist from block to block, so a pedigree may be split between two blocks. With num
    // = 0, 3, 5 the cursor takes 1 to 3, finds pedigree 1 used up, moves to k = 2 with i = 3, and
    // takes 4 and 5.
    std::int32_t k = 1, i = 0;  // the next individual to take is after i in pedigree k
    bool stop = false;
    while (!stop) {
      std::size_t nb = 0;
      while (nb < block && k <= ped.nped) {
        if (ped.actset[ix(k)] < 1 || i >= ped.num[ix(k)]) {
          ++k;
          if (k <= ped.nped) i = ped.num[ix(k - 1)];
          continue;
        }
        if (i < ped.num[ix(k - 1)]) i = ped.num[ix(k - 1)];
        ++i;
        who[nb] = i;
        pedof[nb] = k;
        // Slots are reused by the next block, so the state must be cleared before a new person
        // moves in.
        pass[nb] = Person_pass{};
        ++nb;
      }
      if (nb == 0) break;
      // Markers must be walked in sorted order: chromosome changes and the first position of a
      // stretch are recognised from the sequence alone.
      for (std::int32_t j = 1; j <= m; ++j) {
        const Sorted_marker& s = sorted[ix(j - 1)];
        const bool known = s.pos != missing_real;
        ped_class::with_column_reader(s.q, ped, [&](auto geno) {
          for (std::size_t b = 0; b < nb; ++b) {
            std::int32_t a1 = 0, a2 = 0;
            // A genotype the reader turns down is passed over entirely: it does not count in n,
            // and it neither lengthens nor ends the open run.
            if (!geno(who[b], a1, a2)) continue;
            Person_pass& p = pass[b];
            ++p.n;
            if (s.chr != p.code) {
              // A marker with a blank code leaves the current chromosome open, so it does not cut
              // a run in two.
              if (s.chr != 0) {
                // On entering a chromosome the stretch just left is banked before first and
                // largest are overwritten. For the person's first chromosome this adds 0 - 0.
                // close_run then keeps a run from reaching across the boundary.
                p.passed += p.largest - p.first;
                p.largest = known ? s.pos : 0.0;
                p.first = p.largest;
                p.code = s.chr;
                p.close_run(o.minrun, placed_pos);
              }
            } else if (known) {
              p.largest = std::max(p.largest, s.pos);
            }
            p.expsum += s.qexp;
            // Written without a branch on the genotype: homozygous and
            // heterozygous markers alternate at random along a person.
            const std::int32_t hom = std::abs(a1) == std::abs(a2) ? 1 : 0;
            p.nhom += hom;
            p.hetsum += s.qhet * static_cast<double>(1 - hom);
            // close_run is called when the ending run would alter longest or rohsum; otherwise the
            // multiplications by hom below do the clearing. The single & and | evaluate both
            // sides, which is harmless because run_length can be read with start at 0.
            if ((hom == 0) & ((p.runlen > p.longest) | ((p.start != 0) & (p.run_length(placed_pos) > o.minrun))))
              p.close_run(o.minrun, placed_pos);
            // A homozygous marker without a position, or off the current chromosome, still adds to
            // runlen but cannot move the ends that give the run its map length.
            const bool placed = (hom != 0) & known & (s.chr == p.code);
            // hom acts as a mask: 1 lengthens the run and 0 resets it. For genotypes hom, hom,
            // het, hom at placed markers 1 to 4, runlen goes 1, 2, 0, 1, start 1, 1, 0, 4 and end
            // 1, 2, 0, 4.
            p.runlen = (p.runlen + 1) * hom;
            p.start = (placed & (p.start == 0)) ? j : p.start * hom;
            p.end = placed ? j : p.end * hom;
          }
        });
      }
      for (std::size_t b = 0; b < nb; ++b) {
        // After an interrupt the rest of the block goes unreported, though the summary is still
        // printed from the people already done.
        if (interrupt::irupt != 0) {
          stop = true;
          break;
        }
        Person_pass& p = pass[b];
        // A run that lasts to the final marker has met no heterozygote to end it, so it must be
        // booked before the totals are read.
        p.close_run(o.minrun, placed_pos);
        // Positional initialisation: the order here has to match the members of Person_totals, and
        // several neighbours share a type, so a swap would compile.
        report(who[b], pedof[b],
               Person_totals{p.n, p.nhom, p.expsum, p.hetsum, p.first, p.largest, p.passed, p.longest,
                             p.longest_length, p.rohsum});
      }
      if (interrupt::irupt != 0) stop = true;
    }
  }

  const std::int32_t units = genetic_maps::mapunits;
  const int dec = units == 4 ? 3 : units == 5 ? 0 : 6;
  outstream::line();
  outstream::line("Total map length        =" + formatter::fw(maxcover / unit, 14, dec) + " " +
                  std::string(genetic_maps::mapunitname[ix(units)]));
  outstream::line("No. usable observations =" + formatter::iw(persons, 7) + "      (" +
                  percent(persons, individuals) + "%)");
  // At least 1, so that a run without usable people prints zeros.
  const double np = std::max(persons, 1);
  outstream::line("Mean inbreeding         =" + formatter::fw(fsum_all / np, 12, 4));
  outstream::line("Mean inbreeding (roh)   =" + formatter::fw(froh_all / std::max(froh_persons, 1), 12, 4));
  outstream::line("Mean homozyg run length =" + formatter::fw(longest_all / np, 12, 4) + " out of " +
                  formatter::iw(m, 0));
}

// Replaces the 0/1 flags in slots 1 to m by the length of the run holding each marker, and returns
// the longest. For 1 1 0 1 1 1 the forward pass gives 1 2 0 1 2 3 and the backward pass 2 2 0 3 3
// 3, returning 3. The flags are lost, so read them beforehand.
std::int32_t run_values(std::vector<std::int32_t>& run, std::int32_t m) {
  std::int32_t counter = 0, longest = 0;
  for (std::int32_t j = 1; j <= m; ++j) {
    if (run[ix(j)] == 0) {
      counter = 0;
    } else {
      ++counter;
      run[ix(j)] = counter;
      longest = std::max(longest, counter);
    }
  }
  // Going backwards, the full length standing at a run's last marker is copied to the ones before
  // it; zeros stop it from spilling into the neighbouring run.
  for (std::int32_t j = m; j >= 2; --j)
    if (run[ix(j - 1)] != 0 && run[ix(j - 1)] < run[ix(j)]) run[ix(j - 1)] = run[ix(j)];
  return longest;
}

// Simulates marker haplotypes for one pedigree. Founders, who take the first nf places, draw
// alleles from the frequencies; the others inherit from their parents with crossovers between
// markers. Rows are numbered within the pedigree, and room must have been sized for the largest
// one.
void simhap(std::int32_t k, const std::vector<double>& recdist,
            const std::vector<alleles_class::Allele_data>& alleles, const ped_class::Ped_data& ped,
            Sim_room& room, int plevel) {
  const std::int32_t m = room.m;
  const std::int32_t base = ped.num[ix(k - 1)];
  const std::int32_t size = ped.num[ix(k)] - base;
  const std::int32_t nf = ped.nfound[ix(k)];
  for (std::int32_t j = 1; j <= m; ++j)
    for (std::int32_t f = 1; f <= nf; ++f)
      for (std::int32_t h = 1; h <= 2; ++h) genedrop::found(alleles[ix(j)], room.h(f, j, h));
  for (std::int32_t r = 1; r <= size; ++r) room.done[ix(r)] = r <= nf ? 1 : 0;
  std::int32_t left = size - nf;
  // Children may be listed before their parents, so passes are repeated until everyone is made.
  // Someone with a parent still to come waits for a later pass.
  while (left > 0) {
    std::int32_t made = 0;
    for (std::int32_t r = nf + 1; r <= size; ++r) {
      if (room.done[ix(r)] != 0) continue;
      const std::int32_t fa = ped.fa[ix(base + r)] - base, mo = ped.mo[ix(base + r)] - base;
      const bool known = fa >= 1 && fa <= size && mo >= 1 && mo <= size;
      if (known && (room.done[ix(fa)] == 0 || room.done[ix(mo)] == 0)) continue;
      // Picks the parental haplotype to start from, 1 or 2 with equal chance. The min keeps a draw
      // of exactly 1.0 from giving 3.
      auto start = [] { return std::min(static_cast<std::int32_t>(2.0f * rngs::random()) + 1, 2); };
      std::int32_t hf = start(), hm = start();
      for (std::int32_t j = 1; j <= m; ++j) {
        const double theta = recdist[ix(j)];
        // 3 - h swaps 1 and 2, which is a crossover. At the first marker a swap has no effect on
        // the odds, because the start was already an even choice.
        if (rngs::random() < theta) hf = 3 - hf;
        if (rngs::random() < theta) hm = 3 - hm;
        if (known) {
          room.h(r, j, 1) = room.h(fa, j, hf);
          room.h(r, j, 2) = room.h(mo, j, hm);
        } else {
          // A member whose parents lie outside the pedigree draws as a founder.
          genedrop::found(alleles[ix(j)], room.h(r, j, 1));
          genedrop::found(alleles[ix(j)], room.h(r, j, 2));
        }
      }
      room.done[ix(r)] = 1;
      --left;
      ++made;
    }
    // A pass that makes nobody means the remaining members wait on one another; without this exit
    // the loop would not end.
    if (made == 0) break;
  }
  if (plevel >= 3) {
    for (std::int32_t r = 1; r <= size; ++r) {
      for (int h = 1; h <= 2; ++h) {
        std::string text = h == 1 ? formatter::iw(r, 4) : std::string(4, ' ');
        for (std::int32_t j = 1; j <= m; ++j) {
          text += formatter::iw(room.h(r, j, h), 3);
          if (j % 100 == 0 && j < m) {
            outstream::line(text);
            text = std::string(4, ' ');
          }
        }
        outstream::line(text);
      }
    }
  }
}

// Scores the haplotypes simhap has just put in room for the same pedigree, so the two must be
// called in pairs. It adds to sum and longest_sum, which mulhom clears before each pseudosample.
void clcrun(std::int32_t k, const ped_class::Ped_data& ped, Sim_room& room) {
  const std::int32_t base = ped.num[ix(k - 1)];
  for (std::int32_t i = base + 1; i <= ped.num[ix(k)]; ++i) {
    // mulhom sets this flag to 1 for affected people typed at every marker, so those are the ones
    // scored, as in the observed data.
    if (ped.untyped[ix(i)] == 0) continue;
    const std::int32_t r = i - base;
    for (std::int32_t j = 1; j <= room.m; ++j) room.run[ix(j)] = room.h(r, j, 1) == room.h(r, j, 2) ? 1 : 0;
    room.longest_sum += run_values(room.run, room.m);
    for (std::int32_t j = 1; j <= room.m; ++j) room.sum[ix(j)] += room.run[ix(j)];
  }
}

std::vector<double> recombination_fractions(const std::vector<double>& pos) {
  // 0.5 means free recombination. It stands wherever a position is missing or smaller than the one
  // before, as at the start of another chromosome.
  std::vector<double> theta(pos.size(), 0.5);
  double previous = 0.0;
  for (std::size_t j = 1; j < pos.size(); ++j) {
    if (pos[j] != missing_real && pos[j] >= previous) {
      theta[j] = genetic_maps::invmap(pos[j] - previous, 1);
      previous = pos[j];
    } else {
      previous = 0.0;
    }
  }
  return theta;
}

void mulhom(ped_class::Ped_data& ped, const Mulhom_options& o, Mulhom_result& result) {
  using namespace locus_data;
  // Cleared before the early returns, so a caller finds an empty result when there are no markers
  // or no cases.
  result = Mulhom_result{};
  const std::vector<std::int32_t> list = autosomal_markers();
  if (list.empty()) {
    outstream::line("NOTE:  No eligible markers!");
    return;
  }
  const auto m = static_cast<std::int32_t>(list.size());
  std::vector<alleles_class::Allele_data> alleles(ix(m + 1));
  std::vector<double> pos(ix(m + 1), missing_real);
  for (std::int32_t j = 1; j <= m; ++j) {
    const std::int32_t l = list[ix(j - 1)];
    freq(locpos[ix(l)], loctyp[ix(l)], allele_frequencies::freq_unweighted, ped, alleles[ix(j)]);
    pos[ix(j)] = map[ix(l)];
  }
  const std::vector<double> recdist = recombination_fractions(pos);
  if (o.plevel >= 1) {
    list_markers(list);
    outstream::line();
    outstream::line("Pedigree  ID         Run  Homozygosity pattern");
    outstream::line("--------- ---------- ---- --------------------");
  }

  Sim_room room;
  room.m = m;
  room.run.assign(ix(m + 1), 0);
  room.sum.assign(ix(m + 1), 0);
  std::vector<std::int64_t> obs_sum(ix(m + 1), 0);
  // A start value meant to exceed any run length, so the first case replaces it.
  std::vector<std::int32_t> min_run(ix(m + 1), 1000000);
  std::vector<std::int32_t> case_peds;
  std::int32_t ncases = 0, individuals = 0;
  std::int64_t longest_sum = 0;
  std::string row;
  for (std::int32_t k = 1; k <= ped.nped; ++k) {
    if (ped.actset[ix(k)] < 1) continue;
    // The count at the pedigree's start decides on the listing at print level 1, so a pedigree is
    // listed in full or not at all.
    const std::int32_t before = ncases;
    std::int32_t here = 0;
    for (std::int32_t i = ped.num[ix(k - 1)] + 1; i <= ped.num[ix(k)]; ++i) {
      ++individuals;
      bool flag = comp_ops::isaff(ped_class::plocus_el(ped, i, o.traitcol), o.threshold, o.code) == 2.0;
      // One untyped marker excludes the person, so runs are measured over the same m markers for
      // all cases.
      for (std::int32_t j = 1; flag && j <= m; ++j)
        if (!ped_class::observed(i, locpos[ix(list[ix(j - 1)])], ped)) flag = false;
      ped.untyped[ix(i)] = flag ? 1 : 0;
      if (!flag) continue;
      ++here;
      for (std::int32_t j = 1; j <= m; ++j)
        room.run[ix(j)] = homozygous(i, locpos[ix(list[ix(j - 1)])], ped) ? 1 : 0;
      if (o.plevel >= 2 || (o.plevel == 1 && before < 16)) {
        // Counted separately because the pattern printed below still needs the 0/1 flags, which
        // run_values overwrites afterwards.
        std::int32_t longest = 0, counter = 0;
        for (std::int32_t j = 1; j <= m; ++j) {
          counter = room.run[ix(j)] != 0 ? counter + 1 : 0;
          longest = std::max(longest, counter);
        }
        row = text::pad(ped.pedigree[ix(k)].substr(0, std::min<std::size_t>(10, ped.pedigree[ix(k)].size())), 10);
        row += text::pad(ped.id[ix(i)].substr(0, std::min<std::size_t>(10, ped.id[ix(i)].size())), 10);
        row += formatter::iw(longest, 5);
        row += ' ';
        for (std::int32_t j = 1; j <= m; ++j) {
          row += static_cast<char>('0' + room.run[ix(j)]);
          if (j % 60 == 0 && j < m) {
            outstream::line(row);
            row.clear();
          }
        }
        outstream::line(row);
      }
      longest_sum += run_values(room.run, m);
      for (std::int32_t j = 1; j <= m; ++j) {
        min_run[ix(j)] = std::min(min_run[ix(j)], room.run[ix(j)]);
        obs_sum[ix(j)] += room.run[ix(j)];
      }
    }
    // Pedigrees without a usable case contribute nothing to the statistic and are not simulated.
    if (here > 0) case_peds.push_back(k);
    ncases += here;
  }
  if (ncases == 0) {
    outstream::line("NOTE:  No case is typed at every marker.");
    return;
  }
  if (o.plevel == 1 && ncases > 10) outstream::line("...");
  const double nc = ncases;
  const double obs_longest = static_cast<double>(longest_sum) / nc;
  std::int32_t best = 1;
  // The strict comparison gives a tie to the marker earliest in the table.
  for (std::int32_t j = 2; j <= m; ++j)
    if (obs_sum[ix(j)] > obs_sum[ix(best)]) best = j;
  result.ncases = ncases;
  result.nmarkers = m;
  result.observed = obs_longest;
  result.mean_run.assign(ix(m + 1), 0.0);
  for (std::int32_t j = 1; j <= m; ++j) result.mean_run[ix(j)] = static_cast<double>(obs_sum[ix(j)]) / nc;
  if (o.plevel >= 1) {
    outstream::line();
    outstream::line("      No. usable observations =" + formatter::iw(ncases, 7) + "      (" +
                    percent(ncases, individuals) + "%)");
    outstream::line("      Mean homozyg run length =" + formatter::fw(obs_longest, 12, 4) + " out of " +
                    formatter::iw(m, 4));
    outstream::line("      Best homozyg run length =" + formatter::fw(result.mean_run[ix(best)], 12, 4) + " " +
                    text::quoted(loc[ix(list[ix(best - 1)])]));
  }

  // Pseudosamples.
  std::int32_t maxsiz = 0;
  // One set of haplotype storage, large enough for the biggest case pedigree, is reused for all of
  // them.
  for (const std::int32_t k : case_peds) maxsiz = std::max(maxsiz, ped.num[ix(k)] - ped.num[ix(k - 1)]);
  room.hset.assign(static_cast<std::size_t>(maxsiz + 1) * ix(m + 1) * 2, 0);
  room.done.assign(ix(maxsiz + 1), 0);
  std::vector<double> sim_mean(ix(m + 1), 0.0), sim_ss(ix(m + 1), 0.0);
  double best_mean = 0.0, best_ss = 0.0, s_mean = 0.0, s_ss = 0.0;
  // The one Monte Carlo stop rule: iter pseudosamples, mincnt exceedances
  // or an interrupt.
  montecarlo::Mc_counts mc;
  std::int32_t count = 0;
  while (montecarlo::mcmore(mc, o.iter, o.mincnt)) {
    ++count;
    const double N = count;
    std::fill(room.sum.begin(), room.sum.end(), 0);
    room.longest_sum = 0;
    for (const std::int32_t k : case_peds) {
      simhap(k, recdist, alleles, ped, room, o.plevel);
      clcrun(k, ped, room);
    }
    std::int64_t top = 0;
    for (std::int32_t j = 1; j <= m; ++j) {
      const double x = static_cast<double>(room.sum[ix(j)]) / nc;
      const double d = x - sim_mean[ix(j)];
      sim_mean[ix(j)] += d / N;
      // Running mean and sum of squares, with no samples stored. For values 4 and 6 the mean goes
      // 4, 5 and the sum 0, then 2 * 2 * 1 / 2 = 2, a variance of 2 on one degree of freedom. The
      // same update serves the best marker and the longest run.
      sim_ss[ix(j)] += d * d * (N - 1.0) / N;
      top = std::max(top, room.sum[ix(j)]);
    }
    // The maximum is taken within each pseudosample, so the observed best marker is set against
    // the expected best and not against one fixed marker's mean.
    const double xb = static_cast<double>(top) / nc, db = xb - best_mean;
    best_mean += db / N;
    best_ss += db * db * (N - 1.0) / N;
    const double s = static_cast<double>(room.longest_sum) / nc, ds = s - s_mean;
    s_mean += ds / N;
    s_ss += ds * ds * (N - 1.0) / N;
    // A tie counts as an exceedance with even odds. The extra random number is drawn in that case
    // alone, since the test stops early otherwise.
    montecarlo::mccount(mc, s > obs_longest || (s == obs_longest && rngs::random() > 0.5f));
    if (o.plevel >= 2) {
      outstream::line();
      outstream::line("Pseudosample " + formatter::iw(count, 4) + ": mean run length =" + formatter::fw(s, 6, 1) +
                      " exp locus best =" + formatter::fw(best_mean, 6, 1));
    }
  }

  outstream::line();
  outstream::line("Length of runs of homozygosity that include a given marker");
  outstream::line();
  outstream::line("Marker           Mean run  Minimum run  Expected run     Variance  Z-statistic");
  const std::string dashes = "--------------  ---------  -----------  ------------  -----------  -----------";
  outstream::line(dashes);
  // Must be taken while count is still the number of pseudosamples run; it is replaced by the
  // Monte Carlo total further down.
  const double df = std::max(count - 1, 1);
  auto marker_line = [&](std::string name, double obs, std::int32_t minrun, double mean, double ss, bool guard) {
    const double var = ss / df;
    // For the marker lines a variance of zero prints Z as 0 instead of dividing by it.
    const double z = (!guard || var > 0.0) ? (obs - mean) / std::sqrt(var) : 0.0;
    outstream::line(text::pad(name.substr(0, std::min<std::size_t>(14, name.size())), 14) + formatter::fw(obs, 11, 1) +
                    "   " + formatter::iw(minrun, 10) + "  " + formatter::fw(mean, 12, 1) + " " +
                    formatter::fw(var, 12, 1) + "  " + formatter::fw(z, 9, 2));
  };
  for (std::int32_t j = 1; j <= m; ++j)
    marker_line(loc[ix(list[ix(j - 1)])], result.mean_run[ix(j)], min_run[ix(j)], sim_mean[ix(j)], sim_ss[ix(j)],
                true);
  outstream::line(dashes);
  marker_line("Best over all ", result.mean_run[ix(best)], min_run[ix(best)], best_mean, best_ss, false);

  const double zrun = (obs_longest - s_mean) / std::sqrt(s_ss / df);
  // Stopped short of mincnt exceedances, the observed sample counts as one
  // more sample and one more exceedance.
  count = static_cast<std::int32_t>(mc.n);
  const std::int32_t exceed = static_cast<std::int32_t>(mc.a);
  // Empirical P-value: 12 exceedances in 400 give 0.03. The max covers a run that made no samples.
  const double p = static_cast<double>(exceed) / std::max(count, 1);
  result.expected = s_mean;
  result.pvalue = p;
  result.exceed = exceed;
  result.count = count;
  if (o.plevel <= 0) {
    outstream::line();
    outstream::line("     Marker Set          Aff  Nmark Obs-Run Exp-Run    Z    Emp P  Iters");
    outstream::line("--------------------- ------ ------ ------- ------- ------ ------  -----");
    // The set is named by its first and last markers in table order, cut to 21 characters to fit
    // the column.
    std::string label = std::string(text::rtrim(loc[ix(list.front())])) + " - " +
                        std::string(text::rtrim(loc[ix(list.back())]));
    label = text::pad(label.substr(0, std::min<std::size_t>(21, label.size())), 21);
    valuetext::juststr('c', label, 21);
    outstream::line(label + formatter::iw(ncases, 7) + formatter::iw(m, 7) + " " + formatter::fw(obs_longest, 7, 1) +
                    " " + formatter::fw(s_mean, 7, 1) + " " + formatter::fw(zrun, 6, 2) + " " + pstring(p) +
                    " " + formatter::iw(count, 6) + " HOM-Run " + teststats::phist(p, p));
  } else {
    outstream::line();
    outstream::line("    Mean (Var) simulated runs =" + formatter::fw(s_mean, 12, 4) + " (" +
                    formatter::fw(s_ss / df, 12, 4) + ")");
    outstream::line("                  Z statistic =" + formatter::fw(zrun, 12, 4));
    outstream::line("      Equalled or exceeded by =" + formatter::iw(exceed, 4) + "/" + formatter::iw(count, 5) +
                    " simulated values (" + std::string(text::rtrim(pstring(p))) + ")");
  }
}

}  // namespace homozygosity
