// SNP alleles as nucleotide letters.  The four nucleotides are allele codes
// like any letter allele (10000 plus the character code):
//
//   nucleotide   upper case   lower case   number code
//   A            10065        10097        1
//   C            10067        10099        2
//   G            10071        10103        3
//   T            10084        10116        4
//
// A is paired with T (codes 19 apart) and C with G (4 apart).  Every test
// for a nucleotide ignores sign and case unless said otherwise, and every
// recoding keeps the sign of the code (a filled-in allele stays filled in)
// and, for letters, its case.
//
// The module holds the pure code operations, the reference-allele group of
// a locus note ("[<ref>/<alt>]", e.g. "[A/G] exon 3"), the loaders of an
// external allele buffer (a note pair, or one VCF data line), the recoders
// of a marker's stored genotypes (complement, letters <-> numbers, 1/2 or
// A/B -> the noted nucleotides), the strand aligner of one SNP against
// external alleles, and the repair of a SNP typed on both strands.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace nucleotides {

inline constexpr std::int32_t code_a = 10065;
inline constexpr std::int32_t code_c = 10067;
inline constexpr std::int32_t code_g = 10071;
inline constexpr std::int32_t code_t = 10084;

// A code function: one allele code in, one out.
using Code_function = std::int32_t (*)(std::int32_t);

// The five complements.  flip_atgc exchanges A/T and C/G; the one-sided
// flips change only the two letters named (flip_ag: A -> T, G -> C, leaving
// T and C alone, so that a T/C genotype is unchanged).
std::int32_t flip_atgc(std::int32_t code);
std::int32_t flip_ag(std::int32_t code);
std::int32_t flip_ct(std::int32_t code);
std::int32_t flip_ac(std::int32_t code);
std::int32_t flip_gt(std::int32_t code);
// Letters (either case) to 1..4 and back (upper case), sign kept; any
// other code unchanged: nttonum(-10097) = -1, numtont(-3) = -10071.
std::int32_t nttonum(std::int32_t code);
std::int32_t numtont(std::int32_t code);
// Nucleotide class of the raw code (sign not removed): 3 lower-case letter,
// 2 upper-case letter, 1 a number 1..4, 0 anything else -- so -10065 is 0
// although is_a(-10065) holds.
std::int32_t isntcode(std::int32_t code);
bool is_a(std::int32_t code);
bool is_c(std::int32_t code);
bool is_g(std::int32_t code);
bool is_t(std::int32_t code);

// Complement of a nucleotide text, same length: upper-case A, C, G, T
// complemented, every other character a blank ("AcG" gives "T C").
std::string complement(std::string_view in);

// Which nucleotides an allele buffer holds.
struct Nt_list {
  bool a = false, c = false, g = false, t = false;
  std::int32_t count = 0;     // letters present
  std::string list = "    ";  // present letters in the order A C G T, blank-padded to 4
  std::int32_t nonnt = 0;     // -1 when some allele is no nucleotide letter
};
void make_ntlist(const alleles_class::Allele_data& buf, Nt_list& out);

// The class (isntcode) shared by both alleles of every observed genotype of
// the marker at storage position q in the active pedigrees; 0 when two
// differ or nothing is observed.
std::int32_t allntcode(std::int32_t q, const ped_class::Ped_data& ped);

// Applies fn to allele codes 1..nall of the buffer in place.
void flip_buffer(alleles_class::Allele_data& buf, Code_function fn);

// One allele as one character: a one-character text is copied; any other
// text advances counter and becomes the character of that code (callers
// start counter at '0', so long alleles become '1', '2', ...).
void extract_one_allele(std::string_view text, std::int32_t& counter, char& allele);
// The first two alleles of a REF,ALT-style list ("," or else ";"
// separated), one character each: "A,G" A G; "A,GT" A 1; "AT,G" 1 G;
// "AT,GC" 1 2; "A,C,G" A 1; "A" A and a blank.
void extract_alt_alleles(std::string_view list, char& first, char& second);

// Writes ref/alt into the note group.  A one-character group "[x/y]" has
// its two letters replaced; otherwise "[ref/alt] " goes in front of the old
// note (cut to the note's length).  Nothing happens when either is blank.
void set_refalleles(std::string_view ref, std::string_view alt, std::string& note);
// Reads the group; ref and alt come back blank-padded to the lengths they
// have on entry (1 for one character).  A reference of two or more
// characters reads as "1", such an alternate as "2" (or "1" when the
// reference was not numbered), unless its second character is "," -- so
// [A/GC] gives A 1, [AT/GC] 1 2, [A/C,T] A C.  No well-ordered "[", "/",
// "]": both blank.
void get_refalleles(std::string_view note, std::string& ref, std::string& alt);

