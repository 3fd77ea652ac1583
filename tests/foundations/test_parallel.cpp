#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundations/parallel.hpp"

namespace {

// Every element is visited once, in ranges of whole grains that follow
// one another, whatever the size against the grain.
TEST(Parallel, RangesCoverEveryElementOnceInWholeGrains) {
  struct Case {
    std::size_t n, grain;
  };
  for (const Case c : {Case{0, 4}, Case{1, 4}, Case{7, 4}, Case{8, 4}, Case{1000, 1}, Case{100003, 256},
                       Case{5, 0}}) {
    std::vector<int> seen(c.n, 0);
    std::mutex m;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    parallel::for_ranges(c.n, c.grain, [&](std::size_t first, std::size_t last) {
      for (std::size_t i = first; i < last; ++i) ++seen[i];
      const std::lock_guard<std::mutex> lk(m);
      ranges.emplace_back(first, last);
    });
    for (std::size_t i = 0; i < c.n; ++i) ASSERT_EQ(seen[i], 1) << c.n << " " << c.grain << " at " << i;
    const std::size_t g = c.grain == 0 ? 1 : c.grain;
    for (const auto& [first, last] : ranges) {
      EXPECT_LT(first, last);
      if (last != c.n) {
        EXPECT_EQ((last - first) % g, 0u) << c.n << " " << c.grain;
      }
    }
  }
}

// A piece that throws has its exception thrown by the call, after the
// others; the caller's thread goes on.
TEST(Parallel, AThrownPieceIsThrownAgainByTheCall) {
  std::atomic<int> done{0};
  EXPECT_THROW(parallel::for_ranges(64, 1,
                                    [&](std::size_t first, std::size_t) {
                                      if (first == 17) throw std::runtime_error("piece 17");
                                      ++done;
                                    }),
               std::runtime_error);
  EXPECT_LE(done.load(), 63);
  parallel::Beside failing([] { throw std::runtime_error("beside"); });
  EXPECT_THROW(failing.wait(), std::runtime_error);
  failing.wait();  // thrown once
}

// The helper threads take no signals: an interrupt is the caller's.
TEST(Parallel, HelperThreadsBlockEverySignal) {
  if (parallel::workers() < 2) GTEST_SKIP() << "one processor: no helper threads";
  const pthread_t caller = pthread_self();
  std::atomic<int> helpers_unblocked{0}, helpers_seen{0};
  parallel::for_ranges(parallel::workers() * 64, 1, [&](std::size_t, std::size_t) {
    if (pthread_equal(pthread_self(), caller)) return;
    sigset_t now;
    pthread_sigmask(SIG_SETMASK, nullptr, &now);
    ++helpers_seen;
    if (!sigismember(&now, SIGINT)) ++helpers_unblocked;
  });
  EXPECT_EQ(helpers_unblocked.load(), 0);
  sigset_t mine;
  pthread_sigmask(SIG_SETMASK, nullptr, &mine);
  EXPECT_FALSE(sigismember(&mine, SIGINT));
  bool beside_blocked = false;
  parallel::Beside task([&] {
    sigset_t now;
    pthread_sigmask(SIG_SETMASK, nullptr, &now);
    beside_blocked = sigismember(&now, SIGINT) != 0;
  });
  task.wait();
  EXPECT_TRUE(beside_blocked);
}

// A task beside the caller runs while the caller works, and its results
// are there after wait().
TEST(Parallel, BesideRunsAlongsideTheCaller) {
  std::vector<long> squares(10000);
  parallel::Beside task([&] {
    for (std::size_t i = 0; i < squares.size(); ++i) squares[i] = static_cast<long>(i * i);
  });
  long mine = 0;
  for (int i = 0; i < 1000; ++i) mine += i;
  task.wait();
  EXPECT_EQ(mine, 499500);
  EXPECT_EQ(squares[9999], 9999L * 9999L);
}

// The threads serve one call after another; a call made from a piece, or
// from a task beside while the caller has the threads, still does all its
// work (on threads of its own) and nothing waits for ever.
TEST(Parallel, CallsFollowAndNestWithoutWaitingForEver) {
  for (int round = 0; round < 200; ++round) {
    std::atomic<long> sum{0};
    parallel::for_ranges(1000, 7, [&](std::size_t first, std::size_t last) {
      long part = 0;
      for (std::size_t i = first; i < last; ++i) part += static_cast<long>(i);
      sum += part;
    });
    ASSERT_EQ(sum.load(), 499500L) << round;
  }
  std::atomic<long> nested{0};
  parallel::for_ranges(16, 1, [&](std::size_t, std::size_t) {
    parallel::for_ranges(100, 10, [&](std::size_t first, std::size_t last) {
      nested += static_cast<long>(last - first);
    });
  });
  EXPECT_EQ(nested.load(), 1600L);
  std::atomic<long> beside_sum{0}, caller_sum{0};
  parallel::Beside task([&] {
    for (int k = 0; k < 50; ++k)
      parallel::for_ranges(100, 3, [&](std::size_t first, std::size_t last) {
        beside_sum += static_cast<long>(last - first);
      });
  });
  for (int k = 0; k < 50; ++k)
    parallel::for_ranges(100, 3, [&](std::size_t first, std::size_t last) {
      caller_sum += static_cast<long>(last - first);
    });
  task.wait();
  EXPECT_EQ(beside_sum.load(), 5000L);
  EXPECT_EQ(caller_sum.load(), 5000L);
}

}  // namespace
