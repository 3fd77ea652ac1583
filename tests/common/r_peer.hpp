// R as a peer for the tests: whether Rscript (with a package)
// is there, and the numbers a script prints, one per line.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"

namespace rpeer {

inline bool have_r(const std::string& package = "") {
  if (std::system("command -v Rscript >/dev/null 2>&1") != 0) return false;
  if (package.empty()) return true;
  const std::string cmd = "Rscript -e 'quit(status = !requireNamespace(\"" + package +
                          "\", quietly = TRUE))' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

inline std::vector<double> run(const std::string& script) {
  // One file per process: the tests run side by side in one folder.
  const std::string path = "r_peer_" + std::to_string(getpid()) + ".R";
  kvtest::write_file(path, script);
  std::vector<double> out;
  FILE* p = popen(("Rscript " + path + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out.push_back(std::strtod(buf, nullptr));
  pclose(p);
  std::remove(path.c_str());
  return out;
}

// The values as an R vector "c(v1,v2,...)" of 17 digits each.
inline std::string r_vector(const std::vector<double>& v) {
  std::ostringstream s;
  s.precision(17);
  s << "c(";
  for (std::size_t i = 0; i < v.size(); ++i) s << (i ? "," : "") << v[i];
  s << ")";
  return s.str();
}

}  // namespace rpeer
