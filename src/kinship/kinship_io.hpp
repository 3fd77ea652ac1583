// The dataset-wide relationship matrix as the analyses, the listings and
// other programs see it: extraction of sub-matrices, the ridge, the end of
// the matrix after an analysis, the pedigree builders, the GRM trio and the
// kinship pair lists, the listings.
//
// GRM trio of prefix P: P.grm.id (pedigree and ID per line), P.grm.N.bin and
// P.grm.bin (float32 little-endian, the lower triangle by rows with the
// diagonal, no header).  Kinship pair list: text, a header line
// "ped1 id1 ... kin ..." whose word "kin" (columns 3 to 11) marks the value
// column, then one pair per line (plain, gzip or BGZF).  Square kinship
// file: a line of IDs and the full matrix, one row per line, F9.6 values.
//
// The store itself is popgen_kinship (its state, the memo of inverses,
// kininv).
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"
#include "foundations/idhash_class.hpp"

namespace kinship_io {

// True when a matrix is current and its order is the dataset's individual
// count: a matrix of any other order (left from another dataset) counts as
// absent.
bool has_kinmat(const ped_class::Ped_data& ped);
// True when a matrix is current, whatever its order.
bool kinmat_allocated();

// Copies the sub-matrix of the individuals i = 1..n with keep[i] nonzero
// (keep 1-based) into out ([1..m(m+1)/2], grown when smaller), packed in
// increasing index order, m being their number.  Sets the memo key to the
// excluded set (popgen_kinship::subset_hash, subset_size, subset_excluded).
// Call only with a matrix present and n its order.
//   4 x 4, keep {0, 1, 0, 1} -> out {_, (2,2), (4,2), (4,4)}
void get_kinship(std::int32_t n, std::int32_t m, const std::vector<std::int32_t>& keep,
                 std::vector<double>& out);
// The memo key of that sub-matrix, set as get_kinship sets it, without the
// copy: for a caller that holds the sub-matrix already.
void name_subset(std::int32_t n, std::int32_t m, const std::vector<std::int32_t>& keep);

// Adds ridge to every diagonal element of the current matrix (nothing
// without one); the memo of the old values is emptied.
void kinridge(double ridge, int plevel);
// Sets the keep flag (`set kin on|off`).
void protect_kin(std::int32_t flag);
// The first nmax members of active pedigrees in storage order into
// list[1..count] (list grown as needed).
void subset_active(const ped_class::Ped_data& ped, std::int32_t nmax, std::int32_t& count,
                   std::vector<std::int32_t>& list);
// After an analysis that used the matrix: unless the keep flag is set, ends
// matrix and memo (memo files deleted); plevel >= 2 lists what goes.
void free_kin(int plevel);
// Ends matrix and memo whatever the keep flag (the dataset they describe is
// going: `cle`, `run`, restructuring).
void discard_kin(int plevel);

// `set kin A`: the additive relationship matrix, pedigree by pedigree.
// `set kin C`: 1 within each pedigree, 0 between.  Both print
//   Initializing covariance matrix to <n> * <n> A.   (C.)
// and replace the store; status::kin_alloc when the store cannot be made.
[[nodiscard]] int setup_biga(const ped_class::Ped_data& ped, int plevel);
[[nodiscard]] int setup_bigc(const ped_class::Ped_data& ped, int plevel);

// `rea grm <P> [rid] <r>`: reads the trio into a new matrix over the dataset
// (diagonal 1 + ridge for individuals the file lacks, 0 to all), matching
// the file's lines by pedigree name and ID.  The store is replaced only on
// success; any failure prints one ERROR line and keeps the previous matrix
// (or none).  Returns status::ok, status::kin_alloc, status::kin_no_file,
// status::kin_short_file or status::kin_no_match.
[[nodiscard]] int readgrm(std::string_view prefix, double ridge, idhash_class::Hash_table& hashtab,
                          const ped_class::Ped_data& ped, int plevel);
// `wri grm <P> [<tra>]`: the members of active pedigrees (with a trait
// column, those with its value present).  status::kin_absent without a
// matrix, status::kin_no_file when a file cannot be created.
[[nodiscard]] int writegrm(std::string_view prefix, std::int32_t trait,
                           const ped_class::Ped_data& ped, int plevel);

// `rea kin <fil> [rid] <r>`: reads a kinship pair list into a new matrix as
// readgrm does.  status::ok, status::kin_alloc, status::kin_no_file or
// status::kin_no_header.
[[nodiscard]] int readkin(std::string_view file, double ridge, idhash_class::Hash_table& hashtab,
                          const ped_class::Ped_data& ped, int plevel);
// `wri kin <fil> [<tra>]`: the square kinship file.
[[nodiscard]] int writekin(std::string_view file, std::int32_t trait,
                           const ped_class::Ped_data& ped, int plevel);

// `sho kin` (nrows 5, summary at plevel >= 1), `hea|tai kin [<n>]`.
void showkin(std::int32_t nrows, const ped_class::Ped_data& ped, int plevel);
// `tes zyg`: pairs so closely related that they may be MZ twins or
// duplicates.
void highkin(const ped_class::Ped_data& ped, int plevel);

}  // namespace kinship_io
