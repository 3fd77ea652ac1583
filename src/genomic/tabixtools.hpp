// Random access by genomic position into a coordinate-sorted, BGZF-compressed
// text file (in practice a VCF) through its tabix index, the data file's name
// followed by ".tbi".  One index at a time is kept loaded (tbi_index); a
// reader asks load_tbi for its file's index and moveto_tbi to stand its own
// port on the first record at or after a position.
//
// A position is looked up in every bin that can hold it (the leaf bin and
// the larger ones above it), reading from the lowest chunk start that the
// linear index does not rule out, so a record filed in a larger bin (one
// spanning a 16 kb boundary) is found too.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundations/fileio.hpp"

namespace tabixtools {

inline constexpr std::array<unsigned char, 4> tbi_magic_number = {84, 66, 73, 1};
inline constexpr std::array<std::string_view, 3> tbi_file_type = {"Generic", "SAM    ", "VCF    "};
// Longest sequence name kept; longer names are cut.
inline constexpr std::size_t name_width = 80;

// The chunks of one bin: virtual offsets, in file order (1-based).
struct Tbi_chunk {
  std::vector<std::int64_t> cnk_beg;
  std::vector<std::int64_t> cnk_end;
};

// The index of one sequence; arrays 1-based (slot 0 unused).
struct Tbi_indices {
  std::int32_t n_bin = 0;
  std::int32_t n_intv = 0;
  std::vector<std::int32_t> bins;
  std::vector<std::int32_t> n_chunk;
  std::unordered_map<std::int32_t, std::int32_t> bin_hash;  // bin number -> slot in bins
  std::vector<Tbi_chunk> chunks;
  std::vector<std::int64_t> ioff;  // one virtual offset per 16 kb window
};

// One loaded index; the defaults are an empty one.
struct Tbi_structure {
  std::int32_t status = 0;  // 1 loaded, 0 empty
  std::string index_file;   // the ".tbi" name as opened; the data file is this less ".tbi"
  std::int32_t n_ref = 0;
  std::int32_t format = 0;  // 0 generic, 1 SAM, 2 VCF (as in the file)
  std::int32_t col_seq = 0;
  std::int32_t col_beg = 0;
  std::int32_t col_end = 0;
  std::int32_t skip = 0;
  char meta = ' ';
  std::unordered_map<std::string, std::int32_t> name_hash;  // trimmed name -> slot
  std::vector<std::string> names;                           // [1..n_ref], trimmed
  std::vector<Tbi_indices> indices;                         // [1..n_ref]
  std::int64_t n_no_coor = 0;
  bool fits = false;  // checked against its data file by load_tbi (fits_file)
};

// The one loaded index of the run (empty at start).
extern Tbi_structure tbi_index;

// Bin of the 0-based end-exclusive interval [beg, end).
//   reg2bin(0, 1) == 4681; reg2bin(16383, 16385) == 585; reg2bin(0, (1 << 26) + 1) == 0
std::int32_t reg2bin(std::int32_t beg, std::int32_t end);
// Empties the index.
void setup_tbi(Tbi_structure& index);
// Reads name (or name + ".tbi" when it does not end so).  Returns 0 read,
// -1 not opened or not a tabix index (index kept as it was), -2 truncated or
// corrupt, or a count in it larger than its bytes can hold (index left
// empty, after "ERROR: tabix index file ... is truncated or corrupt.").
[[nodiscard]] int read_tbi(std::string_view name, Tbi_structure& index);
// True when the index of data file name is loaded, reading it when it is not.
// Prints "No tabix index file for ..." when there is none.  An index read
// here that does not fit the file (fits_file) is refused with an error and
// emptied: the reader then reads the file without it.
[[nodiscard]] bool load_tbi(std::string_view data_name, Tbi_structure& index);
// Whether a loaded index fits data file name: every offset inside the
// file, the file in BGZF blocks, each sequence's lowest offset at a record
// of that sequence, and the lowest of them at the file's first record.
// Else false with why the index does not fit.
[[nodiscard]] bool fits_file(const Tbi_structure& index, std::string_view data_name, std::string& why);
// Seeks the caller's port (open on the data file) to the first record at or
// after pos in sequence seq and leaves that record in line (its capacity as
// given; a longer record is cut there).  With whole, line is only the
// buffer lines are read through and the record found comes whole in
// *whole.  Returns 0 a record at pos, 1 a later record, -1 sequence or bin
// not in the index (port untouched), -2 nothing found in the bin's chunks,
// -3 a seek or read failed (the index points where the file has no
// record, or the file is damaged).  Reading stops at the first record of
// another sequence (-2).
[[nodiscard]] int moveto_tbi(const Tbi_structure& index, std::string_view seq, std::int32_t pos,
                             fileio::Ioport& port, std::string& line, std::string* whole = nullptr);
// The virtual offset moveto_tbi would read from for pos in sequence seq;
// -1 when it would find the sequence or the position not in the index.
std::int64_t seek_offset(const Tbi_structure& index, std::string_view seq, std::int32_t pos);
// Prints the index (sequence table; details with plevel > 0, bins at 3).
void show_tbi(const Tbi_structure& index, int plevel);
// Prints the records at query "seq:pos"; mode 2 also lists their INFO field.
void search_tbi(const Tbi_structure& index, std::string_view query, int mode);

}  // namespace tabixtools
