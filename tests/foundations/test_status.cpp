// The one list of status codes: success is zero and every failure has a code
// of its own, so a caller can tell any two failures apart.
#include <gtest/gtest.h>

#include <iterator>

#include "foundations/status.hpp"

namespace {

TEST(Status, EveryFailureHasACodeOfItsOwn) {
  const int codes[] = {status::ok,        status::inactive,       status::range,
                       status::io,        status::unstorable,     status::too_small,
                       status::nomem,     status::no_convergence, status::singular,
                       status::not_a_number, status::too_large,   status::interrupted,
                       status::inconsistent, status::incomplete, status::unknown_allele,
                       status::unbounded};
  EXPECT_EQ(status::ok, 0);
  for (std::size_t i = 0; i < std::size(codes); ++i)
    for (std::size_t j = i + 1; j < std::size(codes); ++j) EXPECT_NE(codes[i], codes[j]) << i << " " << j;
}

}  // namespace
