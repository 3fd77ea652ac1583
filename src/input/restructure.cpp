/*
 * Writes a new dataset pedigree by pedigree to two scratch files, then reads the whole back in
 * place of the loaded one. A run goes open, then copy for an untouched pedigree or begin with its
 * member calls, and last reload or discard. The Store carries the running counts, the names and a
 * failure flag that makes later calls skip their writes, so the outcome can be tested once, in
 * reload. make_like and copy_member work apart from the store, on records in memory.
 */
#include "input/restructure.hpp"

#include <algorithm>
#include <array>
#include <numeric>

#include "dataset/pedigree_data.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "input/scratch_records.hpp"
#include "input/scratch_store.hpp"

using scratch_store::pedin_empty;

namespace restructure {

namespace {

scratch_records::Recbuf rec;

void write_failed(Store& s) {
  if (!s.failed) outstream::line("ERROR: Could not write the scratch pedigree store!");
  s.failed = true;
}

}  // namespace

bool open(Store& s, int unit_a, int unit_b) {
  s = Store{};
  s.unit_a = unit_a;
  s.unit_b = unit_b;
  if (scratch_records::open_scratch(unit_a) != 0) return false;
  if (scratch_records::open_scratch(unit_b) != 0) {
    scratch_records::close_scratch(unit_a);
    return false;
  }
  return true;
}

void copy(Store& s, std::int32_t k, const ped_class::Ped_data& ped) {
  if (s.failed) return;
  const std::string& name = ped.pedigree[static_cast<std::size_t>(k)];
  s.names.push_back(name);
  s.origins.push_back(name);
  s.made.push_back(0);
  // wrkout raises s.npeds and s.nind itself, once the whole pedigree is written, so they must not
  // be raised here as well.
  if (wrkout(s.unit_a, s.unit_b, k, ped, s.npeds, s.nind) != 0) write_failed(s);
}

// The counts go up first because the pedigree record stores the member total including this
// pedigree. With 10 members so far and size 4, it returns 10 and stores 14, and the second member
// gets position 12. Exactly size calls of member must follow, or the two files disagree.
std::int32_t begin(Store& s, std::string_view name, std::string_view origin, bool made,
                   std::int32_t activity, std::int32_t size, std::int32_t nfound) {
  const std::int32_t before = s.nind;
  s.names.push_back(text::pad(name, ped_class::name_length));
  s.origins.push_back(text::pad(origin, ped_class::name_length));
  s.made.push_back(made ? 1 : 0);
  ++s.npeds;
  s.nind += size;
  if (s.failed) return before;
  scratch_records::rec_clear(rec);
  scratch_records::rec_text(rec, name, ped_class::name_length);
  scratch_records::rec_i32(rec, activity);
  scratch_records::rec_i32(rec, s.nind);
  scratch_records::rec_i32(rec, nfound);
  if (!scratch_records::rec_write(s.unit_a, rec)) write_failed(s);
  return before;
}

void member(Store& s, const ped_class::Ped_data& ped, std::int32_t g, std::int32_t twin, std::int32_t fa,
            std::int32_t mo, std::int32_t sex) {
  if (s.failed) return;
  scratch_records::rec_clear(rec);
  scratch_records::rec_text(rec, ped.id[static_cast<std::size_t>(g)], ped_class::name_length);
  scratch_records::rec_i32(rec, twin);
  scratch_records::rec_i32(rec, fa);
  scratch_records::rec_i32(rec, mo);
  scratch_records::rec_i32(rec, sex);
  // reload works out the record length from the same ped.numloc, so these counts must not change
  // between the first write and the reload.
  scratch_records::rec_rows(rec, ped, g, ped.numloc[2], ped.numloc[3]);
  if (!scratch_records::rec_write(s.unit_b, rec)) {
    write_failed(s);
    return;
  }
  if (ped.hassnps != 0 && !scratch_records::snp_row_write(s.unit_b, ped, g, ped.numloc[1])) write_failed(s);
}

void discard(Store& s) {
  scratch_records::close_scratch(s.unit_a);
  scratch_records::close_scratch(s.unit_b);
}

int reload(Store& s, ped_class::Ped_data& ped) {
  if (s.failed) {
    discard(s);
    return unchanged;
  }
  // Copies: pedin replaces the record these counts live in.
  const std::array<std::int32_t, 5> need = ped.numloc;
  const std::array<std::int32_t, 5> declared = ped.numcol;
  const int status = pedin(s.unit_a, s.unit_b, s.npeds, s.nind, need, declared, ped);
  discard(s);
  if (status == 0) {
    pedigree_data::hashtab.uptodate = false;
    return rebuilt;
  }
  // The old dataset is freed in this case too, so the hash must not pass for current.
  if (status == pedin_empty) pedigree_data::hashtab.uptodate = false;
  return status == pedin_empty ? lost : unchanged;
}

void report_collisions(const Store& s) {
  const std::size_t n = s.names.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return s.names[a] < s.names[b]; });
  for (std::size_t r = 0; r < n;) {
    std::size_t e = r + 1;
    while (e < n && s.names[order[e]] == s.names[order[r]]) ++e;
    // Within a run of one name, every made name meets every other pedigree.
    for (std::size_t x = r; x < e; ++x) {
      const std::size_t a = order[x];
      if (!s.made[a]) continue;
      for (std::size_t y = r; y < e; ++y) {
        const std::size_t b = order[y];
        // Two made names meet twice in these loops but are reported once, from the earlier one.
        // With one name at 0 (made), 2 (copied) and 5 (made), the notes are 0 with 2, 0 with 5,
        // and 5 with 2.
        if (b == a || (s.made[b] && b < a)) continue;
        outstream::line("NOTE:  New pedigree name " + text::quoted(s.names[a]) + " for a part of " +
                        text::quoted(s.origins[a]) + " is also the name of a pedigree from " +
                        text::quoted(s.origins[b]) + ".");
      }
    }
    r = e;
  }
}

