// The program's own index of a VCF file by variant name: for every data line
// its name (the ID, or "chr<CHROM>:<POS>" when the ID is "."), its line
// number and where it starts in the file, hashed by name, and how many of
// the names are loci of the dataset.  It is saved to and loaded from a file
// of its own layout (little-endian, no record markers):
//   magic (21) n_loci n_mapped vcf_file (1024) compression column_offset n_lines
//   then, when n_loci > 0: names (20 each), the five hash words, the slots,
//   block_address (8 each, BGZF only), line_number (4 each), address (8 each).
// An index with no loci is 1065 bytes long.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/idhash_class.hpp"

namespace vcfhash_class {

inline constexpr std::string_view magic_text = "Kindrova VCF hash V1.";
inline constexpr std::size_t vcf_name_length = 1024;
inline constexpr std::size_t entry_name_length = 20;

// One index; arrays 1-based (slot 0 unused).
struct Vcfhash_table {
  std::string magic = std::string(magic_text);
  std::int32_t n_loci = 0;         // data lines of the VCF when indexed
  std::int32_t n_mapped = 0;       // names that were locus names then
  std::string vcf_file;            // trimmed
  std::int32_t compression = 0;    // 0 plain, 1 gzip, 2 BGZF
  std::int32_t column_offset = 0;  // the ID column is column_offset + 3
  std::int32_t n_lines = 0;        // lines read while indexing
  std::vector<std::string> names;  // 20 characters each, blank-padded
  idhash_class::Hash_table name_hash;
  std::vector<std::int64_t> block_address;  // BGZF: 1-based file position of the line's block
  std::vector<std::int32_t> line_number;    // 1-based over all lines of the file
  // BGZF: 1-based position of the line inside its inflated block; otherwise
  // the bytes before the line.
  std::vector<std::int64_t> address;
};

// Indexes the VCF against the current locus names.
void make_vcfhash(std::string_view vcf, Vcfhash_table& index, std::int32_t column_offset = 0);
// Saves the index; false after "ERROR: Could not open file ... for writing.".
[[nodiscard]] bool write_vcfhash(std::string_view name, const Vcfhash_table& index);
// Loads an index (reset first); false after a message when the file cannot
// be opened or is cut short (the index is then left empty).
[[nodiscard]] bool read_vcfhash(std::string_view name, Vcfhash_table& index, int plevel);
// Re-reads the VCF and counts the lines whose IDs are in the index.
void check_vcfhash(const Vcfhash_table& index, int plevel);
// Prints the VCF line of each name found in the index.
void search_vcfhash(const std::vector<std::string>& names, const Vcfhash_table& index);

// Puts the INFO values of vars (slot 0 unused; a one-character last word
// is the sub-field separator) of each indexed line in front of the notes
// of the locus of its name, reading only those lines.
void getvcfanno2(std::vector<std::string> vars, const Vcfhash_table& index, std::int32_t plevel);

}  // namespace vcfhash_class
