// The shared free-format number reader.
#include <gtest/gtest.h>

#include <string>

#include "common/kvtest.hpp"
#include "foundations/free_reader.hpp"
#include "foundations/units.hpp"

namespace {

TEST(FreeReader, NumbersOverSeveralRecords) {
  const std::string path = "free_reader.txt";
  // A comma with a tab and an empty record both separate numbers; the plus sign and the exponent
  // form must be accepted too.
  kvtest::write_file(path, "4 2,\t+5\n\n-1.5e1 x\n");
  const int unit = 57;
  ASSERT_EQ(units::open(unit, path, units::Status::old_file), 0);
  free_reader::Free_reader in{unit, std::string(), 0};
  std::int64_t i = 0;
  double d = 0;
  // Integer and real targets alternate, so both overloads have to move on the same position in the
  // input.
  EXPECT_TRUE(in.next(i));
  EXPECT_EQ(i, 4);
  EXPECT_TRUE(in.next(d));
  EXPECT_EQ(d, 2.0);
  EXPECT_TRUE(in.next(i));
  EXPECT_EQ(i, 5);
  EXPECT_TRUE(in.next(d));
  EXPECT_EQ(d, -15.0);
  EXPECT_FALSE(in.next(d));  // "x"
  EXPECT_FALSE(in.next(d));  // end of input
  units::close(unit, true);
}

}  // namespace
