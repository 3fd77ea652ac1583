// Small routines around files that the command interpreter and the file
// readers share: finding the initialisation file, joining a directory to a
// file name, scratch files, unpacking a gzip image, running a shell command,
// the interactive file chooser, copying inline data out of a command script,
// and measuring a text file.
//
// Paths use "/" between directories and ":" between the entries of PATH;
// "~/" at the start of a name stands for the directory in HOME.
//
// Scratch files are always created exclusively (mode 0600): a name that
// already exists is never opened, so no scratch file overwrites a user's
// file; another name is drawn instead, up to 11 times.
//
// File-name results (mktmpfil, unzipper, fpicker) are blank-padded to
// name_length characters (longer names are kept whole); a blank result means
// that no file was made or chosen.
#pragma once
#include <string>
#include <string_view>

#include "foundations/fileio.hpp"

namespace filesys {
constexpr std::size_t name_length = 256;
constexpr int scratch_tries = 11;
}  // namespace filesys

// Looks for the file in the current directory, then in HOME, then in each
// directory of PATH (empty entries skipped); the first existing path
// (directory, "/", name) replaces name and found := 1.  Otherwise name is
// unchanged and found := 0.  name keeps its buffer length when the path fits.
void findfile(std::string& name, int& found);

namespace filesys {
// Puts dir in front of path, in place.  path is a fixed-length buffer: its
// size() is the room the result must fit in.
//  - "~/name": the directory is HOME (an empty HOME leaves "name");
//  - a blank dir, or a path beginning with "/", leaves path as it is;
//  - when the trimmed lengths of directory and path together reach the
//    buffer's length an error is shown on the screen and path is unchanged;
//  - otherwise path := dir, "/" (unless dir ends in "/"), path.
void concat(std::string_view dir, std::string& path);
}  // namespace filesys

// Makes a new scratch file "kv-" + 5 random lower-case letters + ".dat" in
// the work directory and opens it for writing on unit.  ios 0 on success (name
// holds the file's name), -1 when 11 names in a row already existed, else the
// open's error; on failure name is blank and nothing is open.
void mktmpfil(int unit, std::string& name, std::string_view workdir, int& ios);

// Deletes the file (never a directory); on success and plevel >= 0 prints
// "Deleted file "<name>"." on the output stream.  A failure is silent.
void delfile(std::string_view name, int plevel);

namespace filesys {
// For reading a possibly compressed dataset image.  tmpname := file and
// unzipped := false; a gzip or BGZF file is decompressed in-process into a
// new scratch file "kv-" + 5 letters + ".txt" in the current directory:
// unzipped := true and tmpname := the scratch name; the caller reads it and
// deletes it.  A blank file name prints "No pedigree file name given.".
// When no scratch file can be made, an error is printed, tmpname is blank
// and unzipped false; when the data cannot be decompressed, an error is
// printed and the scratch file is removed (so the caller's read fails).
void unzipper(std::string_view file, std::string& tmpname, bool& unzipped);

// "$ <cmd>": the text after the first "$" and the blanks that follow it, to
// the end of the trimmed line, with each backslash removed (the character
// after it kept).  With plevel >= 0 the lines "!", "! "<cmd>"" (first 75
// characters) and "!" are printed; then the command is run by the system's
// command processor.
void shell(std::string_view line, int plevel);
}  // namespace filesys

// The interactive file chooser: lists the current directory with numbered
// entries on the screen and reads the reply from the keyboard (unit 5).  It
// asks only when the keyboard is a terminal: otherwise the lines that follow
// in a script would be taken as answers, so it prints "ERROR: No file name
// given." and returns a blank name.  Replies:
//   q, qui..., an empty reply, 0 or the end of input  cancel (name blank)
//   n (1 to the number of entries)   a directory becomes the current
//                                    directory and is listed; a file is chosen
//   a negative number                the filter is dropped, list again
//   a reply containing "*"           the filter pattern: only matching names
//                                    are shown (numbering counts all)
//   anything else                    taken as the file name itself
void fpicker(std::string& name, int plevel);
namespace filesys {
// Blanks name and runs the chooser.
void fchooser(std::string& name, int plevel);

// The length of the longest line among the first nlines counted lines of an
// open port (nlines <= -1: every line; 0: none, maxlen 0), read in pieces of
// line's length.  With hashflag lines beginning "#" are measured but not
// counted.  The port is rewound before and after.  An empty line buffer is
// given 20000 characters first.
void reclen(fileio::Ioport& port, std::string& line, int& maxlen, int nlines, bool hashflag);
// The same, with the status that ended the measuring in ios: 0 when the
// lines ran out (or nlines were counted), else the read error (which the
// port has reported), so that a reader can stop before it reads a damaged
// file again.
void reclen(fileio::Ioport& port, std::string& line, int& maxlen, int nlines, bool hashflag,
            int& ios);

// The largest number of words on any of the first maxlines lines that are
// not comment lines.  With plevel > 1 each line that raises the count is
// reported on the screen as "Line: <n> Fields: <count>", n counting the
// non-comment lines.  The port is rewound before and after.
void filecols(fileio::Ioport& port, std::string& line, int maxlines, int& maxfields, int plevel);

// True when the first character that is not a blank is "!" or "#" (a TAB is
// not a blank).
bool iscomment(std::string_view line);
}  // namespace filesys
