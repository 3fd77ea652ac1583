// Locus lists: how commands name their loci.  The words of a command from
// some position to its end ("rs12 to rs40 D6S2", "$m", "rs1*", "12") become
// a selection of loci:
//   numbers[1..nloci]  0 not selected, k >= 1 the k-th selected locus;
//   count              the number of selected loci;
//   list[1..count]     the selected loci in selection order,
// with list[numbers[i]] == i for every selected locus.  The interpreter
// passes locus_data::wloc, its count and locus_data::locord.  The same
// module builds selections by chromosome code, by notes text, by closeness
// to given loci and by names in a file, answers the lookups of one named
// trait or marker, counts loci by kind, iterates over marker pairs, and
// prints the locus listings and the chromosome table.
//
// Modes say which loci single names and spans may add: 1 active loci (the
// dropped flag 16 clear), 2 dropped loci, any other value every locus.
//
// Locus-table arguments are the locus_data arrays (slot 0 unused); the word
// array is the interpreter's 1-based array of 40-character words.  Output
// arrays (numbers, list, flags) grow to nloci+1 entries when smaller.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/fileio.hpp"
#include "foundations/idhash_class.hpp"

namespace locus_list {

// Position column of the full listing (`set lis`): 1 the user's locus
// number (index - 16), 2 the columns of the pedigree file.
extern std::int32_t locus_output_position;

// Most rows the listings print at the prompt at verbosity 0 or less.
inline constexpr std::int32_t prompt_list_limit = 1000;

// Parses words first..last into a selection (see the top of this file).
// A word "$A" adds every active non-computed locus, "$D" every dropped one,
// "$<letter>[r|m|t]" a class in table, reverse, map or statistic order, a
// word with an unescaped "*" a name pattern, "to"/"--" a span, a whole
// number n locus n+16, anything else a locus name.  No words: mode 1 every
// active non-computed locus, mode 2 every dropped locus, else every locus.
// A nonzero filter then keeps only loci whose type code equals it.  Names
// not found and spans ending at an automatic variable are reported; the
// other words still count.  The name hash is built when not up to date.
void loadnam(int first, int last, const std::vector<std::string>& words, std::int32_t nloci,
             const std::vector<std::string>& loc, idhash_class::Hash_table& lochash,
             const std::vector<std::int32_t>& loctyp, const std::vector<std::string>& group,
             const std::vector<double>& map, const std::vector<double>& locstat,
             std::vector<std::int32_t>& numbers, std::int32_t& count,
             std::vector<std::int32_t>& list, std::int32_t filter, std::int32_t mode);

// Adds a whole class to a selection (numbers continue from count; selected
// loci are skipped): classmode 1 every active locus but the computed ones,
// 2 every dropped locus, any other value every locus 1..nloci.
void actlist(std::int32_t classmode, std::int32_t nloci, const std::vector<std::int32_t>& loctyp,
             std::int32_t& count, std::vector<std::int32_t>& numbers);

// Every locus whose chromosome code equals one of words first..last, in
// table order (dropped loci too).
void search_chrom(int first, int last, const std::vector<std::string>& words, std::int32_t nloci,
                  const std::vector<std::string>& group, std::vector<std::int32_t>& numbers,
                  std::int32_t& count, std::vector<std::int32_t>& list);

// Loci 17..nloci whose notes contain one of words first..last (each a
// pattern of string_utilities::strfind, case-sensitive), by word and then
// table order (dropped loci too).
void search_annot(int first, int last, const std::vector<std::string>& words, std::int32_t nloci,
                  const std::vector<std::string>& locnotes, std::vector<std::int32_t>& numbers,
                  std::int32_t& count, std::vector<std::int32_t>& list);

// Walks from target by step (+1 up to last, -1 down to 1) and sets flag 1 on
// the loci of the target's class until wanted of them are flagged.
void neighbours(std::int32_t target, std::int32_t step, std::int32_t wanted, std::int32_t last,
                const std::vector<std::int32_t>& loctyp, std::vector<std::int32_t>& flags);

// The locus of one name (or user number) that a command asks for: k, or
// missing after a note (at plevel 0 or more) when it is not in the table,
// dropped (with class1 nonzero) or of neither class.  Class 0 as class1
// takes any locus.  The name hash is used as it is.
void gettrait(std::string_view name, std::int32_t class1, std::int32_t class2, std::int32_t nloci,
              const std::vector<std::string>& loc, const idhash_class::Hash_table& lochash,
              const std::vector<std::int32_t>& loctyp, std::int32_t& k, int plevel);

// The trait of words[first] (any active trait) and the comparison operator
// and threshold that follow it; a quantitative trait without a threshold
// gives k = missing silently.  Without an operator: code 0, threshold missing.
// False when a threshold is unreadable (its error printed).
[[nodiscard]] bool getbin(int first, int last, const std::vector<std::string>& words, std::int32_t nloci,
            const std::vector<std::string>& loc, const idhash_class::Hash_table& lochash,
            const std::vector<std::int32_t>& loctyp, std::int32_t& k, int& opcode,
            double& threshold);

// True when a new locus may not take the name: with check nonzero, an
// operator word of the expression language, an automatic variable, a number
// or missing-value word, or the name of a locus in the hash.
bool isinuse(int check, std::string_view name, const std::vector<std::string>& loc,
             const idhash_class::Hash_table& lochash);

// The first active marker (neither trait nor dropped) of list[1..n], or missing.
std::int32_t findml(std::int32_t n, const std::vector<std::int32_t>& list,
                    const std::vector<std::int32_t>& loctyp);
// The first usable diploid marker among loci start..end, or missing.
std::int32_t findmk(std::int32_t start, std::int32_t end, const std::vector<std::int32_t>& loctyp);

// The pair iterator of the disequilibrium commands: each call moves
// (first, second) to the next pair, or sets finished.  Modes: 1 the given
// pair once; 2 first against every other usable marker (second starts at
// missing); 3 adjacent pairs; 4 all pairs.
void ldlist(int& mode, std::int32_t& first, std::int32_t& second, std::int32_t last,
            const std::vector<std::int32_t>& loctyp, bool& finished);

// Loci among 17..nloci: mode 1 usable diploid markers, 3 active markers of
// any kind, any other value every active locus.
void cntmark(std::int32_t nloci, const std::vector<std::int32_t>& loctyp, std::int32_t& count,
             int mode);
std::int32_t cntmark(std::int32_t nloci, const std::vector<std::int32_t>& loctyp, int mode);

// The line of locus counts by class after the dataset summary
// ("mar: 120  xma: 5  qua: 3  aff: 1  dro: 2").
void cntclasses(std::int32_t nloci, const std::vector<std::int32_t>& loctyp);

// `lis` (mode 1, the full table) and `ls` (mode 2, names on wrapped lines)
// of list[1..count].  With the prompt on and plevel 0 or less at most 1000
// loci are listed.
void listloci(std::int32_t count, const std::vector<std::int32_t>& list, std::int32_t nloci,
              const std::vector<std::string>& loc, const std::vector<std::int32_t>& loctyp,
              const std::vector<std::int32_t>& outpos, const std::vector<std::string>& locnotes,
              int mode, bool prompt, int plevel);

// Flags (value 1) the loci named in an open text file, one name a line: the
// first word, the third for a VCF file name, the second for a PLINK BIM
// file name.  Every flag is cleared first.
void readnames(fileio::Ioport& port, std::int32_t nloci, const std::vector<std::string>& loc,
               idhash_class::Hash_table& lochash, std::vector<std::int32_t>& flags);

// The table of chromosomes with their active-marker counts and map extent.
void listchroms(std::int32_t nloci, const std::vector<std::string>& loc,
                const std::vector<std::int32_t>& loctyp, const std::vector<double>& map,
                const std::vector<std::string>& group);

// A map position in a 12-column field with the decimals of the map units in
// force, as the chromosome table and the map test show positions.
std::string map_field(double x);

// The order of the locus columns of an exported pedigree file (list[1..n]).
// target and partner are the affection trait and liability class of the
// liability setting, or missing.
void lorder(int mode, int flag, std::int32_t target, std::int32_t partner, std::int32_t nloci,
            const std::vector<std::int32_t>& loctyp, std::int32_t& n,
            std::vector<std::int32_t>& list);

}  // namespace locus_list
