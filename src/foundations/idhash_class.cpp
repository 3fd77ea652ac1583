/*
 * Hash tables that store positions in a key array kept by the caller, not the keys themselves.
 * setup_hash picks a size and clears the slots, the fill routines enter positions from 1 up, and
 * the find routines hash a key and compare the candidate entries with the caller's array. Lookups
 * therefore need the same key array, with its order unchanged, that the table was filled from. A
 * probe walk starts at the slot of the hash value and moves on by powers of the table's root.
 */
#include "foundations/idhash_class.hpp"

#include <algorithm>
#include <new>

#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

namespace idhash_class {

// Must stay in ascending order, because setup_hash takes the first entry above the wanted size;
// entry 0 is only a filler.
const std::array<std::int32_t, nsizes + 1> hash_sizes = {
    0,       61,      139,     557,     997,      3023,     4093,     7993,
    16381,   49943,   79979,   109943,  131071,   199999,   399989,   499979,
    599999,  699967,  799999,  899981,  999983,   1099997,  2000003,  3000017,
    4000037, 5000011, 9999991, 19999999, 39999983, 59999999, 79999987};
// Entry i belongs to entry i of hash_sizes, so the two arrays can only be changed together. A walk
// reaches every slot only if the root is a primitive root of its prime size.
const std::array<std::int32_t, nsizes + 1> hash_roots = {
    0, 2, 2, 2, 7, 5, 2, 5, 2, 5, 2, 5, 3, 3, 2, 2,
    7, 3, 3, 2, 5, 2, 2, 5, 2, 2, 22, 3, 5, 11, 2};

namespace {

// Equal texts when the shorter is padded with blanks.
bool same_padded(std::string_view a, std::string_view b) {
  // The swap leaves the longer text in a, so one loop can check its tail: "AB" equals "AB  " but
  // not "ABC".
  if (a.size() < b.size()) std::swap(a, b);
  if (a.compare(0, b.size(), b) != 0) return false;
  for (std::size_t i = b.size(); i < a.size(); ++i)
    if (a[i] != ' ') return false;
  return true;
}

bool usable(const Hash_table& t) {
  // Slots are numbered 1 to size, so the vector needs more than size elements for the last one to
  // be valid.
  return t.size > 0 && static_cast<std::int64_t>(t.slots.size()) > t.size;
}

void report_full() { outstream::screen_line("ERROR: Hash table is full; key not stored."); }

}  // namespace

int setup_hash(std::int32_t keytype, std::int32_t n, Hash_table& table, std::int32_t pct) {
  table.uptodate = false;
  table.duplicates = false;
  table.keytype = keytype;
  if (pct > 99) pct = 99;
  if (pct < 1) pct = 1;
  // pct is the highest fill in percent. 100 keys at 50 want more than 200 slots and get 557; at 80
  // they want more than 125 and get 139. The product is formed in 64 bits because n * 100 can
  // exceed 32.
  std::int64_t wanted = static_cast<std::int64_t>(n) * 100 / pct;
  int which = 0;
  for (int i = 1; i <= nsizes; ++i) {
    if (hash_sizes[i] > wanted) {
      which = i;
      break;
    }
  }
  if (which == 0) {
    // No prime of the table fits: the table is left unusable.
    outstream::screen_line("ERROR: Too many keys for a hash table: " + formatter::iw(n, 0));
    table.slots = {};
    table.size = 0;
    table.root = 0;
    return 1;
  }
  std::int32_t size = hash_sizes[which];
  // An existing table that is large enough keeps its slots and is only cleared. It may then run
  // with a smaller size than its vector allows, and the surplus slots stay unused.
  if (table.slots.empty() || table.size < size) {
    table.slots = {};
    // Zeroed before the allocation, so that a failed one leaves a table that usable rejects.
    table.size = 0;
    table.root = 0;
    try {
      table.slots.assign(static_cast<std::size_t>(size) + 1, 0);
    } catch (const std::bad_alloc&) {
      outstream::screen_line("ERROR: Unable to allocate hash table! stat=" + formatter::iw(1, 0));
      outstream::screen_line("       Requested size=" + formatter::iw(size, 0));
      return 2;
    }
  } else {
    std::fill(table.slots.begin(), table.slots.end(), 0);
  }
  table.size = size;
  table.root = hash_roots[which];
  return 0;
}

int fill_hash(Hash_table& table, const std::vector<std::string>& keys, std::int32_t n) {
  // Slot 0 of keys is not a key, hence the minus one. A negative or too large n means all keys,
  // and an empty vector gives -1, so the loop does not run.
  std::int64_t have = static_cast<std::int64_t>(keys.size()) - 1;
  std::int64_t m = (n < 0 || n > have) ? have : n;
  if (!usable(table)) return 1;
  for (std::int64_t i = 1; i <= m; ++i) {
    // Trailing blanks are cut before hashing, since string_hash counts them as characters; "AB"
    // and "AB  " thus start at the same slot.
    std::int32_t h = string_hash(text::rtrim(keys[static_cast<std::size_t>(i)]), table.size);
    if (insert_hashval(table, h, static_cast<std::int32_t>(i)) != 0) {
      report_full();
      return 1;
    }
  }
  // Set only after the last key is in; a fill that stops early leaves the flag as setup_hash set
  // it.
  table.uptodate = true;
  return 0;
}

int fill_hash_int(Hash_table& table, const std::vector<std::int32_t>& keys, std::int32_t n) {
  std::int64_t have = static_cast<std::int64_t>(keys.size()) - 1;
  std::int64_t m = (n < 0 || n > have) ? have : n;
  if (!usable(table)) return 1;
  for (std::int64_t i = 1; i <= m; ++i) {
    std::int32_t h = integer_hash(keys[static_cast<std::size_t>(i)], table.size);
    if (insert_hashval(table, h, static_cast<std::int32_t>(i)) != 0) {
      report_full();
      return 1;
    }
  }
  table.uptodate = true;
  return 0;
}

int insert_hash(Hash_table& table, std::string_view key, std::int32_t pos) {
  if (!usable(table)) return 1;
  return insert_hash(table, string_hash(text::rtrim(key), table.size), pos);
}

int insert_hash(Hash_table& table, std::int32_t h, std::int32_t pos) {
  if (!usable(table)) return 1;
  if (insert_hashval(table, h, pos) != 0) {
    report_full();
    return 1;
  }
  return 0;
}

void find_hashtab(std::string_view key, const std::vector<std::string>& keys,
                  const Hash_table& table, std::int32_t& pos) {
  pos = 0;
  if (!usable(table)) return;
  const auto nkeys = static_cast<std::int64_t>(keys.size());
  pos = find_hashval(table, string_hash(key, table.size), [&](std::int32_t e) {
    // An entry beyond the end of keys counts as no match instead of being read.
    return e < nkeys && same_padded(keys[static_cast<std::size_t>(e)], key);
  });
}

std::int32_t find_hashtab(std::string_view key, const std::vector<std::string>& keys,
                          const Hash_table& table) {
  std::int32_t pos;
  find_hashtab(key, keys, table, pos);
  return pos;
}

void find_hashtab_int(std::int32_t key, const std::vector<std::int32_t>& keys,
                      const Hash_table& table, std::int32_t& pos) {
  pos = 0;
  if (!usable(table)) return;
  const auto nkeys = static_cast<std::int64_t>(keys.size());
  pos = find_hashval(table, integer_hash(key, table.size), [&](std::int32_t e) {
    return e < nkeys && keys[static_cast<std::size_t>(e)] == key;
  });
}

std::int32_t find_hashtab_int(std::int32_t key, const std::vector<std::int32_t>& keys,
                              const Hash_table& table) {
  std::int32_t pos;
  find_hashtab_int(key, keys, table, pos);
  return pos;
}

void cleanup_hash(Hash_table& table) {
  table.slots = {};
  table.uptodate = false;
  table.duplicates = false;
  table.size = 0;
  table.root = 0;
}

std::int32_t string_hash(std::string_view key, std::int32_t size) {
  return size <= 0 ? 0 : string_hash_more(31, key, size);
}

// Continues a hash from h0, so a key can be hashed in parts: with size 61, "A" gives (31 * 37 +
// 65) mod 61 = 53, and going on from 53 with "B" gives 14, the same as "AB" at once.
std::int32_t string_hash_more(std::int32_t h0, std::string_view more, std::int32_t size) {
  if (size <= 0) return 0;
  const auto m = static_cast<std::uint64_t>(size);
  // (An empty key keeps h as given: 31 for string_hash, whatever the size.)
  std::uint64_t h = static_cast<std::uint32_t>(h0);
  // h * 37 + c modulo m at each character.  Reducing after six characters
  // instead of each gives the same remainder, and h * 37^6 plus the six
  // characters' terms stays below 2^64 (h < 2^32).  The division is done
  // by a multiply by m's reciprocal: the quotient it gives is the true one
  // or one less (the dividend is below 2^64), so one subtraction makes the
  // remainder exact, and the hash is the one a division at every
  // character gives.
  const std::uint64_t reciprocal = ~std::uint64_t{0} / m;
  const auto reduce = [&](std::uint64_t n) {
    const auto q = static_cast<std::uint64_t>((static_cast<unsigned __int128>(n) * reciprocal) >> 64);
    n -= q * m;
    return n >= m ? n - m : n;
  };
  // Read as unsigned, so that characters above 127 add the same positive amount on every platform.
  const auto* p = reinterpret_cast<const unsigned char*>(more.data());
  std::size_t k = more.size();
  for (; k >= 6; k -= 6, p += 6)
    h = reduce(((((h * 37 + p[0]) * 37 + p[1]) * 37 + p[2]) * 37 + p[3]) * 37 * 37 + p[4] * 37u + p[5]);
  if (k > 0) {
    // At most five characters are left here, so a single reduction at the end is enough.
    for (; k > 0; --k, ++p) h = h * 37 + *p;
    h = reduce(h);
  }
  return static_cast<std::int32_t>(h);
}

std::int32_t integer_hash(std::int32_t key, std::int32_t size) {
  if (size <= 0) return 0;
  std::int32_t r = key % size;
  // The remainder takes the sign of the key in C++: -5 with size 61 gives -5, which becomes 56.
  return r < 0 ? r + size : r;
}

void start_probe(const Hash_table& table, std::int32_t h, Probe_walk& walk) {
  // A hash value out of range (from an owner's own hash function) is
  // reduced rather than allowed to index outside the slots.
  if (table.size > 0 && (h < 0 || h >= table.size)) h = integer_hash(h, table.size);
  walk.h = h;
  walk.power = 0;
  walk.slot = h + 1;
  walk.probes = 1;
}

bool next_probe(const Hash_table& table, Probe_walk& walk) {
  // The starting slot counts as the first probe, so a walk ends after size probes even in a full
  // table.
  if (walk.probes >= table.size) return false;
  // Power 0 marks the start; the first step uses the root itself, as multiplying zero would never
  // leave the slot. With size 61, root 2 and h = 5 the slots are 6, 8, 10, 14, 22, 38, 9 and so
  // on.
  walk.power = walk.power == 0 ? table.root : walk.power * table.root % table.size;
  walk.slot = static_cast<std::int32_t>((walk.h + walk.power) % table.size) + 1;
  ++walk.probes;
  return true;
}

int insert_hashval(Hash_table& table, std::int32_t h, std::int32_t pos) {
  return insert_hashval(table, h, pos, [](std::int32_t) {});
}

}  // namespace idhash_class
