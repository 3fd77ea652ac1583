/*
 * Makes sure one storage class of a loaded dataset has the columns that numloc asks for, and
 * blanks the new ones. addvar tries the spare columns first, then growth in memory, and falls back
 * to addvar_on_disk when the growth reports a failure. The rebuild writes the pedigrees to two
 * scratch units and reads them back wider. On success each route blanks the columns after the old
 * count, so that count must be read before numloc is updated.
 */
#include "input/addvar.hpp"

#include <algorithm>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "dataset/footprint.hpp"
#include "dataset/pending_snps.hpp"
#include "foundations/status.hpp"
#include "input/scratch_records.hpp"
#include "input/scratch_store.hpp"

using scratch_store::pedin_kept;

namespace {

using basics::missing;

using basics::ix;

// The columns from..to of the class missing for every individual.
void make_missing(ped_class::Ped_data& ped, std::int32_t cls, std::int32_t from, std::int32_t to) {
  if (cls == addvar::allele_class && ped.glocus_allocated) {
    // Clamping to the allocated width keeps the loop inside the store; if from then exceeds to,
    // nothing is written.
    to = std::min(to, ped.glocus_cols);
    for (std::int32_t q = from; q <= to; ++q)
      for (std::int32_t i = 1; i <= ped.nobs; ++i) ped_class::glocus_el(ped, i, q) = missing;
  } else if (cls == addvar::phenotype_class && ped.plocus_allocated) {
    to = std::min(to, ped.plocus_cols);
    for (std::int32_t q = from; q <= to; ++q)
      for (std::int32_t i = 1; i <= ped.nobs; ++i) ped_class::plocus_el(ped, i, q) = basics::missing_real;
  } else if (cls == addvar::snp_class && matrix_class::matrix_active(ped.slocus)) {
    to = std::min(to, ped.slocus.ncols);
    for (std::int32_t q = from; q <= to; ++q)
      for (std::int32_t i = 1; i <= ped.nobs; ++i) matrix_class::matrix_store(ped.slocus, i, q, 0);
  }
}

void set_counts(ped_class::Ped_data& ped, const std::array<std::int32_t, 5>& numloc) {
  for (int c = 1; c <= 3; ++c) ped.numloc[ix(c)] = numloc[ix(c)];
  // The total is summed afresh from the three classes; numloc[4] is not consulted.
  ped.numloc[4] = numloc[1] + numloc[2] + numloc[3];
}

}  // namespace

namespace addvar {

int addvar_on_disk(int wrk, int wrk2, std::int32_t cls, const std::array<std::int32_t, 5>& numloc,
                   const std::array<std::int32_t, 5>& alloc, ped_class::Ped_data& ped,
                   std::int32_t plevel) {
  if (plevel >= 2)
    outstream::line("NOTE:  Swapping out to disk since dataset occupies " +
                    formatter::fw(footprint::dataset_uses(ped), 7, 1) + " Mb.");
  // The scratch store is written from the store's columns: SNPs still held
  // as .bed records get theirs written first, or the rebuild would read
  // them missing.
  if (ped.pending.count > 0 && pending_snps::settle(ped) != status::ok) {
    outstream::line("ERROR: Could not store the genotypes of the SNPs read.");
    return pedin_kept;
  }
  if (scratch_records::open_scratch(wrk) != 0) return -1;
  if (scratch_records::open_scratch(wrk2) != 0) {
    scratch_records::close_scratch(wrk);
    return -1;
  }
  const std::int32_t old = ped.numloc[ix(cls)];
  // The scratch files are written from the dataset as it stands, so need holds the present counts,
  // while alloc carries the wider allocation.
  std::array<std::int32_t, 5> need = {0, ped.numloc[1], ped.numloc[2], ped.numloc[3], ped.numloc[4]};
  std::int32_t npeds = 0, nind = 0;
  for (std::int32_t i = 1; i <= ped.nped; ++i) {
    // npeds and nind are passed through every call and then handed to pedin. The dataset is only
    // replaced after this loop, so a failed write can still report it as kept.
    if (wrkout(wrk, wrk2, i, ped, npeds, nind) != 0) {
      outstream::line("ERROR: Unable to write the scratch pedigree store; dataset unchanged.");
      scratch_records::close_scratch(wrk);
      scratch_records::close_scratch(wrk2);
      return pedin_kept;
    }
  }
  const int status = pedin(wrk, wrk2, npeds, nind, need, alloc, ped);
  scratch_records::close_scratch(wrk);
  scratch_records::close_scratch(wrk2);
  if (status != 0) return status;
  make_missing(ped, cls, old + 1, numloc[ix(cls)]);
  set_counts(ped, numloc);
  // Recording the allocated widths lets a later addvar call find the spare columns and return
  // early.
  for (int c = 1; c <= 3; ++c) ped.numcol[ix(c)] = alloc[ix(c)];
  ped.numcol[4] = alloc[1] + alloc[2] + alloc[3];
  return 0;
}

int addvar(int wrk, int wrk2, std::int32_t cls, const std::array<std::int32_t, 5>& numloc,
           ped_class::Ped_data& ped, std::int32_t plevel) {
  // Other classes have no columns to add, and the check comes before cls is used as an index.
  if (cls < 1 || cls > 3) return 0;
  const std::int32_t n = numloc[ix(cls)];
  const std::int32_t old = ped.numloc[ix(cls)];
  // With 5 columns allocated and a count going from 3 to 4, only column 4 is blanked and no memory
  // is requested.
  if (n <= ped.numcol[ix(cls)]) {
    if (plevel >= 2) outstream::line("NOTE:  Extra space already allocated.");
    ped.numloc[ix(cls)] = n;
    ped.numloc[4] = ped.numloc[1] + ped.numloc[2] + ped.numloc[3];
    make_missing(ped, cls, old + 1, n);
    return 0;
  }
  std::array<std::int32_t, 5> alloc = numloc;
  // The step comes on top of the new count: a request for 6 phenotype columns allocates 8, and one
  // for 12 allele columns allocates 16.
  const std::int32_t step = cls == phenotype_class ? 2 : 4;
  alloc[ix(cls)] += step;
  alloc[4] += step;
  int status = 0;
  if (cls == snp_class) {
    if (plevel >= 2) outstream::line("NOTE:  Expanding SNP storage space.");
    // The grown store keeps the kind the bytes were written in.
    const std::int32_t keepkind = ped_class::snpstorage;
    if (ped.hassnps != 0) ped_class::snpstorage = ped.hassnps;
    ped_class::expand_sgeno(alloc[1], ped, status);
    // Restored before status is tested, so a failed growth leaves the global setting unchanged
    // too.
    ped_class::snpstorage = keepkind;
  } else if (cls == allele_class) {
    if (plevel >= 2) outstream::line("NOTE:  Expanding marker storage space.");
    ped_class::expand_geno(alloc[2], ped, status);
  } else {
    if (plevel >= 2) outstream::line("NOTE:  Expanding phenotype storage space.");
    ped_class::expand_pheno(alloc[3], ped, status);
  }
  if (status == 0) {
    // The grown store leaves its new allele columns 0, which is allele 0.
    make_missing(ped, cls, old + 1, n);
    set_counts(ped, numloc);
    return 0;
  }
  // The rebuild reads its data from ped, so it depends on the failed growth having left the old
  // columns intact.
  return addvar_on_disk(wrk, wrk2, cls, numloc, alloc, ped, plevel);
}

}  // namespace addvar
