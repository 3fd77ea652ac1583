// Products with packed symmetric matrices: the same sums, to the last bit,
// however many threads the processor has and whichever finishes first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "foundations/parallel.hpp"
#include "kinship/packed_products.hpp"

namespace {

// A packed symmetric matrix of order n (slot 0 unused) and k vectors of n,
// their values spread over several orders of magnitude so that the order
// of the additions shows in the last bits.
struct Problem {
  std::int64_t n = 0;
  std::size_t k = 0;
  std::vector<double> a, x;
};

Problem problem(std::int64_t n, std::size_t k) {
  Problem p{n, k, {}, {}};
  std::mt19937_64 gen(20261230);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), scale(-6.0, 6.0);
  const auto draw = [&] { return unit(gen) * std::exp2(scale(gen)); };
  p.a.assign(static_cast<std::size_t>(n * (n + 1) / 2 + 1), 0.0);
  for (std::size_t e = 1; e < p.a.size(); ++e) p.a[e] = draw();
  p.x.resize(k * static_cast<std::size_t>(n));
  for (double& v : p.x) v = draw();
  return p;
}

// A x on the calling thread alone, its rows cut into `pieces` pieces whose
// partial sums are added in piece order.
std::vector<double> in_pieces(const Problem& p, std::size_t pieces) {
  std::vector<std::int64_t> cuts;
  packed_products::row_pieces(p.n, pieces, cuts);
  const std::size_t size = p.k * static_cast<std::size_t>(p.n);
  std::vector<double> y(size, 0.0), part(size);
  for (std::size_t c = 0; c < pieces; ++c) {
    std::fill(part.begin(), part.end(), 0.0);
    packed_products::add_rows(p.a.data() + 1, p.n, cuts[c], cuts[c + 1], p.x.data(), p.k, part.data());
    for (std::size_t e = 0; e < size; ++e) y[e] += part[e];
  }
  return y;
}

TEST(PackedProducts, SmallProductByHand) {
  const std::vector<double> a = {0, 4, 2, 5}, x = {1, 1};
  std::vector<double> y, room;
  packed_products::multiply(a, 2, x, 1, y, room);
  EXPECT_EQ(y, (std::vector<double>{6, 7}));
}

TEST(PackedProducts, SumsCutTheSameOnEveryProcessor) {
  // Large enough to be cut into the most pieces, whatever the threads.
  const Problem p = problem(1500, 3);
  const std::size_t pieces = packed_products::pieces_for(p.n, packed_products::sum_pieces);
  ASSERT_EQ(pieces, packed_products::sum_pieces);
  const std::vector<double> fixed = in_pieces(p, pieces);
  // The cut matters: a cut into as many pieces as some other processor's
  // threads rounds differently somewhere.
  bool differs = false;
  for (const std::size_t other : {std::size_t{1}, std::size_t{2}, std::size_t{4}})
    differs = differs || in_pieces(p, other) != fixed;
  EXPECT_TRUE(differs);

  // On the threads (their number this processor's) the sums are those of
  // the fixed cut worked out on one thread.
  std::vector<double> y, room;
  packed_products::multiply(p.a, p.n, p.x, p.k, y, room);
  EXPECT_EQ(y, fixed);

  // Several products at once, one on the shared threads and the others on
  // threads of their own, the pieces finishing in whatever order: each the
  // same to the bit.
  constexpr std::size_t at_once = 4;
  std::vector<std::vector<double>> ys(at_once), rooms(at_once);
  parallel::for_ranges(at_once, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t r = first; r < last; ++r) packed_products::multiply(p.a, p.n, p.x, p.k, ys[r], rooms[r]);
  });
  for (std::size_t r = 0; r < at_once; ++r) EXPECT_EQ(ys[r], fixed) << "product " << r;
}

}  // namespace
