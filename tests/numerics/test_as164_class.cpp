// The shared least-squares workspace and its release.
#include <gtest/gtest.h>

#include "numerics/as164_class.hpp"

namespace {

TEST(As164Class, CleanWithNothingHeld) {
  as164_class::clean_as164();
  // The second call meets a workspace that is already empty, so the release has to be repeatable.
  as164_class::clean_as164();
  EXPECT_TRUE(as164_class::r.empty());
  EXPECT_EQ(as164_class::as164_nterms, 0);
}

TEST(As164Class, CleanReleasesWhatIsHeld) {
  as164_class::cov.assign(11, 1.0);
  as164_class::as164_nterms = 4;
  as164_class::clean_as164();
  // Capacity, unlike size, shows that the storage itself was given back.
  EXPECT_EQ(as164_class::cov.capacity(), 0u);
  EXPECT_TRUE(as164_class::b.empty());
  EXPECT_EQ(as164_class::as164_nterms, 0);
  // The count stays 0 while the vectors are refilled, so the release cannot hinge on as164_nterms.
  as164_class::r.assign(7, 0.0);
  as164_class::b.assign(4, 0.0);
  as164_class::cov.assign(7, 0.0);
  as164_class::clean_as164();
  EXPECT_EQ(as164_class::r.capacity() + as164_class::b.capacity() + as164_class::cov.capacity(),
            0u);
}

}  // namespace
