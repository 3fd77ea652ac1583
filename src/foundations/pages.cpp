#include "foundations/pages.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pages {

namespace {

std::uintptr_t page_size() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return static_cast<std::uintptr_t>(size > 0 ? size : 4096);
}

}  // namespace

double holdable_bytes() {
  double most = 0.0;
  const auto take = [&most](double limit) {
    if (limit > 0.0 && (most == 0.0 || limit < most)) most = limit;
  };
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) take(static_cast<double>(pages) * static_cast<double>(page));
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit r{};
    if (::getrlimit(resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY) take(static_cast<double>(r.rlim_cur));
  }
  // A control group's limit reads "max" when there is none.
  if (std::FILE* f = std::fopen("/sys/fs/cgroup/memory.max", "r")) {
    unsigned long long bytes = 0;
    if (std::fscanf(f, "%llu", &bytes) == 1) take(static_cast<double>(bytes));
    std::fclose(f);
  }
  return most;
}

void populate(void* p, std::size_t n) {
#ifdef MADV_POPULATE_WRITE
  const std::uintptr_t page = page_size();
  const auto from = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(page - 1);
  if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)n;
#endif
}

unsigned char* allocate_large(std::size_t n, bool placed) {
  constexpr std::size_t large = std::size_t{1} << 21;
  n = std::max<std::size_t>(n, 1);
  if (n < large) return static_cast<unsigned char*>(std::malloc(n));
  const std::size_t size = (n + large - 1) / large * large;
  auto* p = static_cast<unsigned char*>(std::aligned_alloc(large, size));
  if (p == nullptr) return nullptr;
#ifdef MADV_HUGEPAGE
  (void)::madvise(p, size, MADV_HUGEPAGE);
#endif
  if (placed) populate(p, n);
  return p;
}

void release(void* p, std::size_t n) {
  const std::uintptr_t page = page_size();
  const auto from = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(page - 1);
  if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

void clear(void* p, std::size_t n) {
  const std::uintptr_t page = page_size();
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const auto from = (at + page - 1) & ~(page - 1);
  const auto to = (at + n) & ~(page - 1);
  if (to <= from) {
    std::memset(p, 0, n);
    return;
  }
  std::memset(p, 0, from - at);
  if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) != 0)
    std::memset(reinterpret_cast<void*>(from), 0, to - from);
  std::memset(reinterpret_cast<void*>(to), 0, at + n - to);
}

void prefer_large_heap(std::size_t room) {
  constexpr std::uintptr_t large = std::uintptr_t{1} << 21;
  // The allocator takes blocks below 32 MiB from the heap at most.
  constexpr std::size_t most = std::size_t{32} << 20;
  room = std::clamp(room, std::size_t{large}, most - large);
  // Without these settings a growth takes only what it needs, and a block
  // of 128 KiB or more gets pages of its own, outside the large ones.
  if (mallopt(M_TOP_PAD, static_cast<int>(room)) == 0) return;
  if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(most)) == 0) return;
  // A block of the whole room comes from the heap's end, the heap growing
  // for it (and by the room beyond); its large pages and those beyond it
  // are marked, and once it is freed the heap's free end lies there.
  // (Where the allocator takes no memory from the heap's end the marked
  // range is empty.)
  void* const p = std::malloc(room);
  if (p == nullptr) return;
  *static_cast<volatile char*>(p) = 0;  // a block that is used: not elided
  const auto from = (reinterpret_cast<std::uintptr_t>(p) + large - 1) & ~(large - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  const auto to = end & ~(large - 1);
#ifdef MADV_HUGEPAGE
  if (end != static_cast<std::uintptr_t>(-1) && to > from)
    (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
  std::free(p);
  (void)mallopt(M_MMAP_THRESHOLD, static_cast<int>(std::min(room, std::size_t{4} << 20)));
}

}  // namespace pages
