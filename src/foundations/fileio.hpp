// Text ports.  Every reader of text files opens its file as a port and reads
// it line by line; the port hides whether the file is plain text, gzip or
// BGZF (told from the first bytes, never from the name).  Plain and BGZF
// ports read through a unit of the pool 8-99; gzip ports through a zlib
// gzip-file handle.  All compressed ports share one decompression buffer
// (zlib_streams), so only one of them may be read at a time.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct gzFile_s;  // zlib's gzip-file handle (gzFile is gzFile_s*)

namespace fileio {

constexpr std::size_t name_length = 256;

// Port kinds held in Ioport::type.
constexpr int closed_port = 0;
constexpr int plain_port = 1;
constexpr int gzip_port = 2;
constexpr int bgzf_port = 3;

struct Ioport {
  std::string name = std::string(name_length, ' ');  // file name, blank-filled
  char action = ' ';              // 'r' or 'w' as passed to open_port
  int type = closed_port;         // 0 not open, 1 plain, 2 gzip, 3 BGZF
  int unit = 0;                   // unit of types 1 and 3; -1 for type 2
  std::int64_t position = -1;     // uncompressed bytes consumed (types 2, 3); -1 at end
  std::int64_t blocks_read = -1;  // BGZF blocks decompressed so far
  std::int64_t block_start = -1;  // 1-based file position of the buffered BGZF block
  gzFile_s* gz_handle = nullptr;  // type 2 only
};

// Lowest unit from 8 to 99 not open now.  With all of them open the program
// ends after "No available i/o streams!" on the screen.
int newlun();
void newlun(int& unit);

// 0 plain (or not inspectable), 1 gzip, 2 BGZF.  Prints a message when the
// file cannot be opened or is shorter than the 3-byte gzip magic.  The unit
// it borrows is closed on every path.
int isgzipped(std::string_view name);

// Opens name for action "r" or "w" as a plain, gzip or BGZF port.
// ios: 0 success, 1 blank name ("ERROR: No file name given." printed),
// otherwise the failed open's status.  A file that cannot be opened is not
// reported here: every caller says so in its own words, once.
void open_port(std::string_view name, Ioport& port, std::string_view action, int& ios);

// Reads the next line into line, a fixed-length buffer (its size() is the
// capacity), blank-filled first.  advance "yes" (or absent): the rest of an
// over-long line is skipped; anything else: a non-advancing read that
// delivers the line piece by piece.
// ios: 0 a line or piece, -1 end of file, -2 a non-advancing read reached the
// line end, >0 a read error of a plain file, -3/-5/-93..-99 block and inflate
// failures of BGZF ports (-94: the file is cut short, inside a block or
// before its end-of-file block).
void readline(Ioport& port, std::string& line, std::string_view advance, int& ios);
void readline(Ioport& port, std::string& line, int& ios);
// The rest of the port's lines, however long, into text, each ended by one
// LF (a plain file's lines end as readline's do: at LF, CR LF or a lone
// CR), so that a reader of a whole file holds it in one block and walks it
// with next_line.  ios: 0, or the status of the read that failed (text then
// holds the lines before it).
//   "a b\r\nc" -> text "a b\nc\n"
void read_text(Ioport& port, std::string& text, int& ios);
// The line of text (as read_text gives it) that begins at `at`, without its
// LF; at moves past it.  False at the end of text.
inline bool next_line(std::string_view text, std::size_t& at, std::string_view& line) {
  if (at >= text.size()) return false;
  const std::size_t e = text.find('\n', at);
  const std::size_t end = e == std::string_view::npos ? text.size() : e;
  line = text.substr(at, end - at);
  at = end + 1;
  return true;
}

void close_port(Ioport& port, int& ios);
void rewind_port(Ioport& port, int& ios);
// gzip ports: to uncompressed offset pos.  Plain ports: no effect.  BGZF
// ports are positioned with bgzf::bgzf_seek; here they fail with ios -1.
void seek_port(Ioport& port, std::int64_t pos, int& ios);
std::int64_t port_position(const Ioport& port);

// Writes text as one line; advance "no" leaves the line open.
void writeline(Ioport& port, std::string_view text, std::string_view advance, int& ios);
void writeline(Ioport& port, std::string_view text, int& ios);

// Reads n 4-byte IEEE reals from a byte-stream unit into values[1..n]
// (values grows to n+1 when smaller).  Returns the number of values read; a
// short file leaves the missing values as quiet NaN, so an incomplete matrix
// shows both in the count and in the values.
std::int64_t readbigreal(int unit, std::int64_t n, std::vector<float>& values);

// true when advance asks for an advancing read ("yes", or absent).
bool is_advancing(std::string_view advance);

}  // namespace fileio
