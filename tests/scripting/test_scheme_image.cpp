// The Scheme heap image: an exact round trip, the byte layout, and images
// that are absent, of another version, cut short or altered (refused with the
// running heap intact).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "scheme_core_util.hpp"

using namespace scheme_lang;
using core_test::error_of;
using core_test::value_of;

namespace {

// Saving and loading share this unit, so each helper closes it before returning.
constexpr int kUnit = 41;

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string.
std::string read_all(const std::string& name) {
  std::ifstream i(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(i), {});
}

// The status starts at -1, so the 0 expected afterwards must have been set by the save itself. The
// unit is closed before the file is read back, so that the whole image is on disk.
std::string save_image(const std::string& name) {
  EXPECT_EQ(units::open(kUnit, name, units::Status::replace, true, true), 0);
  int st = -1;
  save_scheme_image(kUnit, st);
  EXPECT_EQ(st, 0);
  units::close(kUnit);
  return read_all(name);
}

// Reads an image file; returns what was printed.
std::string load_image(const std::string& name, int& st, bool framed = false) {
  // The status goes back to the caller unchecked, because some tests expect a refusal. The flush
  // precedes the end of the capture, so that any message is included in the returned text.
  EXPECT_EQ(units::open(kUnit, name, units::Status::old_file, true), 0);
  testing::internal::CaptureStdout();
  read_scheme_image(kUnit, st, framed);
  units::flush_all();
  units::close(kUnit);
  return testing::internal::GetCapturedStdout();
}

// The lowest byte comes first, so the loop runs from byte 3 down to 0: 2A 00 00 00 gives 42. The
// cast to unsigned char stops bytes above 7F from spreading their sign over the result. All four
// bytes must lie inside the string.
std::int32_t get32(const std::string& b, std::size_t at) {
  std::uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(u);
}

// The inverse of get32. It overwrites four bytes in place, so an altered image keeps its size.
// Shifting an unsigned copy makes negative values work: -3 is stored as FD FF FF FF.
void set32(std::string& b, std::size_t at, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

// Byte offset of the record of cell k (1-based).
std::size_t cell_offset(const std::string& b, int k) {
  // The cells start after 21 bytes of magic, 12 of counts and 80 of registers. Records vary in
  // length, so the only way to cell k is past all those before it: if cell 1 holds five
  // characters, cell 2 starts at 113 + 33 = 146.
  std::size_t at = 113;
  for (int i = 1; i < k; ++i) at += 28 + static_cast<std::size_t>(get32(b, at + 12));
  return at;
}

// Holds copies, not references, so evaluating or loading afterwards does not alter it.
struct Snapshot {
  std::vector<Mcell> cells;
  int regs[20];
  int size, next, free;
};

Snapshot snap() {
  Snapshot s;
  s.cells = mem;
  // The order follows the register block of the image where the tests address it: nil at index 0
  // is byte 33, global_env at index 4 is byte 49, and oper at index 16 is byte 97.
  int r[20] = {nil,     t,       f,     un,     global_env, lambda, quote, qquote,   unquote, unquotesp,
               feedto, scm_args, code, dump,   envir,      oblist, oper,  tok,      value,   print_flag};
  std::memcpy(s.regs, r, sizeof r);
  s.size = memsiz;
  s.next = nextfree;
  s.free = fcells;
  return s;
}

void expect_same(const Snapshot& a, const Snapshot& b) {
  // This has to be an ASSERT: the loop below indexes both cell vectors up to the size of the
  // first.
  ASSERT_EQ(a.size, b.size);
  EXPECT_EQ(a.next, b.next);
  EXPECT_EQ(a.free, b.free);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(a.regs[k], b.regs[k]) << "register " << k;
  int bad = 0;
  // Cells count from 1, and reporting stops after five differences. Only the first len characters
  // of a text are compared, since the stored string may be longer.
  for (int i = 1; i <= a.size && bad < 5; ++i) {
    const Mcell& x = a.cells[static_cast<std::size_t>(i)];
    const Mcell& y = b.cells[static_cast<std::size_t>(i)];
    bool same = x.flag == y.flag && x.number == y.number && x.len == y.len && x.kind == y.kind &&
                x.car == y.car && x.cdr == y.cdr && x.chars.substr(0, static_cast<std::size_t>(x.len)) ==
                                                        y.chars.substr(0, static_cast<std::size_t>(y.len));
    if (!same) {
      ADD_FAILURE() << "cell " << i << " differs";
      ++bad;
    }
  }
}

// The image in the older layout: every group framed by its length.
std::string framed_copy(const std::string& raw) {
  std::string out;
  // Writes the length before and after the bytes, so each group grows by eight.
  auto frame = [&](std::size_t at, std::size_t n) {
    std::string len(4, '\0');
    set32(len, 0, static_cast<std::int32_t>(n));
    out += len;
    out.append(raw, at, n);
    out += len;
  };
  frame(0, 21);
  frame(21, 12);
  frame(33, 80);
  std::size_t at = 113;
  int n = get32(raw, 21);
  for (int i = 1; i <= n; ++i) {
    auto len = static_cast<std::size_t>(get32(raw, at + 12));
    frame(at, 16);
    // An empty text gets no frame at all, so such a cell takes 24 + 20 = 44 bytes.
    if (len > 0) frame(at + 16, len);
    frame(at + 16 + len, 12);
    at += 28 + len;
  }
  return out;
}

// The definitions cover the kinds of data an image must carry: a number, strings, a nested list
// with a real, and a closure with its description. The empty string is there for the test that
// looks for a record of length 0.
class SchemeImage : public testing::Test {
 protected:
  void SetUp() override {
    // A fresh heap keeps the images small whatever ran before.
    cleanup_mem();
    init_scheme();
    value_of("(define im-num 42)");
    value_of("(define im-str \"a string; with blanks\")");
    value_of("(define im-list '(1 2.5 \"x\" (nested)))");
    value_of("(define (im-fun n) \"doubles\" (* 2 n))");
    value_of("(define im-empty \"\")");
  }
};

}  // namespace

TEST_F(SchemeImage, RoundTripGivesBackTheSameHeap) {
  std::string raw = save_image("im-round.bin");
  // Taken before anything else is evaluated, because evaluation allocates cells and would move the
  // free list away from what was saved.
  Snapshot before = snap();
  // The byte layout: magic, counts, registers, then 28 + len bytes a cell.
  ASSERT_GE(raw.size(), 113u);
  EXPECT_EQ(raw.substr(0, 21), "Kindrova Scheme 00015");
  EXPECT_EQ(get32(raw, 21), memsiz);
  EXPECT_EQ(get32(raw, 25), nextfree);
  EXPECT_EQ(get32(raw, 29), fcells);
  EXPECT_EQ(get32(raw, 33 + 4 * 4), global_env);
  std::size_t expect = 113;
  for (int i = 1; i <= memsiz; ++i) expect += 28 + static_cast<std::size_t>(mem[static_cast<std::size_t>(i)].len);
  EXPECT_EQ(raw.size(), expect);

  // Change the running heap, then read the image back.
  value_of("(define im-num 0)");
  // This name is absent from the image, so it must be unbound after the load: reading replaces the
  // heap and does not merge into it.
  value_of("(define im-later 1)");
  int st = -1;
  std::string out = load_image("im-round.bin", st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(out, "");
  // Compared before the value checks below, which themselves change the heap.
  expect_same(before, snap());
  EXPECT_EQ(value_of("im-num"), "42");
  EXPECT_EQ(value_of("im-str"), "\"a string; with blanks\"");
  EXPECT_EQ(value_of("im-list"), "(1 2.50000000000 \"x\" (nested))");
  EXPECT_EQ(value_of("(im-fun 21)"), "42");
  EXPECT_EQ(value_of("im-fun"), "#<CLOSURE \"doubles\">");
  EXPECT_EQ(value_of("(string-length im-empty)"), "0");
  EXPECT_EQ(error_of("im-later"), "Unbound variable im-later");
  EXPECT_EQ(value_of("(car '(built in))"), "built");
}

TEST_F(SchemeImage, EmptyStringIsWrittenWithoutCharacterBytes) {
  std::string raw = save_image("im-empty.bin");
  // A string record of length 0 takes exactly 28 bytes.
  std::size_t at = 113;
  bool seen = false;
  for (int i = 1; i <= get32(raw, 21); ++i) {
    std::int32_t fl = get32(raw, at), len = get32(raw, at + 12);
    // The flags must match exactly, so only unmarked strings count, not other cells without text.
    if (fl == (F_ATOM | F_STRING) && len == 0) seen = true;
    at += 28 + static_cast<std::size_t>(len);
  }
  EXPECT_TRUE(seen);
}

TEST_F(SchemeImage, FramedLayoutIsReadToo) {
  std::string raw = save_image("im-raw.bin");
  Snapshot before = snap();
  core_test::write_file("im-framed.bin", framed_copy(raw));
  // Gives the running heap a different value, so the 42 at the end can only come from the file.
  value_of("(define im-num -1)");
  int st = -1;
  EXPECT_EQ(load_image("im-framed.bin", st, true), "");
  EXPECT_EQ(st, 0);
  expect_same(before, snap());
  EXPECT_EQ(value_of("im-num"), "42");
}

// An empty file stands for the absent image. Neither case is an error: the status is 0, nothing is
// printed, and the heap stays as it was.
TEST_F(SchemeImage, AbsentOrOtherVersionKeepsTheHeap) {
  std::string raw = save_image("im-v.bin");
  value_of("(define im-mark 'kept)");
  int size = memsiz;
  core_test::write_file("im-none.bin", "");
  std::string other = raw;
  other[20] = '4';  // "Kindrova Scheme 00014"
  core_test::write_file("im-other.bin", other);
  for (const char* name : {"im-none.bin", "im-other.bin"}) {
    int st = -1;
    EXPECT_EQ(load_image(name, st), "") << name;
    EXPECT_EQ(st, 0) << name;
    EXPECT_EQ(memsiz, size) << name;
    EXPECT_EQ(value_of("im-mark"), "kept") << name;
  }
}

// Each case spoils one thing in an otherwise good image. The cuts fall inside a given part: 27
// lies in the counts (bytes 21 to 32) and 100 in the registers (33 to 112). Valid cell indices run
// from 1 to n, which makes both n + 1 and 0 wrong.
TEST_F(SchemeImage, DamagedImagesAreRefusedAndTheHeapKept) {
  std::string raw = save_image("im-good.bin");
  int n = get32(raw, 21);
  struct Damage {
    const char* what;
    std::string bytes;
  };
  std::vector<Damage> cases;
  cases.push_back({"cut in the counts", raw.substr(0, 27)});
  cases.push_back({"cut in the registers", raw.substr(0, 100)});
  cases.push_back({"cut in the cells", raw.substr(0, 113 + 300)});
  cases.push_back({"last byte missing", raw.substr(0, raw.size() - 1)});
  {
    std::string b = raw + "x";
    cases.push_back({"a byte too many", b});
  }
  {
    std::string b = raw;
    set32(b, 21, 0x7fffffff);
    cases.push_back({"impossible cell count", b});
  }
  {
    std::string b = raw;
    set32(b, 25, n + 1);
    cases.push_back({"free list head out of range", b});
  }
  {
    std::string b = raw;
    set32(b, 33 + 4 * 4, n + 5);
    cases.push_back({"global environment out of range", b});
  }
  {
    std::string b = raw;
    set32(b, 33, 7);
    cases.push_back({"nil moved", b});
  }
  {
    std::string b = raw;
    set32(b, 33 + 16 * 4, 5000);
    cases.push_back({"state number out of range", b});
  }
  {
    std::string b = raw;
    std::size_t at = cell_offset(b, 10);
    // The car lies 20 bytes into the record plus the length of its text, and the cdr four bytes
    // later.
    set32(b, at + 20 + static_cast<std::size_t>(get32(b, at + 12)), n + 1);
    cases.push_back({"car out of range", b});
  }
  {
    std::string b = raw;
    std::size_t at = cell_offset(b, 12);
    set32(b, at + 24 + static_cast<std::size_t>(get32(b, at + 12)), 0);
    cases.push_back({"cdr zero", b});
  }
  {
    std::string b = raw;
    std::size_t at = cell_offset(b, 8);
    // The bit is added to the existing flags, so nothing else about the cell is wrong.
    set32(b, at, get32(b, at) | 4096);
    cases.push_back({"unknown flag bit", b});
  }
  {
    std::string b = raw;
    std::size_t at = cell_offset(b, n / 2);
    set32(b, at + 12, 1 << 30);
    cases.push_back({"text length beyond the file", b});
  }
  {
    std::string b = raw;
    std::size_t at = cell_offset(b, n / 3);
    set32(b, at + 12, -3);
    cases.push_back({"negative text length", b});
  }

  // Defined after the image was saved, so finding it again shows that no part of a refused image
  // was taken over.
  value_of("(define im-mark 'still-here)");
  int size = memsiz;
  int genv = global_env;
  int k = 0;
  for (const Damage& d : cases) {
    std::string name = "im-bad" + std::to_string(k++) + ".bin";
    core_test::write_file(name, d.bytes);
    // Starts at 0 here, unlike in the tests that expect success, so a refusal has to set it.
    int st = 0;
    std::string out = load_image(name, st);
    EXPECT_NE(st, 0) << d.what;
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(out.rfind("ERROR: ", 0), 0u) << d.what << ": " << out;
    EXPECT_EQ(memsiz, size) << d.what;
    EXPECT_EQ(global_env, genv) << d.what;
    EXPECT_EQ(value_of("im-mark"), "still-here") << d.what;
    EXPECT_EQ(value_of("(im-fun 4)"), "8") << d.what;
  }
}

TEST_F(SchemeImage, FreeListInTheImageMustHoldFreeCellsOnly) {
  value_of("(gc)");
  std::string raw = save_image("im-fl.bin");
  // Point the free list at a live cell: the global environment's pair.
  set32(raw, 25, global_env);
  core_test::write_file("im-fl-bad.bin", raw);
  int st = 0;
  std::string out = load_image("im-fl-bad.bin", st);
  EXPECT_NE(st, 0);
  EXPECT_EQ(out.rfind("ERROR: ", 0), 0u) << out;
  EXPECT_EQ(value_of("im-num"), "42");
}
