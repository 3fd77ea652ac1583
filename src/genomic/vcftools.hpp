// VCF text: opening a VCF file, the meta-information block at its head
// ("##" lines, then the "#CHROM" column header), counting its records, the
// query and summary of `fil vcf`, the locus declaration of `rea loc vcf`,
// and the INFO annotations of `rea ann`, `rea sta vcf`, `sho ann` and
// `rea map vcf`.  Readers of VCF, GTF and GVF files pass over the block
// with metavcf_vars and go on from the line that ended it.
//
// Conventions shared by the readers here: a leading lower-case "chr" is
// dropped from CHROM before it is stored or compared; a record without an
// ID (".") is known as "chr<CHROM>:<POS>"; map positions from POS are
// stored in megabases.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/fileio.hpp"

namespace vcftools {

// Line buffer of the record readers: lines are taken whole up to this
// length (the command buffer's).
inline constexpr std::size_t record_length = 20000;

// The next line whole, however long: read through the fixed-length piece
// buffer and gathered in whole (which keeps its room between lines).
// False at the end of the file or on a read error.
bool read_record(fileio::Ioport& port, std::string& piece, std::string& whole);
// The same with the read status: 0 a line, -1 the end of the file, else
// the port's read error (a damaged block, say), which a reader must not
// take for the end of the file.
bool read_record(fileio::Ioport& port, std::string& piece, std::string& whole, int& ios);
// read_record without a copy where it can: line views the record in the
// decompression buffer when it lies whole in the block in hand, else in
// whole.  The view is the record as read_record gives it, and holds until
// the port (or another compressed port) is read again.
bool read_record_view(fileio::Ioport& port, std::string& piece, std::string& whole,
                      std::string_view& line, int& ios);
// The k-th (1-based) part of s split at sep; empty when absent.
//   nth_part("GT:GQ:DP", ':', 2) == "GQ"
std::string_view nth_part(std::string_view s, char sep, std::int32_t k);
// CHROM without a leading lower-case "chr".
std::string_view drop_chr(std::string_view chrom);
// The TAB-separated fields of line (views into it), at most want of them;
// with a finite want, absent fields are empty.
void tab_fields(std::string_view line, std::size_t want, std::vector<std::string_view>& out);
// The note of a locus made from a record: "[REF/ALT]", FILTER unless "."
// or "PASS", then INFO, cut to 40 characters.
//   record_note("A", "G", "q10", "DP=10") == "[A/G] q10 DP=10"
std::string record_note(std::string_view ref, std::string_view alt, std::string_view filter,
                        std::string_view info);

// Opens file and reads its first line into line (a fixed-length buffer).
// Returns 0 with the port open, -1 after "ERROR: Could not open VCF file
// ..." or "ERROR: Could not read VCF file ..." (nothing left open).  A first
// line that is neither "##fileformat" nor "##SnpEffVersion" gets a two-line
// note and is accepted.
[[nodiscard]] int openvcf(std::string_view file, fileio::Ioport& port, std::string& line);

// Reads lines until "#CHROM" or the first line not beginning "#", which is
// left in line (a fixed-length buffer) with the port open; a line already
// in hand that is the "#CHROM" header ends the block at once.  names: blank,
// or comma-separated INFO IDs wanted.  With no names the line
// "No. INFO vars  = <n> (...<last ID>)" is printed.  Echoes the
// "##ReferenceSeq=" and "##SampleSize=" values.  Returns 0, or with names
// the number of them not defined in the block; -1 (port closed) when the
// file ends inside the block.
[[nodiscard]] int metavcf_vars(fileio::Ioport& port, std::string& line, std::string_view names,
                               std::int32_t plevel);

// The errors of the VCF readers: a read error (status ios) after which
// nothing of the file is used, and header lines that end without the
// "#CHROM" column header (first: the line that ended them).
void read_error(std::string_view file, int ios);
void no_header(std::string_view file, std::string_view first);

// Data lines of a file: every line from the first one not beginning "#"
// on (later "#" and empty lines included).  0 when it cannot be opened.
std::int32_t count_vcflines(std::string_view file);

// The running counters of a VCF summary.
struct Vcf_counts {
  std::int32_t nrec = 0;              // records counted
  std::int32_t lastpos = 0;           // position of the previous record
  std::int32_t sorted = 1;            // 1 while positions rise within chromosomes
  std::int32_t lowpos = 1073741824;   // lowest position
  std::int32_t highpos = 0;           // highest position
  std::int32_t nindel = 0;            // REF and ALT of different lengths
  std::int32_t npass = 0;             // FILTER "PASS"
  std::int32_t nsv = 0;               // INFO naming "SVTYPE"
};
// Counts one accepted record; newchrom: its chromosome differs from the
// previous record's.
void increment_vcfcounts(std::int32_t pos, std::string_view ref, std::string_view alt,
                         std::string_view filter, std::string_view info, bool newchrom,
                         Vcf_counts& counts);

// 0: not "<chr>:<integer>"; 2: a chromosome of the human numbering (an
// integer, X, Y, XY or MT, after an optional "chr"); 1: another name.
//   ismappos("1:100") == 2; ismappos("chrX:5") == 2; ismappos("scaf1:7") == 1
std::int32_t ismappos(std::string_view word);

// Record after record by position through the loaded tabix index, for
// readers that visit markers in map order: a position shortly after the
// record in hand is reached by reading on, any other by a seek (which goes
// back to the start of the position's 16 kb window).
struct Vcf_cursor {
  std::string seq;          // sequence and position of the record in hand
  std::int32_t pos = -1;
  bool used = true;         // the record in hand was taken
  bool positioned = false;  // the port stands after the record in hand
  std::string seek_line = std::string(record_length, ' ');  // pieces of the lines a seek reads
};
// Stands on the record at position p of sequence seq (tried as written and
// with "chr"), leaving it whole in rec: 0 found; 1 the next record lies
// further on; -1 the sequence or position is not in the index; -2 nothing
// found; -3 a seek or read failed.  piece is the caller's line buffer.
int seek_position(Vcf_cursor& cursor, fileio::Ioport& port, std::string& piece, std::string& rec,
                  std::string_view seq, std::int32_t p);
// The same with the record found viewed by record (in rec, or where
// read_record_view left it), valid until the port is read again; a record
// in hand that is not taken (status 1) is always kept in rec.
int seek_position(Vcf_cursor& cursor, fileio::Ioport& port, std::string& piece, std::string& rec,
                  std::string_view& record, std::string_view seq, std::int32_t p);

// The query jobs of queryvcf.
inline constexpr std::int32_t query_job = 1;    // `fil vcf`: print and summarise
inline constexpr std::int32_t declare_job = 2;  // `rea loc vcf`: also declare the loci
// Columns before the VCF columns on every line of an annotated file.
inline constexpr std::int32_t annotated_skip = 51;

// The query of `fil vcf <fil> [ann] [...]` and `rea loc vcf <fil> [ann]
// [...] [hum]`: words are the command words after the fixed ones (an
// interval "<chr>:<start> [<end>]", "<start> [<end>]", or a list of record
// names; a last word "hum" asks for human chromosome numbering).  numloc:
// the storage counts ([1] SNP bytes ... [4] all fields), grown by the
// declared loci.  Returns the number of loci declared.
std::int32_t queryvcf(std::string_view file, std::int32_t job, std::vector<std::string> words,
                      std::array<std::int32_t, 5>& numloc, std::int32_t skip, std::int32_t plevel);

// The record lines of a whole scan of a file from its first record, each
// held as far as its first `words` words (blank-, TAB- or CR-separated),
// so that a declaration after a summary need not read the file again.
struct Held_records {
  std::size_t words = 8;
  std::string text;                // the held parts, one after another
  std::vector<std::size_t> ends;   // where each line's part ends in text
  bool whole = true;               // false once a part would not fit
  // Holds the part of line (a fixed-length buffer) that counts; past
  // limit bytes in all nothing more is held and whole is false.
  void hold(std::string_view line, std::size_t limit);
  std::string_view line(std::size_t k) const {
    const std::size_t b = k == 0 ? 0 : ends[k - 1];
    return std::string_view(text).substr(b, ends[k] - b);
  }
};

// Declares a SNP-store locus for every record of chrom (blank: any) with
// lowpos <= POS <= highpos whose name is not in use, rereading the file
// through port (through the tabix index when chrom is given and the file
// has one).  human 2: chromosomes 23-26 are X, Y, XY, MT.  count: the
// loci expected (sizes the locus table; it grows further when needed).
// held: when chrom is blank, the lines of the scan just made of the whole
// file, read from there instead of the file.  Returns the number declared.
std::int32_t rdvcf(fileio::Ioport& port, std::string_view file, std::int32_t human,
                   std::int32_t count, std::string_view chrom, std::int32_t lowpos,
                   std::int32_t highpos, std::array<std::int32_t, 5>& numloc, std::int32_t skip,
                   const Held_records* held = nullptr);

// --- INFO annotations --------------------------------------------------------
// Variable words (slot 0 unused): an INFO ID (DP), an ID and a 1-based
// sub-field number (AF:2), or an ID and a sub-field name from the header
// (CSQ:Consequence, rewritten to its number by info_description); the
// annotation readers also know "current" (first: keep the note's "[...]"
// part) and "alleles" ("[REF/ALT]"), the tabulation "alleles", "locus",
// "chromosome" and "position".  A one-character last word is the sub-field
// separator (default "|").  INFO keys match whole: DP is not DP4.

struct Info_counts {
  std::int32_t nfound = 0;  // requested variables found
  std::int32_t ninfo = 0;   // INFO definitions seen
  std::int32_t nsub = 0;    // sub-fields seen
};
// Interprets one header line (only "##INFO=" lines count) and prints the
// definitions asked for (all of them when none is asked, or plevel >= 1).
void info_description(std::vector<std::string>& vars, char sep, std::string_view line,
                      Info_counts& counts, std::int32_t plevel);
// Hands every header line to info_description (echoing it when asked) up
// to the first line not beginning "##", then prints "No. INFO vars  = <n>"
// (and " (<m> subvars)").  False when the file ended in the header.
bool read_info_header(fileio::Ioport& port, std::string& piece, std::string& rec,
                      std::vector<std::string>& vars, char sep, Info_counts& c, bool echo,
                      std::int32_t plevel);
// The annotation of one record line from the variables, each value followed
// by the `set tab` separator; note is the locus's current note.
//   vars {"", "alleles", "DP"} on REF A, ALT G, INFO DP=12;AF=0.5: "[A/G] DP=12 "
std::string extract_annotation(const std::vector<std::string>& vars, char sep,
                               std::string_view record, std::string_view note);
// `rea ann` (job 1: values in front of the locus notes; job 3: printed) and
// `rea sta vcf` (job 2: one numeric value per locus into the statistic).
void getvcfanno(std::int32_t job, std::string_view file, std::vector<std::string> vars,
                std::int32_t plevel);
// `sho ann`: the INFO definitions and a table (or, for one numeric variable
// of 25 or more values, a histogram) of the variables over all records.
void tabulate_info(std::string_view file, std::vector<std::string> vars, std::int32_t plevel);
// `rea map vcf <fil> [<chr>:<start> [<end>]] [ann]` (words: the command's,
// slot 0 unused): chromosome, position and note of loci named by record
// IDs.  port is open on the file.  Returns the loci matched.
std::int32_t read_vcfmap(fileio::Ioport& port, const std::vector<std::string>& words,
                         std::int32_t plevel);

}  // namespace vcftools
