#include "dataset/read_data.hpp"

#include <limits>

#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "dataset/recast_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/text.hpp"
#include "scripting/scheme/scheme_lang.hpp"

namespace {

constexpr double missing = basics::missing_real;

using basics::ix;

// The phenotype of i in column q; missing when the column is not in the store.
inline double trait_value(const ped_class::Ped_data& ped, std::int32_t i, std::int32_t q) {
  if (!ped.plocus_allocated || q < 1 || q > ped.plocus_cols) return missing;
  return ped_class::plocus_el(ped, i, q);
}

// Whether a store holds the locus at q at all (a locus declared while the
// data were read without it reads as not observed).
inline bool has_store(const ped_class::Ped_data& ped, std::int32_t q) {
  if (q > 0) return ped.glocus_allocated && q + 1 <= ped.glocus_cols;
  return ped.hassnps != 0;
}

inline bool is_observed(const ped_class::Ped_data& ped, std::int32_t i, std::int32_t q) {
  return has_store(ped, q) && ped_class::observed(i, q, ped);
}

// Neither the trait bit nor the dropped bit: an active marker of any class.
inline bool active_marker(std::int32_t code) { return locus_types::isactivemarker(code); }

}  // namespace

namespace read_data {

void autovar(std::int32_t i, std::int32_t code, std::int32_t nloci,
             const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
             const ped_class::Ped_data& ped, double& value) {
  value = missing;
  switch (code) {
    case auto_sex:
    case auto_female:
    case auto_male: {
      const std::int32_t s = ped.sex[ix(i)];
      if (s == basics::missing) return;
      value = code == auto_sex ? s : code == auto_female ? s - 1 : 2 - s;
      return;
    }
    case auto_isfou:
      value = ped.fa[ix(i)] == basics::missing ? 1.0 : 0.0;
      return;
    case auto_isnon:
      value = ped.fa[ix(i)] == basics::missing ? 0.0 : 1.0;
      return;
    case auto_num: {
      const std::int32_t p = ped.pedno[ix(i)];
      value = ped.num[ix(p)] - ped.num[ix(p - 1)];
      return;
    }
    case auto_nfoun:
      value = ped.nfound[ix(ped.pedno[ix(i)])];
      return;
    case auto_anymis:
      value = 0.0;
      for (std::int32_t k = 1; k <= nloci; ++k) {
        const std::int32_t t = loctyp[ix(k)];
        if (!locus_types::isactive(t)) continue;
        if (!locus_types::ismarker(t)) {
          if (t == 12) continue;
          if (trait_value(ped, i, locpos[ix(k)]) == missing) {
            value = 1.0;
            return;
          }
        } else if (!is_observed(ped, i, locpos[ix(k)])) {
          value = 1.0;
          return;
        }
      }
      return;
    case auto_anytyp:
    case auto_alltyp:
    case auto_numtyp:
    case auto_protyp: {
      std::int32_t n = 0, s = 0;
      for (std::int32_t k = 1; k <= nloci; ++k) {
        if (!active_marker(loctyp[ix(k)])) continue;
        ++n;
        if (is_observed(ped, i, locpos[ix(k)])) ++s;
      }
      if (code == auto_anytyp) {
        value = s > 0 ? 1.0 : 0.0;
      } else if (code == auto_alltyp) {
        value = s == n ? 1.0 : 0.0;
      } else if (code == auto_numtyp) {
        value = s;
      } else {
        value = n > 0 ? static_cast<double>(s) / n : std::numeric_limits<double>::quiet_NaN();
      }
      return;
    }
    case auto_famnum:
      value = ped.pedno[ix(i)];
      return;
    case auto_index:
      value = i;
      return;
    case auto_commar: {
      std::int32_t c = 0;
      marshare(i, nloci, loctyp, locpos, ped, c);
      value = c;
      return;
    }
    case auto_chosen:
      value = (ped.untyped.size() > ix(i) && ped.untyped[ix(i)] != 0) ? 0.0 : 1.0;
      return;
    default:
      return;
  }
}

namespace {

// Kept between calls: `commar` is asked for every individual in turn.
std::vector<std::int32_t> marshare_typed;

}  // namespace

void marshare(std::int32_t i, std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
              const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& ped,
              std::int32_t& count) {
  marshare_typed.clear();
  count = 0;
  for (std::int32_t k = 1; k <= nloci; ++k) {
    if (!locus_types::isactdip(loctyp[ix(k)])) continue;
    const std::int32_t q = locpos[ix(k)];
    if (is_observed(ped, i, q)) marshare_typed.push_back(q);
  }
  if (marshare_typed.empty()) return;
  const std::int32_t p = ped.pedno[ix(i)];
  for (std::int32_t j = ped.num[ix(p - 1)] + 1; j <= ped.num[ix(p)]; ++j) {
    if (j == i) continue;
    std::int32_t c = 0;
    for (std::int32_t q : marshare_typed)
      if (ped_class::observed(j, q, ped)) ++c;
    if (c > count) count = c;
  }
}

void readoneval(std::int32_t i, std::int32_t q, std::int32_t typ, std::int32_t nloci,
                const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
                const ped_class::Ped_data& ped, bool allow_missing, double& value, int& status) {
  value = missing;
  status = 0;
  if (!locus_types::ismarker(typ)) {
    double v;
    if (locus_types::isspecial(typ)) {
      autovar(i, q, nloci, loctyp, locpos, ped, v);
    } else {
      v = trait_value(ped, i, q);
    }
    if (v == missing) {
      if (!allow_missing) status = 1;
      return;
    }
    value = v;
    return;
  }
  if (is_observed(ped, i, q)) {
    std::int32_t a1, a2;
    ped_class::get_geno(i, q, q + 1, ped, a1, a2);
    value = recast_data::encgtp(a1, a2);
  } else if (!allow_missing) {
    status = 1;
  }
}

void readval(bool allow_missing, std::int32_t i, std::int32_t n,
             const std::vector<std::int32_t>& list, std::int32_t nloci,
             const std::vector<std::int32_t>& locpos, const std::vector<std::int32_t>& loctyp,
             const ped_class::Ped_data& ped, std::vector<double>& values, int& status) {
  status = 1;
  if (ped.actset[ix(ped.pedno[ix(i)])] < 1) return;
  status = 0;
  for (std::int32_t w = 1; w <= n; ++w) {
    const std::int32_t k = list[ix(w)];
    double v;
    readoneval(i, locpos[ix(k)], loctyp[ix(k)], nloci, loctyp, locpos, ped, allow_missing, v,
               status);
    if (status != 0) return;
    values[ix(w)] = v;
  }
}

}  // namespace read_data

void addtmpvar(std::string_view name, ped_class::Ped_data& ped, std::int32_t& k, int& status) {
  status = 0;
  k = 0;
  if (locus_data::nloci >= locus_data::capacity()) locus_data::expand_loci(10, 0);
  if (ped.numloc[3] >= ped.numcol[3]) {
    ped_class::expand_pheno(ped.numloc[3] + 1, ped, status);
    if (status != 0) return;
  }
  k = locus_data::nloci + 1;
  locus_data::loc[ix(k)] = text::pad(name, locus_data::name_length);
  locus_data::loctyp[ix(k)] = locus_types::quantitative;
  locus_data::locpos[ix(k)] = ped.numloc[3] + 1;
}

std::string get_notes(std::string_view locname, std::string_view notes, std::size_t length) {
  // The labels are looked up as one whole name, so locus names holding
  // brackets or parentheses find theirs too.
  const std::string labels = scheme_lang::global_text("labels_" + std::string(text::rtrim(locname)));
  if (text::len_trim(labels) == 0) return text::pad(notes, length);
  return text::pad(labels, length);
}
