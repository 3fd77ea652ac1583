// The dataset-wide relationship matrix ("big kinship matrix") and the memo
// of inverses of its sub-matrices.
//
// The store is module state that lives from the command that builds or
// reads a matrix until kinship_io::free_kin (or a rebuild) ends it.  It
// covers every individual of the loaded dataset, numbered 1..n in the
// storage order of Ped_data, packed as a lower triangle by rows with the
// diagonal: element (i, j), j <= i, at kinmat[i(i-1)/2 + j] (slot 0 unused),
// so the vector holds n(n+1)/2 + 1 reals.  Values are on the relationship
// scale: 1 + F on the diagonal, 0.5 for parent-offspring and full sibs, 1
// for MZ twins, 0 for unrelated.
//
// The memo: inverses of order above 100 of sub-matrices extracted from the
// store (kinship_io::get_kinship) are written to files kv-XXXXXXXX.kin in
// the current directory, XXXXXXXX the 32-bit key of the excluded set in
// upper-case hexadecimal, and read back when the same excluded set is met
// again.  An entry serves only the exact excluded set it was made for (the
// set is kept beside the key, since different sets can share a key); a file
// name already taken on disk is never overwritten, read or deleted (the
// inverse is then simply not remembered); a failed pseudo-inverse is not
// remembered.  Building, reading, a ridge or freeing the matrix empties the
// memo and deletes its files.  At most 50 entries; the least used (lowest
// slot among equals) makes room.
//
// Typical use by an analysis on the big matrix:
//   if (!kinship_io::has_kinmat(work)) { ...error, per-pedigree variant... }
//   kinship_io::get_kinship(work.nobs, m, keep, sub);   // sets the memo key
//   std::vector<double> inv; double logdet;
//   int st = kininv(sub, m, inv, logdet, plevel, popgen_kinship::Memo::use);
//   ... after the command: kinship_io::free_kin(plevel);
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace popgen_kinship {

// Largest element count of the store (2^29 - 1): at most 32,767 individuals.
inline constexpr std::int64_t max_elements = 536870911;
// Key of an extraction that excludes nobody (and the start value of keys).
inline constexpr std::int32_t empty_key = 5381;
// The relative size below which a pivot of the ordinary inverse counts as
// zero (inverses::syminv): rounding noise in a singular matrix is about
// 1e-16 of its largest element, while a ridge or any real relationship
// structure keeps pivots many orders above 1e-10.
inline constexpr double pivot_tolerance = 1e-10;
// Registry slots and the smallest order remembered.
inline constexpr std::int32_t memo_slots = 50;
inline constexpr std::int32_t memo_min_order = 101;

// --- the store ------------------------------------------------------------
// The matrix, [1..n(n+1)/2]; meaningful only while kinmat_present.
extern std::vector<double> kinmat;
// Whether a matrix is current (an empty dataset gives a present matrix of
// order 0).
extern bool kinmat_present;
// Order n of the matrix; 0 when freed.
extern std::int64_t kinmat_nobs;
// The largest rank the matrix can have, when its builder knows one (a
// genomic matrix of c markers over n individuals, each marker centred on
// the frequency among them and each individual on its own mean, has rank
// at most min(c, n) - 1); -1 when unknown.  Every new matrix
// starts unknown; a ridge makes it so again.
extern std::int64_t kinmat_rank_limit;
// The rank limit the matrix had before a ridge was added to it (by
// kinship_io::kinridge), -1 when it had none or no ridge was added.
extern std::int64_t kinmat_ridged_rank;
// Nonzero: the matrix and its memo survive kinship_io::free_kin.
extern std::int32_t keep_kin;
// Order and key of the sub-matrix last extracted by kinship_io::get_kinship,
// and its excluded individuals in increasing order (the memo's exact set).
extern std::int32_t subset_size;
extern std::int32_t subset_hash;
extern std::vector<std::int32_t> subset_excluded;

// --- the memo registry ----------------------------------------------------
// Slots 1..n_matrices_hashed in use (slot 0 unused).
extern std::int32_t n_matrices_hashed;
extern std::array<std::int32_t, memo_slots + 1> matrix_hash;         // key
extern std::array<std::int32_t, memo_slots + 1> matrix_size;         // order
extern std::array<std::int32_t, memo_slots + 1> matrix_utilization;  // uses
extern std::array<std::vector<std::int32_t>, memo_slots + 1> matrix_excluded;
// Where each entry's file was made (absolute), so that a change of folder
// never sends a read or a deletion to somebody else's file of that name.
extern std::array<std::string, memo_slots + 1> matrix_file;

// The key of an excluded set: 5381, then key := 33 key + i for each excluded
// index i in increasing order, in wrapping 32-bit arithmetic.
//   {} -> 5381; {1} -> 177574; {1, 2} -> 5859944
std::int32_t excluded_key(const std::vector<std::int32_t>& excluded);
// The memo file name of a key: "kv-" + 8 upper-case hex digits + ".kin".
//   5381 -> "kv-00001505.kin"; -1 -> "kv-FFFFFFFF.kin"
std::string memo_file_name(std::int32_t key);

// The only constructor of the store: discards the current matrix and the
// memo (its files deleted), allocates count elements, zeroes them, sets the
// n diagonal elements to 1 + offset and the order to n.  count above
// max_elements, or a failed allocation, prints
//   ERROR: Could not allocate kinship matrix of <count> elements.
// and leaves no matrix (order 0): status::kin_alloc.  plevel >= 2 notes the
// size.  Every caller passes count = n(n+1)/2.
[[nodiscard]] int setup_kinmat(std::int64_t n, std::int64_t count, double offset, int plevel);
// The same matrix made aside, in values, leaving the store as it is: the
// readers fill it and hand it over with adopt_kinmat only when they succeed.
[[nodiscard]] int make_kinmat(std::int64_t n, std::int64_t count, double offset, int plevel,
                              std::vector<double>& values);
// Makes values (of make_kinmat, order n) the current matrix, replacing the
// one there and emptying the memo.
void adopt_kinmat(std::int64_t n, std::vector<double>&& values, int plevel);

// Empties the memo registry, deleting its files (their deletion notes only
// at plevel >= 2; each entry listed at plevel >= 2).
void clear_memo(int plevel);

// The slot whose key and excluded set are those of the last extraction, or 0.
std::int32_t ismemoizedinv();
// Reads the remembered inverse of the last extraction into ainv
// ([1..m(m+1)/2]) and its log-determinant.  status::ok when read (the use
// count goes up), status::kin_not_memoised when no entry serves the set,
// status::kin_memo_unreadable ("ERROR: Unable to read kinship inverse!") or
// status::kin_memo_order ("ERROR: Kinship inverse size incorrect! n=...")
// when its file is unreadable or holds another order.
[[nodiscard]] int load_kininv(double& logdet, std::vector<double>& ainv);
// Remembers ainv as the inverse of the last extraction.  status::ok when
// saved, status::kin_memo_known when an entry already has that key (nothing
// written), status::kin_memo_unwritable when the file cannot be created
// (its name taken, say): then nothing is registered.  An entry evicted to
// make room has its file deleted, the deletion noted at plevel 2 or more
// (a memo file is the program's own scratch, as when the memo is emptied).
[[nodiscard]] int save_kininv(double logdet, const std::vector<double>& ainv, int plevel);

// --- the update road -----------------------------------------------------
// A scan on the store inverts one sub-matrix per typed set, and typed sets
// differ from marker to marker by a few individuals.  kininv (memo use, order
// at least update_min_order) keeps a reference: a set R and the inverse B
// of its sub-matrix, made afresh for the first set asked for (bordering in
// block after block of its members; directly, as before, when the matrix is
// mostly zeros, which the direct elimination skips), and grown by the
// members of each set asked for since (a member whose border is not clear
// of singular stays out).  Another set T follows from it: drop the members
// of R that T lacks (U), whose inverse follows from R's as inv(K_PP) = B_PP
// - B_PU inv(B_UU) B_UP (P = R and T both), then border by any members of T
// that R lacks (V) through their Schur complement S = K_VV - K_VP inv(K_PP)
// K_PV.  Both small blocks are factored by Cholesky; the result stands only
// when both are well conditioned and the matrix times it maps two probes
// back to themselves (else the set is made afresh, or inverted directly).
// Neither way touches the memo files: only a direct inversion is
// remembered there.
inline constexpr std::int32_t update_min_order = 256;

// How update_inverse ended: the inverse made, the sets too far apart (more
// than `most` individuals in U and V together, or nothing to start from),
// a block or the result not sound, or stopped at a ctrl-C (the result then
// holds nothing).
enum class Update { done, too_far, unsound, interrupted };

// The inverse ainv of the packed sub-matrix a (order n) over the
// individuals members[1..n] (increasing store numbers, slot 0 unused), from
// the inverse b of the sub-matrix over ref[1..nr] of the same matrix.
// logdet_change := log det a - log det of the reference's matrix.
//   ref {_, 1, 2, 3}, members {_, 1, 3, 4}: U {2}, V {4}
[[nodiscard]] Update update_inverse(const std::vector<std::int32_t>& ref, const std::vector<double>& b,
                                    const std::vector<std::int32_t>& members, const std::vector<double>& a,
                                    std::int32_t most, std::vector<double>& ainv, double& logdet_change);

// Forgets the reference inverse (a new matrix, a ridge, or freeing it).
void clear_reference();

// Whether kininv may use the memo: `use` only for the matrix just extracted
// from the store by kinship_io::get_kinship (or that extraction reduced to
// the individuals of the last get_kinship call); `bypass` for any other
// matrix (per-pedigree matrices, for instance).
enum class Memo { bypass, use };

}  // namespace popgen_kinship