bool make_like(ped_class::Ped_data& rec, std::int32_t npeds, std::int32_t nobs, const ped_class::Ped_data& like) {
  std::array<std::int32_t, 4> needed{}, declared{};
  for (std::size_t c = 1; c <= 3; ++c) {
    needed[c] = like.numloc[c];
    declared[c] = std::max(like.numcol[c], like.numloc[c]);
  }
  // The storage kind is a global, switched for the setup call and put back before the status is
  // tested, so a failure leaves it as it was.
  const std::int32_t keep = ped_class::snpstorage;
  if (like.hassnps != 0) ped_class::snpstorage = like.hassnps;
  int status = 0;
  ped_class::setup_peds(npeds, nobs, needed, declared, rec, status, 0);
  ped_class::snpstorage = keep;
  return status == 0;
}

void copy_member(const ped_class::Ped_data& src, std::int32_t g, ped_class::Ped_data& dst, std::int32_t t) {
  const auto ug = static_cast<std::size_t>(g), ut = static_cast<std::size_t>(t);
  dst.pedno[ut] = src.pedno[ug];
  dst.id[ut] = src.id[ug];
  dst.sex[ut] = src.sex[ug];
  if (src.glocus_allocated && dst.glocus_allocated) {
    // The records may differ in width: the shared leading columns are copied and further columns
    // of dst keep their values.
    const std::int32_t nc = std::min(src.glocus_cols, dst.glocus_cols);
    for (std::int32_t q = 1; q <= nc; ++q) ped_class::glocus_el(dst, t, q) = ped_class::glocus_el(src, g, q);
  }
  if (src.plocus_allocated && dst.plocus_allocated) {
    const std::int32_t nc = std::min(src.plocus_cols, dst.plocus_cols);
    for (std::int32_t q = 1; q <= nc; ++q) ped_class::plocus_el(dst, t, q) = ped_class::plocus_el(src, g, q);
  }
  if (matrix_class::matrix_active(src.slocus) && matrix_class::matrix_active(dst.slocus)) {
    int ios = 0;
    matrix_class::matrix_copy_row(g, src.slocus, t, dst.slocus, ios);
  }
}

}  // namespace restructure
