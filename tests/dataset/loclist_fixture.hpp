// Small locus tables and datasets for the tests of locus lists, map ranges,
// covariates and categorical traits.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/text.hpp"

namespace llfix {

namespace ld = locus_data;

// The data reset: the 16 automatic variables and nothing else.
inline void reset_loci(int capacity = 2000) {
  ld::cleanup_loci();
  ld::setup_loci(capacity);
  ld::nloci = 0;
  ld::setup_auto();
}

// Appends a locus; returns its index.
inline int add_locus(const std::string& name, int code, const std::string& chr = "",
                     double pos = -9999.0, const std::string& notes = "", int locpos = 0) {
  const int k = ++ld::nloci;
  const auto s = static_cast<std::size_t>(k);
  text::assign(ld::loc[s], name);
  ld::loctyp[s] = code;
  text::assign(ld::group[s], chr);
  ld::map[s] = pos;
  text::assign(ld::locnotes[s], notes);
  ld::locpos[s] = locpos;
  ld::lochash.uptodate = false;
  return k;
}

inline void build_hash() { lochash_class::make_lochash(ld::nloci, ld::loc, ld::lochash); }

// A 1-based word array of 40-character words.
inline std::vector<std::string> words(std::initializer_list<std::string> w) {
  std::vector<std::string> out(1, std::string(40, ' '));
  for (const auto& s : w) out.push_back(text::pad(s, 40));
  return out;
}

// The selected loci in selection order.
inline std::vector<int> selected(std::int32_t count, const std::vector<std::int32_t>& list) {
  return std::vector<int>(list.begin() + 1, list.begin() + 1 + count);
}

// A dataset of pedigrees of the given sizes (all active, every member a
// founder unless set otherwise), with allele and phenotype columns.
inline void make_peds(ped_class::Ped_data& ped, const std::vector<int>& sizes, int allele_cols,
                      int pheno_cols) {
  int nobs = 0;
  for (int s : sizes) nobs += s;
  const std::array<std::int32_t, 4> cols = {0, 0, allele_cols, pheno_cols};
  int status = 0;
  ped_class::setup_peds(static_cast<int>(sizes.size()), nobs, cols, cols, ped, status, 0);
  ped.numloc = {0, 0, allele_cols, pheno_cols, allele_cols + pheno_cols};
  int i = 0;
  for (std::size_t p = 1; p <= sizes.size(); ++p) {
    ped.num[p] = ped.num[p - 1] + sizes[p - 1];
    ped.nfound[p] = sizes[p - 1];
    ped.actset[p] = 1;
    for (int m = 0; m < sizes[p - 1]; ++m) {
      ++i;
      ped.pedno[static_cast<std::size_t>(i)] = static_cast<int>(p);
      ped.sex[static_cast<std::size_t>(i)] = 1 + (i % 2);
    }
  }
  for (int q = 1; q <= allele_cols; ++q)
    for (int j = 1; j <= nobs; ++j) ped_class::glocus_el(ped, j, q) = -9999;
  for (int q = 1; q <= pheno_cols; ++q)
    for (int j = 1; j <= nobs; ++j) ped_class::plocus_el(ped, j, q) = -9999.0;
}

}  // namespace llfix
