// Work shared among the processor's threads where it is many independent
// pieces: the pieces' results are the same whichever thread computes them,
// and the caller goes on only when every piece is done.  The program's
// state belongs to the calling thread: a piece reads what the caller set
// up and writes only its own results (no output, no locus table, no
// module state); the caller prints and stores them afterwards, in order.
// The helper threads take no signals, so an interrupt reaches the caller
// as it would without them; a piece that throws has its exception thrown
// again by the call, once every other piece is done.
//   std::vector<Counts> counts(nsnps + 1);
//   parallel::for_ranges(nsnps, 256, [&](std::size_t first, std::size_t last) {
//     for (std::size_t i = first; i < last; ++i) counts[i + 1] = count(i + 1);
//   });
//   parallel::Beside read([&] { load_records(); });  // runs beside the caller
//   parse_names();
//   read.wait();
#pragma once
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>

namespace parallel {

// Threads a call may use, the caller's among them: those of the processor,
// at most 8; 1 where there is one.
unsigned workers();

// Calls work(first, last) for ranges [first, last) that cover [0, n) in
// order, of at least `grain` elements each (but the last), on up to
// workers() threads, the caller's among them.  Below two grains the caller
// does it all.  Ranges are given out in increasing order, so a piece may
// assume nothing of which thread did its neighbours.  The helper threads
// are started once and serve every call; a call made while another has
// them (from a piece, or beside) has threads started for it alone.
void for_ranges(std::size_t n, std::size_t grain,
                const std::function<void(std::size_t, std::size_t)>& work);

// A task run on a thread of its own from construction until wait() (or the
// destructor) returns; where no thread can be had, it runs in the
// constructor.  wait() throws again what the task threw.
class Beside {
 public:
  explicit Beside(std::function<void()> task);
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;
  ~Beside();
  void wait();

 private:
  std::function<void()> task_;
  std::exception_ptr failed_;
  std::thread thread_;
};

}  // namespace parallel
