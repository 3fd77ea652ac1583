// A pedigree member with one trait value (and an optional MZ co-twin), for
// the pedigrees of the familial-analysis tests.
#pragma once
#include <string>
#include <utility>
#include "common/pedbuilder.hpp"

namespace trait_member {

inline pedbuilder::Member m(std::string id, std::string fa, std::string mo, std::int32_t sex, double v,
                            std::string twin = "") {
  pedbuilder::Member r{std::move(id), std::move(fa), std::move(mo), sex};
  r.t = {v};
  r.twin = std::move(twin);
  return r;
}

}  // namespace trait_member
