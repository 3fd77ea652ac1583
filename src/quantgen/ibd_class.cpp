#include "quantgen/ibd_class.hpp"

namespace ibd_class {

std::vector<double> a;
std::vector<double> c;
std::vector<double> csd;
std::vector<double> mibd;
std::vector<double> mibdsd;
std::int64_t stride = 0;

bool allocated() { return !a.empty() || !c.empty() || !csd.empty() || !mibd.empty() || !mibdsd.empty(); }

void allocate(std::int32_t size, std::int32_t markers) {
  const std::int64_t s = size > 0 ? size : 0;
  stride = s * (s + 1) / 2 + 1;
  const auto n = static_cast<std::size_t>(stride);
  a.assign(n, 0.0);
  c.assign(n, 0.0);
  csd.assign(n, 0.0);
  if (markers > 1) {
    const auto m = static_cast<std::size_t>(markers + 1) * n;
    mibd.assign(m, 0.0);
    mibdsd.assign(m, 0.0);
  }
}

void release() {
  std::vector<double>().swap(a);
  std::vector<double>().swap(c);
  std::vector<double>().swap(csd);
  std::vector<double>().swap(mibd);
  std::vector<double>().swap(mibdsd);
  stride = 0;
}

}  // namespace ibd_class
