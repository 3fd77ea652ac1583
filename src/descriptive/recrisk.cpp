/*
 * Turns a model of one two-allele disease locus into printed tables of risk. grrpen and ccpen
 * solve for the three penetrances that give a wanted prevalence and pass them to recrisk, which
 * does the computing and printing. recrisk averages the penetrances over the rows of the matrix
 * from ito, then weights those averages by the genotypes of affected and of unaffected probands.
 * Nothing is kept between calls.
 */
#include "descriptive/recrisk.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "descriptive/polychoric.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"

using recrisk::Genotype_vector;
using recrisk::Ito_matrix;

namespace {

using formatter::fw;

// The IBD-sharing probabilities (k2, k1, k0) of relationship classes 1..5.
constexpr std::array<std::array<double, 3>, 6> sharing = {{{0.0, 0.0, 0.0},
                                                           {1.0, 0.0, 0.0},
                                                           {0.25, 0.5, 0.25},
                                                           {0.0, 1.0, 0.0},
                                                           {0.0, 0.5, 0.5},
                                                           {0.0, 0.25, 0.75}}};

// A ratio too large to show stands as this value.
constexpr double huge_ratio = 9999.9;
constexpr double largest_ratio = 10000.0;

// A NaN comes out as 0, because max(0.0, v) keeps its first argument when the comparison fails.
double clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

// The risk of a child of parents who pass on A with probabilities a and b.
double child_risk(double a, double b, double faa, double fab, double fbb) {
  return faa * a * b + fab * (a * (1.0 - b) + b * (1.0 - a)) + fbb * (1.0 - a) * (1.0 - b);
}

// One row of the table by relationship: a blank, the label, two blanks and
// the four values.
void relative_row(const std::string& label, const std::array<double, 5>& v) {
  std::string s = " " + label + "  ";
  for (int c = 1; c <= 4; ++c) s += " " + fw(v[static_cast<std::size_t>(c)], 11, 3) + "  ";
  outstream::line(s);
}

std::string distribution(const Genotype_vector& g) {
  return " (" + fw(g[1], 5, 3) + "," + fw(g[2], 5, 3) + "," + fw(g[3], 5, 3) + ")";
}

void mating_row(const std::string& label, double proportion, double risk) {
  outstream::line(label + "  " + " " + fw(proportion, 11, 3) + "  " + " " + fw(risk, 11, 3) + "  ");
}

}  // namespace

