// The one current output unit.  Every printed line of the program goes
// through here: results to `outstr` (the screen, or the `out` file), the
// few messages that always go to the screen through `screen`.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace outstream {

extern int outstr;   // 6 the screen, 11 while `out` diverts output to a file
extern int logstr;   // unit of the command log, 0 when there is none
extern char tabsep;  // column separator of summary lines (`set tab`)

// Text on the output stream, without and with a line end.
void put(std::string_view text);
void line(std::string_view text = {});
// The same on the screen, whatever outstr is.
void screen(std::string_view text);
void screen_line(std::string_view text = {});
// The same on any unit.
void put_unit(int unit, std::string_view text);
void line_unit(int unit, std::string_view text = {});
void flush();

// Wrapping step of a long listing written item by item: when column > width,
// end the line, column := reset, and start the next line with indent-1 blanks.
void newlin(int indent, int width, int& column, int reset);
// Prints the trimmed text in pieces of width-indent+2 characters, every piece
// after the first preceded by indent-1 blanks.
void colprint(int indent, int width, std::string_view text);
// Hexadecimal dump of bytes first..min(last,length) (1-based) of the buffer in
// lines of 16; base is added to the addresses shown.
void hexdump(std::int64_t first, std::int64_t last, const unsigned char* bytes,
             std::int64_t base, std::int64_t length);

}  // namespace outstream
