/*
 * Creates, empties, copies and widens the pedigree record, packs genotypes into its SNP store and
 * prints reports of what it holds. A record starts in setup_peds, which sizes the member arrays
 * and the phenotype, marker and SNP stores; the expand routines later widen one store at a time,
 * and cleanup_peds returns the record to its empty state, also after a failed setup. The stores
 * are column-major, so whole columns can be kept, written or scanned as contiguous runs. Genotypes
 * for the SNP store are checked for storability before encode_geno1 or encode_geno2 turns them
 * into bytes, because the encoders do no checking themselves. The count arrays numloc (in use) and
 * numcol (allocated) must move together with the stores, since the refusals and copies here rely
 * on them.
 */
#include "dataset/ped_class.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/showcomponent.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"

namespace ped_class {

// Copied into a record's hassnps when its SNP store is made, grown or copied into; assigning it
// converts no bytes that a store already holds.
std::int32_t snpstorage = 1;

// Counts levels of 1 or more, so zero and negative levels are inactive. The loop is bounded by the
// size of actset as well as by nped, so a record without arrays gives 0.
std::int32_t active_pedigrees(const Ped_data& ped) {
  std::int32_t n = 0;
  for (std::size_t p = 1; p < ped.actset.size() && p <= static_cast<std::size_t>(std::max(ped.nped, 0)); ++p)
    n += ped.actset[p] >= 1 ? 1 : 0;
  return n;
}

namespace {

using units::out_of_memory;

std::string num(std::int64_t v) { return formatter::iw(v, 0); }

// Writes the highest bit first, bit b landing at position 7-b: the byte 5 gives 00000101.
std::string bits8(std::int8_t v) {
  const auto u = static_cast<std::uint8_t>(v);
  std::string s(8, '0');
  for (int b = 0; b < 8; ++b)
    if (u & (1u << b)) s[static_cast<std::size_t>(7 - b)] = '1';
  return s;
}

// Both factors are widened before the product, which could overflow 32 bits: 100000 members by
// 50000 columns is 5000000000 cells. A negative count is taken as 0.
std::size_t cells(std::int32_t nobs, std::int32_t ncols) {
  return static_cast<std::size_t>(std::max(nobs, 0)) * static_cast<std::size_t>(std::max(ncols, 0));
}

void tried(const char* store, std::int32_t nobs, std::int32_t ncols) {
  outstream::screen_line(std::string("Tried to allocate ") + store + "(" + num(nobs) + "," + num(ncols) + ").");
}

// A store is never made narrower than the columns in use.
bool refuse_shrink(const char* store, std::int32_t n, std::int32_t inuse, int& status) {
  // True means refused. The limit is the columns in use, not those allocated, so a store may still
  // lose spare columns: with 4 in use and 10 allocated, 6 is accepted and 3 is not.
  if (n >= inuse && n >= 0) return false;
  outstream::screen_line(std::string("ERROR: Cannot resize ") + store + " to " + num(n) + " columns, " +
                         num(inuse) + " are in use.");
  status = status::too_small;
  return true;
}

// Copies columns 1..keep of an nobs-row column-major store into a new one
// of n columns, the rest filled with fill.  false when it cannot be made.
template <typename T>
bool regrow(std::vector<T>& store, std::int32_t nobs, std::int32_t keep, std::int32_t n, T fill) {
  // The old store stays whole until the swap, so a failed allocation loses nothing; the price is
  // that both stores exist at once while the columns are copied.
  std::vector<T> fresh;
  try {
    fresh.assign(cells(nobs, n), fill);
  } catch (const std::exception&) {
    return false;
  }
  // With the row count unchanged, the first keep columns are one contiguous prefix: 3 rows and 2
  // kept columns are the first 6 elements. The two sizes bound the copy should the counts claim
  // more than either vector holds.
  const std::size_t kept = std::min(cells(nobs, keep), std::min(store.size(), fresh.size()));
  std::copy(store.begin(), store.begin() + static_cast<std::ptrdiff_t>(kept), fresh.begin());
  store.swap(fresh);
  return true;
}

}  // namespace

void setup_peds(std::int32_t nped, std::int32_t nobs, const std::array<std::int32_t, 4>& needed,
                const std::array<std::int32_t, 4>& declared, Ped_data& ped, int& status, int plevel) {
  // An empty vector never has the nped + 1 or nobs + 1 entries asked for, so every member array is
  // made blank.
  Given_members none;
  setup_peds(nped, nobs, needed, declared, ped, status, plevel, none);
}

void setup_peds(std::int32_t nped, std::int32_t nobs, const std::array<std::int32_t, 4>& needed,
                const std::array<std::int32_t, 4>& declared, Ped_data& ped, int& status, int plevel,
                Given_members& given) {
  // Set ahead of the three space checks, which return with it. They come before cleanup_peds, so a
  // refused request leaves the existing record as it was.
  status = status::too_small;
  if (declared[1] < needed[1]) {
    outstream::screen_line("ERROR: More SNPs than declared space!");
    return;
  }
  if (declared[2] < needed[2]) {
    outstream::screen_line("ERROR: More markers than declared space!");
    return;
  }
  if (declared[3] < needed[3]) {
    outstream::screen_line("ERROR: More phenotypes than declared space!");
    return;
  }
  status = 0;
  // The old contents go before anything new is allocated, so the two records need not fit in
  // memory together. From here on a failure can no longer bring the old record back.
  cleanup_peds(ped);
  nped = std::max(nped, 0);
  nobs = std::max(nobs, 0);
  const std::int32_t d1 = std::max(declared[1], 0), d2 = std::max(declared[2], 0),
                     d3 = std::max(declared[3], 0);
  if (plevel > 1) {
    outstream::line();
    outstream::line("Number of declared SNPs       = " + num(declared[1] / 2));
    outstream::line("Number of declared markers    = " + num(declared[2] / 2));
    outstream::line("Number of declared phenotypes = " + num(declared[3]));
  }
  ped.nped = nped;
  ped.maxsiz = ped.maxact = 0;
  ped.nobs = nobs;
  ped.hassnps = 0;

  // One entry more than the count, because members and pedigrees are numbered from 1 and slot 0 is
  // allocated too.
  const auto np = static_cast<std::size_t>(nped) + 1, no = static_cast<std::size_t>(nobs) + 1;
  // A given store of the right size is taken over, not made again.
  const auto texts = [](std::vector<std::string>& store, std::vector<std::string>& from, std::size_t n) {
    if (from.size() == n) {
      store = std::move(from);
    } else {
      store.assign(n, std::string(name_length, ' '));
    }
  };
  // As texts, but an array not handed over is filled with missing_value, so that parents and sex
  // start as unknown.
  const auto codes = [](std::vector<std::int32_t>& store, std::vector<std::int32_t>& from, std::size_t n) {
    if (from.size() == n) {
      store = std::move(from);
    } else {
      store.assign(n, missing_value);
    }
  };
  // A failure among these arrays goes to out_of_memory, unlike the three value stores below, which
  // empty the record and report through status. Catching std::exception covers both bad_alloc and
  // the length_error of an impossible size.
  try {
    texts(ped.pedigree, given.pedigree, np);
    ped.num.assign(np, 0);
    ped.nfound.assign(np, 0);
    // Every pedigree of a new record is active until a selection says otherwise.
    ped.actset.assign(np, 1);
    ped.actset[0] = 0;
    ped.pedno.assign(no, 0);
    ped.imztwin.assign(no, missing_value);
    texts(ped.id, given.id, no);
    codes(ped.fa, given.fa, no);
    codes(ped.mo, given.mo, no);
    codes(ped.sex, given.sex, no);
    ped.untyped.assign(no, 0);
  } catch (const std::exception&) {
    out_of_memory();
  }

  // After a failed store the record is emptied again, so that it claims
  // nothing it does not hold and can be cleaned up or created anew.
  try {
    // Cells start at 0.0 here, whereas columns added later by expand_pheno start as
    // basics::missing_real.
    ped.plocus.assign(cells(nobs, d3), 0.0);
  } catch (const std::exception&) {
    outstream::screen_line("Unable to allocate phenotype storage array!");
    tried("plocus", nobs, d3);
    cleanup_peds(ped);
    status = status::nomem;
    return;
  }
  // Set only after the allocation succeeded, and also when d3 is 0: a store without columns counts
  // as allocated, which is why a flag is kept instead of testing for an empty vector.
  ped.plocus_allocated = true;
  ped.plocus_cols = d3;
  if (plevel > 1) outstream::line("NOTE: Allocated plocus(" + num(nobs) + "," + num(d3) + ").");

  try {
    ped.glocus.assign(cells(nobs, d2), 0);
  } catch (const std::exception&) {
    outstream::screen_line("Unable to allocate genotype storage array!");
    tried("glocus", nobs, d2);
    cleanup_peds(ped);
    status = status::nomem;
    return;
  }
  ped.glocus_allocated = true;
  ped.glocus_cols = d2;
  if (plevel > 1) outstream::line("NOTE: Allocated glocus(" + num(nobs) + "," + num(d2) + ").");

  // Without declared SNP columns no matrix is created and hassnps stays 0, so readers must not go
  // to slocus.
  if (d1 > 0) {
    ped.hassnps = snpstorage;
    int ios = 0;
    matrix_class::matrix_create(nobs, d1, ped.slocus, ios);
    if (ios != 0) {
      outstream::screen_line("Unable to allocate SNP genotype storage array!");
      tried("slocus", nobs, d1);
      cleanup_peds(ped);
      // The matrix's own error code is passed on, after cleanup_peds, which needs ped but does not
      // touch status.
      status = ios;
      return;
    }
    if (plevel > 1) outstream::line("NOTE: Allocated slocus(" + num(nobs) + "," + num(d1) + ").");
  }

  // The counts are filled in last, when each store exists. The needed columns count as in use from
  // now on although nothing has been written to them, so the expand routines will not cut into
  // them.
  for (int n = 1; n <= 3; ++n) {
    ped.numloc[static_cast<std::size_t>(n)] = needed[static_cast<std::size_t>(n)];
    ped.numcol[static_cast<std::size_t>(n)] = declared[static_cast<std::size_t>(n)];
  }
  ped.numloc[4] = needed[1] + needed[2] + needed[3];
  ped.numcol[4] = needed[1] + declared[2] + declared[3];
}

void cleanup_peds(Ped_data& ped) {
  // Swapping with an empty temporary gives the memory back; clear() would keep the capacity
  // allocated.
  std::vector<std::string>().swap(ped.pedigree);
  std::vector<std::int32_t>().swap(ped.num);
  std::vector<std::int32_t>().swap(ped.nfound);
  std::vector<std::int32_t>().swap(ped.actset);
  std::vector<std::int32_t>().swap(ped.pedno);
  std::vector<std::int32_t>().swap(ped.imztwin);
  std::vector<std::string>().swap(ped.id);
  std::vector<std::int32_t>().swap(ped.fa);
  std::vector<std::int32_t>().swap(ped.mo);
  std::vector<std::int32_t>().swap(ped.sex);
  std::vector<std::uint8_t>().swap(ped.untyped);
  std::vector<double>().swap(ped.plocus);
  ped.plocus_allocated = false;
  ped.plocus_cols = 0;
  std::vector<std::int16_t>().swap(ped.glocus);
  ped.glocus_allocated = false;
  ped.glocus_cols = 0;
  // An inactive matrix is skipped, so the routine can be called on a record that was never set up,
  // or twice in a row.
  if (matrix_class::matrix_active(ped.slocus)) matrix_class::matrix_destroy(ped.slocus);
  // Assigning a fresh value also frees the record buffer, through the deleter of its unique_ptr.
  ped.pending = Pending_snps{};
  ped.nped = ped.maxsiz = ped.maxact = ped.nobs = 0;
  ped.hassnps = 0;
  ped.numloc.fill(0);
  ped.numcol.fill(0);
}

// Copies into a record that is already set up: dst keeps its own nped, nobs, numloc and numcol,
// and none of its vectors is resized. Unequal dimensions are reported, after which the part common
// to both is copied all the same.
void copy_peds(const Ped_data& src, Ped_data& dst) {
  if (src.nped != dst.nped || src.nobs != dst.nobs)
    outstream::screen_line("ERROR: In copy_peds, unequal dimensions!");
  dst.maxsiz = src.maxsiz;
  dst.maxact = src.maxact;

  const auto copy_head = [](const auto& from, auto& to, std::size_t first, std::size_t count) {
    // The smallest of the wanted count and the two sizes, so an array missing on either side is
    // skipped instead of being read or written out of range.
    const std::size_t n = std::min({count, from.size(), to.size()});
    for (std::size_t k = first; k < n; ++k) to[k] = from[k];
  };
  const auto np = static_cast<std::size_t>(std::min(src.nped, dst.nped)) + 1;
  const auto no = static_cast<std::size_t>(std::min(src.nobs, dst.nobs)) + 1;
  // Copied from slot 0, unlike the arrays below: num holds cumulative member counts, and its slot
  // 0 is the zero that the first pedigree's count starts from.
  copy_head(src.num, dst.num, 0, np);
  copy_head(src.pedigree, dst.pedigree, 1, np);
  copy_head(src.nfound, dst.nfound, 1, np);
  copy_head(src.actset, dst.actset, 1, np);
  copy_head(src.pedno, dst.pedno, 1, no);
  copy_head(src.imztwin, dst.imztwin, 1, no);
  copy_head(src.id, dst.id, 1, no);
  copy_head(src.fa, dst.fa, 1, no);
  copy_head(src.mo, dst.mo, 1, no);
  copy_head(src.sex, dst.sex, 1, no);

  // Both records need SNP columns in use and an active matrix; otherwise dst keeps its SNP store
  // and its hassnps.
  if (src.numloc[1] > 0 && dst.numloc[1] > 0 && matrix_class::matrix_active(src.slocus) &&
      matrix_class::matrix_active(dst.slocus)) {
    dst.hassnps = snpstorage;
    // The copy keeps the destination's shape; the common part is the source's.
    int ios = 0;
    matrix_class::matrix_copy(src.slocus, dst.slocus, ios, &dst.slocus, dst.slocus.ncols);
  }

  const std::int32_t rows = std::min(src.nobs, dst.nobs);
  if (src.glocus_allocated && dst.glocus_allocated) {
    // Limited by the columns in use and allocated on both sides: 6 in use in src and 4 in dst
    // copies 4.
    const std::int32_t cols = std::min({src.numloc[2], dst.numloc[2], src.glocus_cols, dst.glocus_cols});
    // Each glocus_el call strides by its own record's nobs, so rows match up even when the two
    // records differ in size; copying the raw vectors would shift every column after the first.
    for (std::int32_t q = 1; q <= cols; ++q)
      for (std::int32_t i = 1; i <= rows; ++i) glocus_el(dst, i, q) = glocus_el(src, i, q);
  }
  if (src.plocus_allocated && dst.plocus_allocated) {
    const std::int32_t cols = std::min({src.numloc[3], dst.numloc[3], src.plocus_cols, dst.plocus_cols});
    for (std::int32_t q = 1; q <= cols; ++q)
      for (std::int32_t i = 1; i <= rows; ++i) plocus_el(dst, i, q) = plocus_el(src, i, q);
  }
}

// On refusal or failed allocation the store and counts are unchanged and status tells why. On
// success the columns in use are kept and the others are zero.
void expand_geno(std::int32_t n, Ped_data& ped, int& status) {
  status = 0;
  if (refuse_shrink("glocus", n, ped.numloc[2], status)) return;
  if (!ped.glocus_allocated) {
    try {
      ped.glocus.assign(cells(ped.nobs, n), 0);
    } catch (const std::exception&) {
      outstream::screen_line("Unable to allocate genotype storage array!");
      tried("glocus", ped.nobs, n);
      status = status::nomem;
      return;
    }
    ped.glocus_allocated = true;
    ped.glocus_cols = n;
    // The whole of n is added to the total, which relies on numcol[2] contributing nothing to it
    // while the store is not allocated.
    ped.numcol[4] += n;
    ped.numcol[2] = n;
    return;
  }
  if (!regrow(ped.glocus, ped.nobs, ped.numloc[2], n, std::int16_t{0})) {
    outstream::screen_line("Unable to allocate genotype storage array!");
    tried("glocus", ped.nobs, n);
    status = status::nomem;
    return;
  }
  ped.glocus_cols = n;
  // The total is adjusted before numcol[2] is overwritten, because the difference needs the old
  // value: going from 10 to 16 columns adds 6, and dropping spare columns subtracts.
  ped.numcol[4] += n - ped.numcol[2];
  ped.numcol[2] = n;
}

void expand_pheno(std::int32_t n, Ped_data& ped, int& status) {
  status = 0;
  if (refuse_shrink("plocus", n, ped.numloc[3], status)) return;
  // Nothing is kept from a store that is not allocated, so regrow serves for the first allocation
  // as well as for later growth.
  const std::int32_t keep = ped.plocus_allocated ? ped.numloc[3] : 0;
  // New cells hold basics::missing_real, so a trait column that is added but not yet filled does
  // not pass for measured values.
  if (!regrow(ped.plocus, ped.nobs, keep, n, basics::missing_real)) {
    outstream::screen_line("Unable to allocate work array!");
    status = status::nomem;
    return;
  }
  ped.plocus_allocated = true;
  ped.plocus_cols = n;
  ped.numcol[4] += n - ped.numcol[3];
  ped.numcol[3] = n;
}

void expand_sgeno(std::int32_t n, Ped_data& ped, int& status) {
  status = 0;
  if (refuse_shrink("slocus", n, ped.numloc[1], status)) return;
  if (matrix_class::matrix_active(ped.slocus)) {
    // The new store is filled before the old one goes, so a failure leaves
    // the genotypes where they were.
    matrix_class::Matrix_i1 grown;
    int ios = 0;
    // The copy is asked for with n columns; the record's own matrix, hassnps and counts are not
    // changed until ios shows success.
    matrix_class::matrix_copy(ped.slocus, grown, ios, nullptr, n);
    if (ios != 0) {
      outstream::screen_line("Unable to allocate genotype storage array!");
      tried("slocus", ped.nobs, n);
      status = ios;
      return;
    }
    // From here nothing is left that reports failure, so the old matrix can be released and the
    // grown one moved into its place.
    matrix_class::matrix_destroy(ped.slocus);
    ped.slocus = std::move(grown);
    ped.hassnps = snpstorage;
    ped.numcol[4] += n - ped.numcol[1];
    ped.numcol[1] = n;
    return;
  }
  int ios = 0;
  matrix_class::matrix_create(ped.nobs, n, ped.slocus, ios);
  if (ios != 0) {
    outstream::screen_line("Unable to allocate genotype storage array!");
    tried("slocus", ped.nobs, n);
    status = ios;
    return;
  }
  ped.hassnps = snpstorage;
  ped.numcol[4] += n;
  ped.numcol[1] = n;
}

// A letter loses its 10000 and keeps its sign: 10065 becomes 65, -10071 becomes -71, and a missing
// allele becomes 0. Callers must first check onebyte_storable: a value outside the byte range
// would be narrowed silently, and a number from 65 up would read back as a letter.
void encode_geno1(std::int32_t a1, std::int32_t a2, std::int8_t& byte1, std::int8_t& byte2) {
  const auto one = [](std::int32_t a) -> std::int8_t {
    if (a == missing_value) return 0;
    if (a > 10000) return static_cast<std::int8_t>(a - 10000);
    if (a < -10000) return static_cast<std::int8_t>(a + 10000);
    return static_cast<std::int8_t>(a);
  };
  byte1 = one(a1);
  byte2 = one(a2);
}

// Rewrites one three-bit group and leaves the rest of the byte, including the other SNP's group,
// as it was. The sum of the alleles identifies the genotype: 2 is 1/1, 3 is 1/2, 4 is 2/2, and a
// negative sum is the same genotype filled in. Order is lost, so 2/1 reads back as 1/2.
void encode_geno2(std::int32_t a1, std::int32_t a2, std::int8_t& byte, int bit) {
  auto u = static_cast<std::uint8_t>(byte);
  // The parameter counts bits from 1, so the group starts at shift bit - 1. Clearing it first
  // means a missing genotype needs no further step.
  u = static_cast<std::uint8_t>(u & ~(7u << (bit - 1)));
  if (a1 != missing_value) {
    const std::int32_t t = a1 + a2;
    // The observed flag is set for positive sums only: 1/2 with bit 5 sets bits 4 and 6 (0x50),
    // while -1/-2 sets bit 6 alone.
    if (t >= 1 && t <= 4) u = static_cast<std::uint8_t>(u | (1u << (bit - 1)));
    const std::int32_t m = t < 0 ? -t : t;
    if (m == 2 || m == 4) u = static_cast<std::uint8_t>(u | (1u << bit));
    if (m == 3 || m == 4) u = static_cast<std::uint8_t>(u | (1u << (bit + 1)));
  }
  byte = static_cast<std::int8_t>(u);
}

namespace {

// dst[i] = value[codes[i]] where the code is below keep_genotype, the
// bits of dst under keep left as they were (keep: all bits for put_codes).
// Written with masks rather than a table look-up or branches, so that the
// compiler does many elements at once.
template <typename T>
void put_masked(T* dst, std::span<const std::uint8_t> codes, T keep, const std::array<T, 4>& value) {
  // Local copies, because dst and value have the same element type: the compiler would otherwise
  // have to allow for a write to dst changing the palette, and reload it for each element.
  const T v0 = value[0], v1 = value[1], v2 = value[2], v3 = value[3];
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::uint8_t c = codes[i];
    // Negating a true comparison gives all ones and a false one gives zero, so at most one of the
    // four masks is set for an element.
    const T m0 = static_cast<T>(-static_cast<T>(c == 0)), m1 = static_cast<T>(-static_cast<T>(c == 1)),
            m2 = static_cast<T>(-static_cast<T>(c == 2)), m3 = static_cast<T>(-static_cast<T>(c == 3));
    // A code of 4 or more sets no mask, so held is all ones and the element keeps its value.
    // Otherwise only the keep bits survive: with keep 0xF8, old byte 0xA3 and new group 0x05, the
    // result is 0xA0 | 0x05 = 0xA5.
    const T held = static_cast<T>(~(m0 | m1 | m2 | m3) | keep);
    dst[i] = static_cast<T>((dst[i] & held) | (v0 & m0) | (v1 & m1) | (v2 & m2) | (v3 & m3));
  }
}

// put_masked into both columns of a genotype, first[i] from value1 and
// second[i] from value2.  Columns that every code replaces are written
// without being read first, so that the fresh pages of a new store are
// touched once, by the write.
template <typename T>
void put_codes(T* first, T* second, std::span<const std::uint8_t> codes, const std::array<T, 4>& value1,
               const std::array<T, 4>& value2) {
  // One pass finds whether any element is to be kept. If so, both columns must be read back and
  // merged; if not, the loop below can overwrite them blindly.
  std::uint8_t held = 0;
  for (const std::uint8_t c : codes) held |= static_cast<std::uint8_t>(c >= keep_genotype);
  if (held != 0) {
    put_masked(first, codes, T{0}, value1);
    put_masked(second, codes, T{0}, value2);
    return;
  }
  const T a0 = value1[0], a1 = value1[1], a2 = value1[2], a3 = value1[3];
  const T b0 = value2[0], b1 = value2[1], b2 = value2[2], b3 = value2[3];
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::uint8_t c = codes[i];
    const T m0 = static_cast<T>(-static_cast<T>(c == 0)), m1 = static_cast<T>(-static_cast<T>(c == 1)),
            m2 = static_cast<T>(-static_cast<T>(c == 2)), m3 = static_cast<T>(-static_cast<T>(c == 3));
    first[i] = static_cast<T>((a0 & m0) | (a1 & m1) | (a2 & m2) | (a3 & m3));
    second[i] = static_cast<T>((b0 & m0) | (b1 & m1) | (b2 & m2) | (b3 & m3));
  }
}

}  // namespace

