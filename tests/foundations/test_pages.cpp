#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundations/pages.hpp"

namespace {

// Large room is aligned on the large pages and holds what is written;
// small room is plain memory.
TEST(Pages, LargeRoomIsAlignedAndUsable) {
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{1} << 21,
                              (std::size_t{5} << 20) + 3}) {
    unsigned char* p = pages::allocate_large(n);
    ASSERT_NE(p, nullptr) << n;
    if (n >= (std::size_t{1} << 21)) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (std::uintptr_t{1} << 21), 0u);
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
