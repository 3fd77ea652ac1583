// The locus table: the dataset's list of variables.  Every marker, trait
// and computed variable is one slot of a set of parallel arrays addressed by
// the locus index 1..nloci; slots 1..16 always hold the 16 automatic
// variables, user loci follow from slot 17.  The same module holds the
// per-locus statistic store (one real per locus, with a kind and a
// description) that the per-marker analyses fill.
//
// Representation: the ten arrays loc .. wloc all have capacity+1 elements
// (slot 0 unused) and are created, grown and freed together; an empty
// vector means "not allocated".  Texts are blank-padded std::strings of
// fixed length: loc 20, locnotes 40, group 2 characters; whichstat is 60,
// sexmarker and twintrait 20.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/basics.hpp"
#include "foundations/fileio.hpp"
#include "foundations/idhash_class.hpp"

namespace locus_data {

inline constexpr std::size_t name_length = 20;
inline constexpr std::size_t notes_length = 40;
inline constexpr std::size_t group_length = 2;
inline constexpr std::size_t whichstat_length = 60;
inline constexpr double missing_value = basics::missing_real;

extern std::int32_t nloci;                // loci in use
extern std::vector<std::string> loc;      // name (20)
extern std::vector<std::int32_t> loctyp;  // type code (locus_types)
extern std::vector<std::int32_t> locpos;  // value column (>0), SNP position (<0), automatic number
extern std::vector<std::int32_t> outpos;  // first data field in a pedigree record, 0 unset
extern std::vector<std::string> locnotes; // notes (40)
extern std::vector<std::string> group;    // chromosome code (2)
extern std::vector<double> map;           // map position, missing
extern std::vector<double> locstat;       // per-locus statistic, missing when unset
extern std::vector<std::int32_t> locord;  // working list of locus indices
extern std::vector<std::int32_t> wloc;    // working column: selections, flags, ranks

extern std::int32_t locstat_typ;  // 0 P-values, 1 continuous statistic, 2 count or code
extern std::string whichstat;     // description of the statistic (60)
extern idhash_class::Hash_table lochash;  // locus-name hash over loc

// Settings kept with the table (written by the interpreter, saved in the
// binary image, read by the twin and sex checks).
extern std::string sexmarker;     // sex-informative marker name (20)
extern std::int32_t twinning;     // locus index of the twin-zygosity trait
extern std::string twintrait;     // its name (20)
extern std::int32_t twintype;     // how that trait codes zygosity
// True when the twin trait was named by the locus file that made the table:
// it then goes with the table when the table is replaced.
extern bool twin_from_file;

// Capacity of the table (0 when not allocated).
inline std::int32_t capacity() {
  return loctyp.empty() ? 0 : static_cast<std::int32_t>(loctyp.size()) - 1;
}
inline bool allocated() { return !loctyp.empty(); }

// Whether a table of `loci` loci whose pedigree records then hold `columns`
// genotype columns stays within the limits: column counts are 32-bit and a
// marker takes two of them, so neither may pass a quarter of the 32-bit
// range.  Asked before anything is allocated, so that a count that can never
// be met is refused at once.
inline bool loci_fit(std::int64_t loci, std::int64_t columns) {
  constexpr std::int64_t most = 2147483647 / 4;
  return loci <= most && columns <= most;
}

// The locus table as one read-only argument: the count and the arrays a
// routine reads (slot 0 unused).  locus_data::view() gives the table of the
// dataset; a test builds one over its own arrays.
struct Locus_view {
  std::int32_t nloci;
  const std::vector<std::string>& loc;
  const std::vector<std::int32_t>& loctyp;
  const std::vector<std::int32_t>& locpos;
  const std::vector<std::string>& locnotes;
};
inline Locus_view view() { return {nloci, loc, loctyp, locpos, locnotes}; }

// Allocates the ten arrays (which must not be allocated) for slots
// 1..capacity with their start values; nloci is not touched.
void setup_loci(std::int32_t capacity);
// Writes the automatic variables into slots 1..16 and adds 16 to nloci;
// stops the program when fewer than 16 slots are free.
void setup_auto();
// Consecutive slots from slot 1 whose type is 12 (over the whole capacity).
void count_specials(std::int32_t& n);
std::int32_t count_specials();
// Grows the capacity by increment, keeping the locus descriptions;
// locstat/locord/wloc restart and the name hash is emptied.
void expand_loci(std::int32_t increment, std::int32_t plevel);
// What the caller knows of locstat/locord/wloc when the table grows.
enum class Work_columns {
  unknown,   // anything may have been written there: they are reset
  at_start,  // nothing has written there since they were last reset
};
// The same; with at_start the slots already present are not rewritten (they
// hold their start values already), so that a long run of declarations
// growing the table step by step costs time in proportion to the loci.
// expand_loci(10, 0, Work_columns::at_start) on a table of 1000 slots whose
// wloc is all 0 gives 1010 slots, wloc still all 0.
void expand_loci(std::int32_t increment, std::int32_t plevel, Work_columns columns);
// Opens slot k by moving loci k..nloci-1 one place up (the caller has
// already raised nloci).
void insloc(std::int32_t k);
// Frees the ten arrays and empties the locus-name hash.
void cleanup_loci();
// Counts the non-blank lines of a PLINK map/variant file (port rewound
// afterwards); needed = nloci + count + 1, and with mode > 1 the table grows
// to the next multiple of 5 above needed when it is too small.
void setup_plink(fileio::Ioport& port, std::int32_t& count, std::int32_t& needed,
                 std::int32_t mode);
// The same for a file already counted (count non-blank lines).
void setup_plink(std::int32_t count, std::int32_t& needed, std::int32_t mode);
// Counts the lines of a Merlin locus file (all but "E" lines) and grows
// the table so that they fit after the loci present.
void setupmer(fileio::Ioport& port, std::int32_t plevel);
// Opens the statistic store: whichstat = description (60), locstat_typ =
// kind (0 when not given), every locstat slot missing.
void setup_stat(std::string_view description);
void setup_stat(std::string_view description, std::int32_t kind);
// The `sho mem` report of the ten arrays for slots first..last (0: default).
void show_locus_allocation(std::int32_t first, std::int32_t last);
// Converts the type codes of loci 1..nloci from the older numbering of old
// binary images (quantitative 3, affection 4, haploid 5, dropped +10).
// Run exactly once per image read.
void newloctyp();
// The same conversion of one code.
std::int32_t newloctyp(std::int32_t code);

}  // namespace locus_data
