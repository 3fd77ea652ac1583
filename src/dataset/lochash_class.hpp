// Locus-name and map-position hashes over the locus table.  Both are
// idhash_class tables holding locus indices; lookups go through
// idhash_class::find_hashtab with the name (or position key) without
// trailing blanks and the names (or keys) array.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/idhash_class.hpp"

namespace lochash_class {

inline constexpr std::int32_t name_keytype = 3;   // key form of the name hash
inline constexpr std::int32_t map_keytype = 4;    // key form of the position hash
inline constexpr std::int32_t fill_percent = 90;  // tables are filled to at most 90%
inline constexpr std::size_t mapkey_length = 13;  // "chr:bp" keys, blank-padded

// Builds the name hash over names 1..n: sets duplicates when two names are
// equal (a lookup then finds the lowest index) and uptodate.  The table is
// sized for room names (at least n; default n).
void make_lochash(std::int32_t n, const std::vector<std::string>& names,
                  idhash_class::Hash_table& hash, std::int32_t room = 0);
// Enters locus n (whose name the caller has written, with nloci raised to
// n) under name; rebuilds the whole table first when it is empty or 90%
// full, sized then for twice the names, so that a table grown name by name
// is rebuilt a bounded number of times per doubling.  Above 10,000 names
// the table is rebuilt already when half full, sized for four times the
// names, so that lookups stay short where every probe is a cache miss (a
// table of 16381 slots holding 10,000 names grows with the next to 49943).
// No duplicate test; the flags are not changed.
void insert_lochash(std::string_view name, std::int32_t n, const std::vector<std::string>& names,
                    idhash_class::Hash_table& hash);
// The same for a name whose string_hash for the table's present size is h
// (the hash is taken again only when the table is rebuilt).
void insert_lochash(std::string_view name, std::int32_t h, std::int32_t n, const std::vector<std::string>& names,
                    idhash_class::Hash_table& hash);
// The room to build the table with (make_lochash) so that names entered
// one by one (insert_lochash) up to n of them cause no rebuild: above
// 10,000 names twice n, since such a table is rebuilt when half full.
std::int32_t room_for(std::int32_t n);
// The first block of `sho mem`: the state of the name hash, on the screen.
void show_lochash(std::int32_t n, const idhash_class::Hash_table& hash);
// The key of a chromosome and a map position: chromosome without trailing
// blanks, ":", lround(position * 1e6), cut or padded to 13 characters.
std::string mapkey(std::string_view chromosome, double position);
// Builds the position hash over the active loci 1..n with a known position;
// keys (resized to n+1 when smaller) gets each such locus's key.
void make_maphash(std::int32_t n, const std::vector<std::int32_t>& types,
                  const std::vector<std::string>& chromosomes,
                  const std::vector<double>& positions, std::vector<std::string>& keys,
                  idhash_class::Hash_table& hash);

}  // namespace lochash_class
