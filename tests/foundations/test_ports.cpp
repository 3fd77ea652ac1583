// Text ports over plain, gzip and BGZF files, and the BGZF block reader.
// Compressed fixtures are made at test time with the real gzip and bgzip, or
// built byte by byte where a test needs a block no tool writes.
#include <zlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/kvtest.hpp"
#include "foundations/bgzf.hpp"
#include "foundations/fileio.hpp"
#include "foundations/filesys.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "foundations/zlib_streams.hpp"

namespace {

using fileio::Ioport;

// Binary mode keeps CR, LF and zero bytes as given, and the length comes from the view, so bytes
// after a zero are written too. An existing file is replaced. The stream closes on return, so a
// command or a port started next sees the whole file.
void write_file(const std::string& name, std::string_view bytes) {
  std::ofstream f(name, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Copies the whole stream buffer without interpreting line ends or zero bytes. A file that is
// missing or empty gives an empty string, so callers that depend on the contents check the size or
// the bytes first.
std::string file_bytes(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// ASSERT_EQ leaves sh alone, not the test that called it: a command that exits with a nonzero
// status is recorded as a failure with its text, and the test then goes on to its next statement.
void sh(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }

// Runs f with standard output captured and returns what it printed.
std::string captured(const std::function<void()>& f) {
  // Flushing first keeps text that earlier steps left in the unit buffers out of the capture. The
  // second flush, after f, brings what f printed into the capture before it is collected. Without
  // the pair, messages could be credited to the wrong call.
  units::flush_all();
  testing::internal::CaptureStdout();
  f();
  units::flush_all();
  return testing::internal::GetCapturedStdout();
}

// The lines of a text split at LF, as compressed ports deliver them (a CR
// before the LF stays); a last line without LF counts too.
std::vector<std::string> lf_lines(const std::string& t) {
  std::vector<std::string> v;
  std::size_t b = 0;
  // An LF at the very end starts no further line: "a\n\nb\n" gives "a", "" and "b", because b then
  // equals the size and the loop stops. An empty text gives no lines.
  while (b < t.size()) {
    std::size_t e = t.find('\n', b);
    if (e == std::string::npos) e = t.size();
    v.push_back(t.substr(b, e - b));
    b = e + 1;
  }
  return v;
}

// Reads a port to its end with a buffer of cap characters; last_ios gets
// the status that ended it.  Lines lose their blank fill only.
std::vector<std::string> read_all(Ioport& p, std::size_t cap, int& last_ios) {
  std::vector<std::string> v;
  // The size of the buffer is the longest line that comes back whole, so callers pass a cap above
  // their longest line unless they mean to see it cut. The same buffer serves for every line, and
  // a read that ends with a nonzero status adds nothing to the result.
  std::string line(cap, ' ');
  for (;;) {
    int ios = 0;
    fileio::readline(p, line, ios);
    if (ios != 0) {
      last_ios = ios;
      return v;
    }
    v.emplace_back(text::rtrim(line));
  }
}

// Opens name on p for reading (ios its status) and reads it to its end as
// read_all does; returns what the opening and reading printed.
std::string open_and_read(const std::string& name, Ioport& p, std::size_t cap, std::vector<std::string>& got,
                          int& last_ios, int& ios) {
  // The status of the opening is handed back and not acted on here: reading is tried whatever it
  // is, so a test compares ios itself. All the results are written through references before
  // captured returns.
  return captured([&] {
    fileio::open_port(name, p, "r", ios);
    got = read_all(p, cap, last_ios);
  });
}

// Standard BGZF end-of-file block.
const std::string eof_block(
    "\x1f\x8b\x08\x04\x00\x00\x00\x00\x00\xff\x06\x00\x42\x43\x02\x00\x1b\x00\x03\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00",
    28);

// The window size of -15 asks zlib for raw deflate data with no header or trailer, which is what a
// BGZF block holds between its extra field and its CRC. The checks are EXPECT and not ASSERT
// because the function returns a value, and ASSERT needs a void function.
std::string deflate_raw(std::string_view data, int level) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives room for the worst case, so one call with Z_FINISH must reach Z_STREAM_END.
  // The string is then cut to the bytes really written.
  std::string out(deflateBound(&s, data.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Low byte first, as gzip and BGZF store their integers: 0x1234 becomes 34 12. Bits above the
// lowest 16 are dropped without notice.
void put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 255);
  s += static_cast<char>((v >> 8) & 255);
}
// Two halves with the low one first, so 0x01234567 becomes 67 45 23 01.
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}

// Six bytes: the two letters, the length 2 of the payload, then the payload. The block size
// therefore sits at offsets 4 and 5 of the field, where bgzf_block puts in the final value.
std::string bc_field(std::uint32_t bsize) {
  std::string f = "BC";
  put16(f, 2);
  put16(f, bsize);
  return f;
}

// One BGZF block of data.  subfields holds the extra field with "@" where
// the BC subfield with the true block size goes; xlen, bsize and isize
// override the true values when not negative.
struct Block {
  // The tests fill this struct by position, so the order of the fields matters: {data, "@", 6, 5}
  // keeps level 6 and sets xlen to 5, and {data, "@", 6, -1, -1, 70000} changes isize alone.
  std::string data;
  std::string subfields = "@";
  int level = 6;
  long xlen = -1, bsize = -1, isize = -1;
};

// The block size covers the extra field that itself contains it, so the block is built in two
// passes: the BC subfield goes in with a zero, and the value is patched once the lengths are
// known. An override changes the number written and not the bytes around it.
std::string bgzf_block(const Block& b) {
  std::string cdata = deflate_raw(b.data, b.level);
  std::string extra;
  std::size_t bc_at = std::string::npos;
  for (char c : b.subfields) {
    if (c == '@') {
      // Each "@" adds a subfield, but only the place of the last one is kept. With "@@" the first
      // therefore stays at zero and the second gets the size, which is enough for the duplicate
      // test.
      bc_at = extra.size();
      extra += bc_field(0);
    } else {
      extra += c;
    }
  }
  // BSIZE is the length of the whole block less one: 12 bytes up to and including XLEN, the extra
  // field, the deflated data, and 8 bytes of CRC and ISIZE. For the end-of-file block that is 12 +
  // 6 + 2 + 8 - 1 = 27, the 0x1b seen in eof_block.
  std::uint32_t true_bsize = static_cast<std::uint32_t>(12 + extra.size() + cdata.size() + 8 - 1);
  if (bc_at != std::string::npos) {
    std::uint32_t v = b.bsize >= 0 ? static_cast<std::uint32_t>(b.bsize) : true_bsize;
    extra[bc_at + 4] = static_cast<char>(v & 255);
    extra[bc_at + 5] = static_cast<char>(v >> 8);
  }
  // The explicit length is needed because the header contains zero bytes, at the first of which a
  // plain C string would end. The fourth byte, 4, is the gzip flag that announces an extra field.
  std::string s("\x1f\x8b\x08\x04\x00\x00\x00\x00\x00\xff", 10);
  put16(s, b.xlen >= 0 ? static_cast<std::uint32_t>(b.xlen)
                       : static_cast<std::uint32_t>(extra.size()));
  s += extra;
  s += cdata;
  // The CRC is taken over the data before compression and has no override, so a block with a false
  // isize still carries the right CRC for its data.
  put32(s, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(b.data.data()),
                                            static_cast<uInt>(b.data.size()))));
  put32(s, b.isize >= 0 ? static_cast<std::uint32_t>(b.isize)
                        : static_cast<std::uint32_t>(b.data.size()));
  return s;
}

// Opens name on a fresh unit as a byte stream.
int open_bytes(const std::string& name) {
  // newlun only names a free unit; it is taken once units::open succeeds. The caller has to close
  // the unit again, or TearDown reports it.
  int u = fileio::newlun();
  EXPECT_EQ(units::open(u, name, units::Status::old_file, true), 0);
  return u;
}

// A text of many numbered lines of varying length, larger than three BGZF
// blocks, so that lines straddle block boundaries.
std::string big_text() {
  // The numbers come from a fixed start value and unsigned arithmetic, which wraps, so every call
  // gives the same text. Each row has 5 to 74 letters after its number, which keeps lines under
  // 100 characters: a buffer of 200 holds them whole, and with no blank at a line end rtrim loses
  // nothing.
  std::string t;
  unsigned x = 12345;
  for (int i = 1; t.size() < 200000; ++i) {
    x = x * 1103515245u + 12345u;
    t += "row " + std::to_string(i) + " ";
    t.append(5 + (x >> 16) % 70, static_cast<char>('a' + i % 26));
    t += '\n';
  }
  return t;
}

// Fixture that watches for leaked units. It notes which of the units 8 to 99 are open before a
// test and expects the others to be closed after it, so a unit that was open beforehand is not
// blamed on the test. The array is indexed by unit number, hence its 100 entries.
class Ports : public testing::Test {
 protected:
  void SetUp() override {
    for (int u = 8; u <= 99; ++u) open_before_[u] = units::is_open(u);
  }
  void TearDown() override {
    // No test may leave a pool unit behind.
    for (int u = 8; u <= 99; ++u)
      if (!open_before_[u]) {
        EXPECT_FALSE(units::is_open(u)) << "unit " << u;
      }
  }
  bool open_before_[100] = {};
};

// ---------------------------------------------------------------------------

TEST_F(Ports, SameCrlfTextAsPlainGzipAndBgzf) {
  KV_NEED_TOOL("gzip");
  KV_NEED_TOOL("bgzip");
  const std::string t = "id  name\r\n1 alpha\r\n\r\n2 beta gamma\r\nlast\r\n";
  write_file("crlf.txt", t);
  sh("gzip -c crlf.txt > crlf.txt.gz");
  sh("bgzip -c crlf.txt > crlf.bgz");
  const std::vector<std::string> plain = {"id  name", "1 alpha", "", "2 beta gamma", "last"};
  // Plain ports take CR LF as one line end, while compressed ports split at the LF alone and leave
  // the CR in the line. The empty third line therefore comes back as "\r" from the gzip and BGZF
  // files.
  std::vector<std::string> with_cr;
  for (const auto& l : plain) with_cr.push_back(l + "\r");

  struct Case {
    const char* name;
    int type;
    const std::vector<std::string>* lines;
  };
  for (const Case& c : {Case{"crlf.txt", 1, &plain}, Case{"crlf.txt.gz", 2, &with_cr},
                        Case{"crlf.bgz", 3, &with_cr}}) {
    SCOPED_TRACE(c.name);
    Ioport p;
    // Starting ios at 99 shows that open_port sets it: a success that left the variable alone
    // would not compare equal to 0.
    int ios = 99, last = 0;
    std::vector<std::string> got;
    std::string out = open_and_read(c.name, p, 80, got, last, ios);
    EXPECT_EQ(out, "");
    EXPECT_EQ(ios, 0);
    EXPECT_EQ(p.type, c.type);
    EXPECT_EQ(got, *c.lines);
    EXPECT_EQ(last, -1);
    // Compressed ports count the bytes consumed, line ends included, and
    // report -1 once the data has ended.
    EXPECT_EQ(fileio::port_position(p), c.type == 1 ? 0 : -1);
    fileio::close_port(p, ios);
    EXPECT_EQ(ios, 0);
  }
}

// isgzipped answers 0 for plain or unreadable files, 1 for gzip and 2 for BGZF, one less than the
// type an opened port gets for the same kind of file. It opens the file to look at it, so each way
// out must give the unit back.
TEST_F(Ports, CompressionTestClosesItsUnitOnEveryPath) {
  // The subfield is named XY and the answer is still 2: the compression test does not look for BC,
  // which the block reader insists on later.
  std::string bgzf_like_xy("\x1f\x8b\x08\x04\x00\x00\x00\x00\x00\xff\x06\x00XY\x02\x00\x00\x00", 18);
  // Here the tenth byte is 3 where the header above has 255, and the file counts as gzip although
  // its subfield is BC. B and C are written as \x42 and \x43 because they are hex digits: typed as
  // letters right after an escape they would become part of it.
  std::string os3_extra("\x1f\x8b\x08\x04\x00\x00\x00\x00\x00\x03\x06\x00\x42\x43\x02\x00", 16);
  struct Case {
    const char* name;
    const char* bytes;
    std::size_t n;
    int kind;
    const char* message;
  };
  // The sizes are given by hand since several headers contain zero bytes. Files of 0, 1 and 2
  // bytes are too short for the header and are reported; six bytes of ordinary text are enough to
  // be recognised as plain in silence.
  const Case cases[] = {
      {"k0", "", 0, 0, "ERROR: Could not read header of \"k0\".\n"},
      {"k1", "x", 1, 0, "ERROR: Could not read header of \"k1\".\n"},
      {"k2", "\x1f\x8b", 2, 0, "ERROR: Could not read header of \"k2\".\n"},
      {"text", "hello\n", 6, 0, ""},
      {"gzhead", "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10, 1, ""},
      {"xy", bgzf_like_xy.data(), bgzf_like_xy.size(), 2, ""},
      {"os3", os3_extra.data(), os3_extra.size(), 1, ""},
  };
  // newlun returns the lowest free unit and does not reserve it. Getting the same number after
  // each call shows that the unit used inside isgzipped was closed.
  const int first = fileio::newlun();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(c.name, std::string_view(c.bytes, c.n));
    int kind = -1;
    EXPECT_EQ(captured([&] { kind = fileio::isgzipped(c.name); }), c.message);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(fileio::newlun(), first);
  }
  int kind = -1;
  // The blanks around the name are dropped before the file is looked up, and the message quotes
  // the trimmed name.
  EXPECT_EQ(captured([&] { kind = fileio::isgzipped("  nosuch  "); }),
            "ERROR: Cannot open \"nosuch\".\n");
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(fileio::newlun(), first);
}

TEST_F(Ports, ShortFileOpensPlainWithoutAMessage) {
  // Files too short for the gzip magic are plain text: an empty or a
  // one-line file reads as any other, with no error.
  struct Case {
    const char* bytes;
    std::vector<std::string> lines;
  };
  // Called directly, isgzipped prints an error for files this short; open_port must settle on a
  // plain port without passing that message on. An empty file has no lines at all, while a lone CR
  // LF is one empty line.
  const Case cases[] = {{"", {}}, {"a", {"a"}}, {"ab", {"ab"}}, {"\r\n", {""}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    write_file("f", c.bytes);
    Ioport p;
    int ios = 99, last = 0;
    std::vector<std::string> got;
    std::string out = open_and_read("f", p, 10, got, last, ios);
    EXPECT_EQ(out, "");
    EXPECT_EQ(ios, 0);
    EXPECT_EQ(p.type, 1);
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(last, -1);
    fileio::close_port(p, ios);
  }
}

TEST_F(Ports, BlankOrMissingNameOpensNothing) {
  Ioport p;
  // The port starts with a name of its own to show that a blank file name is refused before
  // anything in the port is changed: afterwards the name is still "keep" and the type still 0.
  p.name = text::pad("keep", fileio::name_length);
  int ios = 0;
  EXPECT_EQ(captured([&] { fileio::open_port("   ", p, "r", ios); }),
            "ERROR: No file name given.\n");
  EXPECT_EQ(ios, 1);
  EXPECT_EQ(text::rtrim(p.name), "keep");
  EXPECT_EQ(p.type, 0);

  // A missing file is left to the caller to report, once, in its own words;
  // the compression test alone still says so.
  EXPECT_EQ(captured([&] { fileio::open_port("absent.txt", p, "r", ios); }), "");
  // Only the sign is checked, since the positive number comes from the failed opening. Negative
  // values are the statuses that reading uses for ends and errors.
  EXPECT_GT(ios, 0);
  EXPECT_EQ(captured([&] { EXPECT_EQ(fileio::isgzipped("absent.txt"), 0); }),
            "ERROR: Cannot open \"absent.txt\".\n");
  // TearDown checks that no unit stayed open.
}

TEST_F(Ports, PlainLineEndsGiveTheSameLines) {
  // The fourth text mixes the styles: CR LF ends "one", LF ends "two", and the CR after that LF
  // has no LF behind it, so it ends an empty line before "four". Taking LF CR as a single end
  // would lose that line.
  const char* texts[] = {"one\ntwo\n\nfour", "one\r\ntwo\r\n\r\nfour", "one\rtwo\r\rfour",
                         "one\r\ntwo\n\rfour\n"};
  for (const char* t : texts) {
    SCOPED_TRACE(testing::PrintToString(std::string(t)));
    write_file("ends.txt", t);
    Ioport p;
    int ios = 0, last = 0;
    fileio::open_port("ends.txt", p, "r", ios);
    ASSERT_EQ(ios, 0);
    EXPECT_EQ(read_all(p, 20, last), (std::vector<std::string>{"one", "two", "", "four"}));
    EXPECT_EQ(last, -1);
    fileio::close_port(p, ios);
  }
}

// A whole file read at once gives the lines a line-by-line read gives, on
// every port type, whatever the line ends and however long the lines.
TEST_F(Ports, ReadTextGivesTheLinesOfReadline) {
  const std::string long_line(200000, 'x');  // longer than one piece of the read
  const std::vector<std::string> texts = {
      "one\ntwo\n\nfour", "one\r\ntwo\r\n\r\nfour", "one\rtwo\r\rfour\r", "one\r\ntwo\n\rfour\n",
      "", "\n", "a\n" + long_line + "\nb\n" + long_line, big_text()};
  for (std::size_t k = 0; k < texts.size(); ++k) {
    SCOPED_TRACE(k);
    write_file("whole.txt", texts[k]);
    Ioport p;
    int ios = 0, last = 0;
    fileio::open_port("whole.txt", p, "r", ios);
    ASSERT_EQ(ios, 0);
    // The buffer of 300000 is longer than the 200000 characters of long_line, so this reference
    // reading cuts nothing. It leaves the port at its end, and the rewind that follows lets
    // read_text start from the first byte.
    const std::vector<std::string> by_line = read_all(p, 300000, last);
    fileio::rewind_port(p, ios);
    // Old contents must be replaced and not added to, which the empty file shows best: there the
    // result has to be empty.
    std::string whole = "left from before";
    fileio::read_text(p, whole, ios);
    EXPECT_EQ(ios, 0);
    fileio::close_port(p, ios);
    std::vector<std::string> got;
    std::size_t at = 0;
    std::string_view l;
    while (fileio::next_line(whole, at, l)) got.emplace_back(text::rtrim(l));
    EXPECT_EQ(got, by_line);
    // read_text closes a last line that has no end of its own with an LF, so code that walks the
    // text can rely on one after every line. An empty file gets none, as it has no line to close.
    EXPECT_TRUE(whole.empty() || whole.back() == '\n');
  }
}

TEST_F(Ports, ReadTextOfCompressedPorts) {
  KV_NEED_TOOL("gzip");
  KV_NEED_TOOL("bgzip");
  // The text ends in the middle of a line, so the result must be one LF longer than the file. All
  // else comes through unchanged, across many pieces of decompressed data.
  const std::string t = big_text() + "last without its end";
  write_file("whole.txt", t);
  sh("gzip -c whole.txt > whole.txt.gz");
  sh("bgzip -c whole.txt > whole.bgz");
  for (const char* name : {"whole.txt.gz", "whole.bgz"}) {
    SCOPED_TRACE(name);
    Ioport p;
    int ios = 0;
    fileio::open_port(name, p, "r", ios);
    ASSERT_EQ(ios, 0);
    std::string whole;
    fileio::read_text(p, whole, ios);
    EXPECT_EQ(ios, 0);
    EXPECT_EQ(whole, t + "\n");
    fileio::close_port(p, ios);
  }
}

TEST_F(Ports, LongLinesAdvancingAndNonAdvancing) {
  KV_NEED_TOOL("gzip");
  KV_NEED_TOOL("bgzip");
  const std::string l100 = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += static_cast<char>('A' + i % 26);
    return s;
  }();
  const std::string l30(30, 'x'), l60 = l100.substr(40, 60);
  // The last line has no line end.
  const std::string t = "short\n" + l100 + "\n" + l30 + "\n" + l60 + "\nend";
  write_file("long.txt", t);
  sh("gzip -c long.txt > long.gz");
  sh("bgzip -c long.txt > long.bgz");

  // Advancing reads keep the first 30 characters and skip to the next line, with status 0 whether
  // or not something was cut.
  const std::vector<std::pair<std::string, int>> advancing = {
      {"short", 0}, {l100.substr(0, 30), 0}, {l30, 0}, {l60.substr(0, 30), 0}, {"end", 0}};
  // Without advancing, status 0 means the buffer was filled and the line goes on, and -2 means its
  // end was reached. The 100 characters come as 30, 30, 30 and 10, with -2 on the last piece.
  // Lines of exactly 30 and 60 get their -2 with the piece that completes them, so no empty piece
  // follows.
  const std::vector<std::pair<std::string, int>> pieces = {
      {"short", -2},           {l100.substr(0, 30), 0}, {l100.substr(30, 30), 0},
      {l100.substr(60, 30), 0}, {l100.substr(90), -2},   {l30, -2},
      {l60.substr(0, 30), 0},   {l60.substr(30), -2},    {"end", -2}};

  for (const char* name : {"long.txt", "long.gz", "long.bgz"}) {
    for (const char* adv : {"yes", "no"}) {
      SCOPED_TRACE(std::string(name) + " advance=" + adv);
      const auto& expect = std::string(adv) == "yes" ? advancing : pieces;
      Ioport p;
      int ios = 0;
      fileio::open_port(name, p, "r", ios);
      ASSERT_EQ(ios, 0);
      std::string line(30, ' ');
      std::vector<std::pair<std::string, int>> got;
      for (;;) {
        fileio::readline(p, line, adv, ios);
        // -2 ends a line and not the file, so the loop goes on after it. Any other nonzero status
        // stops it, and the check below requires that to be -1.
        if (ios != 0 && ios != -2) break;
        got.emplace_back(std::string(text::rtrim(line)), ios);
      }
      EXPECT_EQ(ios, -1);
      EXPECT_EQ(got, expect);
      fileio::close_port(p, ios);
    }
  }
}

TEST_F(Ports, CompressedPositionCountsConsumedBytes) {
  KV_NEED_TOOL("bgzip");
  write_file("pos.txt", "abc\n" + std::string(50, 'z') + "\nq\n");
  sh("bgzip -c pos.txt > pos.bgz");
  Ioport p;
  int ios = 0;
  fileio::open_port("pos.bgz", p, "r", ios);
  EXPECT_EQ(fileio::port_position(p), 0);
  std::string line(10, ' ');
  fileio::readline(p, line, ios);
  // The position includes line ends and skipped text: 4 bytes for "abc" and its LF, then 50 + 1
  // more make 55 although the buffer took 10 of them, and "q" with its LF makes 57. The
  // non-advancing read consumes that LF too, as its -2 shows.
  EXPECT_EQ(fileio::port_position(p), 4);
  fileio::readline(p, line, ios);  // 10 of 50 kept, the rest skipped
  EXPECT_EQ(fileio::port_position(p), 55);
  fileio::readline(p, line, "no", ios);
  EXPECT_EQ(ios, -2);
  EXPECT_EQ(text::rtrim(line), "q");
  EXPECT_EQ(fileio::port_position(p), 57);
  fileio::close_port(p, ios);
}

TEST_F(Ports, LinesAcrossBgzfBlocksComeBackWhole) {
  KV_NEED_TOOL("bgzip");
  const std::string t = big_text();
  // bgzip cuts its input every 65280 bytes: make sure a line spans a cut.
  const std::size_t cut = 65280;
  // If the last byte before the cut were an LF, the second block would start with a fresh line and
  // the test would prove nothing. The text has a little over 200000 bytes, so it fills four blocks
  // and the count goes from -1 to 3; the end-of-file block is not counted.
  ASSERT_NE(t[cut - 1], '\n');
  write_file("big.txt", t);
  sh("bgzip -c big.txt > big.bgz");
  Ioport p;
  int ios = 0, last = 0;
  std::vector<std::string> got;
  std::string out = open_and_read("big.bgz", p, 200, got, last, ios);
  EXPECT_EQ(out, "");
  EXPECT_EQ(p.type, 3);
  EXPECT_EQ(got, lf_lines(t));
  EXPECT_EQ(last, -1);
  // Blocks are counted from -1 at open (no operation resets the count).
  EXPECT_EQ(p.blocks_read, -1 + static_cast<std::int64_t>((t.size() + cut - 1) / cut));
  // Reading on after the end-of-file block stays quiet.
  std::string line(10, ' ');
  EXPECT_EQ(captured([&] { fileio::readline(p, line, ios); }), "");
  EXPECT_EQ(ios, -1);
  fileio::close_port(p, ios);
}

TEST_F(Ports, BgzfCutBeforeEofBlockSaysSoOnce) {
  KV_NEED_TOOL("bgzip");
  const std::string t = big_text();
  write_file("cut.txt", t);
  sh("bgzip -c cut.txt > cut.full");
  std::string z = file_bytes("cut.full");
  // Checks that the last 28 bytes written by the tool are the same end block the tests use, so
  // that cutting them off removes that block and nothing of the data.
  ASSERT_EQ(z.substr(z.size() - 28), eof_block);
  write_file("cut.bgz", z.substr(0, z.size() - 28));
  Ioport p;
  int ios = 0, last = 0;
  std::vector<std::string> got;
  std::string out = open_and_read("cut.bgz", p, 200, got, last, ios);
  // The lines are all there, but the file has lost its end: the read ends
  // with an error, not with the end of the data, so no reader takes it
  // for the whole file.
  EXPECT_EQ(got, lf_lines(t));
  EXPECT_EQ(out, "ERROR: Could not read file!\n");
  EXPECT_EQ(last, -94);
  EXPECT_EQ(fileio::port_position(p), -1);
  fileio::close_port(p, ios);
}

TEST_F(Ports, BgzfReadsOnPastBlocksOfNoData) {
  // "two" is split between the blocks, so a reader that stops at an empty block, or takes it for
  // the end of a line, gives itself away by a missing or broken "two".
  const std::string one = bgzf_block({"one\ntw"});
  const std::string two = bgzf_block({"o\nthree\n"});
  const std::string empty = bgzf_block({""});
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
    int ios;
    std::string message;
  };
  const std::vector<std::string> all{"one", "two", "three"};
  // An end-of-file block counts as the end only when nothing follows it, so files joined together
  // read as one. Data that ends without such a block gives -94 after its last full line. In the
  // last case "tw" has no end when the error comes, and it is not delivered.
  const Case cases[] = {
      {"one file", one + two + eof_block, all, -1, ""},
      {"two files joined", one + eof_block + two + eof_block, all, -1, ""},
      {"empty blocks inside", one + empty + empty + two + eof_block, all, -1, ""},
      {"empty block first", empty + one + two + eof_block, all, -1, ""},
      {"end-of-file blocks only", eof_block + eof_block, {}, -1, ""},
      {"cut at a block boundary", one + two, all, -94, "ERROR: Could not read file!\n"},
      {"joined, second cut", one + eof_block + two, all, -94, "ERROR: Could not read file!\n"},
      {"cut after an empty block inside", one + empty + two.substr(0, 5), {"one"}, -94,
       "ERROR: Could not read file!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("joined.bgz", c.bytes);
    Ioport p;
    int ios = 0, last = 0;
    std::vector<std::string> got;
    const std::string out = open_and_read("joined.bgz", p, 40, got, last, ios);
    EXPECT_EQ(p.type, 3);
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(last, c.ios);
    EXPECT_EQ(out, c.message);
    // Measuring the lines stops at the same error and says so once.
    if (c.ios != -1) {
      int maxlen = 0;
      std::string buf(40, ' ');
      // reclen gets the port just as the failed read left it. It has to meet the error again,
      // print the message a single time and return the status, and not take a damaged file as
      // measured.
      EXPECT_EQ(captured([&] { filesys::reclen(p, buf, maxlen, -1, false, ios); }), c.message);
      EXPECT_EQ(ios, c.ios);
    }
    fileio::close_port(p, ios);
  }
}

TEST_F(Ports, BgzfJoinedFilesFromTheTool) {
  KV_NEED_TOOL("bgzip");
  const std::string t = big_text();
  // The cut at 100000 takes no notice of line ends, so a line may begin in the first file and
  // finish in the second, with the end-of-file block of the first between its halves.
  write_file("j1.txt", t.substr(0, 100000));
  write_file("j2.txt", t.substr(100000));
  sh("bgzip -c j1.txt > j.bgz && bgzip -c j2.txt >> j.bgz");
  Ioport p;
  int ios = 0, last = 0;
  std::vector<std::string> got;
  const std::string out = open_and_read("j.bgz", p, 200, got, last, ios);
  EXPECT_EQ(out, "");
  EXPECT_EQ(got, lf_lines(t));
  EXPECT_EQ(last, -1);
  fileio::close_port(p, ios);
}

TEST_F(Ports, BgzfSeekToABlockOfNoDataReadsOn) {
  const std::string one = bgzf_block({"one\n"});
  const std::string empty = bgzf_block({""});
  write_file("seek.bgz", one + empty + bgzf_block({"two\n"}) + eof_block);
  Ioport p;
  int ios = 0;
  fileio::open_port("seek.bgz", p, "r", ios);
  std::string line(10, ' ');
  std::string out = captured([&] {
    // Both arguments count from 1: the first byte of the empty block comes right after the block
    // "one", hence size + 1, and the 1 stands for the first byte inside the block. The seek itself
    // succeeds, and the next read goes on into the block of "two".
    bgzf::bgzf_seek(p, static_cast<std::int64_t>(one.size()) + 1, 1, ios);
  });
  EXPECT_EQ(ios, 0);
  fileio::readline(p, line, ios);
  EXPECT_EQ(ios, 0);
  EXPECT_EQ(text::rtrim(line), "two");
  fileio::readline(p, line, ios);
  EXPECT_EQ(ios, -1);
  EXPECT_EQ(out, "");
  fileio::close_port(p, ios);
}

TEST_F(Ports, BgzfSeekToVirtualOffsets) {
  KV_NEED_TOOL("bgzip");
  const std::string t = big_text();
  write_file("seek.txt", t);
  sh("bgzip -c seek.txt > seek.bgz");
  sh("bgzip -r seek.bgz");
  // .gzi: a little-endian count, then (compressed, uncompressed) offset
  // pairs of every block after the first.
  const std::string gzi = file_bytes("seek.bgz.gzi");
  auto u64 = [&](std::size_t at) {
    std::uint64_t v = 0;
    // Runs from the highest byte down, shifting what is there to the left, to undo the
    // little-endian order. The cast to unsigned char matters: a byte above 127 in a signed char
    // would spread ones over the upper bits.
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(gzi[at + i]);
    return v;
  };
  ASSERT_GE(gzi.size(), 8u);
  const std::uint64_t n = u64(0);
  ASSERT_GE(n, 2u);
  ASSERT_EQ(gzi.size(), 8 + 16 * n);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks = {{0, 0}};
  // The index leaves out the first block, so the list was started with {0, 0} for it. Entry k then
  // describes block k, with its offset in the file first and its offset in the text second.
  for (std::uint64_t i = 0; i < n; ++i) blocks.emplace_back(u64(8 + 16 * i), u64(16 + 16 * i));

  // Virtual offset of uncompressed byte u (0-based).
  auto voffset = [&](std::uint64_t u) {
    // Finds the last block that starts at or before u. A position exactly on a boundary belongs to
    // the later block: with blocks starting at 0 and 65280, u = 65280 gives block 1 and offset 0
    // in it, not an offset past the end of block 0.
    std::size_t k = 0;
    while (k + 1 < blocks.size() && blocks[k + 1].second <= u) ++k;
    // The file offset of the block goes above the low 16 bits, and the offset inside the block
    // goes into them. The blocks cut by bgzip hold 65280 bytes, so the second part fits.
    return (blocks[k].first << 16) | (u - blocks[k].second);
  };
  auto rest_of_line = [&](std::uint64_t u) {
    return t.substr(u, t.find('\n', u) - u);
  };

  std::vector<std::uint64_t> targets = {0, 7};
  for (std::size_t k = 1; k < blocks.size(); ++k) {
    const std::uint64_t b = blocks[k].second;
    targets.push_back(b);                             // a block boundary
    // The search starts 100 bytes into the block and stops at the next LF; the byte after it is
    // the start of a line well away from the boundary.
    const std::uint64_t start = t.find('\n', b + 100) + 1;  // a line start
    targets.push_back(start);
    targets.push_back(start + 4);                     // inside that line
  }

  Ioport p;
  int ios = 0;
  fileio::open_port("seek.bgz", p, "r", ios);
  ASSERT_EQ(p.type, 3);
  std::string line(200, ' ');
  for (std::uint64_t u : targets) {
    SCOPED_TRACE(u);
    const std::uint64_t v = voffset(u);
    std::string out = captured([&] {
      // A virtual offset counts from 0 and bgzf_seek from 1, so each half gets 1 added. The same
      // holds for block_start, which is compared with the first half plus one below.
      bgzf::bgzf_seek(p, static_cast<std::int64_t>(v >> 16) + 1,
                      static_cast<std::int64_t>(v & 65535) + 1, ios);
    });
    EXPECT_EQ(out, "");
    ASSERT_EQ(ios, 0);
    EXPECT_EQ(p.block_start, static_cast<std::int64_t>(v >> 16) + 1);
    fileio::readline(p, line, ios);
    EXPECT_EQ(ios, 0);
    EXPECT_EQ(text::rtrim(line), rest_of_line(u));
    // Reading goes on with the next line, across blocks as needed.
    fileio::readline(p, line, ios);
    EXPECT_EQ(ios, 0);
    EXPECT_EQ(text::rtrim(line), rest_of_line(t.find('\n', u) + 1));
  }

  // The end-of-file block: -1, and reading there stays at the end.
  const std::int64_t eof_at = static_cast<std::int64_t>(file_bytes("seek.bgz").size()) - 28 + 1;
  EXPECT_EQ(captured([&] { bgzf::bgzf_seek(p, eof_at, 1, ios); }), "");
  EXPECT_EQ(ios, -1);
  EXPECT_EQ(fileio::port_position(p), -1);
  EXPECT_EQ(captured([&] { fileio::readline(p, line, ios); }), "");
  EXPECT_EQ(ios, -1);

  // BGZF ports are not positioned by seek_port.
  fileio::seek_port(p, 10, ios);
  EXPECT_EQ(ios, -1);
  EXPECT_EQ(fileio::port_position(p), -1);
  fileio::close_port(p, ios);
}

TEST_F(Ports, SeekAndRewindOnEachPortType) {
  KV_NEED_TOOL("gzip");
  KV_NEED_TOOL("bgzip");
  // The first line takes 11 bytes with its LF, so "second line" starts at offset 11. Offset 14
  // skips "sec", and the gzip read after that seek gives "ond line".
  const std::string t = "first line\nsecond line\nthird line\n";
  write_file("sr.txt", t);
  sh("gzip -c sr.txt > sr.gz");
  sh("bgzip -c sr.txt > sr.bgz");
  std::string line(40, ' ');
  for (const char* name : {"sr.txt", "sr.gz", "sr.bgz"}) {
    SCOPED_TRACE(name);
    Ioport p;
    int ios = 0;
    fileio::open_port(name, p, "r", ios);
    fileio::readline(p, line, ios);
    fileio::readline(p, line, ios);
    EXPECT_EQ(text::rtrim(line), "second line");
    fileio::rewind_port(p, ios);
    EXPECT_EQ(ios, 0);
    EXPECT_EQ(fileio::port_position(p), 0);
    fileio::readline(p, line, ios);
    EXPECT_EQ(text::rtrim(line), "first line");
    if (p.type == 1) {  // no effect on plain ports
      // The seek reports success but does not move a plain port: the next read gives the second
      // line, simply the one after "first line".
      fileio::seek_port(p, 30, ios);
      EXPECT_EQ(ios, 0);
      fileio::readline(p, line, ios);
      EXPECT_EQ(text::rtrim(line), "second line");
    } else if (p.type == 2) {
      fileio::seek_port(p, 14, ios);
      EXPECT_EQ(ios, 0);
      EXPECT_EQ(fileio::port_position(p), 14);
      fileio::readline(p, line, ios);
      EXPECT_EQ(text::rtrim(line), "ond line");
      // A negative target is refused with -1, and the port then counts as being at its end: its
      // position is -1 and not the 14 of the earlier seek.
      fileio::seek_port(p, -5, ios);
      EXPECT_EQ(ios, -1);
      EXPECT_EQ(fileio::port_position(p), -1);
    }
    fileio::close_port(p, ios);
    EXPECT_EQ(ios, 0);
  }
}

TEST_F(Ports, GzipLastLineWithoutLineEnd) {
  KV_NEED_TOOL("gzip");
  write_file("nolf.txt", "a b\nlast words");
  sh("gzip -c nolf.txt > nolf.gz");
  Ioport p;
  int ios = 0, last = 0;
  fileio::open_port("nolf.gz", p, "r", ios);
  EXPECT_EQ(read_all(p, 40, last), (std::vector<std::string>{"a b", "last words"}));
  EXPECT_EQ(last, -1);
  fileio::close_port(p, ios);
}

TEST_F(Ports, ConcatenatedGzipMembersReadAsOne) {
  KV_NEED_TOOL("gzip");
  // Each gzip run writes a member of its own, and "two" is split between them. A reader that
  // stopped after the first member would give "one" and "tw".
  write_file("m1.txt", "one\ntw");
  write_file("m2.txt", "o\nthree\n");
  sh("gzip -c m1.txt > cat.gz && gzip -c m2.txt >> cat.gz");
  Ioport p;
  int ios = 0, last = 0;
  fileio::open_port("cat.gz", p, "r", ios);
  EXPECT_EQ(p.type, 2);
  EXPECT_EQ(read_all(p, 40, last), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(last, -1);
  fileio::close_port(p, ios);
}

TEST_F(Ports, DamagedGzipIsAnErrorNotAnEnd) {
  KV_NEED_TOOL("gzip");
  const std::string t = big_text();
  write_file("dmg.txt", t);
  sh("gzip -c dmg.txt > dmg.full");
  const std::string z = file_bytes("dmg.full");
  // Half of the file leaves a valid gzip header, so the port opens as type 2 and the damage shows
  // only while reading. Status -3 sets it apart from the -1 of a normal end, and the lines before
  // the cut are still delivered.
  write_file("dmg.gz", z.substr(0, z.size() / 2));
  Ioport p;
  int ios = 0, last = 0;
  std::vector<std::string> got;
  std::string out = open_and_read("dmg.gz", p, 200, got, last, ios);
  EXPECT_EQ(p.type, 2);
  EXPECT_EQ(last, -3);
  EXPECT_EQ(out, "ERROR: Could not read \"dmg.gz\": unexpected end of file\n");
  EXPECT_FALSE(got.empty());
  EXPECT_LT(got.size(), lf_lines(t).size());
  EXPECT_EQ(fileio::port_position(p), -1);
  fileio::close_port(p, ios);  // zlib's close reports the damage too
}

TEST_F(Ports, DataLengthCountsDecompressedBytes) {
  KV_NEED_TOOL("gzip");
  const std::string t = big_text();
  write_file("len.txt", t);
  // Two members in one file, each with its own length in its trailer. The length at the end of the
  // file describes the last member alone, so the doubled result needs both to be counted.
  sh("gzip -c len.txt > len.gz && cat len.gz len.gz > len2.gz");
  const std::string z = file_bytes("len.gz");
  write_file("lencut.gz", z.substr(0, z.size() / 2));
  struct Case {
    const char* file;
    std::int64_t length;
    int ios;
  };
  const Case cases[] = {
      {"len.txt", static_cast<std::int64_t>(t.size()), 0},      // plain: its size
      {"len.gz", static_cast<std::int64_t>(t.size()), 0},       // gzip: decompressed
      {"len2.gz", 2 * static_cast<std::int64_t>(t.size()), 0},  // members joined
      {"len_missing.gz", 0, -1},
  };
  for (const Case& c : cases) {
    // Both variables start with values that no case expects, so one that the call left unset would
    // show up in the comparison.
    std::int64_t length = -5;
    int ios = 5;
    zlib_streams::fgz_data_length(c.file, length, ios);
    EXPECT_EQ(length, c.length) << c.file;
    EXPECT_EQ(ios, c.ios) << c.file;
  }
  // A damaged file: an error, with no more than the bytes there are.
  std::int64_t length = -5;
  int ios = 0;
  zlib_streams::fgz_data_length("lencut.gz", length, ios);
  EXPECT_EQ(ios, -1);
  EXPECT_GE(length, 0);
  EXPECT_LT(length, static_cast<std::int64_t>(t.size()));
}

TEST_F(Ports, GzipIntegersAreLittleEndian) {
  KV_NEED_TOOL("gzip");
  std::string b;
  // The integers take 12 bytes and the two halves of the long one 8, which is the position 20
  // expected below. The -2 is stored as fe ff ff ff, and the 64-bit value has its low half first,
  // so a reader that swaps bytes or halves gives another number.
  put32(b, 1);
  put32(b, static_cast<std::uint32_t>(-2));
  put32(b, 0x7fffffffu);
  put32(b, 0x89abcdefu);  // low half of the 64-bit value
  put32(b, 0x01234567u);  // high half
  b += "\x05\x06";        // a partial integer
  write_file("ints.bin", b);
  sh("gzip -c ints.bin > ints.bin.gz");
  Ioport p;
  int ios = 0;
  zlib_streams::fgz_open("ints.bin.gz", "rb", p, ios);
  ASSERT_EQ(ios, 0);
  EXPECT_EQ(p.type, 2);
  // A port opened through zlib directly takes no unit from the pool, so -1 stands in the unit
  // field.
  EXPECT_EQ(p.unit, -1);
  std::int32_t v = 0;
  for (std::int32_t want : {1, -2, 0x7fffffff}) {
    zlib_streams::fgz_read_integer(p, v, ios);
    EXPECT_EQ(ios, 0);
    EXPECT_EQ(v, want);
  }
  std::int64_t w = 0;
  zlib_streams::fgz_read_longint(p, w, ios);
  EXPECT_EQ(ios, 0);
  EXPECT_EQ(w, 0x0123456789abcdefLL);
  EXPECT_EQ(p.position, 20);
  // Two bytes are left where an integer needs four. The partial value is dropped: v is set to 0,
  // the status is that of the end, and the position becomes -1. A further read stays at the end.
  zlib_streams::fgz_read_integer(p, v, ios);
  EXPECT_EQ(ios, -1);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(p.position, -1);
  zlib_streams::fgz_read_integer(p, v, ios);
  EXPECT_EQ(ios, -1);
  zlib_streams::fgz_close(p, ios);
  EXPECT_EQ(ios, 0);
  zlib_streams::fgz_close(p, ios);  // a second close does nothing
  EXPECT_EQ(ios, 0);
  EXPECT_EQ(p.gz_handle, nullptr);

  zlib_streams::fgz_open("no/such/file.gz", "rb", p, ios);
  EXPECT_EQ(ios, -1);
}

TEST_F(Ports, WritingPorts) {
  // A plain port for a new file, with an open line continued.
  Ioport p;
  int ios = 0;
  EXPECT_EQ(captured([&] { fileio::open_port("w.txt", p, "w", ios); }), "");
  ASSERT_EQ(ios, 0);
  EXPECT_EQ(p.type, 1);
  EXPECT_EQ(p.action, 'w');
  fileio::writeline(p, "alpha", ios);
  // With "no" the line stays open, and the next write continues it and closes it, so "be" and "ta"
  // make a single line. "alpha" has its LF from the default, advancing form.
  fileio::writeline(p, "be", "no", ios);
  fileio::writeline(p, "ta", ios);
  fileio::close_port(p, ios);
  EXPECT_EQ(file_bytes("w.txt"), "alpha\nbeta\n");
  // An existing plain file is not overwritten.
  fileio::open_port("w.txt", p, "w", ios);
  // Opening for writing needs a new file: the second attempt on w.txt fails, and the bytes
  // compared afterwards show that the first contents were not touched.
  EXPECT_NE(ios, 0);
  fileio::close_port(p, ios);
  EXPECT_EQ(file_bytes("w.txt"), "alpha\nbeta\n");

  // gzip: trimmed text, LF unless non-advancing.
  zlib_streams::fgz_open("w.gz", "wb", p, ios);
  ASSERT_EQ(ios, 0);
  // A line of 70000 characters shows that fgz_write does not cut long text. The reading buffer
  // below has exactly that size, so a character lost or added would show.
  const std::string longer(70000, 'k');
  zlib_streams::fgz_write(p, "one   ", ios);
  zlib_streams::fgz_write(p, "tw", "no", ios);
  zlib_streams::fgz_write(p, "o", ios);
  zlib_streams::fgz_write(p, longer, ios);
  EXPECT_EQ(ios, 0);
  zlib_streams::fgz_close(p, ios);
  EXPECT_EQ(ios, 0);
  int last = 0;
  fileio::open_port("w.gz", p, "r", ios);
  EXPECT_EQ(p.type, 2);
  EXPECT_EQ(read_all(p, 70000, last), (std::vector<std::string>{"one", "two", longer}));
  fileio::close_port(p, ios);
}

TEST_F(Ports, ReadBigRealTellsAnIncompleteMatrix) {
  const float vals[5] = {1.5f, -2.0f, 0.0f, 3.25f, 1e-3f};
  write_file("grm.bin", std::string_view(reinterpret_cast<const char*>(vals), sizeof vals));
  const int u = open_bytes("grm.bin");
  std::vector<float> v;
  EXPECT_EQ(fileio::readbigreal(u, 3, v), 3);
  // The values are stored from index 1, so three of them need a vector of four. The return value
  // is the number really read.
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[1], 1.5f);
  EXPECT_EQ(v[3], 0.0f);
  // Two values remain; ask for four.
  EXPECT_EQ(fileio::readbigreal(u, 4, v), 2);
  EXPECT_EQ(v[1], 3.25f);
  EXPECT_EQ(v[2], 1e-3f);
  EXPECT_TRUE(std::isnan(v[3]));
  EXPECT_TRUE(std::isnan(v[4]));
  units::close(u);
}

// --- BGZF blocks built by hand ----------------------------------------------

TEST_F(Ports, BadMagicNumber) {
  // The message prints the first four bytes in decimal: 0x50 and 0x4b are 80 and 75. The length 14
  // is needed because the bytes contain zeros.
  write_file("zip.bin", std::string("\x50\x4b\x03\x04\x14\x00\x00\x00\x08\x00rest", 14));
  const int u = open_bytes("zip.bin");
  std::vector<unsigned char> cdata(bgzf::cdata_size);
  int clen = 0, ios = 0;
  std::uint32_t isize = 0, crc = 0;
  EXPECT_EQ(captured([&] { bgzf::read_bgzf_block(u, cdata.data(), clen, isize, crc, ios); }),
            "ERROR: Bad magic number! Expected 31-139-8-4 but read 80-75-3-4\n");
  EXPECT_EQ(ios, -99);
  units::close(u);
}

TEST_F(Ports, BlockErrors) {
  const std::string data = "chr1\t100\tA\tG\n";
  const std::string deflated = deflate_raw(data, 6);
  const std::string clen = std::to_string(deflated.size());
  // A BC subfield that claims and holds three bytes. Its length agrees with XLEN, so the reader
  // gets as far as the rule that the payload must have 2 bytes.
  std::string slen3 = "BC";
  put16(slen3, 3);
  slen3 += "abc";
  std::string xy = "XY";
  put16(xy, 2);
  xy += "zz";
  struct Case {
    const char* what;
    Block block;
    int ios;
    std::string message;
  };
  // Most blocks here break one rule, and each kind of damage has its own message. BSIZE 24 means
  // 25 bytes in all; after 12 for the header, 6 for the extra field and 8 for the trailer, the
  // deflated data would have -1 bytes. ISIZE 70000 is more than the 65536 bytes a BGZF block may
  // hold.
  const Case cases[] = {
      {"slen", {data, slen3}, -98, "ERROR: slen 3 /= 2\n"},
      {"duplicate", {data, "@@"}, -97, "ERROR: duplicate field with block size\n"},
      {"xlen", {data, "@", 6, 5}, -96, "ERROR: total length of subfields is 6 bytes but must be 5.\n"},
      {"nobc", {data, xy}, -95, "ERROR: Block size not found in any subfield.\n"},
      {"bsize", {data, "@", 6, -1, 6 + 18}, -96, "ERROR: BGZF bad block_size = 24 for xlen = 6\n"},
      {"isize", {data, "@", 6, -1, -1, 70000}, -96,
       "ERROR: BGZF bad input_size = 70000 block_size=" + clen + "\n"},
      {"short", {}, -94, "ERROR: Could not read file!\n"},
  };
  std::vector<unsigned char> cdata(bgzf::cdata_size);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = bgzf_block(c.block);
    // Five bytes do not even fill the fixed part of the header, so the read itself fails before
    // any field can be judged.
    if (std::string(c.what) == "short") bytes = bytes.substr(0, 5);
    write_file("blk.bin", bytes);
    const int u = open_bytes("blk.bin");
    int len = -7, ios = 0;
    std::uint32_t isize = 0, crc = 0;
    EXPECT_EQ(captured([&] { bgzf::read_bgzf_block(u, cdata.data(), len, isize, crc, ios); }),
              c.message);
    EXPECT_EQ(ios, c.ios);
    if (std::string(c.what) == "bsize") {
      EXPECT_EQ(len, 0);  // nothing to inflate
    }
    units::close(u);
  }
}

