/*
 * Indexes the individuals of a pedigree dataset in a hash table, by pedigree name and ID or by ID
 * alone. hashids turns the key form into a matching pair of hash and match functions, and
 * dohashids sizes the table, enters the individuals in dataset order and reports repeated keys.
 * The table holds indices only, so the match functions go back to the dataset's text fields to
 * tell equal keys from mere collisions.
 */
#include "dataset/idhash_funs.hpp"

#include <string>

#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

namespace {

using basics::ix;

inline std::string_view id_of(std::int32_t i, const ped_class::Ped_data& ped) {
  return text::rtrim(ped.id[ix(i)]);
}
// pedno leads from the individual to its pedigree's slot in the name array, so it must be filled
// in before hashing.
inline std::string_view pedname_of(std::int32_t i, const ped_class::Ped_data& ped) {
  return text::rtrim(ped.pedigree[ix(ped.pedno[ix(i)])]);
}

}  // namespace

namespace idhash_funs {

std::int32_t dohash_id(std::int32_t i, const ped_class::Ped_data& ped, std::int32_t size) {
  return idhash_class::string_hash(id_of(i, ped), size);
}

std::int32_t dohash_ped_id(std::int32_t i, const ped_class::Ped_data& ped, std::int32_t size) {
  // The key "pedigree ID", hashed in its parts without a joined copy.
  std::int32_t h = idhash_class::string_hash(pedname_of(i, ped), size);
  // The blank is part of the key: without it pedigree "1" with ID "23" and pedigree "12" with ID
  // "3" would hash alike.
  h = idhash_class::string_hash_more(h, " ", size);
  return idhash_class::string_hash_more(h, id_of(i, ped), size);
}

bool domatch_id(std::int32_t i, std::int32_t j, const ped_class::Ped_data& ped) {
  return id_of(i, ped) == id_of(j, ped);
}

bool domatch_ped_id(std::int32_t i, std::int32_t j, const ped_class::Ped_data& ped) {
  return pedname_of(i, ped) == pedname_of(j, ped) && id_of(i, ped) == id_of(j, ped);
}

bool domatch_string_id(std::string_view idtext, std::int32_t i, const ped_class::Ped_data& ped) {
  return text::rtrim(idtext) == id_of(i, ped);
}

bool domatch_string_ped_id(std::string_view pedtext, std::string_view idtext, std::int32_t i,
                           const ped_class::Ped_data& ped) {
  return text::rtrim(idtext) == id_of(i, ped) && text::rtrim(pedtext) == pedname_of(i, ped);
}

}  // namespace idhash_funs

int hashids(std::int32_t keyform, const ped_class::Ped_data& ped, idhash_class::Hash_table& table,
            std::int32_t pct, std::int32_t plevel) {
  if (keyform == 1)
    return dohashids(keyform, ped, table, pct, idhash_funs::dohash_ped_id,
                     idhash_funs::domatch_ped_id, plevel);
  if (keyform == 2)
    return dohashids(keyform, ped, table, pct, idhash_funs::dohash_id, idhash_funs::domatch_id,
                     plevel);
  // The table is left untouched here, so a 0 result does not by itself mean that an index was
  // built.
  return 0;
}

int dohashids(std::int32_t keyform, const ped_class::Ped_data& ped,
              idhash_class::Hash_table& table, std::int32_t pct, idhash_funs::Id_hash_function hash,
              idhash_funs::Id_match_function match, std::int32_t plevel) {
  const std::int32_t nobs = ped.nobs;
  if (idhash_class::setup_hash(keyform, nobs, table, pct) != 0) return 1;

  constexpr std::size_t listlen = 72;
  // Needs 64 bits: n equal keys pass at least n(n-1)/2 occupied slots, which for 100,000 copies is
  // 4,999,950,000.
  std::int64_t collisions = 0;
  std::int32_t ndup = 0;
  std::string duplist(listlen, ' ');

  for (std::int32_t i = 1; i <= nobs; ++i) {
    // The hash depends on the table size, so setup_hash must have run first.
    const std::int32_t h = hash(i, ped, table.size);
    std::int32_t earlier = 0;  // equal keys met on the way
    // Equal keys follow the same probe sequence, so a repeat meets all its earlier copies before
    // an empty slot. The third copy gets earlier = 2 and is reported as appearing 3 times.
    const int rc = idhash_class::insert_hashval(table, h, i, [&](std::int32_t e) {
      ++collisions;
      if (match(e, i, ped)) ++earlier;
    });
    if (rc != 0) return 1;  // cannot happen below 100% fill
    if (earlier < 1) continue;

    ++ndup;
    const std::size_t used = text::len_trim(duplist);
    // Once the last column is filled, further IDs are counted but not listed; the ID that reaches
    // the end may be cut.
    if (used <= listlen - 1) {
      std::string grown = duplist.substr(0, used);
      grown += ' ';
      grown += text::pad(ped.id[ix(i)], ped_class::name_length);
      duplist = text::pad(grown, listlen);
    }
    if (plevel >= 2) {
      std::string s = "NOTE:  The ID \"";
      if (keyform == 1) {
        s += text::rtrim(ped.pedigree[ix(ped.pedno[ix(i)])]);
        s += "--";
      }
      s += text::rtrim(ped.id[ix(i)]);
      s += "\" appears ";
      s += formatter::iw(earlier + 1, 0);
      s += " times in the dataset!";
      outstream::line(s);
    }
  }

  if (plevel >= 1) {
    outstream::line("Hashed " + formatter::iw(nobs, 0) + " observations with " +
                    formatter::iw(collisions, 0) + " collisions (" + formatter::iw(table.size, 0) +
                    " table slots).");
  }
  if (ndup >= 1) {
    // Set at any verbosity, since plevel governs only the messages.
    table.duplicates = true;
    if (plevel >= 0) {
      outstream::line();
      outstream::line("NOTE:  Duplicates for " + formatter::iw(ndup, 0) +
                      " IDs are present in the dataset:");
      outstream::line("       " + std::string(text::rtrim(duplist)));
      outstream::line("       Only the first instance will be indexed.");
    }
  }
  // Reached only after every insertion succeeded; the error returns above skip it.
  table.uptodate = true;
  return 0;
}
