// Gene dropping conditioned on the inheritance pattern at a marker (`ass
// <tra> ... ibd <mar>`): the pseudosamples keep the relatives' sharing of
// the conditioning marker's founder alleles and draw new allele states.
// Where the observed statistic comes from that sharing alone, the
// conditioned pseudosamples reproduce it and the empirical P-value is no
// longer small; on data without association both empirical P-values are
// calibrated (rows of the null table).
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/null_table.hpp"
#include "common/pedbuilder.hpp"

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "association/anova.hpp"
#include "association/assoc.hpp"
#include "association/popgen_vcdata.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/rngs.hpp"
#include "foundations/status.hpp"
#include "numerics/genedrop_sim.hpp"

namespace {

using pedbuilder::female;
using pedbuilder::male;
using pedbuilder::X;

const std::string name = "m                   ";

// Four sibships of six children who share both parental haplotypes at two
// fully linked markers, and a seventh child without traits who carries the
// other two.  Tested marker (column 1): the six children of F1 and F2
// (affected) are 1/1, those of F3 and F4 (unaffected) 2/2, the seventh the
// other homozygote, the parents 1/2.  Linked marker (column 3): parents
// 3/4 and 5/6, the six 3/5, the seventh 4/6.  The parents are typed, or
// untyped with the filled-in genotypes a run would have drawn.  Trait
// column 1 holds the status (2 affected, 1 unaffected), column 2 a
// quantitative trait (2.51 to 2.56 in F1 and F2, 0.51 to 0.56 in F3 and
// F4); the parents and the seventh child have neither.
ped_class::Ped_data shared_sibships(bool typed_parents) {
  const std::int32_t sign = typed_parents ? 1 : -1;
  std::vector<pedbuilder::Pedigree> peds;
  for (int f = 1; f <= 4; ++f) {
    pedbuilder::Pedigree p{"F" + std::to_string(f), {}};
    const pedbuilder::Genotype parent{sign * 1, sign * 2};
    p.members.push_back({"fa", "", "", male, {parent, {sign * 3, sign * 4}}, {}});
    p.members.push_back({"mo", "", "", female, {parent, {sign * 5, sign * 6}}, {}});
    const bool affected = f <= 2;
    const std::int32_t a = affected ? 1 : 2, b = 3 - a;
    for (int c = 1; c <= 6; ++c)
      p.members.push_back({"c" + std::to_string(c), "fa", "mo", c % 2 == 1 ? male : female, {{a, a}, {3, 5}},
                           {affected ? 2.0 : 1.0, (affected ? 2.5 : 0.5) + 0.01 * c}});
    p.members.push_back({"c7", "fa", "mo", female, {{b, b}, {4, 6}}, {}});
    peds.push_back(p);
  }
  pedbuilder::Layout layout;
  layout.allele_cols = 4;
  layout.value_cols = 2;
  ped_class::Ped_data w;
  pedbuilder::build(w, peds, layout);
  return w;
}

assoc::Settings settings(std::int32_t traitcol, std::int32_t type) {
  assoc::Settings s;
  s.traitcol = traitcol;
  s.traittype = type;
  s.mode = assoc::allelic;
  s.statistic = 2;
  s.iter = 5000;
  s.mincnt = 20;
  s.ordstat = 10;
  return s;
}

// The statistic (fourth field) and the empirical P-value (sixth) of a
// summary line.
struct Line {
  double x = 0.0, emp = 0.0;
};
Line summary(const std::string& out) {
  for (const std::string& l : kvtest::lines_of(out)) {
    if (l.rfind("m ", 0) != 0) continue;
    std::istringstream w(l.substr(20));
    std::string n, q, x, asy, emp;
    w >> n >> q >> x >> asy >> emp;
    return {std::stod(x), std::stod(emp)};
  }
  ADD_FAILURE() << "no summary line in\n" << out;
  return {};
}

TEST(IbdConditioning, SharedAllelesNoLongerLookAssociated) {
  struct Case {
    const char* what;
    bool typed_parents;
    std::int32_t condcol;   // the tested marker itself (1) or its fully linked neighbour (3)
    bool quantitative;
  };
  const std::vector<Case> cases = {{"status, conditioned on the tested marker", true, 1, false},
                                   {"status, conditioned on a fully linked marker", true, 3, false},
                                   {"status, untyped parents filled in", false, 3, false},
                                   {"quantitative trait, conditioned on the tested marker", true, 1, true},
                                   {"quantitative trait, untyped parents filled in", false, 3, true}};
  for (const Case& c : cases) {
    ped_class::Ped_data ped = shared_sibships(c.typed_parents);
    const assoc::Scan_marker m{name, 1, locus_types::marker, false};
    assoc::Settings s = c.quantitative ? settings(2, locus_types::quantitative) : settings(1, locus_types::affection);
    const auto test = [&](const assoc::Settings& with) {
      double stored = -1.0;
      const std::string out = kvtest::capture([&] {
        if (c.quantitative) doanova(with, m, ped, stored, 0);
        else doassoc(with, m, ped, stored, 0);
      });
      return std::pair{summary(out), stored};
    };
    rngs::set_rng_seeds(101, 202, 303);
    const auto [plain, plain_p] = test(s);

    alleles_class::Allele_data cond;
    alleles_class::setup_freq(10, cond);
    freq(c.condcol, locus_types::marker, allele_frequencies::freq_unweighted, ped, cond);
    s.ibd = {c.condcol, &cond, &ped};
    ASSERT_EQ(genedrop_sim::ibd_usable(s.ibd, -1), status::ok) << c.what;
    rngs::set_rng_seeds(101, 202, 303);
    const auto [conditioned, conditioned_p] = test(s);

    // The same observed statistic: allele 1 in the 24 affected copies,
    // allele 2 in the 24 unaffected ones, G = 96 ln 2.
    if (!c.quantitative) {
      EXPECT_NEAR(plain.x, 66.5, 0.05) << c.what;
    }
    EXPECT_DOUBLE_EQ(plain.x, conditioned.x) << c.what;
    // Unconditioned, six children sharing one genotype in every sibship
    // is far in the tail.  Conditioned, each sibship carries the same two
    // founder alleles: the status test reaches the observed table when the
    // four of F1 and F2 get one state and the four of F3 and F4 the other,
    // with probability 2 (1/2)^8 (a tie, counted half: P near 1/256); the
    // trait's fit is as good when the affected sibships share one dose and
    // the unaffected ones another, with probability about 0.07.
    EXPECT_LT(plain_p, 0.002) << c.what;
    if (c.quantitative) {
      EXPECT_GT(conditioned_p, 0.01) << c.what;
    } else {
      EXPECT_GT(conditioned_p, 0.0015) << c.what;
      EXPECT_LT(conditioned_p, 0.01) << c.what;
    }
    EXPECT_GT(conditioned_p, 8.0 * plain_p) << c.what;
    // The observed genotypes are as they were; filled-in parents stay
    // filled in (the linked marker's with the only genotypes that fit).
    for (std::int32_t i = 1; i <= ped.nobs; ++i) {
      const bool parent = ped.fa[static_cast<std::size_t>(i)] == X;
      for (const std::int32_t col : {1, 3}) {
        std::int32_t a1 = 0, a2 = 0;
        ped_class::get_geno(i, col, col + 1, ped, a1, a2);
        EXPECT_EQ(ped_class::observed(i, col, ped), !parent || c.typed_parents) << c.what << " " << i;
        // One of 3 and 5 (what the six received), one of 4 and 6.
        const std::int32_t odd = std::abs(a1) % 2 == 1 ? std::abs(a1) : std::abs(a2);
        const std::int32_t even = std::abs(a1) % 2 == 1 ? std::abs(a2) : std::abs(a1);
        if (parent && col == 3) {
          EXPECT_TRUE((odd == 3 || odd == 5) && (even == 4 || even == 6)) << c.what << " " << i << ": " << a1 << "/" << a2;
        }
      }
    }
  }
  popgen_vcdata::popgen_init();
}

TEST(IbdConditioning, UnfitGenotypesAreRefusedBeforeTheScan) {
  // A child 2/2 of parents 1/1 and 1/1: no inheritance pattern fits.
  std::vector<pedbuilder::Pedigree> peds = {
      {"F1", {{"fa", "", "", male, {{1, 1}}, {}}, {"mo", "", "", female, {{1, 1}}, {}},
              {"c", "fa", "mo", male, {{2, 2}}, {2.0}}}}};
  ped_class::Ped_data ped;
  pedbuilder::build(ped, peds, pedbuilder::Layout{});
  alleles_class::Allele_data cond;
  alleles_class::setup_freq(10, cond);
  freq(1, locus_types::marker, allele_frequencies::freq_unweighted, ped, cond);
  int st = status::ok;
  const std::string out = kvtest::capture([&] { st = genedrop_sim::ibd_usable({1, &cond, &ped}, 0); });
  EXPECT_EQ(st, status::inconsistent);
  EXPECT_NE(out.find("Failed in simibd after 10 restarts!"), std::string::npos);

  // An untyped founder without a filled-in genotype: nothing to start from.
  peds[0].members[0].g = {{X, X}};
  peds[0].members[2].g = {{1, 1}};
  pedbuilder::build(ped, peds, pedbuilder::Layout{});
  freq(1, locus_types::marker, allele_frequencies::freq_unweighted, ped, cond);
  const std::string missing = kvtest::capture([&] { st = genedrop_sim::ibd_usable({1, &cond, &ped}, 0); });
  EXPECT_NE(st, status::ok);
  EXPECT_NE(missing.find("ERROR: Some starting values for genotype imputation missing."), std::string::npos);
}

// Nuclear families of two founders and two to four children at nmark
// markers, every member typed; each child's status (1 or 2) and
// quantitative trait (trait columns 1 and 2) drawn apart from the markers,
// the founders without either.
ped_class::Ped_data null_families(int nfam, int nmark, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> z(0.0, 1.0);
  return checks_fixture::null_nuclear_families(gen, nfam, nmark, 2, [&](bool founder) {
    if (founder) return std::vector<double>{};
    const double status = u(gen) < 0.5 ? 2.0 : 1.0;
    return std::vector<double>{status, z(gen)};
  });
}

// The gene-drop P-values of every marker of the null families: with
// `conditioned`, each marker's drop follows its own inheritance pattern.
std::vector<double> null_pvalues(bool quantitative, bool conditioned) {
  constexpr int nfam = 30, nmark = 1000;
  ped_class::Ped_data ped = null_families(nfam, nmark, 4711u);
  assoc::Settings s = quantitative ? settings(2, locus_types::quantitative) : settings(1, locus_types::affection);
  s.iter = 200;
  assoc::Assoc_work work;
  alleles_class::Allele_data cond;
  alleles_class::setup_freq(10, cond);
  std::vector<double> p;
  rngs::set_rng_seeds(7, 11, 13);
  for (int k = 1; k <= nmark; ++k) {
    const assoc::Scan_marker m{name, 2 * k - 1, locus_types::marker, false};
    if (conditioned) {
      freq(m.col, locus_types::marker, allele_frequencies::freq_unweighted, ped, cond);
      s.ibd = {m.col, &cond, &ped};
    }
    double stored = -1.0;
    if (quantitative) doanova(s, m, ped, stored, -2);
    else doassoc(s, m, ped, stored, -2, work);
    p.push_back(stored);
  }
  popgen_vcdata::popgen_init();
  return p;
}

const nulltable::Row assoc_plain{"ass AssX2 gene-drop P", "30 nuclear families of 4-6", 0.035, 0.065,
                                 [] { return null_pvalues(false, false); }};
const nulltable::Row assoc_ibd{"ass AssX2 gene-drop P, ibd", "30 nuclear families of 4-6", 0.035, 0.065,
                               [] { return null_pvalues(false, true); }};
const nulltable::Row anova_plain{"ass ANOVA gene-drop P", "30 nuclear families of 4-6", 0.035, 0.065,
                                 [] { return null_pvalues(true, false); }};
const nulltable::Row anova_ibd{"ass ANOVA gene-drop P, ibd", "30 nuclear families of 4-6", 0.035, 0.065,
                               [] { return null_pvalues(true, true); }};

}  // namespace
