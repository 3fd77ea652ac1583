// Calculators for one diallelic disease locus (alleles A and B, frequency p
// of A, Hardy-Weinberg proportions AA p^2, AB 2pq, BB q^2) with penetrances
// fAA, fAB, fBB: the prevalence, attributable risk and variances, the risks
// to relatives of affected people, the genotypes of affected and unaffected
// people and the risks to offspring by parental phenotypes.  grrpen and
// ccpen find the penetrances from a genotype relative risk or from case and
// control allele frequencies first.
//
// Relatives are told apart by the probabilities (k2, k1, k0) that they share
// two, one or no alleles identical by descent:
//   class 1 MZ twins (1, 0, 0), 2 full siblings (1/4, 1/2, 1/4),
//   3 parent-offspring (0, 1, 0), 4 second degree (0, 1/2, 1/2),
//   5 third degree (0, 1/4, 3/4).
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace recrisk {

// Genotypes in the order AA, AB, BB, numbered 1 to 3 (slot 0 unused).
using Genotype_vector = std::array<double, 4>;
// A transition matrix: [g][j] the probability that the relative has
// genotype j when the proband has genotype g (rows sum to 1).
using Ito_matrix = std::array<Genotype_vector, 4>;

// The genotype frequencies p^2, 2pq, q^2.
Genotype_vector hwe_genotypes(double p);

// The transition matrix of relationship class 1..5 (another class gives
// zeros): k2 I + k1 T1 + k0 O, O with every row (p^2, 2pq, q^2) and T1 the
// one-allele-shared matrix with rows (p, q, 0), (p/2, 1/2, q/2), (0, p, q).
// Example: class 3 (parent-offspring) with p 0.1 has the AA row (0.1, 0.9, 0).
void ito(std::int32_t relclass, double p, Ito_matrix& t);

// Prints the single-locus model summary for the frequency p of A and the
// three penetrances.  A model whose prevalence is 0 or 1 has no risks to
// relatives: after the first line it prints an error and stops.
// Example: equal penetrances 0.1 give recurrence risks 0.100, relative
// risks 1.000, tetrachoric correlations 0 and "Pop AR:   0.0%".
void recrisk(double p, double faa, double fab, double fbb);

// Penetrances from the prevalence K, the frequency p of the risk allele A
// and a genotype relative risk gamma under the model word (its first three
// characters): "rec" recessive, "add" multiplicative per allele, anything
// else dominant; each limited to [0, 1]; then recrisk.  A gamma of 0 gives
// an error and nothing else.
// Example: gamma 1 gives the penetrance K for every genotype and model.
void grrpen(std::string_view model, double K, double p, double gamma);

// Penetrances of the multiplicative model from the prevalence K and the
// frequencies of A in cases and in controls: mode 1 when the controls are
// unaffected people (the population frequency is K pcase + (1 - K)
// pcontrol), 2 when they stand for the population; then recrisk.  The
// population frequency must lie strictly between 0 and 1 and the case
// frequency in [0, 1) (else an error).
void ccpen(double K, double pcase, double pcontrol, std::int32_t mode);

}  // namespace recrisk