TEST_F(Ports, BlockWithExtraSubfieldAndLargeBlockSize) {
  // Stored (level 0) data of 40000 bytes gives BSIZE above 32767; the second
  // block carries a foreign 4-byte subfield before its "BC".
  std::string t1 = "header line\n";
  std::string t2;
  for (int i = 0; t2.size() < 40000; ++i) t2 += "value " + std::to_string(i * 7919 % 10007) + "\n";
  // The foreign subfield is a name and a length of zero, 4 bytes with no payload. The reader has
  // to step over it by its length to find BC behind it.
  std::string foreign = "ZZ";
  put16(foreign, 0);
  const std::string b2 = bgzf_block({t2, foreign + "@", 0});
  write_file("hand.bgz", bgzf_block({t1}) + b2 + eof_block);
  // 12 header bytes and the 4 foreign ones put BC at 16, its BSIZE at 20 and the high byte at 21.
  // Above 127 the top bit is set, so a reader using signed 16-bit numbers would get a negative
  // size.
  ASSERT_GT(static_cast<unsigned char>(b2[16 + 4 + 1]), 127u);  // BSIZE high byte

  // The block reader on its own.
  {
    const int u = open_bytes("hand.bgz");
    std::vector<unsigned char> cdata(bgzf::cdata_size);
    int len = 0, ios = 0;
    std::uint32_t isize = 0, crc = 0;
    bgzf::read_bgzf_block(u, cdata.data(), len, isize, crc, ios);
    ASSERT_EQ(ios, 0);
    bgzf::read_bgzf_block(u, cdata.data(), len, isize, crc, ios);
    ASSERT_EQ(ios, 0);
    EXPECT_EQ(isize, t2.size());
    EXPECT_EQ(crc, crc32(0, reinterpret_cast<const Bytef*>(t2.data()), static_cast<uInt>(t2.size())));
    // The length of the deflated data is what remains of the block after 12 bytes of header, 10 of
    // extra field (4 foreign and 6 for BC) and 8 of trailer.
    EXPECT_EQ(static_cast<std::size_t>(len), b2.size() - 12 - 10 - 8);
    units::close(u);
  }
  Ioport p;
  int ios = 0, last = 0;
  std::vector<std::string> got;
  std::string out = open_and_read("hand.bgz", p, 40, got, last, ios);
  EXPECT_EQ(out, "");
  EXPECT_EQ(p.type, 3);
  EXPECT_EQ(got, lf_lines(t1 + t2));
  EXPECT_EQ(last, -1);
  EXPECT_EQ(p.blocks_read, 1);
  fileio::close_port(p, ios);
}

