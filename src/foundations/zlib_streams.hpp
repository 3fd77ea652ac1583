// Compressed streams: the zlib gzip-file binding of gzip ports, the raw
// inflate of BGZF blocks and the one decompression buffer both deliver
// lines from.  The buffer belongs to whichever compressed port was read or
// positioned last; open, rewind and seek of a compressed port empty it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "foundations/fileio.hpp"

// zlib.h defines zlib_version as a macro; files that include zlib.h as well
// must include it before this header.
#ifdef zlib_version
#undef zlib_version
#endif

namespace zlib_streams {

constexpr int zbuffer_size = 65536;

// Decompressed data of the current gzip read or of the current BGZF block.
extern char zbuffer[zbuffer_size];
// Where the bytes delivered lie: zbuffer, or a BGZF block inflated ahead
// and held elsewhere until the next refill.  Whoever fills zbuffer points
// this back at it.
extern const char* zdata;
// 1-based index of the next byte of zbuffer to deliver; 0: empty, the next
// read refills.
extern std::int32_t zbufpos;
// Number of valid bytes in zbuffer.
extern std::int32_t zbufend;

// gzip ports (type 2).  A plain file opened this way reads as its bytes.
void fgz_open(std::string_view name, std::string_view mode, fileio::Ioport& port, int& ios);
void fgz_read(fileio::Ioport& port, std::string& line, std::string_view advance, int& ios);
void fgz_read(fileio::Ioport& port, std::string& line, int& ios);
// Little-endian signed 32- and 64-bit integers straight from the stream.
void fgz_read_integer(fileio::Ioport& port, std::int32_t& value, int& ios);
void fgz_read_longint(fileio::Ioport& port, std::int64_t& value, int& ios);
// One byte straight from the stream; ios -1 at the end of the data.
void fgz_read_byte(fileio::Ioport& port, unsigned char& value, int& ios);
void fgz_seek(fileio::Ioport& port, std::int64_t offset, int& ios);
void fgz_rewind(fileio::Ioport& port, int& ios);
// Number of bytes file name holds once decompressed (a plain file: its
// size), read through on a handle of its own; ios -1 when it cannot be
// opened or its data are damaged.  Lets a reader check a count or length
// from the file against the bytes there are before it sizes anything by it.
void fgz_data_length(std::string_view name, std::int64_t& length, int& ios);
// The rest of the stream's data appended to bytes; false when the data
// are damaged (bytes then holds what was read).
bool fgz_read_rest(fileio::Ioport& port, std::string& bytes);
void fgz_close(fileio::Ioport& port, int& ios);
// zlib's text for the port's last error on the output stream, no line end.
void fgz_error(const fileio::Ioport& port);
void fgz_write(fileio::Ioport& port, std::string_view text, std::string_view advance, int& ios);
void fgz_write(fileio::Ioport& port, std::string_view text, int& ios);

// Raw-inflates cdata[0..cdata_len) into out[0..out_len) (blank-filled
// first) with the given window bits (-15: raw deflate).  ios: 0 success, -3
// data error or data ended early, -5 output area too small, other zlib codes
// as they are.
void zlib_inflate(const unsigned char* cdata, int window_bits, std::int64_t& total_out,
                  char* out, int& ios, int cdata_len, int out_len);

// zlib's version string into the fixed-length text (blank-filled).
void zlib_version(std::string& text);
// One line " uInt:.. uLong:.. voidfp:.. z_off_t:.." from zlibCompileFlags.
void zlib_compileflags();

// Line assembly shared by the gzip and BGZF readers.  refill fills zbuffer
// (zbufend bytes) and returns true, or returns false at the end of the data
// (status 0) or on a failure (status non-zero).  A true refill may leave a
// non-zero status (an inflate that produced part of its data): reading goes
// on and the status is returned with the line.
using Refill = bool (*)(fileio::Ioport& port, int& status);
void assemble_line(fileio::Ioport& port, std::string& line, bool advancing, Refill refill,
                   int& ios);
// The rest of the current line, however long, appended to whole (its line
// end not included): what a series of non-advancing assemble_line calls
// would deliver piece by piece, gathered without a fixed buffer, so that a
// reader of long lines copies each byte once.  True with a line (ios 0);
// false at the end of the data (ios -1) or on a failure (its status; whole
// then holds nothing of the line, except after a partly usable block).
bool append_line(fileio::Ioport& port, std::string& whole, Refill refill, int& ios);
// The next line where it lies, when the buffer in hand holds it whole up
// to its line end: line views it (valid until the buffer is refilled) and
// the port stands after its line end, as append_line would leave it.  False,
// with nothing read, when the buffer is used up or holds no line end.
bool line_in_buffer(fileio::Ioport& port, std::string_view& line);
// append_line on a gzip port.
bool fgz_read_whole(fileio::Ioport& port, std::string& whole, int& ios);

}  // namespace zlib_streams
