/*
 * Gives the genotype writers allele frequencies straight from pending SNP records where the record
 * counts serve. The order of calls matters: marker_freq does not check whether a type can be
 * counted, so settle_uncounted has to come before it. The pairs from active_runs limit its record
 * counts to active pedigrees.
 */
#include "export/snp_records.hpp"

#include "dataset/allele_frequencies.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/basics.hpp"
#include "foundations/status.hpp"

namespace snp_records {

using basics::ix;

std::vector<std::int32_t> active_runs(const ped_class::Ped_data& ped) {
  std::vector<std::int32_t> runs;
  for (std::int32_t p = 1; p <= ped.nped; ++p) {
    if (ped.actset[ix(p)] <= 0) continue;
    const std::int32_t first = ped.num[ix(p - 1)] + 1, last = ped.num[ix(p)];
    if (first > last) continue;
    // Neighbouring active pedigrees join into one run: pedigrees ending at members 3, 5 and 9 give
    // 1, 9, or 1, 3, 6, 9 when the second is inactive.
    if (!runs.empty() && runs.back() + 1 == first) {
      runs.back() = last;
    } else {
      runs.push_back(first);
      runs.push_back(last);
    }
  }
  return runs;
}

bool counted_from_codes(std::int32_t t) {
  return !locus_types::same_loctyp(t, 2) && !locus_types::same_loctyp(t, 4);
}

int settle_uncounted(ped_class::Ped_data& ped, const std::vector<std::int32_t>& loci, std::size_t from) {
  if (ped.pending.count == 0) return status::ok;
  // One such marker is enough: settle works on the whole store, so the search ends there.
  for (std::size_t n = from; n < loci.size(); ++n) {
    const std::int32_t k = loci[n];
    const std::int32_t t = locus_data::loctyp[ix(k)];
    if (t != locus_types::empty_slot && locus_types::isactivemarker(t) && !counted_from_codes(t) &&
        pending_snps::record_at(locus_data::locpos[ix(k)], ped) > 0)
      return pending_snps::settle(ped);
  }
  return status::ok;
}

std::int32_t marker_freq(const ped_class::Ped_data& ped, std::int32_t q, std::int32_t t,
                         const std::vector<std::int32_t>& runs, alleles_class::Allele_data& buf,
                         std::array<std::int64_t, 5>& codes) {
  codes = {};
  const std::int32_t rec = pending_snps::record_at(q, ped);
  if (rec > 0) {
    // Each run is passed as the number of members before it and its length: 6, 9 becomes 5 and 4.
    for (std::size_t r = 0; r + 1 < runs.size(); r += 2)
      pending_snps::add_code_counts(ped, rec, runs[r] - 1, runs[r + 1] - runs[r] + 1, codes);
    if (alleles_class::capacity(buf) < 4) alleles_class::setup_freq(4, buf);
    allele_frequencies::freq_from_codes(ped, rec, t, codes, buf);
  } else {
    freq(q, t, allele_frequencies::freq_unweighted, ped, buf);
  }
  return rec;
}

}  // namespace snp_records
