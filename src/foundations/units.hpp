// Unit numbers: every open file of the program is addressed by an integer
// unit.  Fixed units: 5 keyboard, 6 screen, 7 output files of `wri`/`fil`,
// 11 the `out` file, 4/10/12 nested include files, 21-25 Scheme ports;
// 8-99 (less the fixed ones in use) is the pool handed out by fileio::newlun.
//
// This layer maps units onto C streams.  Text reads are buffered here so that
// line readers can scan for line ends without a call per character.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace units {

constexpr int max_unit = 128;
constexpr int keyboard = 5;
constexpr int screen = 6;

// How a file is opened.  "old" must exist; "new" must not exist (created
// exclusively); "replace" truncates or creates; "append" appends or creates;
// "unknown" opens for reading and writing, creating when absent.  "whole"
// writes a temporary file in the same folder that replaces the named file
// only when close finds everything written, so a failed write leaves the old
// file as it was (a target that is not a regular file, a device say, is
// written directly).
enum class Status { old_file, new_file, replace, append, unknown, whole };

bool is_open(int u);
// Opens `name` on unit u.  binary selects byte-stream access (positioned
// reads); otherwise text.  Returns 0 on success or errno (>0).
[[nodiscard]] int open(int u, const std::string& name, Status st, bool binary = false,
         bool writable = false);
// Closes the unit; with del the file is removed afterwards.  Returns 0, or
// EIO when a write, the flush or the close failed (a "whole" file then keeps
// its old contents, and a temporary file is removed).
int close(int u, bool del = false);
// True once a write or flush on the unit has failed.
bool write_failed(int u);
// True when the unit is a terminal (someone can answer a question on it),
// or was attached as one.
bool is_terminal(int u);
// The file name the unit was opened with (empty for the standard streams).
const std::string& name(int u);
FILE* handle(int u);

// Writing.  Standard output and standard error are always open as 6 and 0.
void write(int u, std::string_view text);
void flush(int u);
void flush_all();

// Ends the program at once: the message as one line on the screen, every
// open unit flushed (so that no written output is lost), exit status 1.
// Every unrecoverable failure goes through here; an empty message prints
// nothing (for a caller that has printed its own lines).
[[noreturn]] void fatal(std::string_view message);
// fatal() with "Allocation would exceed memory limit".
[[noreturn]] void out_of_memory();
// Whether `bytes` fit in the memory the program may hold
// (pages::holdable_bytes: the machine's, or less under a limit; true when
// it is not known): work that would need more is refused before it starts.
bool fits_in_memory(double bytes);

// Text reading with the program's line-end rules: a record ends at LF, at CR
// LF, or at a lone CR.  Copies at most cap bytes of the next record into dst
// (which is not blank-filled here) and sets *len to the count copied.
// advance: the rest of an over-long record is skipped; otherwise the next read
// continues the same record.  Returns 0 a record (or piece) was delivered,
// -1 end of file, -2 a non-advancing read reached the end of its record,
// >0 a read error.
[[nodiscard]] int read_record(int u, char* dst, std::size_t cap, bool advance, std::size_t* len);
// The rest of a text unit, every record ended by one LF (records end as
// read_record's do), appended to text; a record that a non-advancing read
// left open goes on where it was.  Returns 0, or >0 a read error (text then
// holds what came before it).
[[nodiscard]] int read_rest(int u, std::string& text);
// The longest of the rest of a text unit's records (records end as
// read_record's do) as non-advancing reads of `piece` bytes (at least 1)
// measure them: piece bytes for each full piece and the length without
// trailing blanks of the last, which a record of at most piece bytes is
// alone.  Without a record, 0.  Returns 0, EINTR when an interrupt is
// pending as more of the file is to be read, or >0 a read error (longest
// then the longest before it).  The unit is left at its end.
//   "ab  \r\ncde\n" (piece 8) -> 3;  "abcdefghij  " (piece 4) -> 10
[[nodiscard]] int longest_record(int u, std::size_t piece, std::int64_t& longest);
// Rewinds a unit (text or binary), dropping buffered input.
[[nodiscard]] int rewind(int u);

// Byte access for binary units.  pos1 is a 1-based byte position.
int seek(int u, std::int64_t pos1);
std::int64_t tell(int u);  // 1-based position of the next byte
// Reads exactly n bytes; returns 0, -1 at end of file before any byte or for
// a short read, >0 for an error.
[[nodiscard]] int read_bytes(int u, void* dst, std::size_t n);
// True when a binary unit has no byte left to read (or is not open); the
// position is left where it was.
bool at_end(int u);

// Redirect a fixed unit (tests and the `out` command use it) to an already
// open stream; the stream is not closed by the layer when owned is false.
// With answers the unit counts as a terminal until it is closed (a test
// standing in for the person who answers questions).
void attach(int u, FILE* fp, const std::string& name, bool owned, bool answers = false);

}  // namespace units
