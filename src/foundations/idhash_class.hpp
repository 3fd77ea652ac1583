// Open-addressing index over a key array that the caller owns: the table
// holds 1-based positions into that array, and every lookup compares against
// the caller's keys.  Sizes are primes, each with its smallest primitive
// root; the probe sequence of a key with hash h is slot h+1, then slots
// ((h + root^k) mod size) + 1 for k = 1, 2, ..., which visits every slot once
// in `size` probes.  The sizes, the hashes and the probe sequence are part of
// the VCF hash index file, which stores the five scalar fields (as 4-byte
// integers, the flags as 1 or 0) and the whole slot array: they must not
// change.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace idhash_class {

struct Hash_table {
  bool uptodate = false;    // filled from the caller's current keys
  bool duplicates = false;  // set by builders that met equal keys
  std::int32_t keytype = 1; // key form, stored for the owner
  std::int32_t size = 0;    // slots in use, a prime of the size table; 0 = no table
  std::int32_t root = 0;    // smallest primitive root of size
  // slots[1..extent], 0 = empty; extent >= size (slot 0 unused).  A table set
  // up smaller than before keeps its larger array.
  std::vector<std::int32_t> slots;
};

// The 30 sizes and their roots (1-based).
inline constexpr int nsizes = 30;
extern const std::array<std::int32_t, nsizes + 1> hash_sizes;
extern const std::array<std::int32_t, nsizes + 1> hash_roots;

// Sizes the table for n keys filled to pct percent (1..99) and empties it;
// clears both flags and stores keytype.  Returns 0, or nonzero when there is
// no size for that many keys or the slots cannot be allocated (reported; the
// table is then left without slots, size 0).
int setup_hash(std::int32_t keytype, std::int32_t n, Hash_table& table, std::int32_t pct);

// Stores positions 1..n of keys (n < 0: all of keys(1..)), each string key
// hashed without trailing blanks; sets uptodate.  Returns nonzero when the
// table has no slots or a key found no empty slot.
int fill_hash(Hash_table& table, const std::vector<std::string>& keys, std::int32_t n = -1);
int fill_hash_int(Hash_table& table, const std::vector<std::int32_t>& keys,
                  std::int32_t n = -1);

// Stores pos in the first empty slot of the probe sequence of key (trailing
// blanks cut).  No test for equal keys or the fill level; nonzero when no
// slot is free.
int insert_hash(Hash_table& table, std::string_view key, std::int32_t pos);
// insert_hash of a key whose string_hash for the table's size is h, for a
// caller that has just looked the key up.
int insert_hash(Hash_table& table, std::int32_t h, std::int32_t pos);

// Position of key in keys (compared with the shorter padded with blanks), or
// 0.  The key is hashed exactly as passed; with equal keys stored, the
// earliest inserted position is found.
void find_hashtab(std::string_view key, const std::vector<std::string>& keys,
                  const Hash_table& table, std::int32_t& pos);
std::int32_t find_hashtab(std::string_view key, const std::vector<std::string>& keys,
                          const Hash_table& table);
void find_hashtab_int(std::int32_t key, const std::vector<std::int32_t>& keys,
                      const Hash_table& table, std::int32_t& pos);
std::int32_t find_hashtab_int(std::int32_t key, const std::vector<std::int32_t>& keys,
                              const Hash_table& table);

// Frees the slots; uptodate, duplicates, size and root become 0, keytype stays.
void cleanup_hash(Hash_table& table);

// h = 31, then h = (37 h + byte) mod size over the bytes as 0..255; an empty
// key keeps 31.
std::int32_t string_hash(std::string_view key, std::int32_t size);
// The same hash carried on from h over more bytes:
// string_hash_more(string_hash(a, size), b, size) == string_hash(a + b, size).
std::int32_t string_hash_more(std::int32_t h, std::string_view more, std::int32_t size);
// key mod size, in 0..size-1.
std::int32_t integer_hash(std::int32_t key, std::int32_t size);

// One key's walk along its probe sequence, for owners whose keys are not a
// plain array (they hash and compare through functions of their own):
//   Probe_walk w; start_probe(table, h, w);
//   do { use table.slots[w.slot]; } while (next_probe(table, w));
// The walk ends after `size` probes, when every slot has been seen.
struct Probe_walk {
  std::int32_t h = 0;
  std::int64_t power = 0;   // root^k mod size; 0 for probe 0
  std::int32_t slot = 0;    // slot of the current probe
  std::int32_t probes = 0;  // probes made so far, the current one included
};
void start_probe(const Hash_table& table, std::int32_t h, Probe_walk& walk);
bool next_probe(const Hash_table& table, Probe_walk& walk);

// Stores pos in the first empty slot of the sequence of hash h.  passed(e)
// is called for each occupied slot passed on the way, holding position e.
// Returns 0, or nonzero when the table has no slots or no slot is free.
template <class Passed>
int insert_hashval(Hash_table& table, std::int32_t h, std::int32_t pos, Passed&& passed) {
  if (table.size <= 0 || static_cast<std::int64_t>(table.slots.size()) <= table.size) return 1;
  Probe_walk w;
  start_probe(table, h, w);
  do {
    std::int32_t& s = table.slots[static_cast<std::size_t>(w.slot)];
    if (s == 0) {
      s = pos;
      return 0;
    }
    passed(s);
  } while (next_probe(table, w));
  return 1;
}
int insert_hashval(Hash_table& table, std::int32_t h, std::int32_t pos);

// The first position e on the sequence of hash h with match(e) true; 0 when
// an empty slot or the end of the walk comes first.
template <class Match>
std::int32_t find_hashval(const Hash_table& table, std::int32_t h, Match&& match) {
  if (table.size <= 0 || static_cast<std::int64_t>(table.slots.size()) <= table.size) return 0;
  Probe_walk w;
  start_probe(table, h, w);
  do {
    std::int32_t e = table.slots[static_cast<std::size_t>(w.slot)];
    if (e == 0) return 0;
    if (match(e)) return e;
  } while (next_probe(table, w));
  return 0;
}

}  // namespace idhash_class
