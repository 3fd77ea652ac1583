/*
 * Multiplies a packed symmetric matrix by several vectors in one pass over its lower triangle. A
 * single kernel does the arithmetic and only adds to its output; multiply clears that output
 * first, whereas add_rows leaves it to the caller. A row also writes to the entries of earlier
 * rows, so rows worked at the same time need separate outputs, which multiply keeps in room and
 * sums afterwards.
 */
#include "kinship/packed_products.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundations/parallel.hpp"

namespace packed_products {

namespace {

typedef double v4 __attribute__((vector_size(32), aligned(8), may_alias));

// The rows first..last-1 (0-based) of the packed symmetric x (order n, from
// its first element) times the k vectors of in (k x n), added into out.
__attribute__((target_clones("fma", "default")))
void rows_kernel(const double* __restrict x, std::int64_t n, std::int64_t first, std::int64_t last,
                const double* __restrict in, std::size_t k, double* __restrict out) {
  for (std::int64_t i = first; i < last; ++i) {
    const double* row = x + i * (i + 1) / 2;  // row i + 1, its i + 1 elements
    for (std::size_t c = 0; c < k; ++c) {
      const double* ic = in + c * static_cast<std::size_t>(n);
      double* oc = out + c * static_cast<std::size_t>(n);
      const double ci = ic[i];
      v4 s4 = {0.0, 0.0, 0.0, 0.0};
      const v4 c4 = {ci, ci, ci, ci};
      std::int64_t j = 0;
      // Stops short of the diagonal, whose element must count once, not for both row and column.
      for (; j + 4 <= i; j += 4) {
        v4 xr, ir, orr;
        std::memcpy(&xr, row + j, sizeof xr);
        std::memcpy(&ir, ic + j, sizeof ir);
        std::memcpy(&orr, oc + j, sizeof orr);
        s4 += xr * ir;
        orr += xr * c4;
        std::memcpy(oc + j, &orr, sizeof orr);
      }
      double s = (s4[0] + s4[1]) + (s4[2] + s4[3]);
      for (; j < i; ++j) {
        s += row[j] * ic[j];
        oc[j] += row[j] * ci;
      }
      // The loops write only entries below i, so the row's sum can wait in s until here.
      oc[i] += s + row[i] * ci;
    }
  }
}

}  // namespace

void add_rows(const double* a, std::int64_t n, std::int64_t first, std::int64_t last, const double* x, std::size_t k,
              double* y) {
  rows_kernel(a, n, first, last, x, k, y);
}

void row_pieces(std::int64_t n, std::size_t k, std::vector<std::int64_t>& cuts) {
  k = std::max<std::size_t>(k, 1);
  cuts.assign(k + 1, n);
  cuts[0] = 0;
  for (std::size_t c = 1; c < k; ++c) {
    // The first r rows hold about r*r/2 elements, hence the square root: n = 1000, k = 4 gives
    // cuts 0, 500, 707, 866, 1000.
    const double share = std::sqrt(static_cast<double>(c) / static_cast<double>(k));
    // A small n can repeat a cut, leaving an empty piece: n = 1, k = 2 gives 0, 0, 1.
    cuts[c] = std::clamp<std::int64_t>(static_cast<std::int64_t>(static_cast<double>(n) * share), cuts[c - 1], n);
  }
}

std::size_t pieces_for(std::int64_t n, std::size_t most) {
  if (n < 512) return 1;
  // At 512 this is already 8, so multiply uses either one piece or sum_pieces.
  return std::clamp<std::size_t>(static_cast<std::size_t>(n) / 64, 1, std::max<std::size_t>(most, 1));
}

void multiply(const std::vector<double>& a, std::int64_t n, const std::vector<double>& x, std::size_t k,
              std::vector<double>& y, std::vector<double>& room) {
  const std::size_t size = k * static_cast<std::size_t>(std::max<std::int64_t>(n, 0));
  // Cleared before x is read, so x and y must be different vectors.
  y.assign(size, 0.0);
  if (n < 1 || k == 0) return;
  const std::size_t pieces = pieces_for(n, sum_pieces);
  std::vector<std::int64_t> cuts;
  row_pieces(n, pieces, cuts);
  if (pieces == 1) {
    rows_kernel(a.data() + 1, n, 0, n, x.data(), k, y.data());
    return;
  }
  room.assign(pieces * size, 0.0);
  parallel::for_ranges(pieces, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t p = first; p < last; ++p)
      rows_kernel(a.data() + 1, n, cuts[p], cuts[p + 1], x.data(), k, room.data() + p * size);
  });
  // Runs on the calling thread after all pieces end, keeping the order of addition fixed.
  for (std::size_t p = 0; p < pieces; ++p) {
    const double* part = room.data() + p * size;
    for (std::size_t e = 0; e < size; ++e) y[e] += part[e];
  }
}

}  // namespace packed_products
