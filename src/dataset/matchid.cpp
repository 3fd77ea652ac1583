/*
 * Finds an individual through an open-addressed hash table of dataset indices and prints what such
 * a table holds. matchid hashes the key, then follows the probe sequence, letting same_individual
 * compare the real texts at each slot, because different keys can share a slot. The table stores
 * indices only, so it has meaning only together with the dataset it was built from.
 */
#include "dataset/matchid.hpp"

#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

namespace {

using basics::ix;

// Expects pedid and id already without trailing blanks, since only the stored texts are trimmed
// here. The pedigree number is checked against 1..nped before it is used as an index.
bool same_individual(int mode, std::string_view pedid, std::string_view id, std::int32_t e,
                     const ped_class::Ped_data& work) {
  if (text::rtrim(work.id[ix(e)]) != id) return false;
  if (mode != 1) return true;
  const std::int32_t k = work.pedno[ix(e)];
  return k >= 1 && k <= work.nped && text::rtrim(work.pedigree[ix(k)]) == pedid;
}

}  // namespace

namespace matchid {

std::int32_t matchid(int mode, std::string_view pedid, std::string_view id,
                     const ped_class::Ped_data& work, const idhash_class::Hash_table& hashtab,
                     int report) {
  const std::int32_t size = hashtab.size;
  // Slots count from 1, so a table of the given size needs size + 1 elements; a shorter array is
  // treated as never set up.
  if (size <= 0 || static_cast<std::int64_t>(hashtab.slots.size()) <= size) return 0;
  const std::string_view p = text::rtrim(pedid);
  const std::string_view i = text::rtrim(id);

  std::int32_t h = idhash_class::string_hash(mode == 1 ? p : i, size);
  if (mode == 1) {
    // The two parts of a pedigree-and-ID key need no joined copy.
    h = idhash_class::string_hash_more(h, " ", size);
    h = idhash_class::string_hash_more(h, i, size);
  }

  std::int32_t comparisons = 0;
  std::int32_t found = 0;
  idhash_class::Probe_walk walk;
  idhash_class::start_probe(hashtab, h, walk);
  do {
    ++comparisons;
    const std::int32_t e = hashtab.slots[ix(walk.slot)];
    // An empty slot ends the search, as the key would have been placed there. It has already been
    // counted, which is why a miss on the first slot reports one comparison.
    if (e == 0) break;
    // A slot outside the dataset (a table left from other data) is passed
    // over rather than read.
    if (e >= 1 && e <= work.nobs && same_individual(mode, p, i, e, work)) {
      found = e;
      break;
    }
  } while (idhash_class::next_probe(hashtab, walk));

  if (report >= 2) {
    if (found > 0) {
      outstream::line();
      outstream::line("Record " + formatter::iw(found, 0) + " " +
                      std::string(text::rtrim(work.pedigree[ix(work.pedno[ix(found)])])) + "--" +
                      std::string(text::rtrim(work.id[ix(found)])) + " found after " +
                      formatter::iw(comparisons, 0) + " comparisons.");
    } else {
      outstream::line("ERROR:  Could not match " + std::string(p) + " " + std::string(i) +
                      "! Performed " + formatter::iw(comparisons, 0) + " comparisons.");
    }
  }
  return found;
}

void hashprint(const idhash_class::Hash_table& hashtab, const ped_class::Ped_data& work,
               const std::vector<std::string>& loc, int plevel) {
  outstream::line(hashtab.uptodate ? "Hash table is up to date," : "Hash table is not up to date!");
  outstream::line("Hash table has " + formatter::iw(hashtab.size, 0) + " slots.");
  outstream::line();
  std::int32_t n = plevel >= 1 ? hashtab.size : std::min<std::int32_t>(hashtab.size, 100);
  // The array length also bounds the walk: an unallocated table gives -1 and the loop does not
  // run.
  n = std::min<std::int64_t>(n, static_cast<std::int64_t>(hashtab.slots.size()) - 1);
  const std::int32_t kind = hashtab.keytype;
  for (std::int32_t s = 1; s <= n; ++s) {
    const std::int32_t e = hashtab.slots[ix(s)];
    if (e == 0) continue;
    std::string name;
    // An index outside the dataset or the locus list is passed over without a line, so a table
    // that belongs to other data does not lead to reads past the arrays.
    if ((kind == 1 || kind == 2) && e >= 1 && e <= work.nobs) {
      if (kind == 1) {
        name = text::rtrim(work.pedigree[ix(work.pedno[ix(e)])]);
        name += "--";
      }
      name += text::rtrim(work.id[ix(e)]);
    } else if (kind == 3 && e >= 1 && ix(e) < loc.size()) {
      name = text::rtrim(loc[ix(e)]);
    } else {
      continue;
    }
    outstream::line(formatter::iw(s, 7) + " " + formatter::iw(e, 7) + " " + name);
  }
}

}  // namespace matchid
