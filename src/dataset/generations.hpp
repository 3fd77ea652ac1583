// The parent-child graph of one pedigree: its connected parts, the
// generation number of every member, the ancestry loops that make a
// pedigree impossible, and the founder-first order in which the readers
// store a pedigree.
//
// Members are numbered 1..n within the pedigree; fathers and mothers are
// member numbers, missing for none.  Only the father decides whether a member
// is a founder (the readers give every non-founder both parents).  Arrays
// are 1-based (slot 0 unused).
//
// Everything that walks a pedigree in storage order (kinship, gene
// dropping, allele counting from the founders) relies on the order famsort
// gives: founders first, every child after both its parents.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace generations {

// Component table: row i (1..n) holds in [1] the member's component number
// (the largest component is number 1) and in [2] the next member of its
// component's circular list (the list runs from the component's first
// member through the others in the reverse order of their addition).
using Comptable = std::vector<std::array<std::int32_t, 3>>;

// Inserts member `added` into the circular list right after `head`, in the
// head's component.
void addlist(std::int32_t added, std::int32_t head, Comptable& comp);

// Splits members 1..n into connected parts.  comp grows to n+1 rows when
// smaller.  ncomp := number of parts; maxsize := size of the largest (only
// meaningful with two or more parts).  n = 0 gives no parts.
void connect(std::int32_t n, const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo,
             Comptable& comp, std::int32_t& ncomp, std::int32_t& maxsize);

// Generation numbers within each part (comp from connect on the same
// pedigree): the earliest founder of a part is in generation 1, every
// non-founder one below the later of its parents.  depth := the largest
// number of generations of any part (at least 1).  A member who is his own
// ancestor sets err := 1 after "ERROR: Probable pathological loop ..."; the
// pedname (25 characters) is used in messages only.  gen grows to n+1.
void gener(std::string_view pedname, std::int32_t n, const std::vector<std::int32_t>& fa,
           const std::vector<std::int32_t>& mo, std::int32_t ncomp, const Comptable& comp,
           std::vector<std::int32_t>& gen, std::int32_t& depth, std::int32_t& err,
           std::int32_t plevel);

// Member IDs are given as ids[key1[i]] for member i; the forms without key1
// take ids[i].

// The note on a pedigree that falls into ncomp disjoint parts, the members
// outside the main part, and at plevel >= 2 the members of the main part.
void wrsubped(std::string_view pedname, std::int32_t n, const std::vector<std::string>& ids,
              const std::vector<std::int32_t>& key1, const Comptable& comp, std::int32_t ncomp,
              std::int32_t maxsize, std::int32_t plevel);
void wrsubped(std::string_view pedname, std::int32_t n, const std::vector<std::string>& ids,
              const Comptable& comp, std::int32_t ncomp, std::int32_t maxsize, std::int32_t plevel);

// Lists the members that are their own ancestors ("ERROR: Pathological loop
// involving: " and a table of pedigree, ID, father and mother); adds 1 to
// nerr when there is one, prints nothing otherwise.
void badloop(std::string_view pedname, std::int32_t n, const std::vector<std::string>& ids,
             const std::vector<std::int32_t>& key1, const std::vector<std::int32_t>& fa,
             const std::vector<std::int32_t>& mo, std::int32_t& nerr);
void badloop(std::string_view pedname, std::int32_t n, const std::vector<std::string>& ids,
             const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo,
             std::int32_t& nerr);

// The storage order of one pedigree of n records, nfound of them founders,
// whose ID table ids[1..m] (25-character IDs) gives record r the ID
// ids[key1[r]]; fa and mo hold record numbers.  On return:
//  - ids is sorted ascending (byte order) and key1 renumbered to match;
//  - ord[1..n] is the record at each position: founders first, by ID;
//    then the others by generation, father's ID, mother's ID, own ID;
//  - depth is the pedigree's generation depth;
//  - err is 1 when an ancestry loop was found (reported; ord is then not
//    set), else 0.
// key2 and ord must hold at least max(n, m) + 1 slots; key2 is used as work
// space.  Several disjoint parts are reported when plevel >= 0.
void famsort(std::string_view pedname, std::int32_t n, std::int32_t nfound, std::int32_t m,
             std::vector<std::string>& ids, std::vector<std::int32_t>& key1,
             const std::vector<std::int32_t>& fa, const std::vector<std::int32_t>& mo,
             std::vector<std::int32_t>& key2, std::vector<std::int32_t>& ord, std::int32_t& depth,
             std::int32_t& err, std::int32_t plevel);

}  // namespace generations
