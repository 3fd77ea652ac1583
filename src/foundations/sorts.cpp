#include "foundations/sorts.hpp"
#include "foundations/basics.hpp"

#include <cassert>
#include <cstring>
#include <string_view>
#include <utility>

namespace sorts {

namespace {

// The shared quicksort over x(lo..hi), y permuted alongside when not null.
// less(a, b) is the key order.  The pivot sits at 53/128 of the segment and
// is the median of the first, pivot and last keys; both scans stop at keys
// equal to the pivot.  The larger part waits on the stack while the smaller
// is sorted, so the stack holds at most log2(hi - lo + 1) segments.
template <class T, class Less>
void quick(std::int32_t lo, std::int32_t hi, T* x, std::int32_t* y, Less less) {
  if (hi <= lo) return;
  auto swap = [x, y](std::int64_t a, std::int64_t b) {
    std::swap(x[a], x[b]);
    if (y) std::swap(y[a], y[b]);
  };
  std::int64_t stack_lo[64], stack_hi[64];
  int top = 0;
  std::int64_t i = lo, j = hi;
  T t{};
  for (;;) {
    while (j - i >= 1) {
      std::int64_t ij = i + (53 * (j - i)) / 128;
      t = x[ij];
      if (less(t, x[i])) {
        swap(i, ij);
        t = x[ij];
      }
      if (less(x[j], t)) {
        swap(j, ij);
        t = x[ij];
        if (less(t, x[i])) {
          swap(i, ij);
          t = x[ij];
        }
      }
      std::int64_t l = j, k = i;
      for (;;) {
        do --l; while (less(t, x[l]));
        do ++k; while (less(x[k], t));
        if (k > l) break;
        swap(k, l);
      }
      if (l - i > j - k) {
        stack_lo[top] = i;
        stack_hi[top] = l;
        i = k;
      } else {
        stack_lo[top] = k;
        stack_hi[top] = j;
        j = l;
      }
      ++top;
    }
    if (top == 0) return;
    --top;
    i = stack_lo[top];
    j = stack_hi[top];
  }
}

template <class T>
void quick_plain(std::int32_t lo, std::int32_t hi, T* x, std::int32_t* y) {
  quick(lo, hi, x, y, [](const T& a, const T& b) { return a < b; });
}

// Byte order of two texts, the shorter padded with blanks.
int compare_padded(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  if (n > 0) {
    int c = std::memcmp(a.data(), b.data(), n);
    if (c != 0) return c;
  }
  std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
  int sign = a.size() > n ? 1 : -1;
  for (char ch : rest) {
    auto u = static_cast<unsigned char>(ch);
    if (u != ' ') return u > ' ' ? sign : -sign;
  }
  return 0;
}

}  // namespace

void isort(std::int32_t lo, std::int32_t hi, std::int32_t* keys, std::int32_t* companion,
           int flag) {
  quick_plain(lo, hi, keys, flag == 2 ? companion : nullptr);
}

void isort(std::int32_t lo, std::int32_t hi, std::vector<std::int32_t>& keys,
           std::vector<std::int32_t>& companion, int flag) {
  if (hi <= lo) return;
  assert(hi < static_cast<std::int64_t>(keys.size()));
  assert(flag != 2 || hi < static_cast<std::int64_t>(companion.size()));
  isort(lo, hi, keys.data(), companion.data(), flag);
}

void long_isort(std::int32_t lo, std::int32_t hi, std::int64_t* keys,
                std::int32_t* companion, int flag) {
  quick_plain(lo, hi, keys, flag == 2 ? companion : nullptr);
}

void long_isort(std::int32_t lo, std::int32_t hi, std::vector<std::int64_t>& keys,
                std::vector<std::int32_t>& companion, int flag) {
  if (hi <= lo) return;
  assert(hi < static_cast<std::int64_t>(keys.size()));
  assert(flag != 2 || hi < static_cast<std::int64_t>(companion.size()));
  long_isort(lo, hi, keys.data(), companion.data(), flag);
}

void dsort(std::int32_t n, double* keys) { quick_plain<double>(1, n, keys, nullptr); }

void dsort(std::int32_t n, std::vector<double>& keys) {
  if (n <= 1) return;
  assert(n < static_cast<std::int64_t>(keys.size()));
  dsort(n, keys.data());
}

void csort(std::int32_t n, std::string* keys, std::int32_t* companion) {
  quick(1, n, keys, companion, [](const std::string& a, const std::string& b) {
    return compare_padded(a, b) < 0;
  });
}

void csort(std::int32_t n, std::vector<std::string>& keys,
           std::vector<std::int32_t>& companion) {
  if (n <= 1) return;
  assert(n < static_cast<std::int64_t>(keys.size()));
  assert(n < static_cast<std::int64_t>(companion.size()));
  csort(n, keys.data(), companion.data());
}

namespace {

// Work copy kept between calls: srank runs once per marker or trait.
std::vector<double> srank_work;

}  // namespace

void srank(std::int32_t& n, const double* values, std::int32_t* order) {
  if (n < 1) {
    if (n < 0) n = 0;
    return;
  }
  srank_work.assign(values, values + n + 1);
  quick_plain<double>(1, n, srank_work.data(), order);
  // Missing values sort together; closing the gap they leave keeps the
  // order of everything else.
  std::int32_t m = 0;
  for (std::int32_t p = 1; p <= n; ++p) {
    if (srank_work[p] != basics::missing_real) order[++m] = order[p];
  }
  for (std::int32_t p = m + 1; p <= n; ++p) order[p] = 0;
  n = m;
}

void srank(std::int32_t& n, const std::vector<double>& values, std::vector<std::int32_t>& order) {
  if (n >= 1) {
    assert(n < static_cast<std::int64_t>(values.size()));
    assert(n < static_cast<std::int64_t>(order.size()));
  }
  srank(n, values.data(), order.data());
}

void msdsort(std::int32_t lo, std::int32_t hi, const std::int32_t* major,
             std::int32_t* minor, std::int32_t* companion) {
  std::int32_t start = lo;
  while (start <= hi) {
    std::int32_t end = start;
    while (end < hi && major[end + 1] == major[start]) ++end;
    if (end > start) isort(start, end, minor, companion, 2);
    start = end + 1;
  }
}

void msdsort(std::int32_t lo, std::int32_t hi, const std::vector<std::int32_t>& major,
             std::vector<std::int32_t>& minor, std::vector<std::int32_t>& companion) {
  if (hi <= lo) return;
  assert(hi < static_cast<std::int64_t>(major.size()));
  assert(hi < static_cast<std::int64_t>(minor.size()));
  assert(hi < static_cast<std::int64_t>(companion.size()));
  msdsort(lo, hi, major.data(), minor.data(), companion.data());
}

}  // namespace sorts