// Chooses by store: marker columns are written directly, a coded matrix takes codes and palette
// through its own routine, and packed or one-byte columns are rewritten in memory or by way of
// work. The palette is encoded once, then applied by put_codes or put_masked.
int set_geno_column(std::int32_t q, std::int32_t r, std::span<const std::uint8_t> codes,
                    const Geno_palette& palette, Ped_data& ped, std::vector<std::int8_t>& work) {
  if (q > 0) {
    const auto n = static_cast<std::size_t>(std::max(ped.nobs, 0));
    // Must precede the glocus_el calls below, which would take the address of an element in an
    // empty vector.
    if (n == 0) return status::ok;
    std::array<std::int16_t, 4> v1{}, v2{};
    for (std::size_t c = 0; c < 4; ++c) {
      v1[c] = static_cast<std::int16_t>(palette.a1[c]);
      v2[c] = static_cast<std::int16_t>(palette.a2[c]);
    }
    // Surplus codes are ignored, so the write cannot run past the column into the next one; with
    // fewer codes the remaining members are left alone.
    codes = codes.first(std::min(codes.size(), n));
    put_codes(&glocus_el(ped, 1, q), &glocus_el(ped, 1, r), codes, v1, v2);
    return status::ok;
  }
  if (!matrix_class::matrix_active(ped.slocus)) return status::inactive;
  // All four entries are tested before the first write, so a refusal cannot leave a half-written
  // marker.
  for (std::size_t c = 0; c < 4; ++c) {
    if (!snp_storable(ped.hassnps, palette.a1[c], palette.a2[c])) {
      report_unstorable(ped.hassnps, palette.a1[c], palette.a2[c]);
      return status::unstorable;
    }
  }
  matrix_class::Matrix_i1& m = ped.slocus;
  const auto rows = static_cast<std::size_t>(m.nrows);
  codes = codes.first(std::min(codes.size(), rows));
  if (m.storage_type == matrix_class::storage_coded) {
    std::array<std::int8_t, 4> v1{}, v2{};
    for (std::size_t c = 0; c < 4; ++c) encode_geno1(palette.a1[c], palette.a2[c], v1[c], v2[c]);
    (void)matrix_class::matrix_code_pair_rows(m, -q, codes, v1, v2);
    return status::ok;
  }
  const bool packed = ped.hassnps == 2;
  // For the fifth SNP a packed store has q = -5 and uses byte column 3; a one-byte store has q =
  // -9 and uses columns 9 and 10.
  const std::int32_t first = packed ? detail::snp_column(-q) : -q;
  const std::int32_t ncols = packed ? 1 : 2;
  // A column in memory is written in place; a file store's goes through work.
  std::int8_t* col = nullptr;
  int ios = status::ok;
  if (m.storage_type == matrix_class::storage_memory) {
    col = m.b.data() + static_cast<std::size_t>(first - 1) * rows;
  } else {
    // Only ever grown, so a caller that passes the same vector for marker after marker pays for
    // the allocation once.
    if (work.size() < 2 * rows) work.resize(2 * rows);
    col = work.data();
    // The old columns are read even though they are about to be rewritten, since kept genotypes,
    // and in a packed store the neighbouring SNP's group, must go back unchanged.
    for (std::int32_t j = 0; j < ncols && ios == status::ok; ++j)
      matrix_class::matrix_get_col(m, first + j, std::span(col + j * rows, rows), ios);
    if (ios != status::ok) return ios;
  }
  if (packed) {
    const int shift = detail::snp_shift(-q);
    std::array<std::uint8_t, 4> v{};
    for (std::size_t c = 0; c < 4; ++c) {
      std::int8_t b = 0;
      // encode_geno2 counts bits from 1, hence shift + 1: shift 0 gives 1 for the low group and
      // shift 4 gives 5 for the high one. Starting from a zero byte leaves nothing but this
      // group's bits in v.
      encode_geno2(palette.a1[c], palette.a2[c], b, shift + 1);
      v[c] = static_cast<std::uint8_t>(b);
    }
    // The keep mask protects everything outside the three bits: with shift 4 it is 0x8F, which
    // holds the low group and the top bit.
    put_masked(reinterpret_cast<std::uint8_t*>(col), codes, static_cast<std::uint8_t>(~(7u << shift)), v);
  } else {
    std::array<std::int8_t, 4> v1{}, v2{};
    for (std::size_t c = 0; c < 4; ++c) encode_geno1(palette.a1[c], palette.a2[c], v1[c], v2[c]);
    put_codes(col, col + rows, codes, v1, v2);
  }
  if (m.storage_type != matrix_class::storage_memory) {
    // Stops at the first failed write, so a one-byte SNP in a file store may have its first column
    // written and its second not.
    for (std::int32_t j = 0; j < ncols && ios == status::ok; ++j)
      matrix_class::matrix_set_col(std::span<const std::int8_t>(col + j * rows, rows), first + j, m, ios);
  }
  return ios;
}

