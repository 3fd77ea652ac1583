// Small genetic-model calculators that print a result from parameters typed
// on the command line: the expectations of a quantitative trait under one
// diallelic locus (qtlpars), the age of an allele (mutage) and the genotype
// distributions of a proband's relatives (doito, from the transition
// matrices of ito).
#pragma once
#include <array>
#include <cstdint>

namespace genetic_calculators {

// The trait under one locus with alleles A (frequency p) and B in
// Hardy-Weinberg proportions: genotypic means m* and standard deviations
// s* of AA, AB, BB.  Prints the frequencies, the expected mean and SD, the
// additive, dominance and environmental variances, the broad heritability
// and the expected child value (with its interquartile range) by midparent
// value from 3 SD below to 3 SD above the mean.  A trait without variance
// gives an error after the genotype lines.
// Example: p 0.5, means 0, 1, 2, SDs 0: VA 0.5, VD 0 and heritability 1.000.
void qtlpars(double p, double maa, double mab, double mbb, double saa, double sab, double sbb);

// The age in generations of an allele of frequency p in a population of
// size N: with r = 0 the estimates of Kimura and Ohta, -4 N p ln p / (1 - p),
// and of Rannala and Slatkin, 2 N p; with a growth rate r only the latter,
// ln(2 N p r + 1) / r.  p must lie strictly between 0 and 1 and 2 N p r + 1
// must be positive (else an error).
// Example: p 0.1, N 1000, r 0 gives 1023.4 and 200.0 generations.
void mutage(double p, double N, double r);

}  // namespace genetic_calculators

// The genotype distributions of siblings, parents or offspring, second- and
// third-degree relatives, by proband genotype (mode 1) or by proband
// affection (mode 2, penetrances par[2..4] of AA, AB, BB).  par[1] is the
// frequency of A; outside (0, 1) it is taken as 0.5.
void doito(std::int32_t mode, const std::array<double, 5>& par);
