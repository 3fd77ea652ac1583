// The likelihoods of the regression models, by model code: 1 the linear
// (Gaussian) model, 2 logistic, 3 Poisson, 4 Weibull, 5 exponential, 6 the
// extreme-value model of a log time.  densid names each in the 8
// characters the titles of the fits print.
#pragma once
#include <array>
#include <string_view>

namespace glm_types {

inline constexpr int gaussian = 1;
inline constexpr int binomial = 2;
inline constexpr int poisson = 3;
inline constexpr int weibull = 4;
inline constexpr int exponential = 5;
inline constexpr int evd = 6;

// densid[code], code 1..6 (slot 0 unused).
inline constexpr std::array<std::string_view, 7> densid = {
    "", "Gaussian", "Binomial", "Poisson ", "Weibull ", "Expntial", "EVD     "};

// Names of the link codes 1 identity, 2 logit, 3 probit, 4 threshold, 5 log
// in 8 characters (slot 0 unused).
inline constexpr std::array<std::string_view, 6> linkid = {"",         "Identity", "Logit   ",
                                                           "Probit  ", "MFT     ", "Log     "};

// True for the survival models, whose response is an event indicator.
inline constexpr bool is_survival(int model) { return model >= weibull && model <= evd; }

}  // namespace glm_types