namespace recrisk {

Genotype_vector hwe_genotypes(double p) {
  const double q = 1.0 - p;
  return {0.0, p * p, 2.0 * p * q, q * q};
}

void ito(std::int32_t relclass, double p, Ito_matrix& t) {
  // Clearing comes before the class test, so an unknown class leaves zeros even in a matrix the
  // caller never initialised.
  for (auto& row : t) row.fill(0.0);
  if (relclass < 1 || relclass > 5) return;
  const double q = 1.0 - p;
  const auto& k = sharing[static_cast<std::size_t>(relclass)];
  const Genotype_vector pop = hwe_genotypes(p);
  const Ito_matrix one = {{{0.0, 0.0, 0.0, 0.0},
                           {0.0, p, q, 0.0},
                           {0.0, p / 2.0, 0.5, q / 2.0},
                           {0.0, 0.0, p, q}}};
  // Full siblings with p 0.1 have the AA row 0.25 + 0.05 + 0.0025 = 0.3025, then 0.495 and 0.2025,
  // which sum to 1.
  for (std::size_t g = 1; g <= 3; ++g)
    for (std::size_t j = 1; j <= 3; ++j)
      t[g][j] = (g == j ? k[0] : 0.0) + k[1] * one[g][j] + k[2] * pop[j];
}

void recrisk(double p, double faa, double fab, double fbb) {
  const double q = 1.0 - p;
  const Genotype_vector freq = hwe_genotypes(p);
  const Genotype_vector pen = {0.0, faa, fab, fbb};
  const double K = freq[1] * faa + freq[2] * fab + freq[3] * fbb;

  outstream::line();
  outstream::line(" Frequency(A): " + fw(p, 8, 6) + "; Pen(AA): " + fw(faa, 5, 3) +
                  "; Pen(AB): " + fw(fab, 5, 3) + "; Pen(BB): " + fw(fbb, 5, 3));
  // Written as a negated range so that a NaN prevalence is refused too; the divisions by K and 1 -
  // K below rely on it.
  if (!(K > 0.0 && K < 1.0)) {
    outstream::line("ERROR: The trait prevalence is " + fw(K, 8, 6) +
                    ": risks to relatives need a prevalence between 0 and 1.");
    return;
  }

  // Genotypes of affected and unaffected people.
  Genotype_vector aff{}, unaff{};
  for (std::size_t g = 1; g <= 3; ++g) {
    aff[g] = freq[g] * pen[g] / K;
    unaff[g] = freq[g] * (1.0 - pen[g]) / (1.0 - K);
  }
  // All the alleles of AA and half of those of AB are A, so 2pq enters as pq: H equals aff[1] +
  // aff[2] / 2.
  const double H = (p * p * faa + p * q * fab) / K;
  const double M = (p * p * (1.0 - faa) + p * q * (1.0 - fab)) / (1.0 - K);

  // Risks to relatives of affected (R) and unaffected (Y) people.
  std::array<double, 5> R{}, Y{}, RR{}, OR{}, lambda{}, tet{};
  for (std::int32_t c = 1; c <= 4; ++c) {
    Ito_matrix t;
    ito(c, p, t);
    double r_aff = 0.0, r_unaff = 0.0;
    // The inner sum is the relative's risk given proband genotype g. For a fully penetrant
    // recessive with p 0.1, affected probands are all AA, so a sibling's risk is 0.3025 and, with
    // K 0.01, lambda is 30.25.
    for (std::size_t g = 1; g <= 3; ++g) {
      double risk = 0.0;
      for (std::size_t j = 1; j <= 3; ++j) risk += pen[j] * t[g][j];
      r_aff += risk * aff[g];
      r_unaff += risk * unaff[g];
    }
    const auto ci = static_cast<std::size_t>(c);
    R[ci] = r_aff;
    Y[ci] = r_unaff;
    // The zero test must come first to keep the ratio from dividing by 0. The risk ratio alone
    // decides the choice, and the odds ratio follows it.
    if (r_unaff > 0.0 && r_aff / r_unaff <= largest_ratio) {
      RR[ci] = r_aff / r_unaff;
      OR[ci] = (r_aff / (1.0 - r_aff)) * ((1.0 - r_unaff) / r_unaff);
    } else {
      RR[ci] = OR[ci] = huge_ratio;
    }
    lambda[ci] = r_aff / K;
    tet[ci] = polychoric::tetcor(K, lambda[ci]);
  }

  const double attributable = 100.0 * (1.0 - std::min({faa, fab, fbb}) / K);
  const double a = p * (faa - fab) + q * (fab - fbb);
  // With penetrances 1, 0, 0 and p 0.1, a is 0.1, giving 0.0018 here and 0.0081 for dominance;
  // together they make K(1 - K) = 0.0099.
  const double var_add = 2.0 * p * q * a * a;
  const double d = p * q * (faa - 2.0 * fab + fbb);
  const double var_dom = d * d;
  outstream::line(" Trait Prev  : " + fw(K, 8, 6) + "; Pop AR: " + fw(attributable, 5, 1) +
                  "%; Var(Add): " + fw(var_add, 8, 6) + "; Var(Dom): " + fw(var_dom, 8, 6));

  // Mean proportion of alleles shared identical by descent by affected
  // pairs and by affected-unaffected pairs.
  const std::array<double, 5> ibd_aa = {0.0, 1.0, (R[1] + R[3]) / (4.0 * R[2]), 0.5,
                                        0.5 * R[3] / (R[3] + K)};
  // For siblings, sharing two alleles (prior 1/4) is weighted by 1 - R[1] and sharing one (prior
  // 1/2) by 1 - R[3]. Equal penetrances bring this back to 0.5. Twins and parent-offspring pairs
  // have fixed sharing, hence the constants.
  const std::array<double, 5> ibd_au = {0.0, 1.0, (0.5 - (R[1] + R[3]) / 4.0) / (1.0 - R[2]), 0.5,
                                        0.25 * (1.0 - R[3]) / (1.0 - R[4])};

  outstream::line();
  outstream::line(" Measure      MZ Twin       Sib-Sib        Par-Off      Second    ");
  outstream::line("----------   ----------    ----------     ---------    ----------");
  relative_row("Rec Risk", R);
  relative_row("Rel Risk", RR);
  relative_row("Odds Rat", OR);
  relative_row("PRR     ", lambda);
  relative_row("Tet Corr", tet);
  relative_row("ibd|A-A ", ibd_aa);
  relative_row("ibd|A-U ", ibd_au);

  outstream::line();
  outstream::line(" Freq of A if Affected: " + fw(H, 8, 6) + distribution(aff) + " ");
  outstream::line(" Freq of A if Unaffctd: " + fw(M, 8, 6) + distribution(unaff));

  outstream::line();
  outstream::line(" Mating       Proportion    Risk to offspring");
  outstream::line("----------   -----------   ------------------ ");
  // Mates are taken as independent in phenotype, so the three proportions sum to 1; with K 0.01
  // they are 0.9801, 0.0198 and 0.0001.
  mating_row("UnA x UnA", (1.0 - K) * (1.0 - K), child_risk(M, M, faa, fab, fbb));
  mating_row("Aff x UnA", 2.0 * K * (1.0 - K), child_risk(H, M, faa, fab, fbb));
  mating_row("Aff x Aff", K * K, child_risk(H, H, faa, fab, fbb));
}

void grrpen(std::string_view model, double K, double p, double gamma) {
  if (gamma == 0.0) {
    outstream::line("ERROR: The genotype relative risk must not be 0.");
    return;
  }
  const double q = 1.0 - p;
  const std::string_view m = model.substr(0, std::min<std::size_t>(3, model.size()));
  double faa = 0.0, fab = 0.0, fbb = 0.0;
  if (m == "rec") {
    faa = K / (p * p + (2.0 * p * q + q * q) / gamma);
    fab = fbb = faa / gamma;
  } else if (m == "add") {
    // Each branch solves K = p^2 fAA + 2pq fAB + q^2 fBB for fAA. Here K 0.01, p 0.1 and gamma 2
    // divide 0.01 by 0.3025, giving about 0.033, 0.017 and 0.008.
    faa = K / (p * p + 2.0 * p * q / gamma + q * q / (gamma * gamma));
    fab = faa / gamma;
    fbb = faa / (gamma * gamma);
  } else {
    faa = fab = K / (p * p + 2.0 * p * q + q * q / gamma);
    fbb = faa / gamma;
  }
  // Limiting a penetrance changes the prevalence, and recrisk works it out afresh, so the printed
  // value can differ from the K given.
  recrisk(p, clamp01(faa), clamp01(fab), clamp01(fbb));
}

void ccpen(double K, double pcase, double pcontrol, std::int32_t mode) {
  const double p = mode == 2 ? pcontrol : K * pcase + (1.0 - K) * pcontrol;
  if (!(p > 0.0 && p < 1.0) || !(pcase >= 0.0 && pcase < 1.0)) {
    outstream::line("ERROR: Allele frequencies must lie between 0 and 1.");
    return;
  }
  const double q = 1.0 - p;
  // The odds of A in cases over those in the population. With pcase 0.2 and p 0.1 psi is 2.25; K
  // 0.01 then gives fBB about 0.0079 and fAA 0.04, and recrisk finds the frequency 0.2 again among
  // the affected.
  const double psi = (pcase / (1.0 - pcase)) / (p / q);
  const double fbb = K / (p * p * psi * psi + 2.0 * p * q * psi + q * q);
  recrisk(p, psi * psi * fbb, psi * fbb, fbb);
}

}  // namespace recrisk
