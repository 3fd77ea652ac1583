#include "expressions/expression_entry.hpp"

#include "dataset/automatic_data.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

void typwords(int first, int last, const std::vector<std::string>& words,
              std::vector<std::int8_t>& wtyp, std::vector<std::int32_t>& wtag,
              std::vector<std::array<double, 2>>& expr, int& ok) {
  ok = 1;
  for (int i = first; i <= last; ++i) {
    const auto s = static_cast<std::size_t>(i);
    const std::string_view w = text::rtrim(words[s]);
    wtag[s] = 0;
    expr[s] = {basics::missing_real, basics::missing_real};
    bool known = false;
    for (std::int32_t k = 1; k <= automatic_data::nauto && !known; ++k) {
      if (w == text::rtrim(automatic_data::env[static_cast<std::size_t>(k)])) {
        wtyp[s] = expression_kinds::automatic;
        wtag[s] = k;
        known = true;
      }
    }
    const std::string_view name = w.substr(0, locus_data::name_length);
    for (std::int32_t k = automatic_data::nauto + 1; k <= locus_data::nloci && !known; ++k) {
      if (!name.empty() && name == text::rtrim(locus_data::loc[static_cast<std::size_t>(k)])) {
        const bool is_trait = !locus_types::ismarker(locus_data::loctyp[static_cast<std::size_t>(k)]);
        wtyp[s] = is_trait ? expression_kinds::trait : expression_kinds::marker;
        wtag[s] = k;
        ok = 2;
        known = true;
      }
    }
    if (!known && (w == "x" || w == "X" || w == "." || w == "NA")) {
      wtyp[s] = expression_kinds::missing;
      known = true;
    }
    if (!known && !w.empty() && isreal(w)) {
      const double v = fval(w);
      wtyp[s] = expression_kinds::number;
      expr[s] = {v, v};
      known = true;
    }
    if (!known) {
      outstream::screen_line("ERROR: token \"" + std::string(w) + "\" not recognised.");
      ok = 0;
      return;
    }
  }
}

void parser(int& nterm, std::vector<std::int8_t>& wtyp, std::vector<std::int32_t>& wtag,
            std::vector<std::array<double, 2>>& expr, int& ier) {
  // Nothing can be evaluated before the expression language exists.
  (void)nterm;
  (void)wtyp;
  (void)wtag;
  (void)expr;
  ier = 1;
}

void wrans(std::string_view prefix, int nterm, const std::vector<std::array<double, 2>>& expr,
           const std::vector<std::int8_t>& wtyp, double& value) {
  (void)wtyp;
  value = nterm >= 1 ? expr[1][0] : basics::missing_real;
  outstream::line(std::string(prefix) + formatter::free_real(value));
}

void evalped(int narg, const std::vector<std::string>& words, int chek, int imp, int maxtry,
             int errdrop, int plevel) {
  // Never reached while parser() reports every line as an error.
  (void)narg;
  (void)words;
  (void)chek;
  (void)imp;
  (void)maxtry;
  (void)errdrop;
  (void)plevel;
}
