// The PLINK binary fileset reader: brings the genotypes of a .fam/.bim/.bed
// trio named by a prefix into the loaded dataset.
//
// .fam samples are matched to individuals through the ID hash (pedigree
// and ID, or ID alone), .bim SNPs to declared loci by name.  Three modes:
//   merge    undeclared SNPs and unmatched samples are skipped; nothing new
//            is declared and the SNP store is not grown;
//   join     undeclared SNPs become new loci of the one-byte SNP store; an
//            unmatched sample stops the call before anything changes;
//   compact  as join, into the packed SNP store (alleles 1 and 2 for the
//            first and second .bim allele).
// The .bed must be SNP-major; each used SNP's record is read by direct
// positioning (record k at byte 3 + (k-1)*ceil(N/4)), decoded a whole SNP
// column at a time.
//
// Requests the stores cannot honour are refused before anything changes:
// a packed SNP store in merge or join mode, and compact mode onto a dataset
// that already holds SNP genotypes.  .bim names of traits and automatic
// variables are skipped with a note: they have no genotype columns.
// Filesets whose parts disagree are refused with the dataset as it was: a
// SNP named on two .bim lines, and a SNP-major .bed whose size is not
// 3 + SNPs * ceil(samples/4) bytes.  Blank .fam and .bim lines are passed
// over (no sample, no record); .fam IDs are matched at the width the
// dataset stores them, chromosome words through recast_data::chr_convert
// (a leading "chr" dropped).
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "dataset/ped_class.hpp"
#include "foundations/idhash_class.hpp"

namespace mergebed_modes {
inline constexpr std::int32_t merge = 1;
inline constexpr std::int32_t join = 2;
inline constexpr std::int32_t compact = 3;
}  // namespace mergebed_modes

namespace mergebed {
struct Bed_options {
  std::int32_t mode = mergebed_modes::merge;
  std::int32_t chrcoding = 1;  // 1 as written, 2 human numbering (23 X, 24 Y, 25 XY, 26 MT)
  std::int32_t idmatch = 1;    // 1 pedigree and individual ID, 2 individual ID alone
  // Join mode into a new SNP store in memory: the records are kept and the
  // store's columns written when pending_snps::settle is called (the
  // interpreter settles them before any command that does not read them).
  bool defer = false;
};

// One 2-bit .bed code as a pair of allele codes: 0 allele1/allele1, 2 the
// heterozygote (allele2/allele1 when swap is set), 3 allele2/allele2, each
// adding 1 to count; 1 and anything else missing/missing, count unchanged.
//   fromplink(2, 10071, 10065, 1, a1, a2, n)  ->  a1 = 10065, a2 = 10071
void fromplink(std::int32_t code, std::int32_t allele1, std::int32_t allele2, std::int32_t swap,
               std::int32_t& a1, std::int32_t& a2, std::int64_t& count);

// What one .bim line says, worked out from its text alone, so that the
// lines of a file can be parsed on many threads before they are declared
// one by one.  The words are split at blanks, tabs and carriage returns and
// cut to 20 characters; the texts are blank-padded.
struct Bim_line {
  enum Kind : std::uint8_t {
    blank,     // no chromosome word: no SNP, no .bed record
    unnamed,   // a SNP without a name word: a record that feeds no locus
    named,     // a SNP with a name
    nul_byte,  // the line holds a NUL byte (nothing else is filled in)
  };
  Kind kind;
  std::uint8_t key_length;      // of name without its trailing blanks
  char name[20];                // the name word
  char code[2];                 // the chromosome code (recast_data::chr_convert)
  char group[2];                // the group of a locus the line declares
  char notes[40];               // "<bp> (chr <chr>) <a1>/<a2>" of a locus the line declares
  std::int32_t type;            // the type of a locus the line declares
  std::int32_t hash;            // idhash_class::string_hash of the name for the table size
  std::uint32_t tag;            // bim_name_tag of the name
  double position;              // the bp word in megabases, missing when it is no number
  double cm;                    // the cM word, missing when it is no number
  std::int32_t allele1, allele2, swap;  // the allele words' codes (not in compact mode)
};
static_assert(std::is_trivially_default_constructible_v<Bim_line>);
// How the lines are read: mode and chromosome coding as in Bed_options,
// the size of the name hash the names are looked up in.
struct Bim_parse {
  std::int32_t mode = mergebed_modes::join;
  std::int32_t chrcoding = 1;
  std::int32_t table_size = 0;
};
//   "1 rs7 0.5 1200 A G" -> named, name "rs7", code "1 ", type 33, notes
//   "1200 (chr 1) A/G", position 0.0012, cm 0.5, alleles 10065, 10071
void parse_bim_line(std::string_view line, const Bim_parse& how, Bim_line& out);
// A second hash of a locus name (FNV-1a over the name without trailing
// blanks): a probe of the name hash compares the names themselves only
// when their tags agree.
std::uint32_t bim_name_tag(std::string_view name);

// Reads the fileset <prefix>.fam (or .fam.gz), .bim (or .bim.gz) and .bed
// into ped.  numloc is the interpreter's declared storage counts; new SNP
// loci raise [1] and [4], and ped's counts follow.  Every outcome is
// reported on the output stream.  Returns 0 when genotypes were read (or
// the fileset fed no locus), nonzero when the call stopped on an error; the
// loci declared before a .bed failure stay declared.  A return of 0 leaves
// the locus-name hash as make_lochash builds it over the whole table; after
// an error the caller rebuilds it.
[[nodiscard]] int mergebed(const Bed_options& options, std::string_view prefix,
                           idhash_class::Hash_table& hashtab, ped_class::Ped_data& ped,
                           std::array<std::int32_t, 5>& numloc, std::int32_t plevel);
}  // namespace mergebed