// The reference-pair loader: two alleles ref, alt (allele tokens, letter
// mode), frequencies 1 - f and f, the major allele 2 when f > 0.5.  An
// unallocated buffer gets room for two alleles.
void load_refallele(std::string_view ref, std::string_view alt, double f,
                    alleles_class::Allele_data& buf);

// The INFO names of population allele counts in a VCF line (`set vcf`).
struct Vcf_count_names {
  std::string ac;   // alternate allele count
  std::string an;   // total allele count
  std::string het;  // heterozygote count (blank: not used)
  std::string hom;  // homozygote count (blank: not used)
};
// The VCF loader: REF and ALT of a TAB-separated data line become the
// buffer's alleles (a multi-character allele the next running number);
// mode 2 also reads the counts: frequencies AC/AN (allele 1 the rest),
// ntyped AN/2, ncopies AN, and the heterozygote count into nuntyped (-1
// when not given).  The buffer grows to the line's alleles; a missing AC
// item counts as 0.
void load_vcf_refall(std::int32_t mode, const Vcf_count_names& names, std::string_view line,
                     alleles_class::Allele_data& buf);

// --- Recoding stored genotypes ---------------------------------------------
// Each visits every member of every pedigree with activity level above 0
// whose genotype at storage position q is not missing, maps both alleles
// and stores the pair smaller first.  A recoding that the marker's store
// cannot hold is refused as a whole (message, status::unstorable, nothing
// changed); a failed write of a file store returns its status.

// Complement through fn; at plevel >= 0 first prints
// "Recoding alleles at "<name>" to complement.".
[[nodiscard]] int flip(std::string_view name, std::int32_t q, Code_function fn,
                       ped_class::Ped_data& ped, std::int32_t plevel);
// Mode 1 letters to numbers (nttonum), otherwise numbers to letters.
[[nodiscard]] int ntcode(std::int32_t mode, std::int32_t q, ped_class::Ped_data& ped);
// Gives a 1/2 or A/B SNP the nucleotides of its note group: the first
// allele the reference, the second the alternate.  buf holds the marker's
// current frequencies.  A marker that does not fit is left unchanged.
[[nodiscard]] int nuccode(std::int32_t q, std::int32_t loctyp, std::string_view note,
                          const alleles_class::Allele_data& buf, ped_class::Ped_data& ped);

// --- Strand alignment -------------------------------------------------------
// Strand statuses of refstrand.
inline constexpr std::int32_t strand_inconsistent = -1;
inline constexpr std::int32_t strand_consistent = 0;   // also left unaltered, or no nucleotide SNP
inline constexpr std::int32_t strand_by_letters = 1;   // complemented, letters decided
inline constexpr std::int32_t strand_by_frequency = 2; // palindromic, frequencies decided

// Aligns the SNP's dataset alleles (internal, as freq filled it) with the
// external buffer.  Mode 1 complements the stored genotypes when it decides
// so; any other mode complements the external buffer instead.  At plevel
// >= 1 one line per SNP, at >= 2 the major alleles of a palindromic SNP.
// A palindromic SNP (A/T or C/G on both sides) is decided by frequencies
// only when the external ones tell the strands apart: with the external
// major allele at 0.5 (no frequency given, or a tie) it is left as it is,
// status strand_consistent, "Left unaltered; no reference allele frequency".
// True when refstrand would leave the SNP unaltered because it is
// palindromic and the external frequencies tie (see above).
bool strand_undecidable(const alleles_class::Allele_data& internal,
                        const alleles_class::Allele_data& external);
[[nodiscard]] int refstrand(std::int32_t mode, std::string_view name, std::int32_t q,
                            ped_class::Ped_data& ped, alleles_class::Allele_data& internal,
                            alleles_class::Allele_data& external, std::int32_t& status,
                            std::int32_t plevel);

// Repairs a marker typed on both strands: groups[1..nall] gives each allele
// of buf its segregating group (0 none), ngroups the highest; a group of two
// letters whose partner is their complement pair is complemented in every
// genotype.  p is the marker's HWE P-value (missing when not known).  At plevel
// >= 1 one row of the strand-mixture table.
[[nodiscard]] int strandhet(std::string_view name, std::int32_t q, ped_class::Ped_data& ped,
                            const alleles_class::Allele_data& buf, std::int32_t ngroups,
                            const std::vector<std::int32_t>& groups, double p, std::int32_t plevel);

}  // namespace nucleotides
