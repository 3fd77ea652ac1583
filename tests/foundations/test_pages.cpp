#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/kvtest.hpp"
#include "foundations/pages.hpp"

namespace {

// Large room is aligned on the large pages and holds what is written;
// small room is plain memory.
TEST(Pages, LargeRoomIsAlignedAndUsable) {
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{1} << 21,
                              (std::size_t{5} << 20) + 3}) {
    unsigned char* p = pages::allocate_large(n);
    ASSERT_NE(p, nullptr) << n;
    if (n >= (std::size_t{1} << 21)) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (std::uintptr_t{1} << 21), 0u);
    }
    std::memset(p, 0xab, std::max<std::size_t>(n, 1));
    EXPECT_EQ(p[std::max<std::size_t>(n, 1) - 1], 0xab);
    std::free(p);
  }
}

// Clearing hands whole pages back and writes the part pages at either end:
// every byte of the range reads zero, the bytes around it are untouched.
TEST(Pages, ClearZeroesExactlyTheRange) {
  const std::size_t size = std::size_t{1} << 20;
  unsigned char* p = pages::allocate_large(size);
  ASSERT_NE(p, nullptr);
  struct Range { std::size_t from, n; };
  for (const Range r : {Range{0, 0}, Range{10, 5}, Range{100, 4096}, Range{4095, 8194}, Range{0, size},
                        Range{12345, 500000}}) {
    std::memset(p, 0x5a, size);
    pages::populate(p, size);  // already written: the contents stay
    EXPECT_EQ(p[size / 2], 0x5a);
    pages::clear(p + r.from, r.n);
    for (std::size_t k = 0; k < size; ++k) {
      const bool inside = k >= r.from && k < r.from + r.n;
      ASSERT_EQ(p[k], inside ? 0 : 0x5a) << "from " << r.from << " n " << r.n << " at " << k;
    }
  }
  std::free(p);
}

// Released pages read as zeros; the part pages at either end keep their
// bytes (they are not the caller's to lose).
TEST(Pages, ReleasedWholePagesReadZero) {
  const std::size_t size = std::size_t{1} << 20;
  unsigned char* p = pages::allocate_large(size);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x77, size);
  pages::release(p + 1, 3 * 4096);
  EXPECT_EQ(p[0], 0x77);
  EXPECT_EQ(p[size - 1], 0x77);
  std::size_t zeros = 0;
  for (std::size_t k = 0; k < 4 * 4096; ++k) zeros += p[k] == 0 ? 1 : 0;
  // The whole pages inside the range (two or three, by the page size) and
  // nothing outside it.
  EXPECT_GE(zeros, std::size_t{2} * 4096);
  for (std::size_t k = 3 * 4096 + 1; k < size; ++k) ASSERT_EQ(p[k], 0x77) << k;
  std::free(p);
}

}  // namespace

namespace {

// The heap's free end is marked for the large pages where the system
// gives them on request: the system's account of the process shows the
// range that holds the heap's last byte as eligible for them, and blocks
// are taken and given back as before.
TEST(Pages, TheHeapGrowsInLargePagesWhereTheSystemGivesThem) {
  pages::prefer_large_heap(std::size_t{16} << 20);
  std::vector<char*> blocks;
  for (int i = 0; i < 60000; ++i) {
    blocks.push_back(static_cast<char*>(std::malloc(48)));
    ASSERT_NE(blocks.back(), nullptr);
    std::memset(blocks.back(), i & 0xff, 48);
  }
  for (char* b : blocks) std::free(b);
  std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(mode, modes);
  const bool on_request = modes.find("[madvise]") != std::string::npos || modes.find("[always]") != std::string::npos;
  const auto at = reinterpret_cast<std::uintptr_t>(::sbrk(0)) - 1;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false, found = false, eligible = false;
  while (std::getline(smaps, line)) {
    // A range's first line: "lo-hi perms offset ...".
    unsigned long lo = 0, hi = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &lo, &hi, perms) == 3) {
      inside = at >= lo && at < hi;
      continue;
    }
    if (inside && line.rfind("THPeligible:", 0) == 0) {
      found = true;
      eligible = line.find('1') != std::string::npos;
    }
  }
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps a heap of its own";
#endif
  if (!on_request || !found) GTEST_SKIP() << "the system gives no large pages on request here";
  EXPECT_TRUE(eligible);
}

// The memory the program may hold: the machine's, or less under a limit
// set on the process.
TEST(Pages, HoldableBytesFollowTheMachineAndTheProcessLimit) {
  const double machine = static_cast<double>(::sysconf(_SC_PHYS_PAGES)) * static_cast<double>(::sysconf(_SC_PAGESIZE));
  const double now = pages::holdable_bytes();
  EXPECT_GT(now, 0.0);
  EXPECT_LE(now, machine);
  constexpr rlim_t limit = rlim_t{3} << 30;
  EXPECT_TRUE(kvtest::in_limited_child(RLIMIT_AS, limit, [] {
    const double held = pages::holdable_bytes();
    return held > 0.0 && held <= static_cast<double>(limit);
  }));
}

}  // namespace