void report_unstorable(std::int32_t kind, std::int32_t a1, std::int32_t a2) {
  if (kind == 2) {
    outstream::screen_line("ERROR: Genotype " + num(a1) + "/" + num(a2) +
                           " cannot be held in the packed SNP store.");
    return;
  }
  // Names the allele at fault: the second if the first can be stored, otherwise the first, even
  // when neither can.
  const std::int32_t a = onebyte_storable(a1) ? a2 : a1;
  outstream::screen_line("ERROR: Allele " + num(a) + " cannot be held in the one-byte SNP store.");
}

std::int32_t two_allele_codes(std::int32_t q, const Ped_data& ped, std::int32_t from, std::int32_t n,
                              std::uint8_t* code) {
  const Onebyte_columns cols = onebyte_columns(q, ped);
  if (cols.first == nullptr) return -1;
  if (n <= 0) return 0;
  // Bytes read as unsigned: alleles 1..127, negative (filled-in) ones
  // above 127, missing 0.  Two walks without branches, on whole vectors:
  // the smallest and largest allele, then the codes and whether any byte
  // is neither.
  const auto* u1 = reinterpret_cast<const std::uint8_t*>(cols.first) + (from - 1);
  const auto* u2 = reinterpret_cast<const std::uint8_t*>(cols.second) + (from - 1);
  // Callers walk the markers in order, so the same members' bytes of the
  // next marker (the two columns that follow) are fetched meanwhile: a walk
  // down the store is otherwise bound by waiting for memory.
  Onebyte_columns next = following_onebyte_columns(q, ped);
  // Both pointers are moved to member from only when they exist; the null pair after the last SNP
  // must stay null for fetch_ahead to skip it.
  if (next.first != nullptr) next = {next.first + (from - 1), next.second + (from - 1)};
  std::uint8_t below = 255, hi = 0;  // below: smallest allele less one, 255 for none
  constexpr std::int32_t line = 64;
  for (std::int32_t j0 = 0; j0 < n; j0 += line) {
    fetch_ahead(next, static_cast<std::size_t>(j0));
    const std::int32_t j1 = std::min(n, j0 + line);
    for (std::int32_t j = j0; j < j1; ++j) {
      // Subtracting 1 wraps a missing 0 round to 255, so it cannot become the minimum: bytes 65,
      // 71 and 0 give 64, 70 and 255, and lo is then 64 + 1 = 65.
      below = std::min(below, static_cast<std::uint8_t>(u1[j] - 1));
      below = std::min(below, static_cast<std::uint8_t>(u2[j] - 1));
      hi = std::max(hi, std::max(u1[j], u2[j]));
    }
  }
  // code is indexed by member number, so the caller's array must reach index from + n - 1; entries
  // before from are not touched.
  std::uint8_t* const out = code + from;
  // With no allele present, below is still 255 and lo would wrap to 0, so the all-missing case is
  // settled here.
  if (hi == 0) {
    std::fill(out, out + n, std::uint8_t{0});
    return 0;
  }
  // A filled-in allele has a negative byte and reads as more than 127, for example -65 as 191, so
  // one of them among these members turns the marker away.
  if (hi > 127) return -1;
  const auto lo = static_cast<std::uint8_t>(below + 1);
  std::uint8_t odd = 0;
  for (std::int32_t j = 0; j < n; ++j) {
    const std::uint8_t x = u1[j], y = u2[j];
    const auto x0 = static_cast<std::uint8_t>(x == 0), y0 = static_cast<std::uint8_t>(y == 0);
    const auto xin = static_cast<std::uint8_t>(x0 | (x == lo) | (x == hi));
    const auto yin = static_cast<std::uint8_t>(y0 | (y == lo) | (y == hi));
    // Collects any reason to refuse without branching: an allele that is neither lo nor hi, such
    // as 66 between 65 and 71, or a genotype with just one allele missing. By then some codes have
    // been written, so they mean nothing when -1 is returned.
    odd = static_cast<std::uint8_t>(odd | (xin ^ 1) | (yin ^ 1) | (x0 ^ y0));
    out[j] = static_cast<std::uint8_t>(((x == lo) | (y == lo)) | (((x == hi) | (y == hi)) << 1));
  }
  if (odd != 0) return -1;
  // When one allele occurs lo equals hi, both tests succeed for it, and every observed member has
  // code 3.
  return lo == hi ? 1 : 2;
}

