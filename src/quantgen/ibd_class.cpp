/*
 * Keeps the family records and work matrices of a variance analysis as shared state, and fills or
 * fits them. Symmetric matrices are packed by rows of the lower triangle from entry 1, with entry
 * 0 unused. setup_ibd sizes a record, thinibd and frater write packed matrices for one pedigree,
 * and covreg regresses the traits of all records on their designs. Records and nfam must be filled
 * before covreg, which leaves its coefficients in as164_class.
 */
#include "quantgen/ibd_class.hpp"

#include "foundations/basics.hpp"
#include "numerics/as164.hpp"
#include "numerics/as164_class.hpp"
#include "pedigree/kinship.hpp"

namespace ibd_class {

using basics::ix;

std::vector<Ibd_data> families;
std::int32_t nfam = 0;
std::int32_t vc_typ = 0;
std::int32_t vc_nfix = 1;
std::int32_t vc_invalg = 0;

std::vector<double> a;
std::vector<double> c;
std::vector<double> csd;
std::vector<double> mibd;
std::vector<double> mibdsd;
std::int64_t stride = 0;
std::vector<double> m;
std::vector<std::int32_t> censor;

bool allocated() {
  return !a.empty() || !c.empty() || !csd.empty() || !mibd.empty() || !mibdsd.empty() || !m.empty() ||
         !censor.empty();
}

void allocate(std::int32_t size, std::int32_t markers) {
  const std::int64_t s = size > 0 ? size : 0;
  // Computed in 64 bits because the count outgrows 32 bits for large sizes. Size 4 gives 10 packed
  // entries plus the unused one, 11.
  stride = s * (s + 1) / 2 + 1;
  const auto n = static_cast<std::size_t>(stride);
  a.assign(n, 0.0);
  c.assign(n, 0.0);
  csd.assign(n, 0.0);
  m.assign(static_cast<std::size_t>(s + 1), 0.0);
  censor.assign(static_cast<std::size_t>(s + 1), 0);
  if (markers > 1) {
    // One block of stride entries per marker plus one more: 3 markers at size 4 take 44.
    const auto k = static_cast<std::size_t>(markers + 1) * n;
    mibd.assign(k, 0.0);
    mibdsd.assign(k, 0.0);
  }
}

void release() {
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<double>().swap(a);
  std::vector<double>().swap(c);
  std::vector<double>().swap(csd);
  std::vector<double>().swap(mibd);
  std::vector<double>().swap(mibdsd);
  std::vector<double>().swap(m);
  std::vector<std::int32_t>().swap(censor);
  std::vector<Ibd_data>().swap(families);
  nfam = 0;
  stride = 0;
}

void setup_ibd(std::int32_t ped, std::int32_t n, std::int32_t ncol, Ibd_data& rec) {
  rec.ped = ped;
  rec.n = n;
  rec.npacked = n * (n + 1) / 2;
  rec.ncol = ncol;
  rec.trait.assign(ix(n + 1), 0.0);
  rec.design.assign(ix(n * ncol + 1), 0.0);
  rec.mat1.assign(ix(rec.npacked + 1), 0.0);
  rec.mat2.assign(ix(rec.npacked + 1), 0.0);
}

void thinibd(std::int32_t k, const ped_class::Ped_data& ped, std::int32_t nused, std::span<const double> full,
             std::span<double> out) {
  const std::int32_t b = ped.num[ix(k - 1)];
  const std::int32_t s = ped.num[ix(k)] - b;
  // When everyone is used the flags need not be read. Otherwise p counts every pair and next only
  // the kept ones: dropping person 2 of 3 copies entries 1, 4 and 6 to 1, 2 and 3.
  if (nused == s) {
    const std::int64_t nn = kinship::kinsize(s);
    for (std::int64_t p = 1; p <= nn; ++p) out[ix(p)] = full[ix(p)];
    return;
  }
  std::int64_t next = 0;
  std::int64_t p = 0;
  for (std::int32_t i = 1; i <= s; ++i) {
    const bool row = ped.untyped[ix(b + i)] == 0;
    for (std::int32_t j = 1; j <= i; ++j) {
      ++p;
      if (row && ped.untyped[ix(b + j)] == 0) out[ix(++next)] = full[ix(p)];
    }
  }
}

// The parameters a and c hide the namespace arrays of the same names.
void frater(std::int32_t k, const ped_class::Ped_data& ped, std::span<const double> a, std::span<double> c) {
  const std::int32_t s = ped.num[ix(k)] - ped.num[ix(k - 1)];
  std::int64_t p = 0;
  for (std::int32_t i = 1; i <= s; ++i)
    for (std::int32_t j = 1; j <= i; ++j) c[ix(++p)] = kinship::delta7(i, j, k, ped, a);
}

void covreg() {
  if (nfam < 1) return;
  // Taken from the first family, so all records must share one column count. The trait is added as
  // the last column.
  const std::int32_t ncol = families[1].ncol;
  const std::int32_t p = ncol + 1;
  const std::int32_t ncov = p * (p + 1) / 2;
  as164_class::clean_as164();
  as164_class::b.assign(ix(p + 1), 0.0);
  as164_class::cov.assign(ix(ncov + 1), 0.0);
  as164_class::r.assign(ix(ncov + 1), 0.0);
  as164::inicov(p, ncov, as164_class::r);
  std::vector<double> row(ix(p + 1), 0.0);
  int fault = 0;
  for (std::int32_t f = 1; f <= nfam; ++f) {
    const Ibd_data& fam = families[ix(f)];
    for (std::int32_t j = 1; j <= fam.n; ++j) {
      for (std::int32_t col = 1; col <= ncol; ++col) row[ix(col)] = fam.x(j, col);
      row[ix(p)] = fam.trait[ix(j)];
      as164::givenc(as164_class::r, ncov, p, row, 1.0, fault);
    }
  }
  std::vector<double> work(ix(p + 1), 0.0);
  // Must follow the last row, as it works on the finished triangle, and precede the
  // back-substitution that fills b.
  as164::alias(as164_class::r, ncov, p, 1e-15, work, fault);
  as164::bsub(as164_class::r, ncov, p, as164_class::b, p, fault);
}

}  // namespace ibd_class
