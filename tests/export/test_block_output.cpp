// Texts made on threads a piece at a time and written in order: the file is
// the one the items make one after the other, however many pieces wait in
// the ring and whichever thread makes them; the caller's check sees the
// pieces in order; a piece that fails stops the writing without a hang.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/kvtest.hpp"
#include "export/block_output.hpp"
#include "foundations/parallel.hpp"
#include "foundations/status.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"

namespace {

constexpr int unit = 7;

// The text of item i: its number and as many letters as i % 23.
std::string item(std::size_t i) { return std::to_string(i) + " " + std::string(i % 23, 'x') + "\n"; }

std::string one_after_the_other(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += item(i);
  return s;
}

// What write_pieces writes of n items in pieces of grain.
std::string written(std::size_t n, std::size_t grain, bool threads, const block_output::Check& check = nullptr) {
  EXPECT_EQ(units::open(unit, "pieces.txt", units::Status::replace), 0);
  EXPECT_EQ(block_output::write_pieces(
      unit, n, grain, threads,
      [](std::size_t first, std::size_t last, block_output::Text& t) {
        EXPECT_EQ(t.size(), 0u);
        for (std::size_t i = first; i < last; ++i) t.add(item(i));
      },
      check), status::ok);
  EXPECT_EQ(units::close(unit), 0);
  return kvtest::read_file("pieces.txt");
}

TEST(BlockOutput, TextGrowsKeepingWhatItHolds) {
  block_output::Text t;
  EXPECT_EQ(t.view(), "");
  char* p = t.room(8);
  std::memcpy(p, "\t0/1\t1/1", 8);
  t.end_at(p + 4);
  EXPECT_EQ(t.view(), "\t0/1");
  t.add('|');
  t.add(std::string(10000, 'y'));  // past the first room
  EXPECT_EQ(t.size(), 10005u);
  EXPECT_EQ(t.view().substr(0, 6), "\t0/1|y");
  t.clear();
  t.add("z");
  EXPECT_EQ(t.view(), "z");
}

TEST(BlockOutput, PiecesAreWrittenInTheOrderOfTheirItems) {
  // Far more pieces than the ring holds, one item a piece, pieces of a
  // few, a last piece short, fewer items than a grain, and none.
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{3001}})
    for (const std::size_t grain : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{5000}})
      for (const bool threads : {true, false})
        EXPECT_EQ(written(n, grain, threads), one_after_the_other(n)) << n << " " << grain << " " << threads;
}

TEST(BlockOutput, TheCheckSeesEachPieceInTurnOnTheCallersThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::size_t next = 0;
  bool in_turn = true, here = true;
  // The check may make its piece again: here it adds a line after it.
  const std::string out = written(1000, 9, true, [&](std::size_t first, std::size_t last, block_output::Text& t) {
    in_turn = in_turn && first == next;
    here = here && std::this_thread::get_id() == caller;
    next = last;
    t.add("-\n");
  });
  EXPECT_TRUE(in_turn);
  EXPECT_TRUE(here);
  EXPECT_EQ(next, 1000u);
  std::string expected;
  for (std::size_t i = 0; i < 1000; ++i) {
    expected += item(i);
    if (i % 9 == 8 || i == 999) expected += "-\n";
  }
  EXPECT_EQ(out, expected);
}

TEST(BlockOutput, WithoutThreadsEveryPieceIsMadeOnTheCallersThread) {
  const std::thread::id caller = std::this_thread::get_id();
  bool here = true;
  ASSERT_EQ(units::open(unit, "pieces.txt", units::Status::replace), 0);
  EXPECT_EQ(block_output::write_pieces(unit, 500, 3, false,
                                      [&](std::size_t first, std::size_t last, block_output::Text& t) {
                                        here = here && std::this_thread::get_id() == caller;
                                        for (std::size_t i = first; i < last; ++i) t.add(item(i));
                                      }),
            status::ok);
  ASSERT_EQ(units::close(unit), 0);
  EXPECT_TRUE(here);
  EXPECT_EQ(kvtest::read_file("pieces.txt"), one_after_the_other(500));
}

TEST(BlockOutput, APieceThatFailsIsThrownAgainWithoutAHang) {
  // Many pieces after the failing one (the ring full of them), or the
  // caller's check failing.
  for (const bool in_check : {false, true}) {
    ASSERT_EQ(units::open(unit, "pieces.txt", units::Status::replace), 0);
    std::atomic<int> made{0};
    const auto make = [&](std::size_t first, std::size_t last, block_output::Text& t) {
      if (!in_check && first == 40) throw std::runtime_error("piece");
      ++made;
      for (std::size_t i = first; i < last; ++i) t.add(item(i));
    };
    const auto check = [&](std::size_t first, std::size_t, block_output::Text&) {
      if (in_check && first == 40) throw std::runtime_error("check");
    };
    EXPECT_THROW((void)block_output::write_pieces(unit, 4000, 2, true, make, check), std::runtime_error) << in_check;
    (void)units::close(unit, true);
    // Pieces are made only as far as the ring reaches past the last written.
    EXPECT_LT(made.load(), 40 / 2 + 1 + 2 * static_cast<int>(parallel::workers()) + 1) << in_check;
  }
}

TEST(BlockOutput, ACtrlCStopsTheWritingBeforeTheNextPiece) {
  // The interrupt raised while piece 30 is made (on a thread or on the
  // caller's): at most the pieces before it are written, all of them when
  // made in turn, and pieces after it are made at most as far as the ring
  // reaches.
  for (const bool threads : {true, false}) {
    ASSERT_EQ(units::open(unit, "pieces.txt", units::Status::replace), 0);
    std::atomic<int> made{0};
    const int rc = block_output::write_pieces(unit, 4000, 2, threads,
                                              [&](std::size_t first, std::size_t last, block_output::Text& t) {
                                                if (first == 60) interrupt::irupt = 1;
                                                ++made;
                                                for (std::size_t i = first; i < last; ++i) t.add(item(i));
                                              });
    interrupt::irupt = 0;
    ASSERT_EQ(units::close(unit), 0);
    EXPECT_EQ(rc, status::interrupted) << threads;
    const std::string out = kvtest::read_file("pieces.txt");
    // Written in order, the pieces from 30 on are never written.
    const std::string before = one_after_the_other(60);
    EXPECT_TRUE(out.size() <= before.size() && before.compare(0, out.size(), out) == 0) << threads;
    if (!threads) {
      EXPECT_EQ(out, before);
      EXPECT_EQ(made.load(), 31);
    }
    EXPECT_LE(made.load(), 31 + 2 * static_cast<int>(parallel::workers())) << threads;
  }
}

}  // namespace