void show_ped_allocation(const Ped_data& ped) {
  using showcomponent::show_one_carray;
  using showcomponent::show_one_iarray;
  outstream::screen_line("nped    = " + num(ped.nped));
  outstream::screen_line("nact    = " + num(active_pedigrees(ped)));
  outstream::screen_line("maxsiz  = " + num(ped.maxsiz));
  outstream::screen_line("maxact  = " + num(ped.maxact));
  outstream::screen_line("nobs    = " + num(ped.nobs));
  outstream::screen_line("hassnps = " + num(ped.hassnps));
  if (ped.hassnps > 0) {
    outstream::screen_line("storage = " + matrix_class::matrix_type(ped.slocus));
    outstream::screen_line("buffer  = " + num(ped.nobs) + "*" + num(ped.slocus.bufwidth));
  }
  outstream::screen_line("numloc  = " + num(ped.numloc[4]) + " S:" + num(ped.numloc[1]) + " G:" +
                         num(ped.numloc[2]) + " P:" + num(ped.numloc[3]));
  // Summed from the stores themselves and printed beside numcol[4], so that a total that has
  // drifted from the real allocation shows up in the report.
  const std::int64_t allocated = matrix_class::matrix_ncols(ped.slocus) +
                                 (ped.glocus_allocated ? ped.glocus_cols : 0) +
                                 (ped.plocus_allocated ? ped.plocus_cols : 0);
  outstream::screen_line("numcol  = " + num(ped.numcol[4]) + " (=" + num(allocated) + ") S:" +
                         num(ped.numloc[1]) + " G:" + num(ped.numcol[2]) + " P:" + num(ped.numcol[3]));
  outstream::screen_line();
  outstream::screen_line("Array     Alloc? N : Values");
  outstream::screen_line("--------  --------------------");

  // At most five pedigrees and five members are listed, fewer in a smaller record.
  const int lp = std::min(ped.nped, 5), li = std::min(ped.nobs, 5);
  show_one_carray("pedigree", ":", 1, lp, !ped.pedigree.empty(), ped.pedigree);
  show_one_iarray("num", ": (0)", 0, lp, !ped.num.empty(), ped.num, 0);
  show_one_iarray("nfound", ":", 1, lp, !ped.nfound.empty(), ped.nfound);
  show_one_iarray("actset", ":", 1, lp, !ped.actset.empty(), ped.actset);
  show_one_iarray("actset", ":", 1, li, !ped.pedno.empty(), ped.pedno);
  show_one_iarray("imztwin", ":", 1, li, !ped.imztwin.empty(), ped.imztwin);
  show_one_carray("id", ":", 1, li, !ped.id.empty(), ped.id);
  show_one_iarray("fa", ":", 1, li, !ped.fa.empty(), ped.fa);
  show_one_iarray("mo", ":", 1, li, !ped.mo.empty(), ped.mo);
  show_one_iarray("sex", ":", 1, li, !ped.sex.empty(), ped.sex);

  const bool active = matrix_class::matrix_active(ped.slocus);
  std::string line = formatter::aw("slocus", 8) + "  " + (active ? "T" : "F");
  if (active) {
    line += formatter::iw(matrix_class::matrix_size(ped.slocus), 12) + " : ";
    const std::int32_t nb = std::min({3, ped.numloc[1] / 2, ped.slocus.ncols});
    const std::int32_t rows = std::min(li, ped.slocus.nrows);
    for (std::int32_t i = 1; i <= rows; ++i) {
      for (std::int32_t j = 1; j <= nb; ++j) line += bits8(matrix_class::matrix_el(ped.slocus, i, j)) + " ";
      if (i < rows) {
        line += ";";
        outstream::screen_line(line);
        // 26 blanks match the prefix of the first row (8 for the name, 2 spaces, the flag, 12 for
        // the size and 3 for the colon), so the following rows line up under it.
        line.assign(26, ' ');
      }
    }
  }
  outstream::screen_line(line);

  line = formatter::aw("glocus", 8) + "  " + (ped.glocus_allocated ? "T" : "F");
  if (ped.glocus_allocated) {
    line += formatter::iw(static_cast<std::int64_t>(cells(ped.nobs, ped.glocus_cols)), 12) + " :";
    // A marker takes two allele columns, so both counts are halved. Using the smaller of in use
    // and allocated keeps glocus_el inside the store.
    const std::int32_t ng = std::min({3, ped.numloc[2] / 2, ped.glocus_cols / 2});
    for (std::int32_t i = 1; i <= li; ++i) {
      for (std::int32_t j = 1; j <= ng; ++j)
        line += " " + num(glocus_el(ped, i, 2 * j - 1)) + "/" + num(glocus_el(ped, i, 2 * j));
      if (i < li) line += "; ";
    }
  }
  outstream::screen_line(line);

  line = formatter::aw("plocus", 8) + "  " + (ped.plocus_allocated ? "T" : "F");
  if (ped.plocus_allocated) {
    line += formatter::iw(static_cast<std::int64_t>(cells(ped.nobs, ped.plocus_cols)), 12) + " :";
    const std::int32_t nv = std::min({3, ped.numloc[3], ped.plocus_cols});
    for (std::int32_t i = 1; i <= li; ++i) {
      for (std::int32_t j = 1; j <= nv; ++j) line += " " + formatter::gw_readback(plocus_el(ped, i, j), 14, 6);
      if (i < li) line += "; ";
    }
  }
  outstream::screen_line(line);

  const bool typed_alloc = !ped.untyped.empty();
  line = formatter::aw("untyped", 8) + "  " + (typed_alloc ? "T" : "F");
  if (typed_alloc) {
    // The size less one leaves out the unused slot 0.
    line += formatter::iw(static_cast<std::int64_t>(ped.untyped.size()) - 1, 12) + " : ";
    for (std::int32_t i = 1; i <= li && static_cast<std::size_t>(i) < ped.untyped.size(); ++i)
      line += ped.untyped[static_cast<std::size_t>(i)] ? " T" : " F";
  }
  outstream::screen_line(line);
}

