#include "dataset/lochash_class.hpp"

#include <algorithm>
#include <cmath>

#include "dataset/locus_types.hpp"
#include "foundations/basics.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

namespace lochash_class {

namespace {

inline std::int32_t clamp_count(std::int32_t n, std::size_t array_size) {
  const auto have = static_cast<std::int64_t>(array_size) - 1;
  return n > have ? static_cast<std::int32_t>(have < 0 ? 0 : have) : n;
}

// A table of more names than this no longer sits in the processor's caches:
// every occupied slot that a lookup passes costs a comparison with a name
// far away in memory, and a declaration looks up every new name.  Such a
// table grown name by name is kept at most half full (up to the largest
// size) and rebuilt a quarter full.
inline constexpr std::int32_t large_count = 10000;
inline constexpr std::int32_t large_fill_percent = 50;
// The most names a rebuild sizes a table for, short of the largest table:
// a name count that one table can hold still gets one.
inline constexpr std::int32_t most_room = 71000000;

bool is_large(std::int32_t n, const idhash_class::Hash_table& hash) {
  return n > large_count && hash.size < idhash_class::hash_sizes[idhash_class::nsizes];
}

// The table is due for a rebuild: none yet, or filled to 90 per cent (50 for
// a large one, or within 9 slots of full, which matters for the smallest
// sizes).
inline bool needs_rebuild(std::int32_t n, const idhash_class::Hash_table& hash) {
  if (hash.size <= 0 || static_cast<std::int64_t>(hash.slots.size()) <= hash.size) return true;
  if (n >= hash.size - 9) return true;
  const std::int32_t pct = is_large(n, hash) ? large_fill_percent : fill_percent;
  return static_cast<std::int64_t>(n) * 100 >= static_cast<std::int64_t>(hash.size) * pct;
}

}  // namespace

void make_lochash(std::int32_t n, const std::vector<std::string>& names,
                  idhash_class::Hash_table& hash, std::int32_t room) {
  if (idhash_class::setup_hash(name_keytype, std::max({n, room, 0}), hash, fill_percent) != 0) return;
  n = clamp_count(n, names.size());
  if (n < 1) {
    hash.uptodate = true;
    return;
  }
  bool equal_met = false;
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::string& name = names[static_cast<std::size_t>(j)];
    const std::string_view key = text::rtrim(name);
    // Equal names share their probe sequence, so every repeat meets the
    // earlier copies on its way to an empty slot.
    idhash_class::insert_hashval(hash, idhash_class::string_hash(key, hash.size), j,
                                 [&](std::int32_t e) {
                                   if (text::rtrim(names[static_cast<std::size_t>(e)]) == key)
                                     equal_met = true;
                                 });
  }
  hash.uptodate = true;
  if (equal_met) hash.duplicates = true;
}

void insert_lochash(std::string_view name, std::int32_t n, const std::vector<std::string>& names,
                    idhash_class::Hash_table& hash) {
  if (needs_rebuild(n, hash)) {
    idhash_class::cleanup_hash(hash);
    // Twice the names (four times for a large table).
    const std::int64_t times = n > large_count ? 4 : 2;
    const std::int32_t room =
        n >= most_room ? n : static_cast<std::int32_t>(std::min<std::int64_t>(times * std::max(n, 1), most_room));
    make_lochash(n, names, hash, room);
  }
  // After a rebuild locus n is entered a second time; both entries point to
  // it, and a lookup stops at the first.
  idhash_class::insert_hash(hash, text::rtrim(name), n);
}

void insert_lochash(std::string_view name, std::int32_t h, std::int32_t n, const std::vector<std::string>& names,
                    idhash_class::Hash_table& hash) {
  if (needs_rebuild(n, hash)) {
    insert_lochash(name, n, names, hash);
    return;
  }
  idhash_class::insert_hash(hash, h, n);
}

std::int32_t room_for(std::int32_t n) {
  if (n <= large_count) return std::max(n, 0) + 10;
  return static_cast<std::int32_t>(std::max<std::int64_t>(n, std::min<std::int64_t>(2 * std::int64_t{n}, most_room)));
}

void show_lochash(std::int32_t n, const idhash_class::Hash_table& hash) {
  outstream::screen_line("Locus name hash:");
  outstream::screen_line(std::string("  Up to date? ") + (hash.uptodate ? 'T' : 'F'));
  outstream::screen_line(std::string("  Duplicates? ") + (hash.duplicates ? 'T' : 'F'));
  outstream::screen_line("  Table size  " + formatter::iw(hash.size, 0));
  outstream::screen_line("  No. of loci " + formatter::iw(n, 0));
  outstream::screen_line();
}

std::string mapkey(std::string_view chromosome, double position) {
  std::string k(text::rtrim(chromosome));
  k += ':';
  k += formatter::iw(static_cast<std::int64_t>(std::llround(position * 1000000.0)), 0);
  return text::pad(k, mapkey_length);
}

void make_maphash(std::int32_t n, const std::vector<std::int32_t>& types,
                  const std::vector<std::string>& chromosomes,
                  const std::vector<double>& positions, std::vector<std::string>& keys,
                  idhash_class::Hash_table& hash) {
  if (idhash_class::setup_hash(map_keytype, n < 0 ? 0 : n, hash, fill_percent) != 0) return;
  n = clamp_count(n, types.size());
  n = clamp_count(n, chromosomes.size());
  n = clamp_count(n, positions.size());
  if (keys.size() < static_cast<std::size_t>(n) + 1)
    keys.resize(static_cast<std::size_t>(n) + 1, std::string(mapkey_length, ' '));
  for (std::int32_t i = 1; i <= n; ++i) {
    const auto s = static_cast<std::size_t>(i);
    if (!locus_types::isactive(types[s]) || positions[s] == basics::missing_real) continue;
    keys[s] = mapkey(chromosomes[s], positions[s]);
    idhash_class::insert_hash(hash, keys[s], i);
  }
  hash.uptodate = true;
}

}  // namespace lochash_class
