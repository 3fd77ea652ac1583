// Products with large packed symmetric matrices (symmetric_matrix.hpp's
// layout: element (i, j), j <= i, at i(i-1)/2 + j, slot 0 unused) worked
// on the threads: several vectors at once, each element of the lower
// triangle read once for its row and its column.  For the dataset-wide
// matrices of thousands of individuals, whose sums the scans take per
// marker; the sums equal those of symmetric_matrix's routines to rounding.
//   a = {_, 4, 2, 5} (order 2), x = {1, 1}: y = {6, 7}
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace packed_products {

// The row boundaries 0 = cuts[0] < ... < cuts[k] = n of k pieces of a
// packed lower triangle of order n holding about equal numbers of elements.
void row_pieces(std::int64_t n, std::size_t k, std::vector<std::int64_t>& cuts);
// How many pieces a triangle of order n is worth cutting into, at most
// `most`: one (the caller's thread alone) below order 512, where handing
// the rows out costs about what they take.
std::size_t pieces_for(std::int64_t n, std::size_t most);
// The most pieces a sum over the rows is cut into.  Each piece's partial
// sums are added in piece order, so the count sets the rounding: it is a
// fixed number, not the machine's threads, so that a result does not
// change with the processor it is computed on.
inline constexpr std::size_t sum_pieces = 8;

// The rows first..last-1 (0-based) of the packed symmetric A of order n
// (a pointing at its first element, a[1] of the vector) times the k vectors
// of x (k x n), added into y (k x n): the part of A x those rows hold, for
// work that makes the rows one by one and multiplies each while at hand.
void add_rows(const double* a, std::int64_t n, std::int64_t first, std::int64_t last, const double* x, std::size_t k,
              double* y);

// y := A x for the packed symmetric A of order n and the k vectors of x
// (k x n, one after another, from x[0]); y (k x n) is resized.  room holds
// the threads' partial sums between calls.
void multiply(const std::vector<double>& a, std::int64_t n, const std::vector<double>& x, std::size_t k,
              std::vector<double>& y, std::vector<double>& room);

}  // namespace packed_products
