// Reference bases by position from a FASTA file through its faidx-style
// index (the FASTA name followed by ".fai": one line per sequence with its
// name, length, byte offset of the first base, bases per line and bytes per
// line, TAB-separated).
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fastatools {

// An open indexed FASTA file; the user owns it, open_fasta fills it and
// close_fasta empties it again.  Arrays are 1-based (slot 0 unused).
struct Fasta_data {
  std::string file_name;
  std::ifstream file;
  std::int32_t n_seq = 0;
  std::vector<std::string> names;         // [1..n_seq] names, at most 20 characters
  std::vector<std::int64_t> lengths;      // [1..n_seq] bases
  std::vector<std::int64_t> offsets;      // [1..n_seq] byte offset of the first base
  std::vector<std::int32_t> line_bases;   // [1..n_seq] bases per line
  std::vector<std::int32_t> line_bytes;   // [1..n_seq] bytes per line, line end included
  std::unordered_map<std::string, std::int32_t> name_hash;  // name -> index
};

// Writes name + ".fai" for a FASTA file; each sequence's lines have the
// length and line end of its first one, only its last line may be shorter.
// Returns 0 written ("Indexed <n> sequences."), -1 FASTA file not opened,
// -2 not a FASTA file or first sequence line over 511 characters, -3 index
// file not opened, -4 a sequence with lines of unequal length (no index is
// left behind).
//   ">chr1 desc" + lines of 60, 60, 10 bases, ">chr2" ...  gives the lines
//   "chr1\t130\t11\t60\t61" and "chr2\t...\t150\t..."
[[nodiscard]] int index_fasta(std::string_view name);
// Opens the file and loads its index.  Returns 0, or -1 after
// "ERROR: Could not open fasta file ..." or the missing-index error.
[[nodiscard]] int open_fasta(std::string_view name, Fasta_data& rec);
// Closes the file and frees the index.
void close_fasta(Fasta_data& rec);
// The bases from 1-based position pos of sequence seq on, as many as bases
// holds (its length on entry, at least 1), case as in the file; "." and
// blanks when the sequence (tried as given, then with "chr" in front) is
// unknown or the position lies outside it.
void get_fastaref(std::string_view seq, std::int64_t pos, Fasta_data& rec, std::string& bases);

// The sequence table: name, length and running total in megabases; with
// plevel 0 or less and more than 25 sequences the first 26 rows, "..." and
// the last one (with the grand total).
void show_fasta(const Fasta_data& rec, int plevel);
// Opens, shows and closes.
void query_fasta(std::string_view name, int plevel);
// Prints n bases (n at least 1) from query "seq:pos":
//   "1:5: a" for one base, "1:4-7: Tacg" for several, "1:99: ." outside.
void query_fastaseq(std::string_view name, std::string_view query, std::int32_t n);

}  // namespace fastatools
