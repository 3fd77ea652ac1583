// Homozygosity over many markers at once: per person the share of
// homozygous markers against its expectation, a marker-based inbreeding
// coefficient and the inbreeding from runs of homozygosity (`mul`,
// `mul save <tra>`), and the mapping of runs of homozygosity shared by
// cases against haplotypes dropped through the same pedigrees (`mul <tra>`).
#pragma once
#include <cstdint>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"

namespace homozygosity {

// Expected homozygosity of the marker in storage column q (sum of the
// squared allele frequencies over all observed members of the active
// pedigrees); a marker without alleles gives 0.  room is the caller's
// frequency record, sized by the marker's allele count.
double globhom_onelocus(std::int32_t q, std::int32_t loctyp, const ped_class::Ped_data& ped,
                        alleles_class::Allele_data& room);

struct Globhom_options {
  double minrun = 1.5;  // shortest run counted for F_roh, in stored map units
  std::int32_t target = basics::missing;  // trait column for F_roh, or missing
  int plevel = 0;
};

// Whether globhom reads the genotypes of every autosomal marker from the
// .bed records still held for them (ped_class::Pending_snps), so that the
// store's columns need not be written first.
bool globhom_reads_records(const ped_class::Ped_data& ped);

// Per-person table of marker homozygosity, F, F_roh and the longest run over
// the autosomal markers sorted by chromosome and position, with its summary.
void globhom(ped_class::Ped_data& ped, const Globhom_options& o);

struct Mulhom_options {
  std::int32_t traitcol = 0;  // storage column of the case trait
  int code = 0;               // comparison code (0: the value itself must be 2)
  double threshold = basics::missing_real;
  std::int32_t iter = 200;    // most pseudosamples
  std::int32_t mincnt = 20;   // exceedances that end the pseudosamples
  int plevel = 0;
};

// What mulhom leaves for its callers: the cases used, the markers, the
// observed and simulated mean longest runs and the empirical P-value
// (missing when there was nothing to test).
struct Mulhom_result {
  std::int32_t ncases = 0;
  std::int32_t nmarkers = 0;
  double observed = basics::missing_real;
  double expected = basics::missing_real;
  double pvalue = basics::missing_real;
  std::int32_t exceed = 0;
  std::int32_t count = 0;
  std::vector<double> mean_run;  // [1..m] observed mean run at each marker
};

// Work rooms of the simulation, sized once per command.
struct Sim_room {
  std::int32_t m = 0;                            // markers
  std::vector<std::int32_t> hset;                // member x marker x haplotype
  std::vector<std::uint8_t> done;                // [1..maxsiz] member simulated
  std::vector<std::int32_t> run;                 // [1..m] run values of one person
  std::vector<std::int64_t> sum;                 // [1..m] per-marker run sums
  std::int64_t longest_sum = 0;                  // sum of longest runs
  std::int32_t& h(std::int32_t member, std::int32_t marker, std::int32_t hap) {
    return hset[((static_cast<std::size_t>(member) * static_cast<std::size_t>(m + 1)) +
                 static_cast<std::size_t>(marker)) * 2 + static_cast<std::size_t>(hap - 1)];
  }
};

// One pseudosample of haplotypes for pedigree k into room.hset: founders'
// alleles drawn from the markers' frequencies (records [1..m]), every other
// member from its parents with recombination fractions recdist[1..m].
void simhap(std::int32_t k, const std::vector<double>& recdist,
            const std::vector<alleles_class::Allele_data>& alleles, const ped_class::Ped_data& ped,
            Sim_room& room, int plevel);

// Adds the run values of pedigree k's flagged members (untyped) in
// room.hset to room.sum and their longest runs to room.longest_sum.
void clcrun(std::int32_t k, const ped_class::Ped_data& ped, Sim_room& room);

// The run values of one person's homozygosity indicators hom[1..m] in
// place (every marker of a run carries the run's length); returns the
// longest run.
std::int32_t run_values(std::vector<std::int32_t>& run, std::int32_t m);

// Recombination fraction between each marker and the one before it, from
// the map positions pos[1..m] in table order (Haldane, never below 0.001):
// a marker without position, or below the position before it (a new
// chromosome), is unlinked (0.5) and the running position starts at 0
// again.  Slot 1 is measured from position 0.
std::vector<double> recombination_fractions(const std::vector<double>& pos);

// Runs of homozygosity in the cases of the trait at the autosomal markers
// in table order, tested against pseudosamples.
void mulhom(ped_class::Ped_data& ped, const Mulhom_options& o, Mulhom_result& result);

}  // namespace homozygosity