TEST_F(Ports, DamagedBlockDataStopsTheRead) {
  Block bad{"never seen\n"};
  std::string b = bgzf_block(bad);
  // Offset 18 is the end of the header and its one 6-byte subfield, and the last 8 bytes are the
  // trailer, so just the deflated data is overwritten. A first byte of 0xff asks for block type 3,
  // which deflate does not define, so inflating fails with -3.
  for (std::size_t i = 18; i + 8 < b.size(); ++i) b[i] = static_cast<char>(0xff);
  write_file("bad.bgz", bgzf_block({"fine\n"}) + b + eof_block);
  Ioport p;
  int ios = 0, last = 0;
  std::vector<std::string> got;
  open_and_read("bad.bgz", p, 40, got, last, ios);
  EXPECT_EQ(got, (std::vector<std::string>{"fine"}));
  EXPECT_EQ(last, -3);
  fileio::close_port(p, ios);
}

TEST_F(Ports, DamagedBgzfFilesEndTheReadWithAnError) {
  // Stored (level 0) data, so that a changed byte still inflates.
  const Block good{"first 6.5\n", "@", 0};
  const std::string b1 = bgzf_block({"fine\n"});
  const std::string b2 = bgzf_block(good);
  std::string flipped = b2;
  // The trailer takes the last 8 bytes, and the stored text before it ends in "6.5" and an LF, so
  // 4 bytes further back is the "6". The lengths stay right, and the CRC alone can tell that the
  // text has changed.
  flipped[flipped.size() - 8 - 4] = '9';  // "6.5" becomes "9.5"
  struct Case {
    const char* what;
    std::string bytes;
    int ios;
    std::string message;
  };
  // The intact block before each damaged one must still be delivered. In the last case BSIZE 70
  // promises 71 bytes, while ten stored characters make a block of 41 (12 + 6 + 15 + 8) and
  // nothing follows it, so the read runs into the end of the file.
  const Case cases[] = {
      {"cut in the data", b1 + b2.substr(0, b2.size() - 12), -94, "ERROR: Could not read file!\n"},
      {"cut in the header", b1 + b2.substr(0, 7), -94, "ERROR: Could not read file!\n"},
      {"changed byte", b1 + flipped + eof_block, -93, "ERROR: BGZF block fails its CRC32 check.\n"},
      {"isize too large", b1 + bgzf_block({"first 6.5\n", "@", 0, -1, -1, 20}) + eof_block, -93,
       "ERROR: BGZF block inflates to 10 bytes, not its ISIZE 20.\n"},
      {"block size too large", b1 + bgzf_block({"first 6.5\n", "@", 0, -1, 70}), -94,
       "ERROR: Could not read file!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("bad.bgz", c.bytes);
    Ioport p;
    int ios = 0, last = 0;
    std::vector<std::string> got;
    const std::string out = open_and_read("bad.bgz", p, 40, got, last, ios);
    EXPECT_EQ(got, (std::vector<std::string>{"fine"}));
    EXPECT_EQ(last, c.ios);
    EXPECT_EQ(out, c.message);
    fileio::close_port(p, ios);
  }
}

// The text of big_text cut into pieces of about 1,000 bytes, a BGZF
// block each, so that a file has many blocks and lines straddle them.
std::vector<std::string> text_pieces(const std::string& t) {
  std::vector<std::string> v;
  // substr clips at the end of the text, so the last piece may be shorter and no byte is lost.
  // Piece k starts at 997 * k, which the seek test uses to find the text of a block.
  for (std::size_t at = 0; at < t.size(); at += 997) v.push_back(t.substr(at, 997));
  return v;
}

std::string blocks_of(const std::vector<std::string>& pieces, std::size_t from, std::size_t to) {
  std::string bytes;
  // Joins the blocks of the pieces from up to but not including to; an upper bound past the last
  // piece is clipped. No end-of-file block is added, so the caller decides whether the file is
  // complete.
  for (std::size_t k = from; k < to && k < pieces.size(); ++k) bytes += bgzf_block({pieces[k]});
  return bytes;
}

// The lines that end in pieces 0 to k-1 (a read that stops at an error in
// piece k delivers no part of a line).
std::vector<std::string> lines_to(const std::vector<std::string>& pieces, std::size_t k) {
  std::string t;
  for (std::size_t j = 0; j < k; ++j) t += pieces[j];
  // Drops the unfinished line after the last LF. Without any LF, rfind gives npos, and adding 1
  // wraps it to 0, so the text becomes empty and no lines are returned.
  t.resize(t.rfind('\n') + 1);
  return lf_lines(t);
}

TEST_F(Ports, BgzfReadAheadDeliversWhatReadingEachBlockWould) {
  // Blocks read on one after another are inflated ahead on other threads;
  // a damaged block deep in the file must end the read where reading block
  // by block ends it, with the same message and status.
  const std::string t = big_text();
  const std::vector<std::string> pieces = text_pieces(t);
  // The damage sits 20 blocks before the end, with many good blocks ahead of it and some behind
  // it, so blocks beyond it may already have been inflated when the error is due.
  const std::size_t n = pieces.size(), at = n - 20;
  ASSERT_GT(n, 100u);
  std::string flipped = bgzf_block({pieces[at], "@", 0});
  // Flips one bit of the fourth byte before the trailer. Level 0 stores the text as it is, so the
  // block still inflates to its full length and fails on its CRC.
  flipped[flipped.size() - 8 - 4] ^= 1;
  const std::string empty = bgzf_block({""});
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
    int ios;
    std::string message;
    std::int64_t blocks;
  };
  const auto before = blocks_of(pieces, 0, at);
  const auto after = blocks_of(pieces, at + 1, n);
  // The count of blocks read starts at -1 on opening.
  const std::int64_t all = static_cast<std::int64_t>(n) - 1;
  const Case cases[] = {
      {"sound", blocks_of(pieces, 0, n) + eof_block, lf_lines(t), -1, "", all},
      {"empty blocks and files joined inside",
       before + empty + eof_block + bgzf_block({pieces[at]}) + after + eof_block, lf_lines(t), -1,
       "", all},
      {"changed byte", before + flipped + after + eof_block, lines_to(pieces, at), -93,
       "ERROR: BGZF block fails its CRC32 check.\n", all - 20},
      {"bad magic", before + "\x1f\x8b\x08\x00" + after.substr(4) + eof_block,
       lines_to(pieces, at), -99, "ERROR: Bad magic number! Expected 31-139-8-4 but read 31-139-8-0\n",
       all - 20},
      {"cut in a block", before + bgzf_block({pieces[at]}).substr(0, 30), lines_to(pieces, at), -94,
       "ERROR: Could not read file!\n", all - 20},
      {"cut at a block boundary", blocks_of(pieces, 0, n), lf_lines(t), -94,
       "ERROR: Could not read file!\n", all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("ahead.bgz", c.bytes);
    Ioport p;
    int ios = 0, last = 0;
    std::vector<std::string> got;
    const std::string out = open_and_read("ahead.bgz", p, 200, got, last, ios);
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(last, c.ios);
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(p.blocks_read, c.blocks);
    fileio::close_port(p, ios);
  }
}

TEST_F(Ports, BgzfReadAheadFollowsSeeksRewindsAndOtherPorts) {
  const std::string t = big_text();
  const std::vector<std::string> pieces = text_pieces(t);
  const std::size_t n = pieces.size();
  std::vector<std::int64_t> starts;  // 1-based position of each block
  std::string bytes;
  for (const std::string& piece : pieces) {
    // Taken before the block is added, so that it is the position, counted from 1, of the byte
    // where this block will start, which is the form bgzf_seek expects.
    starts.push_back(static_cast<std::int64_t>(bytes.size()) + 1);
    bytes += bgzf_block({piece});
  }
  write_file("ahead.bgz", bytes + eof_block);
  write_file("other.bgz", blocks_of(pieces, 0, 60) + eof_block);
  // Offsets in t of each piece.
  const auto text_at = [&](std::size_t k) { return k * 997; };
  const auto rest_of_line = [&](std::size_t u) { return t.substr(u, t.find('\n', u) - u); };
  Ioport p;
  int ios = 0;
  fileio::open_port("ahead.bgz", p, "r", ios);
  std::string line(200, ' ');
  const auto read_lines = [&](int k) {
    std::vector<std::string> v;
    for (int j = 0; j < k; ++j) {
      fileio::readline(p, line, ios);
      EXPECT_EQ(ios, 0);
      v.emplace_back(text::rtrim(line));
    }
    return v;
  };
  const std::vector<std::string> lines = lf_lines(t);
  EXPECT_EQ(read_lines(300), std::vector<std::string>(lines.begin(), lines.begin() + 300));
  // Back to an early block, to the block in hand and to one far ahead:
  // each time the text from there, and the lines after it.
  for (const std::size_t k : {std::size_t{3}, std::size_t{3}, std::size_t{4}, n - 30, std::size_t{10}}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(captured([&] { bgzf::bgzf_seek(p, starts[k], 1, ios); }), "");
    ASSERT_EQ(ios, 0);
    // A piece rarely starts at the start of a line, so the first read gives what is left of the
    // line there. After it the loop goes line by line through several blocks, past what one block
    // could supply.
    const std::size_t u = text_at(k);
    fileio::readline(p, line, ios);
    EXPECT_EQ(text::rtrim(line), rest_of_line(u));
    std::size_t next = t.find('\n', u) + 1;
    for (int j = 0; j < 150; ++j) {
      fileio::readline(p, line, ios);
      ASSERT_EQ(ios, 0);
      ASSERT_EQ(text::rtrim(line), rest_of_line(next));
      next = t.find('\n', next) + 1;
    }
  }
  // Another port read in between takes the shared buffer; the first reads
  // on from where it was once the buffer is given back.
  fileio::readline(p, line, ios);
  const std::string last_line(text::rtrim(line));
  // The buffer and its positions are shared by all compressed ports, so a second port overwrites
  // the text this one has yet to deliver. zdata is a pointer, so the bytes behind it have to be
  // copied and not just the pointer.
  const std::vector<char> held(zlib_streams::zdata, zlib_streams::zdata + zlib_streams::zbuffer_size);
  const std::int32_t held_pos = zlib_streams::zbufpos, held_end = zlib_streams::zbufend;
  const std::vector<std::string> other = lf_lines(t.substr(0, text_at(60)));
  {
    Ioport q;
    fileio::open_port("other.bgz", q, "r", ios);
    int last = 0;
    EXPECT_EQ(read_all(q, 200, last), other);
    fileio::close_port(q, ios);
  }
  // The bytes go back into zbuffer, zdata is pointed there, and the two positions follow. The four
  // belong together: positions without the matching bytes would deliver text of the other port.
  std::copy(held.begin(), held.end(), zlib_streams::zbuffer);
  zlib_streams::zdata = zlib_streams::zbuffer;
  zlib_streams::zbufpos = held_pos;
  zlib_streams::zbufend = held_end;
  // "row <r> ...": the next line is row r + 1.
  const auto r = static_cast<std::size_t>(std::stoi(last_line.substr(4)));
  EXPECT_EQ(read_lines(150), std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(r),
                                                      lines.begin() + static_cast<std::ptrdiff_t>(r) + 150));
  // A rewind reads the file again from its start, to its end.
  fileio::rewind_port(p, ios);
  int last = 0;
  EXPECT_EQ(read_all(p, 200, last), lines);
  EXPECT_EQ(last, -1);
  fileio::close_port(p, ios);
  // A port closed while its blocks were read ahead, and another file on
  // its unit: nothing of the first is delivered.
  fileio::open_port("ahead.bgz", p, "r", ios);
  read_lines(200);
  const int unit = p.unit;
  fileio::close_port(p, ios);
  fileio::open_port("other.bgz", p, "r", ios);
  // The lowest free unit is handed out again, so the new port sits on the unit of the closed one.
  // This is what makes the check below meaningful: blocks kept by unit number alone would now show
  // up in the wrong file.
  EXPECT_EQ(p.unit, unit);
  EXPECT_EQ(read_lines(200), std::vector<std::string>(other.begin(), other.begin() + 200));
  EXPECT_EQ(read_all(p, 200, last), std::vector<std::string>(other.begin() + 200, other.end()));
  fileio::close_port(p, ios);
}

