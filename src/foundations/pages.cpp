#include "foundations/pages.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace pages {

namespace {

std::uintptr_t page_size() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return static_cast<std::uintptr_t>(size > 0 ? size : 4096);
}

}  // namespace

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

unsigned char* allocate_large(std::size_t n) {
  constexpr std::size_t large = std::size_t{1} << 21;
  n = std::max<std::size_t>(n, 1);
  if (n < large) return static_cast<unsigned char*>(std::malloc(n));
  const std::size_t size = (n + large - 1) / large * large;
  auto* p = static_cast<unsigned char*>(std::aligned_alloc(large, size));
  if (p == nullptr) return nullptr;
#ifdef MADV_HUGEPAGE
  (void)::madvise(p, size, MADV_HUGEPAGE);
#endif
  populate(p, n);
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

}  // namespace pages