void show_snp(std::int32_t i, std::int32_t k, const Ped_data& ped) {
  // Requests outside the record, or without a SNP store, return without printing anything.
  if (k < 1 || i < 1 || i > ped.nobs || !matrix_class::matrix_active(ped.slocus)) return;
  if (i > ped.slocus.nrows) return;
  const std::int32_t col = detail::snp_column(k);
  // get_geno reads columns k and k+1 of a one-byte store.
  const std::int32_t need = ped.hassnps == 2 ? col : std::max(col, k + 1);
  if (need > ped.slocus.ncols) return;
  const std::int8_t byte = matrix_class::matrix_el(ped.slocus, i, col);
  const int shift = detail::snp_shift(k);
  std::int32_t a1 = 0, a2 = 0;
  // k is negated and used as the store position. In a packed store it is therefore the SNP's
  // number; in a one-byte store it is the byte column of the first allele, so k = 3 shows the
  // second SNP.
  get_geno(i, -k, 1 - k, ped, a1, a2);
  std::string line = formatter::iw(i, 5) + formatter::iw(k, 5) + " " + bits8(byte) + " " +
                     formatter::iw(a1, 1) + "/" + formatter::iw(a2, 1) +
                     " obs=" + (observed(i, -k, ped) ? "T" : "F") + " mis=" + (missing(i, -k, ped) ? "T" : "F") +
                     " imaj=" + num(col) + " imin=" + num(shift) + " ";
  const auto u = static_cast<std::uint8_t>(byte);
  // The group is written lowest bit first, the reverse of bits8: an observed 1/2 (value 5) appears
  // as 1010, the observed flag leading.
  for (int b = 0; b < 4; ++b) line += (u >> (shift + b)) & 1u ? '1' : '0';
  outstream::screen_line(line);
}

std::string who(const Ped_data& work, std::int32_t i, std::string_view sep) {
  // The pedigree is found through pedno, so i must be a valid member number. Until a reader has
  // filled pedno it is 0 and leads to the unused slot 0. Trimming removes the blanks that pad the
  // stored names.
  std::string s(text::trim(work.pedigree[basics::ix(work.pedno[basics::ix(i)])]));
  s += sep;
  s += text::trim(work.id[basics::ix(i)]);
  return s;
}

}  // namespace ped_class