TEST_F(Ports, RawInflateStatus) {
  const std::string data = "the quick brown fox jumps over the lazy dog\n";
  const std::string z = deflate_raw(data, 9);
  const auto* zc = reinterpret_cast<const unsigned char*>(z.data());
  struct Case {
    const char* what;
    int in_len, out_len, ios;
  };
  const int n = static_cast<int>(data.size()), zn = static_cast<int>(z.size());
  // Input that stops halfway gives -3 and a result that does not fit gives -5, so a caller can
  // tell damaged data from a buffer that is too small.
  const Case cases[] = {
      {"whole", zn, 100, 0},
      {"data ends early", zn / 2, 100, -3},
      {"output too small", zn, n - 5, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The buffer is filled with "#" so that the blanks expected after the data must have come from
    // zlib_inflate itself.
    std::string out(100, '#');
    std::int64_t total = -1;
    int ios = 99;
    zlib_streams::zlib_inflate(zc, -15, total, out.data(), ios, c.in_len, c.out_len);
    EXPECT_EQ(ios, c.ios);
    if (c.ios == 0) {
      EXPECT_EQ(total, n);
      EXPECT_EQ(out.substr(0, n), data);
      EXPECT_EQ(out.substr(n, 100 - n), std::string(100 - n, ' '));  // blank fill
    }
  }
  const unsigned char junk[4] = {0xff, 0xff, 0xff, 0xff};
  std::string out(10, ' ');
  std::int64_t total = 0;
  int ios = 0;
  zlib_streams::zlib_inflate(junk, -15, total, out.data(), ios, 4, 10);
  EXPECT_EQ(ios, Z_DATA_ERROR);
}

TEST_F(Ports, ZlibReport) {
  std::string v(20, '#');
  zlib_streams::zlib_version(v);
  EXPECT_EQ(text::rtrim(v), zlibVersion());
  EXPECT_EQ(v.size(), 20u);
  std::string tiny(3, '#');
  // The version is written into the string at the size it already has: with 20 characters the rest
  // is blank, with 3 the text is cut to its first three.
  zlib_streams::zlib_version(tiny);
  EXPECT_EQ(tiny, std::string(zlibVersion()).substr(0, 3));
  // On a 64-bit Linux build: uInt 4 bytes, uLong, pointers and z_off_t 8.
  EXPECT_EQ(captured([] { zlib_streams::zlib_compileflags(); }),
            " uInt:32 uLong:64 voidfp:64 z_off_t:64\n");
}

TEST_F(Ports, PoolHandsOutTheLowestFreeUnit) {
  write_file("u.txt", "plain text\n");
  const int a = fileio::newlun();
  EXPECT_GE(a, 8);
  Ioport p, q;
  int ios = 0;
  fileio::open_port("u.txt", p, "r", ios);
  EXPECT_EQ(p.unit, a);
  fileio::open_port("u.txt", q, "r", ios);
  EXPECT_GT(q.unit, a);
  fileio::close_port(p, ios);
  // Unit a is free again while q still holds a higher one, so the pool looks for the lowest gap
  // and does not count on from the last unit given out.
  EXPECT_EQ(fileio::newlun(), a);
  fileio::close_port(q, ios);
}

TEST(PortsDeathTest, NoFreeUnitEndsTheProgram) {
  write_file("many.txt", "x\n");
  // The statement runs in a child process, so the 92 units it opens and the exit itself do not
  // touch the other tests. With 8 to 99 all taken, open_port finds no unit, and the program must
  // end with status 1 and the message.
  EXPECT_EXIT(
      {
        // The message goes to the screen: show it on stderr for the matcher.
        units::attach(units::screen, stderr, "", false);
        for (int u = 8; u <= 99; ++u) EXPECT_EQ(units::open(u, "many.txt", units::Status::old_file), 0);
        Ioport p;
        int ios = 0;
        fileio::open_port("many.txt", p, "r", ios);
      },
      testing::ExitedWithCode(1), "No available i/o streams!");
}

}  // namespace
