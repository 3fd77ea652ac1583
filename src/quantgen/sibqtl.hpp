// Variance-component linkage of a quantitative trait: `sibqtl` fits, on the
// sibships of the dataset at one marker, the polygenic model (sib
// relationship 1/2) against the polygenic plus QTL model (the sibs'
// identity-by-descent proportions at the marker), a one-degree-of-freedom
// likelihood-ratio test (lod = chi-square x 0.217142); `nearloc` finds the
// window of nearby markers of the multipoint form.
//
//   sibqtl::Sib_room room;                 // once per scan
//   sibqtl::sibqtl(o, buf, work, room, pval);  // per marker
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "numerics/genedrop.hpp"

namespace sibqtl {

struct Sib_options {
  std::string_view trait;       // names, 20 characters
  std::int32_t traitcol = 0;    // value column of the trait
  std::string_view marker;
  std::int32_t markercol = 0;   // locpos of the marker
  std::int32_t invalg = 0;      // 0 exact inverse, other the generalised one
  double tol = 1e-6;            // the variable-metric tolerance
  std::int32_t plevel = 0;
};

// One sibship that enters the fit.
struct Sibship {
  std::int32_t ped = 0, first = 0, last = 0, usable = 0;
};

// What a scan keeps from marker to marker.
struct Sib_room {
  allele_frequencies::Named_column column;
  genedrop::genotype_set g;
  std::vector<double> ibd;
  std::vector<Sibship> sibships;
};

// Fits both models at the marker (alleles its frequencies) and prints the
// report (plevel >= 1) or one table line (plevel -1 and 0).  pval is the
// upper chi-square tail, 1 without sib pairs.  Every member's `untyped`
// flag tells whether its genotype at the marker is observed.
void sibqtl(const Sib_options& o, const alleles_class::Allele_data& alleles, ped_class::Ped_data& work, Sib_room& room,
            double& pval);

// The locus table nearloc reads (1-based, loci 1..nloci).
struct Map_view {
  std::int32_t nloci = 0;
  const std::vector<std::string>& loc;
  const std::vector<std::int32_t>& loctyp;
  const std::vector<std::string>& group;  // chromosome codes
  const std::vector<double>& map;         // positions, -9999 missing
};

// The window that starts at the core: the core when it is an active
// autosomal marker, then each following active autosomal marker of the
// core's chromosome beyond the core's position and less than closedist
// from it, up to maxcluster markers; loci of other kinds are passed over.
// nmark and marks[1..nmark] the window; core advances past it.
void nearloc(std::int32_t& core, double closedist, std::int32_t maxcluster, const Map_view& m, std::int32_t& nmark,
             std::vector<std::int32_t>& marks, std::int32_t plevel);

}  // namespace sibqtl
