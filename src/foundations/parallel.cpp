#include "foundations/parallel.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <vector>

namespace parallel {

namespace {

// Blocks every signal in the calling thread while it lives, so that the
// threads started meanwhile inherit a mask that takes none.
class Signals_blocked {
 public:
  Signals_blocked() {
    sigset_t all;
    sigfillset(&all);
    blocked_ = pthread_sigmask(SIG_SETMASK, &all, &before_) == 0;
  }
  Signals_blocked(const Signals_blocked&) = delete;
  Signals_blocked& operator=(const Signals_blocked&) = delete;
  ~Signals_blocked() {
    if (blocked_) pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }

 private:
  sigset_t before_{};
  bool blocked_ = false;
};

}  // namespace

unsigned workers() {
  const unsigned n = std::thread::hardware_concurrency();
  return std::clamp(n, 1u, 8u);
}

void for_ranges(std::size_t n, std::size_t grain,
                const std::function<void(std::size_t, std::size_t)>& work) {
  if (n == 0) return;
  grain = std::max<std::size_t>(grain, 1);
  const std::size_t pieces = (n + grain - 1) / grain;
  const std::size_t threads = std::min<std::size_t>(workers(), pieces);
  if (threads <= 1) {
    work(0, n);
    return;
  }
  // Pieces of a grain each are claimed in turn, so a slow piece holds up
  // no other thread; a fault stops the claiming.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex m;
  std::exception_ptr failed;
  const auto run = [&] {
    for (;;) {
      if (stop.load(std::memory_order_relaxed)) return;
      const std::size_t p = next.fetch_add(1, std::memory_order_relaxed);
      if (p >= pieces) return;
      const std::size_t first = p * grain;
      try {
        work(first, std::min(n, first + grain));
      } catch (...) {
        const std::lock_guard<std::mutex> lk(m);
        if (!failed) failed = std::current_exception();
        stop = true;
      }
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  {
    const Signals_blocked quiet;
    try {
      for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(run);
    } catch (const std::system_error&) {
      // Fewer threads do the same work.
    }
  }
  run();
  for (std::thread& t : helpers) t.join();
  if (failed) std::rethrow_exception(failed);
}

Beside::Beside(std::function<void()> task) : task_(std::move(task)) {
  const auto run = [this] {
    try {
      task_();
    } catch (...) {
      failed_ = std::current_exception();
    }
  };
  if (workers() > 1) {
    const Signals_blocked quiet;
    try {
      thread_ = std::thread(run);
      return;
    } catch (const std::system_error&) {
      // No thread: the task runs here.
    }
  }
  run();
}

Beside::~Beside() {
  if (thread_.joinable()) thread_.join();
}

void Beside::wait() {
  if (thread_.joinable()) thread_.join();
  if (failed_) {
    const std::exception_ptr e = failed_;
    failed_ = nullptr;
    std::rethrow_exception(e);
  }
}

}  // namespace parallel
