// Sex checks and sex imputation.
//
// testsex compares every individual's recorded sex with what the
// sex-linked markers say: heterozygosity at X-linked markers (as a male
// log-odds and posterior probability), typing at Y-linked markers, and the
// genotype at one declared sex-informative marker whose heterozygotes are
// male.  It lists the individuals whose recorded sex disagrees, prints three
// summary tables and two mixture tests, and in mode 2 rewrites the sex codes
// that the markers decide.  imputesex then fills the codes still missing
// from the parental roles in each pedigree.  The one-letter sex column of
// listings is wrsex (foundations/wrsex.hpp).
//
// Sex codes: 1 male, 2 female, basics::missing for missing; any other code is treated as
// unspecified, but only missing is filled in by imputesex.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/wrsex.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/idhash_class.hpp"

namespace sexcheck {

// The sex check.
//   mode       1 report only (`run`, `tes sex`); 2 also rewrite the codes of
//              discordant individuals that the X or marker evidence decides
//              (`imp sex`);
//   sexcrit    posterior probability of male from which the X evidence
//              calls an individual likely male (at most 1 - sexcrit: likely
//              female), `set sex <thr>`, default 0.999;
//   sexmarker  the sex-informative marker's name (20 characters, blank for
//              none; `set sex mar`); ignored silently unless it names an
//              active autosomal or X-linked marker;
//   heterror   genotyping error rate of X heterozygotes in males (`set sex
//              <thr> <err>`, default 0.001; missing means 0.001);
//   nloci, loc, lochash, loctyp, locpos  the locus table;
//   work       the dataset (sex codes change in mode 2 only);
//   buf        the working allele record, overwritten for each marker;
//   nproblems  data-problem count: grows by one per Y-marker heterozygote
//              and per discordant individual;
//   plevel     the print level (the mixture fits print from 1 on, every
//              individual is listed from 2 on).
void testsex(int mode, double sexcrit, std::string_view sexmarker, double heterror,
             std::int32_t nloci, const std::vector<std::string>& loc,
             const idhash_class::Hash_table& lochash, const std::vector<std::int32_t>& loctyp,
             const std::vector<std::int32_t>& locpos, ped_class::Ped_data& work,
             alleles_class::Allele_data& buf, std::int32_t& nproblems, int plevel);

// Fills the missing sex codes of the active pedigrees from the
// parental roles: mates are of opposite sex, a father is male, a mother
// female; a component of mates with no member of known sex and no decisive
// role gets its sex at random (rngs::random).  Parents recorded the wrong way
// round (female father, male mother) are exchanged; parents forced to the
// same sex are reported and their codes set missing.  A pending interrupt
// ends the routine between pedigrees.  mode is not used.  At plevel >= 1 the
// codes assigned are listed per pedigree ("[i]" marks a random or
// role-decided code).
void imputesex(int mode, ped_class::Ped_data& work, int plevel);

}  // namespace sexcheck
