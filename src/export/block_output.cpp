#include "export/block_output.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <thread>
#include <vector>

#include "foundations/parallel.hpp"
#include "foundations/status.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"

namespace block_output {

char* Text::room(std::size_t n) {
  if (capacity_ - size_ < n) {
    const std::size_t capacity = std::max({2 * capacity_, size_ + n, std::size_t{4096}});
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }
  return data_.get() + size_;
}

void Text::add(std::string_view s) {
  if (s.empty()) return;
  std::memcpy(room(s.size()), s.data(), s.size());
  size_ += s.size();
}

std::size_t grain(std::size_t item_bytes, std::size_t piece_bytes) {
  // Pieces of some hundred KiB keep the system's copying into the file
  // cheap (small writes cost several times as much a byte).
  return std::max<std::size_t>(1, piece_bytes / std::max<std::size_t>(item_bytes, 1));
}

int write_pieces(int u, std::size_t n, std::size_t grain, bool threads, const Make& make, const Check& check,
                 std::vector<Text>* kept) {
  if (n == 0) return status::ok;
  grain = std::max<std::size_t>(grain, 1);
  const std::size_t count = (n + grain - 1) / grain;
  const auto first_of = [&](std::size_t p) { return p * grain; };
  const auto last_of = [&](std::size_t p) { return std::min(n, (p + 1) * grain); };
  // One piece after the other, on this thread.
  const auto in_turn = [&] {
    Text t;
    for (std::size_t p = 0; p < count; ++p) {
      t.clear();
      make(first_of(p), last_of(p), t);
      if (interrupt::irupt >= 1) return status::interrupted;
      if (check) check(first_of(p), last_of(p), t);
      units::write(u, t.view());
    }
    return status::ok;
  };
  if (!threads || count < 2 || parallel::workers() < 2) return in_turn();
  // A ring of texts: piece p is made into slot p % slots once piece
  // p - slots is written, and written once it is made.  The threads meet
  // on atomic counters alone, so that no thread waits for another that only
  // holds a lock.
  const std::size_t slots = std::min<std::size_t>(count, 2 * parallel::workers());
  constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  std::vector<Text> own;
  std::vector<Text>& ring = kept != nullptr ? *kept : own;
  if (ring.size() < slots) ring.resize(slots);
  std::vector<std::atomic<std::size_t>> held(slots);  // the piece made into each slot
  for (std::atomic<std::size_t>& h : held) h.store(none);
  std::atomic<std::size_t> written{0};  // pieces written
  std::atomic<bool> stop{false};
  // Every thread that waits is woken to find stop set.
  const auto halt = [&] {
    stop.store(true);
    written.store(none / 2);
    written.notify_all();
    for (std::atomic<std::size_t>& h : held) {
      h.store(none - 1);
      h.notify_all();
    }
  };
  const std::thread::id caller = std::this_thread::get_id();
  bool here = false;  // no thread beside: every piece made and written on this one
  int rc = status::ok;
  parallel::Beside makers([&] {
    if (std::this_thread::get_id() == caller) {
      here = true;
      rc = in_turn();
      return;
    }
    parallel::for_ranges(n, grain, [&](std::size_t a, std::size_t e) {
      for (std::size_t p = a / grain; p * grain < e; ++p) {
        for (std::size_t w = written.load(); w + slots <= p; w = written.load()) written.wait(w);
        if (stop.load()) return;
        Text& t = ring[p % slots];
        t.clear();
        try {
          make(first_of(p), last_of(p), t);
        } catch (...) {
          halt();
          throw;
        }
        held[p % slots].store(p);
        held[p % slots].notify_one();
      }
    });
  });
  if (here) {
    makers.wait();  // throws again what a piece threw
    return rc;
  }
  std::exception_ptr failed;
  try {
    for (std::size_t p = 0; p < count && !stop.load(); ++p) {
      std::atomic<std::size_t>& h = held[p % slots];
      for (std::size_t v = h.load(); v != p && !stop.load(); v = h.load()) h.wait(v);
      if (stop.load()) break;
      if (interrupt::irupt >= 1) {
        rc = status::interrupted;
        halt();
        break;
      }
      Text& t = ring[p % slots];
      if (check) check(first_of(p), last_of(p), t);
      units::write(u, t.view());
      written.fetch_add(1);
      written.notify_all();
    }
  } catch (...) {
    failed = std::current_exception();
    halt();
  }
  makers.wait();  // throws again what a piece threw
  if (failed) std::rethrow_exception(failed);
  return rc;
}

}  // namespace block_output
