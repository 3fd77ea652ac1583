/*
 * Formats count-to-total ratios as short text and steps through combinations. The wrpercent
 * variants differ in how they form the ratio and share percent_text for the layout. twidl keeps
 * its whole position in the caller's p, which must reach the next call unchanged.
 */
#include "foundations/percent.hpp"

#include "foundations/formatter.hpp"
#include "foundations/text.hpp"

namespace {

std::string percent_text(bool zero, double ratio) {
  std::string t = "(";
  if (zero)
    t += "0";
  else
    t += text::trim(formatter::fw(ratio, 5, 1));
  t += "%)";
  return text::pad(t, 8);
}

}  // namespace

// The product 100 x count is formed in 64 bits, so that counts above
// 21474836 do not overflow.
std::string wrpercent(std::int32_t count, std::int32_t total) {
  bool zero = count == 0 || total == 0;
  double ratio = zero ? 0.0 : static_cast<double>(std::int64_t{100} * count) / static_cast<double>(total);
  return percent_text(zero, ratio);
}

std::string wrpercentl(std::int64_t count, std::int64_t total) {
  bool zero = count == 0 || total == 0;
  // The product is formed in double, so a large 64-bit count cannot overflow it.
  double ratio = zero ? 0.0 : 100.0 * static_cast<double>(count) / static_cast<double>(total);
  return percent_text(zero, ratio);
}

std::string wrpercentd(double count, double total) {
  bool zero = count == 0.0 || total == 0.0;
  double ratio = zero ? 0.0 : 100.0 * count / total;
  return percent_text(zero, ratio);
}

void percent::twidl(int& x, int& y, int& z, int& done, std::vector<int>& p) {
  const int last = static_cast<int>(p.size()) - 1;  // the sentinel p(n+1)
  auto at = [&p](int k) -> int& { return p[static_cast<std::size_t>(k)]; };
  if (last < 1) {
    done = 1;
    return;
  }
  int j = 1;
  while (j < last && at(j) <= 0) ++j;
  if (j >= last) {
    // No chosen item (m = 0): the empty combination is the only one.
    done = 1;
    return;
  }
  done = 0;
  // For n = 3, m = 2 the state 4,0,1,2,-2 has j = 2 and becomes 4,1,0,2,-2: item 1 replaces item
  // 2. With j = 1 this reads p(0) = n+1, which is not 0.
  if (at(j - 1) == 0) {
    for (int i = j - 1; i > 1; --i) at(i) = -1;
    at(j) = 0;
    at(1) = 1;
    x = 1;
    z = 1;
    y = j;
    return;
  }
  if (j > 1) at(j - 1) = 0;
  do {
    ++j;
  } while (j < last && at(j) > 0);
  const int k = j - 1;
  int i = j;
  while (i < last && at(i) == 0) at(i++) = -1;
  if (at(i) == -1) {
    at(i) = at(k);
    z = at(k);
    x = i;
    y = k;
    at(k) = -1;
  } else if (i == at(0)) {
    // The scan reached the sentinel at n+1, so no combination is left; x, y and z keep their old
    // values.
    done = 1;
  } else {
    at(j) = at(i);
    z = at(i);
    at(i) = 0;
    x = j;
    y = i;
  }
}