// Inverse of the packed symmetric matrix a ([1..n(n+1)/2], unchanged) into
// ainv, with the log-determinant of the inverting routine.  The ordinary
// inverse first; when it fails, the Moore-Penrose pseudo-inverse.  It fails
// also on a matrix that is singular but for rounding: a pivot of at most
// pivot_tolerance times the largest element (a genomic matrix of fewer
// markers than individuals has rank below its order).  With
// memo == use and n > 100 the inverse is looked up in and saved to the memo;
// from order update_min_order on it is first sought by the update road
// (neither looked up nor saved then; the messages are those of an inversion,
// or of a read when the set is the reference's own).
// Returns status::ok (also when the pseudo-inverse stood in),
// status::interrupted when an interrupt stopped the inversion (nothing
// printed, nothing remembered) or status::kin_geninv_failed, printing
//   ERROR:  Moore-Penrose inverse of kinship matrix calculation ifail=<k>
// (ainv then holds what the pseudo-inverse left; it is not remembered).
// Messages at plevel >= 1: the time taken and the first rows of the result.
[[nodiscard]] int kininv(const std::vector<double>& a, std::int32_t n, std::vector<double>& ainv,
                         double& logdet, int plevel,
                         popgen_kinship::Memo memo = popgen_kinship::Memo::bypass);
