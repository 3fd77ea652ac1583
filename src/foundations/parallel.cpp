#include "foundations/parallel.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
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

namespace {

// The helper threads, started at the first call that needs them and kept
// until the program ends: a call hands its job to as many of them as it
// wants and waits until each has finished it.  One call at a time has
// them; a call made while they are taken (from a piece, or from a task
// beside) does its work on its own thread.
class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() {
    {
      const std::lock_guard<std::mutex> lk(m_);
      stopping_ = true;
    }
    work_cv_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Runs job on `helpers` threads of the pool (fewer where fewer can be
  // had) and on the caller's, and returns once every run has returned.
  // False, having run nothing, when the pool is taken.
  bool run(std::size_t helpers, const std::function<void()>& job) {
    if (taken_.exchange(true, std::memory_order_acquire)) return false;
    std::size_t have = grow(helpers);
    {
      const std::lock_guard<std::mutex> lk(m_);
      job_ = &job;
      wanted_ = std::min(have, helpers);
      running_ = wanted_;
      ++round_;
    }
    work_cv_.notify_all();
    job();
    {
      std::unique_lock<std::mutex> lk(m_);
      done_cv_.wait(lk, [&] { return running_ == 0; });
      job_ = nullptr;
    }
    taken_.store(false, std::memory_order_release);
    return true;
  }

 private:
  // Threads up to n (the caller holds the pool); how many there are.
  std::size_t grow(std::size_t n) {
    if (threads_.size() >= n) return threads_.size();
    const Signals_blocked quiet;
    try {
      while (threads_.size() < n) {
        // A new thread waits for the next round, not for one that went.
        const std::size_t index = threads_.size();
        const std::uint64_t round = round_;
        threads_.emplace_back([this, index, round] { serve(index, round); });
      }
    } catch (const std::system_error&) {
      // Fewer threads do the same work.
    }
    return threads_.size();
  }

  void serve(std::size_t index, std::uint64_t seen) {
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
      work_cv_.wait(lk, [&] { return stopping_ || round_ != seen; });
      if (stopping_) return;
      seen = round_;
      if (index >= wanted_) continue;
      const std::function<void()>* const job = job_;
      lk.unlock();
      (*job)();
      lk.lock();
      if (--running_ == 0) done_cv_.notify_one();
    }
  }

  std::atomic<bool> taken_{false};
  std::mutex m_;
  std::condition_variable work_cv_, done_cv_;
  std::vector<std::thread> threads_;
  const std::function<void()>* job_ = nullptr;
  std::size_t wanted_ = 0, running_ = 0;
  std::uint64_t round_ = 0;
  bool stopping_ = false;
};

Pool pool;

// Runs job on `helpers` threads started for it (fewer where fewer can be
// had) and on the caller's, and returns once every run has returned.
void run_on_new_threads(std::size_t helpers, const std::function<void()>& job) {
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  {
    const Signals_blocked quiet;
    try {
      for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(job);
    } catch (const std::system_error&) {
      // Fewer threads do the same work.
    }
  }
  job();
  for (std::thread& t : threads) t.join();
}

}  // namespace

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
  const std::function<void()> run = [&] {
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
  if (!pool.run(threads - 1, run)) run_on_new_threads(threads - 1, run);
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
