// Distribution functions and normal random numbers for Scheme code (opcodes
// 401-410).  Upper tails throughout: pnorm, pchisq, pf and bivnor give the
// probability above their argument, qnorm and qchisq take an upper-tail
// probability.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundations/rngs.hpp"
#include "numerics/mftcontrol.hpp"
#include "numerics/mftfuns.hpp"
#include "numerics/statfuns.hpp"
#include "scripting/scheme/scheme_lang.hpp"
#include "scripting/scheme/scheme_prim_util.hpp"

namespace scheme_lang {
namespace {

// The first k arguments are all numbers.
bool numeric_args(int k) {
  int x = scm_args;
  for (int i = 0; i < k; ++i, x = cdr(x))
    if (!is_pair(x) || !is_number(car(x))) return false;
  return true;
}

// A degrees-of-freedom argument: truncated toward zero.
std::int32_t whole(int c) { return static_cast<std::int32_t>(prim::to_i64(rvalue(c))); }

void pmvnorm() {
  int thresholds = arg1();
  int directions = arg2();
  int correlations = arg3();
  if (!is_pair(thresholds) || !is_pair(correlations)) {
    error0("pmvnorm needs thresholds, directions, correlation matrix!");
    return;
  }
  int method = car(cdr(cdr(cdr(scm_args))));
  bool genz = is_symbol(method) && symname(method) == "genz";
  int n = list_length(thresholds);
  int k = list_length(correlations);
  if (n < 1 || k < 0 || static_cast<std::int64_t>(k) != static_cast<std::int64_t>(n) * (n - 1) / 2) {
    error0("pmvnorm expects n thresholds and n*(n-1)/2 correlations!");
    return;
  }
  std::vector<double> t(static_cast<std::size_t>(n) + 1, 0.0);
  std::vector<double> r(static_cast<std::size_t>(k) + 1, 0.0);
  std::vector<std::int32_t> s(static_cast<std::size_t>(n) + 1, 0);
  get_rarray(thresholds, n, t);
  get_rarray(correlations, k, r);
  if (is_pair(directions)) get_iarray(directions, n, s);
  double p = 0.0;
  if (genz) {
    // The directions mean what they mean for the Mendell-Elston method: 0
    // or more the upper tail above the threshold, negative the lower tail
    // below it.  The integrator takes them as its limit codes, 1 for
    // [t, infinity) and 0 for (-infinity, t], with the threshold as both
    // limits.
    std::vector<std::int32_t> codes(s.size(), 1);
    for (std::size_t i = 1; i < s.size(); ++i) codes[i] = s[i] < 0 ? 0 : 1;
    double err = 0.0;
    std::int32_t inform = 0;
    const std::int64_t budget = static_cast<std::int64_t>(mftcontrol::mfteval) * n;
    const auto maxpts = static_cast<std::int32_t>(std::min<std::int64_t>(budget, INT32_MAX));
    mftfuns::mvndst(n, t, t, codes, r, maxpts, mftcontrol::abseps, mftcontrol::releps, err, p, inform);
    s_return(mk_real(p));
    return;
  }
  int fault = 0;
  statfuns::mecdf(n, t, s, r, p, fault);
  s_return(mk_real(p));
}

void rnorm() {
  int a = arg1();
  if (!is_number(a)) {
    s_return(mk_real(static_cast<double>(rngs::randn())));
    return;
  }
  std::int64_t n = prim::to_i64(rvalue(a));
  if (!prim::room_for_list(n, 2, "rnorm")) return;  // a pair and a number per draw
  int lst = nil;
  Keep k(lst);
  // Each new draw goes in front, so the last draw comes first.
  for (std::int64_t i = 0; i < n; ++i) {
    if (prim::interrupted()) {
      s_return(nil);
      return;
    }
    lst = cons(mk_real(static_cast<double>(rngs::randn())), lst);
  }
  s_return(lst);
}

void stats(int op) {
  int fault = 0;
  switch (op) {
    case 401:
      if (!numeric_args(1)) return error0("pnorm needs a numerical argument!");
      return s_return(mk_real(statfuns::zp(rvalue(arg1()))));
    case 402:
      if (!numeric_args(1)) return error0("qnorm needs a numerical argument!");
      return s_return(mk_real(statfuns::ppnd_upper(rvalue(arg1()))));
    case 403: {
      if (!numeric_args(2)) return error0("pchisq needs at least two numerical arguments!");
      double x = rvalue(arg1());
      if (numeric_args(3))
        return s_return(mk_real(1.0 - statfuns::chi2nc(x, rvalue(arg2()), rvalue(arg3()), fault)));
      return s_return(mk_real(statfuns::chip(x, whole(arg2()))));
    }
    case 404:
      if (!numeric_args(2)) return error0("qchisq needs two numerical arguments!");
      return s_return(mk_real(statfuns::chisqd(rvalue(arg1()), whole(arg2()))));
    case 405:
      if (!numeric_args(3)) return error0("pf needs F, df1, df2!");
      return s_return(mk_real(statfuns::fp(rvalue(arg1()), whole(arg2()), whole(arg3()))));
    case 406:
      if (!numeric_args(3)) return error0("bivnor needs z1, z2 and r!");
      return s_return(mk_real(statfuns::mvbvu(rvalue(arg1()), rvalue(arg2()), rvalue(arg3()))));
    case 407:
      if (!numeric_args(2)) return error0("pgamma needs two numerical arguments!");
      return s_return(mk_real(statfuns::gammad(rvalue(arg1()), rvalue(arg2()), fault)));
    case 408: {
      if (!numeric_args(1)) return error0("lgamma needs a numerical argument!");
      // As R's lgamma: the log of |gamma(x)|, so that negative non-integers
      // have a value (-1.5 gives 0.860), and +inf at 0 and the negative
      // integers, where gamma has its poles.
      const double x = rvalue(arg1());
      if (x <= 0.0) return s_return(mk_real(std::lgamma(x)));
      return s_return(mk_real(statfuns::alngam(x, fault)));
    }
    case 409: return pmvnorm();
    case 410: return rnorm();
    default: return;
  }
}

}  // namespace

void install_stats_prims() {
  for (int op = 401; op <= 410; ++op) register_prim(op, prim::guarded<stats>);
}

}  // namespace scheme_lang
