// The families of a variance-component or threshold-model fit, and the work
// matrices the objectives and the pairwise IBD listing share.
//
// Matrices are packed lower triangles by rows with the diagonal over one
// family's or pedigree's members (element (i, j), j <= i, at i(i-1)/2 + j,
// slot 0 unused); per-marker rows of them when several markers are
// combined.  Everything here is empty between commands: a command allocates
// what it uses for its largest pedigree and frees it before it returns.
//
// A fit fills one Ibd_data per family with setup_ibd, its matrices through
// thinibd (the pedigree-wide matrix cut down to the members whose `untyped`
// flag is 0), and takes least-squares start values from covreg:
//   ibd_class::allocate(largest, 0);
//   ibd_class::families.resize(nfam + 1);  // slot 0 unused
//   ibd_class::setup_ibd(ped, n, ncol, ibd_class::families[f]);
//   ibd_class::thinibd(ped, work, n, full, ibd_class::families[f].mat1);
//   ...
//   ibd_class::release();
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "dataset/ped_class.hpp"

namespace ibd_class {

// One family of a fit.  Arrays are 1-based (slot 0 unused); design is
// column-major, element (j, c) at design[j + (c - 1) n], column 1 the
// intercept.
struct Ibd_data {
  std::int32_t ped = 0;       // pedigree index in the dataset
  std::int32_t n = 0;         // members in the fit
  std::int32_t npacked = 0;   // n(n+1)/2
  std::int32_t ncol = 0;      // fixed-effect columns (vc_nfix)
  std::vector<double> trait;  // [1..n]
  std::vector<double> design; // [1..n*ncol]
  std::vector<double> mat1;   // [1..npacked]
  std::vector<double> mat2;   // [1..npacked]
  double x(std::int32_t j, std::int32_t c) const {
    return design[static_cast<std::size_t>(j + (c - 1) * n)];
  }
};

extern std::vector<Ibd_data> families;  // [1..nfam]
extern std::int32_t nfam;
extern std::int32_t vc_typ;     // random-effect matrices in the model: 0, 1 or 2
extern std::int32_t vc_nfix;    // fixed-effect parameters, intercept included
extern std::int32_t vc_invalg;  // 0 exact inverse, other values the generalised one

extern std::vector<double> a;    // pedigree relationships; a family's covariance
extern std::vector<double> c;    // IBD estimates; the factor or inverse of a
extern std::vector<double> csd;  // dispersion of the estimates in c
// Marker t's copy of c (and csd) at [t * stride + pair], t = 1..markers.
extern std::vector<double> mibd;
extern std::vector<double> mibdsd;
extern std::int64_t stride;
extern std::vector<double> m;             // [1..size] mean or threshold vector
extern std::vector<std::int32_t> censor;  // [1..size] outcome of each member

// True when any of the work matrices is allocated.
bool allocated();
// a, c, csd, m and censor for pedigrees of up to size members; mibd and
// mibdsd as well when markers > 1.
void allocate(std::int32_t size, std::int32_t markers);
// Frees every matrix and the families; nfam becomes 0.
void release();

// Sets ped, n, npacked and ncol of rec and allocates its arrays (zeros).
void setup_ibd(std::int32_t ped, std::int32_t n, std::int32_t ncol, Ibd_data& rec);

// out = the packed matrix of the nused members of pedigree k whose
// `untyped` flag is 0, cut out of full, the packed matrix of all its
// members (both 1-based).
void thinibd(std::int32_t k, const ped_class::Ped_data& ped, std::int32_t nused, std::span<const double> full,
             std::span<double> out);

// c = the fraternity matrix (Jacquard's delta 7) of all members of pedigree
// k from its packed relationship matrix a: 1 on the diagonal and between MZ
// co-twins, 0 in a founder's row, (a(fi,fj) a(mi,mj) + a(fi,mj) a(mi,fj))/4
// otherwise.
void frater(std::int32_t k, const ped_class::Ped_data& ped, std::span<const double> a, std::span<double> c);

// Ordinary least squares of the trait on the design columns pooled over
// every member of every family (the families' correlation ignored), into
// as164_class::b[1..ncol]: start values of a fit.  Needs nfam >= 1.
void covreg();

}  // namespace ibd_class
