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

}  // namespace fastatools
