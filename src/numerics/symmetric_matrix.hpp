// Arithmetic on symmetric matrices held as a packed lower triangle by rows:
// element (i, j), j <= i, at position i(i-1)/2 + j (1-based, slot 0 unused),
// element (i, j), j > i, read from (j, i).  Row i occupies positions
// i(i-1)/2 + 1 .. i(i+1)/2, so an n x n matrix costs n(n+1)/2 reals.
// Positions are computed in 64 bits: beyond n = 65,536 they pass 2^31.
//
// Vectors are 1-based arrays of n reals.  General matrices X, Y, Z are
// 1-based arrays stored by columns with as many rows as the matrix has:
// element (i, j) of an r-row matrix at i + (j - 1) r.
//
// Products read the triangle row by row and never form the square matrix.
// Nothing here prints except printmat and printmat_full; outputs of length
// 0 are left untouched.
//
// Example: the 2 x 2 matrix ((4, 2), (2, 5)) is {_, 4, 2, 5}; postmult of
// x = (1, 1) gives y = (6, 7), quadmult mode 1 gives 13.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace symmetric_matrix {

// Position of (i, j), j <= i.
inline std::int64_t pos(std::int64_t i, std::int64_t j) { return i * (i - 1) / 2 + j; }

// y = A x.
void postmult(std::int32_t n, const std::vector<double>& x, const std::vector<double>& a,
              std::vector<double>& y);
// Y = A X, X and Y n x m.
void postmultm(std::int32_t n, std::int32_t m, const std::vector<double>& x,
               const std::vector<double>& a, std::vector<double>& y);
// mode 1: s = x'A x; any other mode: s = the sum of the elements of A x.
void quadmult(std::int32_t mode, std::int32_t n, const std::vector<double>& x,
              const std::vector<double>& a, double& s);
// s = (x - mu)'A (x - mu).
void quadform(std::int32_t n, const std::vector<double>& x, const std::vector<double>& mu,
              const std::vector<double>& a, double& s);
// s = y'A x.
void quadxy(std::int32_t n, const std::vector<double>& x, const std::vector<double>& a,
            const std::vector<double>& y, double& s);
// z = X'A y, X n x m, z of m.
void quadxymv(std::int32_t n, std::int32_t m, const std::vector<double>& x,
              const std::vector<double>& a, const std::vector<double>& y, std::vector<double>& z);
// z(j) = the sum of column j of A Y, Y n x m.
void quadxy1(std::int32_t n, std::int32_t m, const std::vector<double>& a,
             const std::vector<double>& y, std::vector<double>& z);
// Z = X'A Y, X n x mx, Y n x my, Z mx x my (every element set first).
void quadxym(std::int32_t n, std::int32_t mx, std::int32_t my, const std::vector<double>& x,
             const std::vector<double>& a, const std::vector<double>& y, std::vector<double>& z);
// Z = X'A X, X n x m, Z packed m x m: Z(1,1), Z(2,1), Z(2,2), Z(3,1), ...
void quadxxm(std::int32_t n, std::int32_t m, const std::vector<double>& x,
             const std::vector<double>& a, std::vector<double>& z);
// s = the sum of all n^2 elements of the full matrix.
void sumsym(std::int32_t n, const std::vector<double>& a, double& s);
// Multiplies every diagonal element by c.
void addridge(std::int32_t n, std::vector<double>& a, double c);
// y(i) = sum over j <= i of L(i, j) x(j): the triangle as a lower-triangular
// matrix.
void lowermult(std::int32_t n, const std::vector<double>& x, const std::vector<double>& l,
               std::vector<double>& y);

// Cholesky factor of a positive semi-definite A (Algorithm AS 6, Healy
// 1968): U receives the lower triangle L, L L' = A, in the same layout
// (nn reals).  nullty is the rank deficiency.  ifault 0 success; 1 n <= 0;
// 3 nn is not n(n+1)/2; 2 A is not positive semi-definite (the factor is
// then incomplete: places not reached hold 0); 4 abandoned at a pending
// interrupt (interrupt::irupt), the factor incomplete.  Effective zero 1e-15 on the
// diagonal, 1e-30 on the off-diagonal test.
// Example: ((1, 1), (1, 1)) gives U = {1, 1, 0}, nullty 1, ifault 0.
void chol(const std::vector<double>& a, std::int32_t n, std::int32_t nn, std::vector<double>& u,
          std::int32_t& nullty, int& ifault);

// The layout of printmat: each row starts on a new line with `indent`
// blanks, then at most per_line values, each a blank and the value in Fw.d;
// a long row continues on further lines of the same shape.
struct Row_format {
  int indent = 7;
  int per_line = 10;
  int width = 6;
  int decimals = 4;
};
// The matrix of a calculator, typed in after its command: prints
//   Enter <n(n+1)/2> values (lower triangular by rows):
// and reads that many numbers in free format from unit into a(1..) (the
// lower triangle by rows).  An order outside 1..1000 prints
//   ERROR: Order of the matrix must be from 1 to 1000.
// and a value that cannot be read, or the end of the input, prints
//   ERROR: Expected <n(n+1)/2> numbers for the matrix.
// false then, and the command ends.
[[nodiscard]] bool read_triangle(std::int32_t n, int unit, std::vector<double>& a);
// Prints the triangle row by row, row i as its values (i, 1..i).
void printmat(std::int32_t n, const std::vector<double>& a, const Row_format& fmt = {});
// Prints the full matrix, one line per row: F6.4 values separated by one
// blank.
void printmat_full(std::int32_t n, const std::vector<double>& a);
// A 64-bit digest of a(1..nvals): h = 123456789, then for each element with
// bit pattern k, h = 31 h + (k xor (k >> 32)) modulo 2^64; the result in
// upper-case hexadecimal right-justified in 16 characters.  No elements
// give "         75BCD15".
std::string hashmat(std::int64_t nvals, const std::vector<double>& a);

// A(1..nn) = oval; then, only when dval differs from oval, the diagonal of
// rows 1..n = dval.
void filltri(std::int32_t n, std::int32_t nn, std::vector<double>& a, double dval, double oval);

}  // namespace symmetric_matrix
