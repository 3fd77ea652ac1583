/*
 * Reduces a classified word list in place, one record or one syntax trial at a time. loadvar puts
 * a record's values into the words; parser then resolves the ifs and hands each condition and
 * statement to simpev, which applies zerop, unop and binop by binding power. All of them share
 * three parallel lists and the counts n and end, and pull shortens these together, so a position
 * found before a reduction is stale after it. A binary step leaves the left operand's tag in
 * place, which is how the result of an assignment still names its locus.
 */
#include "expressions/evaluator.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dataset/locus_types.hpp"
#include "dataset/read_data.hpp"
#include "expressions/expression_entry.hpp"
#include "expressions/parser_data.hpp"
#include "foundations/basics.hpp"
#include "foundations/rngs.hpp"
#include "foundations/timelib.hpp"
#include "numerics/statfuns.hpp"

namespace evaluator {

using namespace expression_kinds;
namespace pd = parser_data;

namespace {

// Bounds the scan in simpev. A visit is one look at one word, and repeated passes over the same
// range all count.
constexpr int max_visits = 5000;
// Each resolved if and each reduced statement costs one step in parser, so an if that keeps a
// single statement takes two.
constexpr int max_steps = 20;

using basics::ix;

// The kind is tested as well as the code because the tag of a locus word is its index, which may
// equal an operator code.
inline bool is_token(const Word_kinds& wtyp, const Word_tags& wtag, int k, std::int32_t code) {
  return wtyp[ix(k)] == op && wtag[ix(k)] == code;
}
// A tag outside the tables gives 0, here and in the two power lookups below. The kind is not
// looked at, so callers test for op first.
inline std::int32_t opclass(const Word_tags& wtag, int k) {
  const std::int32_t c = wtag[ix(k)];
  return c >= 0 && c < pd::table_size ? pd::op[ix(c)] : 0;
}
inline std::int32_t left_power(const Word_tags& wtag, int k) {
  const std::int32_t c = wtag[ix(k)];
  return c >= 0 && c < pd::table_size ? pd::lbp[ix(c)] : 0;
}
inline std::int32_t right_power(const Word_tags& wtag, int k) {
  const std::int32_t c = wtag[ix(k)];
  return c >= 0 && c < pd::table_size ? pd::rbp[ix(c)] : 0;
}

// Leaves the tag alone, so the reduced word keeps the locus index or code it had.
inline void set_word(int k, std::int8_t kind, double a, double b, Word_kinds& wtyp,
                     Word_values& expr) {
  wtyp[ix(k)] = kind;
  expr[ix(k)] = {a, b};
}

// Insert one blank word at position k (the rest moves right).
void push_word(int k, int& n, Word_kinds& wtyp, Word_tags& wtag, Word_values& expr) {
  // Runs from the right end so that no word is overwritten before it is copied. The arrays need
  // room for position n + 1, which addcolon checks beforehand.
  for (int i = n; i >= k; --i) {
    wtyp[ix(i + 1)] = wtyp[ix(i)];
    wtag[ix(i + 1)] = wtag[ix(i)];
    expr[ix(i + 1)] = expr[ix(i)];
  }
  ++n;
}

// A prefix function of one column; false on a domain error.
bool apply_prefix(std::int32_t code, double v, double& r) {
  switch (code) {
    case pd::not_: r = v == 0.0 ? 1.0 : 0.0; return true;
    case pd::neg: r = -v; return true;
    case pd::pos: r = v; return true;
    case pd::abs_: r = std::fabs(v); return true;
    case pd::sqrt_:
      if (v < 0.0) return false;
      r = std::sqrt(v);
      return true;
    case pd::log_:
      if (v <= 0.0) return false;
      r = std::log(v);
      return true;
    case pd::log10_:
      if (v <= 0.0) return false;
      r = std::log10(v);
      return true;
    // Cases that break go through the finiteness test at the end; those that return true at once
    // give a finite result for any finite input they let through.
    case pd::exp_: r = std::exp(v); break;
    case pd::sin_: r = std::sin(v); break;
    case pd::cos_: r = std::cos(v); break;
    case pd::tan_: r = std::tan(v); break;
    case pd::asin_: r = std::asin(v); break;
    case pd::acos_: r = std::acos(v); break;
    case pd::atan_: r = std::atan(v); break;
    case pd::inht: r = 0.5 * std::log((1.0 + v) / (1.0 - v)); break;
    case pd::int_: r = std::trunc(v); return true;
    case pd::round_: r = std::round(v); return true;
    case pd::julian: r = timelib::tojulian(v) - julian_epoch::epoch; break;
    case pd::greg: r = timelib::togreg(v + julian_epoch::epoch); break;
    case pd::pnorm: r = statfuns::zp(v); break;
    case pd::qnorm: r = statfuns::ppnd_upper(v); break;
    case pd::fact: {
      const double t = std::trunc(v);
      // 171! overflows a double, so 170 is the largest argument. Written as a negation, the test
      // also refuses a NaN.
      if (!(t >= 0.0 && t <= 170.0)) return false;
      r = statfuns::fact(static_cast<std::int32_t>(t));
      break;
    }
    default: return false;
  }
  // A result that is no finite number (asin 2, inht 1, exp 1000) counts as
  // a domain error rather than entering the data.
  return std::isfinite(r);
}

}  // namespace

// The entries past the new n keep their old content and must not be read.
void pull(int k, int m, int& end, int& n, Word_kinds& wtyp, Word_tags& wtag, Word_values& expr) {
  for (int i = k; i <= n - m; ++i) {
    wtyp[ix(i)] = wtyp[ix(i + m)];
    wtag[ix(i)] = wtag[ix(i + m)];
    expr[ix(i)] = expr[ix(i + m)];
  }
  n -= m;
  // end follows only when the deletion starts inside the range, and then by the full m, so the
  // deleted words must not reach beyond end.
  if (k <= end) end -= m;
}

// Both columns get the same value, so a constant fits beside a number or a genotype. A random
// function is drawn once for each place it stands in.
void zerop(int k, Word_kinds& wtyp, Word_tags& wtag, Word_values& expr, int& res) {
  double v = basics::missing_real;
  std::int8_t kind = number;
  switch (wtag[ix(k)]) {
    case pd::rand_: v = rngs::random(); break;
    case pd::rnorm: v = rngs::randn(); break;
    case pd::pi: v = 3.141592653589793; break;
    // 2 to the power -52, the gap between 1 and the next larger double.
    case pd::eps: v = std::ldexp(1.0, -52); break;
    case pd::yes: v = 1.0; break;
    case pd::no: v = 0.0; break;
    case pd::miss: kind = missing; break;
    case pd::num: kind = placeholder; break;
    default:
      kind = missing;
      res = 1;
  }
  set_word(k, kind, v, v, wtyp, expr);
}

// Looks at words k and k + 1: lt before assign becomes le, and power or divide before assign
// becomes ne. Without such a pair the list is unchanged and res is still 0, so the caller knows a
// join by the smaller n.
void compop(int k, int start, int& end, int& n, Word_kinds& wtyp, Word_tags& wtag,
            Word_values& expr, int& res) {
  (void)start;
  res = 0;
  if (!is_token(wtyp, wtag, k + 1, pd::assign) || wtyp[ix(k)] != op) return;
  std::int32_t joined = 0;
  switch (wtag[ix(k)]) {
    case pd::assign: joined = pd::eq; break;
    case pd::lt: joined = pd::le; break;
    case pd::gt: joined = pd::ge; break;
    case pd::power:
    case pd::divide: joined = pd::ne; break;
    default: return;
  }
  wtag[ix(k)] = joined;
  pull(k + 1, 1, end, n, wtyp, wtag, expr);
}

void unop(int k, int start, int& end, int& n, Word_kinds& wtyp, Word_tags& wtag,
          Word_values& expr, int& res) {
  (void)start;
  // An operator in the last position has no operand and fails before anything is changed.
  if (k >= end) {
    res = 1;
    return;
  }
  const std::int32_t code = wtag[ix(k)];
  const std::int8_t y = wtyp[ix(k + 1)];
  const auto v = expr[ix(k + 1)];
  std::int8_t kind = isvec(y) ? genotype : number;
  double r1 = basics::missing_real, r2 = basics::missing_real;
  if (ismis(y)) {
    // These two tests are the ones a missing operand can answer; for the other operators missing
    // stays missing, as a genotype if the operand was one.
    if (code == pd::istyp || code == pd::untyp) {
      kind = number;
      r1 = r2 = code == pd::istyp ? 0.0 : 1.0;
    } else {
      kind = isvec(y) ? missing_genotype : missing;
    }
  } else {
    switch (code) {
      case pd::istyp:
      case pd::untyp: {
        // A genotype is typed when its first allele is positive, as filled-in alleles are
        // negative. The result is 1 when the finding agrees with the question: 1/2 gives 1 for
        // istyp and 0 for untyp.
        const bool typed = isvec(y) ? v[0] > 0.0 : v[0] != basics::missing_real;
        r1 = r2 = (typed == (code == pd::istyp)) ? 1.0 : 0.0;
        kind = number;
        break;
      }
      case pd::ishom:
      case pd::ishet:
        kind = number;
        if (!(v[0] <= 0.0 || v[1] <= 0.0)) {
          const bool hom = v[0] == v[1];
          r1 = r2 = (hom == (code == pd::ishom)) ? 1.0 : 0.0;
        }
        break;
      // One allele goes into both columns, which makes it an ordinary number: alla of 1/2 is 1 and
      // allb is 2.
      case pd::alla: r1 = r2 = v[0]; kind = number; break;
      case pd::allb: r1 = r2 = v[1]; kind = number; break;
      default: {
        if (pd::op[ix(code >= 0 && code < pd::table_size ? code : 0)] != pd::class_prefix) {
          res = 1;
          kind = placeholder;
          break;
        }
        const bool ok1 = apply_prefix(code, v[0], r1);
        const bool ok2 = apply_prefix(code, v[1], r2);
        // One bad column spoils both. A domain error leaves res at 0 and gives a placeholder,
        // which binop passes on even through an assignment, so the locus is not recoded.
        if (!ok1 || !ok2) {
          kind = placeholder;
          r1 = r2 = basics::missing_real;
        }
      }
    }
  }
  set_word(k, kind, r1, r2, wtyp, expr);
  pull(k + 1, 1, end, n, wtyp, wtag, expr);
}

// Works on each column separately and then makes the two agree on one kind. Since a number stands
// in both columns, 1/2 plus 1 becomes 2/3 without a special case.
void binop(int k, int start, int& end, int& n, Word_kinds& wtyp, Word_tags& wtag,
           Word_values& expr, int& res) {
  if (k <= start || k >= end) {
    res = 1;
    return;
  }
  const std::int32_t code = wtag[ix(k)];
  const std::int8_t kx = wtyp[ix(k - 1)], ky = wtyp[ix(k + 1)];
  const auto x = expr[ix(k - 1)], y = expr[ix(k + 1)];
  const bool vec = isvec(kx) || isvec(ky);
  const bool anymis = ismis(kx) || ismis(ky);
  const std::int8_t start_kind = vec ? genotype : number;
  std::array<double, 2> r{basics::missing_real, basics::missing_real};
  std::array<std::int8_t, 2> kind{start_kind, start_kind};
  bool divided_by_zero = false;

  for (int c = 0; c < 2; ++c) {
    const double a = x[ix(c)], b = y[ix(c)];
    double& v = r[ix(c)];
    std::int8_t& kd = kind[ix(c)];
    // Comes before the operators, so a placeholder wins over missing and over the rules of and and
    // or.
    if (kx == placeholder || ky == placeholder) {
      v = basics::missing_real;
      kd = placeholder;
      continue;
    }
    switch (code) {
      case pd::eq: v = a == b ? 1.0 : 0.0; kd = number; continue;
      case pd::ne: v = a != b ? 1.0 : 0.0; kd = number; continue;
      // The result keeps the target's locus kind, switched between its present and missing form to
      // suit the new value. The & 8 and % 8 tests separate the locus bit from the genotype kind
      // beneath it.
      case pd::assign:
        if (ismis(ky)) {
          v = basics::missing_real;
          // A missing target that is given a missing value loses its locus kind and becomes plain
          // missing.
          if (ismis(kx)) kd = missing;
          else if (isvec(kx)) kd = static_cast<std::int8_t>(missing_genotype + (kx & 8));
          else if (kx > 8) kd = missing_trait;
          else kd = missing;
        } else {
          // A number fills both alleles, so a marker set to 1 becomes 1/1.
          v = b;
          kd = kx;
          if (kx % 8 == missing_genotype) kd = static_cast<std::int8_t>(genotype + (kx & 8));
          else if (kx == missing_trait) kd = trait;
        }
        continue;
      case pd::and_:
        kd = number;
        // A 0 decides the answer even beside a missing operand. Any other present value counts as
        // true: 2 and 3 is 1.
        if ((!ismis(kx) && a == 0.0) || (!ismis(ky) && b == 0.0)) v = 0.0;
        else if (anymis) kd = missing;
        else v = 1.0;
        continue;
      case pd::or_:
        kd = number;
        if ((!ismis(kx) && a == 1.0) || (!ismis(ky) && b == 1.0)) v = 1.0;
        else if (anymis) kd = missing;
        else v = 0.0;
        continue;
      default: break;
    }
    // Reached by arithmetic and the ordering tests; the operators above have dealt with missing
    // operands themselves.
    if (anymis) {
      v = basics::missing_real;
      kd = vec ? missing_genotype : missing;
      continue;
    }
    switch (code) {
      case pd::times: v = a * b; break;
      case pd::plus: v = a + b; break;
      case pd::minus: v = a - b; break;
      case pd::power: v = std::pow(a, b); break;
      case pd::mod:
        // No failure: the flag is read after both columns are done, and a zero divisor in either
        // one makes the whole result missing.
        if (b == 0.0) divided_by_zero = true;
        else v = std::fmod(a, b);
        break;
      case pd::divide:
        if (b == 0.0) divided_by_zero = true;
        else v = a / b;
        break;
      case pd::gt: v = a > b ? 1.0 : 0.0; kd = number; break;
      case pd::lt: v = a < b ? 1.0 : 0.0; kd = number; break;
      case pd::ge: v = a >= b ? 1.0 : 0.0; kd = number; break;
      case pd::le: v = a <= b ? 1.0 : 0.0; kd = number; break;
      default: res = 1; return;
    }
    // Overflow or an undefined power (-8 ^ 0.5) counts as a domain error.
    if (!divided_by_zero && !std::isfinite(v)) {
      v = basics::missing_real;
      kd = placeholder;
    }
  }

  if (divided_by_zero) {
    r = {basics::missing_real, basics::missing_real};
    kind = {vec ? missing_genotype : missing, vec ? missing_genotype : missing};
  }
  // The columns can part, for instance when a power overflows in one and not in the other. One
  // word cannot hold two kinds, so the range fails with the list unchanged.
  if (kind[0] != kind[1]) {
    res = 1;
    return;
  }
  // Two genotypes under ge or le are ordered as pairs, by the first allele and then the second,
  // instead of column by column.
  const bool whole = (code == pd::ge || code == pd::le) && isvec(kx) && isvec(ky) && !anymis &&
                     kind[0] == number;
  if (whole) {
    auto gcode = [](const std::array<double, 2>& g) {
      // Letters are held as 10000 plus the character code. Taking off 9000 keeps each allele below
      // 10000, so the second cannot spill into the first. A becomes 10065 - 9000 = 1065, above the
      // highest numbered allele 999, so letters sort last. 1/2 gives 10002 and 1/3 gives 10003,
      // hence 1/2 le 1/3 is 1.
      double a1 = std::trunc(g[0]), a2 = std::trunc(g[1]);
      if (a1 > 10000.0) a1 -= 9000.0;
      if (a2 > 10000.0) a2 -= 9000.0;
      return 10000.0 * a1 + a2;
    };
    const double cx = gcode(x), cy = gcode(y);
    const bool t = code == pd::ge ? cx >= cy : cx <= cy;
    r[0] = r[1] = t ? 1.0 : 0.0;
  } else if (r[0] != r[1]) {
    // The columns disagree, so a test held in one of them, and one is enough for these operators:
    // 1/2 gt 1 has the columns 0 and 1 and gives 1.
    switch (code) {
      case pd::ge:
      case pd::le:
      case pd::and_:
      case pd::or_:
      case pd::lt:
      case pd::gt:
      case pd::ne: r[0] = r[1] = 1.0; break;
      // Two genotypes are equal only if both alleles match, so 1/2 eq 1/3 is 0. A number beside a
      // genotype asks whether either allele has that code: 1/2 eq 1 is 1.
      case pd::eq: r[0] = r[1] = (isvec(kx) == isvec(ky)) ? 0.0 : 1.0; break;
      default:
        // Arithmetic can reverse the allele order: 5 minus 1/2 gives 4 and 3, stored as 3/4.
        if (r[0] > r[1]) std::swap(r[0], r[1]);
    }
  }
  set_word(k - 1, kind[0], r[0], r[1], wtyp, expr);
  pull(k, 2, end, n, wtyp, wtag, expr);
}

// Scans from left to right and reduces each word that its neighbours' binding powers allow,
// staying at k afterwards because the rest of the list has moved up to it.
void simpev(int start, int& end, int& n, Word_kinds& wtyp, Word_tags& wtag, Word_values& expr,
            int& res) {
  res = 0;
  if (start > end) {
    res = 1;
    return;
  }
  // Two-character comparisons arrive as two words; join them first.
  for (int k = end - 1; k >= start;) {
    int r = 0;
    const int before = n;
    compop(k, start, end, n, wtyp, wtag, expr, r);
    // After a join the pair ending in the new word can be skipped, since its second word is no
    // longer assign.
    k -= n < before ? 2 : 1;
  }

  int k = start;
  bool reduced = false;
  for (int visit = 0; visit < max_visits; ++visit) {
    res = 0;
    // One data word is the finished value. A lone operator passes only as a constant; any other
    // fits no rule below and fails after an idle pass.
    if (end == start) {
      if (isdata(wtyp[ix(start)])) return;
      if (wtyp[ix(start)] == op && opclass(wtag, start) == pd::class_constant) {
        zerop(start, wtyp, wtag, expr, res);
        return;
      }
    }
    const bool tok = wtyp[ix(k)] == op;
    const bool prev_tok = k - 1 >= start && wtyp[ix(k - 1)] == op;
    const bool next_tok = k + 1 <= end && wtyp[ix(k + 1)] == op;
    // L and R are the powers that meet on either side of word k; a neighbouring operator's power
    // replaces the word's own. LL and RR belong to operators two words away, which compete for the
    // same operands. In a plus b times c, the plus sees the left power of times as RR and waits
    // while that exceeds its own right power.
    std::int32_t L = tok ? left_power(wtag, k) : 0;
    if (prev_tok) L = right_power(wtag, k - 1);
    std::int32_t R = tok ? right_power(wtag, k) : 0;
    if (next_tok) R = left_power(wtag, k + 1);
    const std::int32_t LL = k - 2 >= start && wtyp[ix(k - 2)] == op ? right_power(wtag, k - 2) : 0;
    const std::int32_t RR = k + 2 <= end && wtyp[ix(k + 2)] == op ? left_power(wtag, k + 2) : 0;
    const std::int32_t cls = tok ? opclass(wtag, k) : -1;

    bool did = false;
    if (tok && cls == pd::class_constant) {
      zerop(k, wtyp, wtag, expr, res);
      did = true;
    } else if (!tok && k > start && k < end && is_token(wtyp, wtag, k - 1, pd::lparen) &&
               is_token(wtyp, wtag, k + 1, pd::rparen)) {
      // The value moves into the opening bracket's place with its kind and tag, so a bracketed
      // locus word still names its locus.
      wtyp[ix(k - 1)] = wtyp[ix(k)];
      wtag[ix(k - 1)] = wtag[ix(k)];
      expr[ix(k - 1)] = expr[ix(k)];
      pull(k, 2, end, n, wtyp, wtag, expr);
      did = true;
    } else if (tok && (wtag[ix(k)] == pd::plus || wtag[ix(k)] == pd::minus) && k + 1 <= end &&
               isdata(wtyp[ix(k + 1)]) &&
               (k == start || (prev_tok && wtag[ix(k - 1)] != pd::rparen))) {
      // A sign with no left operand becomes a prefix. Only the code changes here; a later visit
      // applies it through unop, subject to its binding power.
      wtag[ix(k)] = wtag[ix(k)] == pd::plus ? pd::pos : pd::neg;
      did = true;
    } else if (tok && cls == pd::class_infix && k > start && k < end && !prev_tok && !next_tok &&
               LL <= L && RR <= R) {
      binop(k, start, end, n, wtyp, wtag, expr, res);
      did = true;
    } else if (tok && cls == pd::class_prefix && k + 1 <= end && isdata(wtyp[ix(k + 1)]) &&
               RR <= R) {
      unop(k, start, end, n, wtyp, wtag, expr, res);
      did = true;
    }

    if (did) {
      if (res != 0) return;
      reduced = true;
      // A reduction at the end of the range can leave k beyond it, so a new pass begins.
      if (k > end) {
        k = start;
        reduced = false;
      }
      continue;
    }
    if (k >= end) {
      // Nothing was reduced since the pass began, so another pass would meet the same words.
      if (!reduced) {
        res = 1;
        return;
      }
      reduced = false;
      k = start;
    } else {
      ++k;
    }
  }
  res = 0;  // the visit limit: the range comes back unreduced
}

void addcolon(int& n, Word_kinds& wtyp, Word_tags& wtag, Word_values& expr, int& res) {
  res = 0;
  int extra = 0;
  for (int i = 1; i < n; ++i)
    if (is_token(wtyp, wtag, i, pd::rparen) && is_token(wtyp, wtag, i + 1, pd::lparen)) ++extra;
  if (extra == 0) return;
  // Position 0 of the arrays is unused, hence the one taken off.
  const auto cap = static_cast<int>(
      std::min({wtyp.size(), wtag.size(), expr.size()})) - 1;
  if (n + extra > cap) {
    res = 1;
    return;
  }
  for (int i = 1; i < n; ++i) {
    if (is_token(wtyp, wtag, i, pd::rparen) && is_token(wtyp, wtag, i + 1, pd::lparen)) {
      push_word(i + 1, n, wtyp, wtag, expr);
      wtyp[ix(i + 1)] = op;
      wtag[ix(i + 1)] = pd::colon;
      expr[ix(i + 1)] = {basics::missing_real, basics::missing_real};
      // Steps past the new colon. The loop bound n has grown with the list, so the last pair is
      // still reached.
      ++i;
    }
  }
}

// An else closes the innermost open if. In "if a then if b then c else d" it is met at depth 2,
// belongs to the inner if, and elsepos stays 0.
void findth(int n, const Word_kinds& wtyp, const Word_tags& wtag, int& ifpos, int& thenpos,
            int& elsepos, int& endpos) {
  ifpos = thenpos = elsepos = 0;
  endpos = n;
  int depth = 0;
  for (int i = 1; i <= n; ++i) {
    if (wtyp[ix(i)] != op) continue;
    const std::int32_t c = wtag[ix(i)];
    if (c == pd::if_) {
      if (ifpos == 0) ifpos = i;
      ++depth;
    } else if (c == pd::then_) {
      if (ifpos != 0 && thenpos == 0) thenpos = i;
    } else if (c == pd::else_) {
      if (depth == 1 && ifpos != 0 && elsepos == 0) elsepos = i;
      if (depth > 0) --depth;
    }
  }
}

// Inside a nested if each terminator closes one level instead of ending the statement. When the
// first word is itself a terminator, endpos is start - 1, an empty range that simpev refuses.
void findend(int start, int n, const Word_kinds& wtyp, const Word_tags& wtag, int& endpos) {
  int depth = 0;
  for (int i = start; i <= n; ++i) {
    if (wtyp[ix(i)] != op) continue;
    const std::int32_t c = wtag[ix(i)];
    if (c == pd::if_) {
      ++depth;
    } else if (c == pd::colon || c == pd::end_ || c == pd::else_) {
      if (depth == 0) {
        endpos = i - 1;
        return;
      }
      --depth;
    }
  }
  endpos = n;
}

// While an if is left no statement is reduced: the first if is resolved, its rejected words are
// deleted and the search begins again, so conditions read the words as they were passed in. After
// that, each step reduces the statement behind position s, and the results collect in positions 1
// to s.
void parser(int& n, Word_kinds& wtyp, Word_tags& wtag, Word_values& expr, int& res) {
  addcolon(n, wtyp, wtag, expr, res);
  if (res != 0) return;
  int s = 0;  // position of the last result
  for (int step = 1; step <= max_steps; ++step) {
    int ifpos, thenpos, elsepos, endpos;
    findth(n, wtyp, wtag, ifpos, thenpos, elsepos, endpos);
    if (ifpos == 0) {
      // A false if without an else can empty the list. One word with a missing value stands in as
      // the result, and tag 0 keeps it from naming a locus.
      if (n == 0) {
        n = 1;
        set_word(1, number, basics::missing_real, basics::missing_real, wtyp, expr);
        wtag[1] = 0;
        return;
      }
      const int first = s + 1;
      if (first > n) return;
      int last;
      findend(first, n, wtyp, wtag, last);
      simpev(first, last, n, wtyp, wtag, expr, res);
      // Success shrinks last to first; a larger last with res 0 means that simpev reached its
      // visit limit.
      if (res != 0 || last != first) {
        res = 1;
        return;
      }
      s = first;
      if (isvar(wtyp[ix(s)])) {
        // An assignment: later words of the same locus see the new value.
        for (int j = s + 1; j <= n; ++j) {
          if (isvar(wtyp[ix(j)]) && wtag[ix(j)] == wtag[ix(s)]) {
            wtyp[ix(j)] = wtyp[ix(s)];
            expr[ix(j)] = expr[ix(s)];
          }
        }
      }
      if (s == n) return;
      int e = n;
      // Deletes the terminator at which findend stopped. It can be the last word, as when a false
      // if behind it was dropped in "c : if 0 then d", hence the second test for the end.
      pull(s + 1, 1, e, n, wtyp, wtag, expr);
      if (s == n) return;
      continue;
    }
    if (thenpos == 0 || thenpos == ifpos + 1) {
      res = 1;
      return;
    }
    int last = thenpos - 1;
    simpev(ifpos + 1, last, n, wtyp, wtag, expr, res);
    // A missing condition fails the line instead of choosing the else branch.
    if (res != 0 || last != ifpos + 1 || ismis(wtyp[ix(ifpos + 1)]) ||
        !isdata(wtyp[ix(ifpos + 1)])) {
      res = 1;
      return;
    }
    // The first column decides and its fraction is cut off, so 0.5 is false and -1 is true.
    const bool truth = std::trunc(expr[ix(ifpos + 1)][0]) != 0.0;
    // The condition has shrunk to one word, so the earlier positions are stale. The three words
    // deleted next are if, the value and then, which is why elsepos drops by 3.
    findth(n, wtyp, wtag, ifpos, thenpos, elsepos, endpos);
    int e = n;
    pull(ifpos, 3, e, n, wtyp, wtag, expr);
    if (elsepos > 0) elsepos -= 3;
    // From "if v then a else b" the list is now "a else b" with elsepos 2. True cuts it to n = 1
    // and leaves a; false deletes 2 - 1 + 1 = 2 words and leaves b. False without an else drops
    // everything from the if onward.
    if (truth) {
      if (elsepos > 0) n = elsepos - 1;
    } else {
      if (elsepos > 0) {
        e = n;
        pull(ifpos, elsepos - ifpos + 1, e, n, wtyp, wtag, expr);
      } else {
        n = ifpos - 1;
      }
    }
  }
  // Statements left after the last step: refused, never dropped silently.
  res = 1;
}

// Needs fresh kinds for each record: a word turned into a missing kind here is not turned back by
// a later call that finds a value.
void loadvar(std::int32_t i, std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
             const std::vector<std::int32_t>& locpos, const ped_class::Ped_data& work, int first,
             int last, Word_kinds& wtyp, const Word_tags& wtag, Word_values& expr) {
  for (int j = first; j <= last; ++j) {
    const std::int8_t kind = wtyp[ix(j)];
    if (kind == automatic) {
      double v = basics::missing_real;
      read_data::autovar(i, wtag[ix(j)], nloci, loctyp, locpos, work, v);
      set_word(j, v == basics::missing_real ? missing : number, v, v, wtyp, expr);
      continue;
    }
    if (kind <= 8) continue;
    const std::int32_t k = wtag[ix(j)];
    if (k < 1 || k > nloci) continue;
    const std::int32_t q = locpos[ix(k)];
    const std::int32_t typ = loctyp[ix(k)];
    if (isvec(kind)) {
      std::int32_t a1 = basics::missing, a2 = basics::missing;
      // A positive position is the first of two allele columns, so the next must exist too; a
      // negative one refers to the SNP store. A marker found in neither reads as missing.
      const bool stored = q > 0 ? q + 1 <= work.glocus_cols : (q < 0 && work.hassnps != 0);
      if (stored) ped_class::get_geno(i, q, q + 1, work, a1, a2);
      expr[ix(j)] = {static_cast<double>(a1), static_cast<double>(a2)};
      // Negative alleles stay in expr, and only the kind says missing.
      if (a1 <= 0) wtyp[ix(j)] = missing_marker;
    } else {
      double v = basics::missing_real;
      if (locus_types::basekind(typ) == locus_types::computed) {
        // For a computed locus the position is the code of the variable, not a column.
        read_data::autovar(i, q, nloci, loctyp, locpos, work, v);
      } else if (q >= 1 && q <= work.plocus_cols) {
        v = ped_class::plocus_el(work, i, q);
        // Turns the stored 1 and 2 into 0 and 1; store_result reverses this.
        if (locus_types::basekind(typ) == locus_types::affection && v >= 1.0) v -= 1.0;
      }
      expr[ix(j)] = {v, v};
      if (v == basics::missing_real) wtyp[ix(j)] = missing_trait;
    }
  }
}

// Only the kinds change and the values stay in expr, where binop ignores them because it tests for
// placeholders first.
void dryrun(int first, int last, Word_kinds& wtyp) {
  for (int j = first; j <= last; ++j)
    if (wtyp[ix(j)] >= 1 && wtyp[ix(j)] <= 3) wtyp[ix(j)] = placeholder;
}

}  // namespace evaluator
