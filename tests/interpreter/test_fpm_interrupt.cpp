// A user's interrupt during an `fpm` run: in the burn-in it ends the run
// with nothing estimated; in the evaluated iterations it ends them, and the
// results then cover the iterations carried out.  The test plays the user
// from a second thread, setting the interrupt count at known points of the
// run's progress.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <regex>
#include <string>
#include <thread>

#include "common/kvtest.hpp"
#include "foundations/timelib.hpp"
#include "interpreter/command_runner.hpp"
#include "numerics/statresults.hpp"
#include "quantgen/mcmc_model.hpp"

namespace {

namespace mm = mcmc_model;

class FpmInterrupt : public kvtest::CommandTest {};

// Waits (at most 20 seconds) until done() holds.
template <typename F>
bool wait_for(F done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

// Two small families with a quantitative trait qt.
void write_families() {
  kvtest::write_file("fam.ped",
                     "# ped id fa mo sex qt\n"
                     "F1 1 x x m 1.2\nF1 2 x x f 2.3\nF1 3 1 2 m 3.1\nF1 4 1 2 f 1.9\n"
                     "F2 1 x x m 0.4\nF2 2 x x f 2.8\nF2 3 1 2 f 2.2\n");
}

long number_after(const std::string& out, const std::string& pattern) {
  std::smatch m;
  if (!std::regex_search(out, m, std::regex(pattern))) return -1;
  return std::stol(m[1].str());
}

}  // namespace

TEST_F(FpmInterrupt, AnInterruptInTheBurnInEndsTheRunWithNothingEstimated) {
  write_families();
  for (const char* line : {"set loc qt q", "rea ped fam.ped", "run", "set see 7"}) run(line);
  // An earlier fit in the other slot, then a burn-in of a million iterations.
  run("set bur 1");
  run("set ite 5");
  (void)run("fpm qt nqtl 0");
  run("set bur 100000");
  run("set ite 100000");
  mm::gprop = 0;
  interrupt::irupt = 0;
  std::atomic<bool> reached{false};
  std::thread user([&] {
    // The burn-in has begun once a genotype step has been proposed.
    if (!wait_for([] { return *static_cast<volatile std::int32_t*>(&mm::gprop) > 0; })) return;
    interrupt::irupt = 1;
    reached = true;
  });
  const auto t0 = std::chrono::steady_clock::now();
  const std::string out = run("fpm qt nqtl 0");
  const auto took = std::chrono::steady_clock::now() - t0;
  user.join();
  interrupt::irupt = 0;
  ASSERT_TRUE(reached.load()) << out;
  EXPECT_LT(took, std::chrono::seconds(5)) << out;
  const long burned = number_after(out, "\nCompleted ([0-9]+) burn-in iterations \\(");
  EXPECT_GE(burned, 1) << out;
  EXPECT_LT(burned, 1000000) << out;
  EXPECT_NE(out.find("\nNOTE:  Due to user interruption, the run ended in its burn-in: nothing was estimated.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Summarized run as"), std::string::npos) << out;
  // The slot of this run holds no fit.
  EXPECT_EQ(statresults::mlik[static_cast<std::size_t>(statresults::whlik)], 0.0) << out;
  EXPECT_EQ(statresults::mpar[static_cast<std::size_t>(statresults::whlik)], 0) << out;
}

TEST_F(FpmInterrupt, AnInterruptInTheEvaluatedIterationsEndsThemAndTheResultsCoverThem) {
  write_families();
  for (const char* line : {"set loc qt q", "rea ped fam.ped", "run", "set see 7", "set bat 1000"}) run(line);
  run("set bur 1");
  run("set ite 100000");
  interrupt::irupt = 0;
  mm::gprop = 0;
  std::atomic<bool> reached{false};
  std::thread user([&] {
    // The batch store is in place once a genotype step has been proposed;
    // interrupt once two batches (of 1001 iterations) are complete.
    if (!wait_for([] { return *static_cast<volatile std::int32_t*>(&mm::gprop) > 0; })) return;
    if (!wait_for([] { return *static_cast<volatile double*>(&mm::batch_el(mm::mu, 3)) != 0.0; })) return;
    interrupt::irupt = 1;
    reached = true;
  });
  const std::string out = run("fpm qt nqtl 0");
  user.join();
  interrupt::irupt = 0;
  ASSERT_TRUE(reached.load()) << out;
  const long done =
      number_after(out, "\n\nNOTE:  Due to user interruption, only ([ 0-9]{6}) iterations actually carried out.\n\n");
  ASSERT_GT(done, 2 * 1001) << out;
  EXPECT_LT(done, 1000000) << out;
  // The summaries are of the batches completed before the interrupt.
  const long batches = number_after(out, "\nSummarized run as +([0-9]+) batches of size +1001 :\n");
  EXPECT_EQ(batches, done / 1001) << out;
  // The likelihood slot holds the run's mean log-likelihood.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex("\nMean model loglikelihood   = +([-0-9.eE+]+)"))) << out;
  const double mean = std::stod(m[1].str());
  const double slot = statresults::mlik[static_cast<std::size_t>(statresults::whlik)];
  EXPECT_NEAR(slot, -2.0 * mean, 1e-5 * std::fabs(mean)) << out;
  EXPECT_GT(statresults::mpar[static_cast<std::size_t>(statresults::whlik)], 0) << out;
}
