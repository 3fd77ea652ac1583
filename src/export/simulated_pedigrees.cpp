/*
 * Grows random pedigrees in memory, writes them as text and works out their mean size without
 * drawing any. simdata holds one pedigree at a time in an array that is also its work queue:
 * members are visited in order and each new family is appended, so parents precede their children
 * and the index is the ID written. expected_members repeats the sibship rule as arithmetic, so a
 * change to one has to be made in the other.
 */
#include "export/simulated_pedigrees.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "foundations/basics.hpp"
#include "foundations/status.hpp"
#include "foundations/timelib.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"

namespace simulated_pedigrees {

namespace {

// Affection letters per scheme: other value, 1, 2.
constexpr char affection_letters[2][3] = {{'x', 'n', 'y'}, {'?', 'U', 'A'}};

// Parents are indexes into the same pedigree: both set for a child, both missing otherwise.
struct Member {
  std::int32_t generation = 0;  // 1 the first founder, 0 a spouse, parent's + 1 a child
  std::int32_t father = basics::missing;
  std::int32_t mother = basics::missing;
  std::int32_t sex = 1;
};

std::int32_t draw_sex() {
  return std::min<std::int32_t>(2, 1 + static_cast<std::int32_t>(2.0f * rngs::random()));
}

void put_int(std::string& out, std::int32_t v) {
  out += ' ';
  formatter::put_iw(out, v, 11);
}

}  // namespace

int simdata(int unit, const Simped_options& o) {
  std::vector<Member> ped(static_cast<std::size_t>(max_members) + 1);  // slot 0 unused
  std::string out;
  for (std::int32_t p = 1; p <= o.pedigrees; ++p) {
    if (interrupt::irupt != 0) return status::interrupted;
    ped[1] = Member{1, basics::missing, basics::missing, draw_sex()};
    std::int32_t n = 1;
    // Members join in generation order, so the first one at generation depth ends the loop: only
    // its own generation and spouses can follow it.
    for (std::int32_t i = 1; i <= n && ped[static_cast<std::size_t>(i)].generation < o.depth &&
                             n <= max_members;
         ++i) {
      const Member m = ped[static_cast<std::size_t>(i)];
      if (m.generation == 0) continue;  // a spouse founds no family
      const std::int32_t low = i == 1 ? std::max(1, o.min_sibship) : o.min_sibship;
      std::int32_t k =
          low + static_cast<std::int32_t>(rngs::random() * static_cast<float>(o.max_sibship - low + 1));
      // With low above max_sibship the draw exceeds the maximum and is cut to it, so a max_sibship
      // of 0 leaves even the first founder childless.
      k = std::min(k, o.max_sibship);
      // A family takes 1 + k slots and is left out whole when they do not fit: from n = 49997, k =
      // 2 ends at slot 50000 and k = 3 is dropped.
      if (k < 1 || n + k >= max_members) continue;
      const std::int32_t spouse = n + 1;
      ped[static_cast<std::size_t>(spouse)] = Member{0, basics::missing, basics::missing, 3 - m.sex};
      for (std::int32_t c = 1; c <= k; ++c) {
        Member child;
        child.generation = m.generation + 1;
        child.father = m.sex == 1 ? i : spouse;
        child.mother = m.sex == 1 ? spouse : i;
        child.sex = draw_sex();
        ped[static_cast<std::size_t>(spouse + c)] = child;
      }
      n += 1 + k;
    }
    for (std::int32_t i = 1; i <= n; ++i) {
      const Member& m = ped[static_cast<std::size_t>(i)];
      out.clear();
      put_int(out, p);
      put_int(out, i);
      if (m.father == basics::missing) {
        out += "  x x ";
      } else {
        put_int(out, m.father);
        put_int(out, m.mother);
        out += "  ";
      }
      out += m.sex == 1 ? 'm' : 'f';
      for (std::int32_t f = 0; f < o.fields; ++f) out += " x";
      outstream::line_unit(unit, out);
    }
  }
  return status::ok;
}

double expected_members(const Simped_options& o) {
  // A sibship drawn as simdata draws it, from low to the largest size (the
  // largest whenever low is above it): the chance of any child, which
  // brings a spouse, and the mean number of children.
  const auto sibship = [&o](std::int32_t low, double& family, double& children) {
    // Sizes 0..2 give many = 2 and all = 3, so family = 2/3 and children = (1 + 2) * 2 / 2 / 3 =
    // 1.
    const double a = std::min(low, o.max_sibship), b = o.max_sibship;
    const double from = std::max(a, 1.0), many = std::max(0.0, b - from + 1.0), all = b - a + 1.0;
    family = many / all;
    children = (from + b) * many / 2.0 / all;
  };
  double family1 = 0.0, children1 = 0.0, family = 0.0, children = 0.0;
  sibship(std::max(1, o.min_sibship), family1, children1);
  sibship(o.min_sibship, family, children);
  double total = 1.0, blood = 1.0;  // members so far; those of the last generation
  for (std::int32_t g = 1; g < o.depth && total < max_members && blood > 1e-9; ++g) {
    const double f = g == 1 ? family1 : family, c = g == 1 ? children1 : children;
    // Only children pass into blood, as spouses found no family. Sizes 0..2 at depth 3 give 1 + (1
    // + 1.5) = 3.5, then 1.5 * (2/3 + 1) = 2.5 more: 6.
    total += blood * (f + c);
    blood *= c;
  }
  return std::min<double>(total, max_members);
}

char wraff(double value, std::int32_t scheme) {
  const int s = scheme == 2 ? 1 : 0;
  // The comparison is exact: a value other than 1 and 2, NaN included, takes the first letter of
  // the row.
  const int c = value == 1.0 ? 1 : value == 2.0 ? 2 : 0;
  return affection_letters[s][c];
}

}  // namespace simulated_pedigrees
