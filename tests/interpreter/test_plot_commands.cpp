// The plot commands end to end: each kind of plot file that `plo`, `his`
// and `sum plo` write is rendered by ghostscript, which must finish without
// a PostScript error and find everything drawn inside the bounding box the
// file declares.  Skipped without ghostscript.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "interpreter/program_runner.hpp"

namespace {

// The four numbers after "%%BoundingBox:" in text; empty when absent.
std::vector<double> bounding_box(const std::string& text) {
  const auto at = text.find("%%BoundingBox:");
  if (at == std::string::npos) return {};
  std::istringstream in(text.substr(at + 14, text.find('\n', at) - at - 14));
  std::vector<double> r;
  for (double v; in >> v;) r.push_back(v);
  return r;
}

const char* pedigree =
    "# pedigree id father mother sex a b aff sym w(x\n"
    "F1 1 x x m 1.0 2.0 n 1 5\n"
    "F1 2 x x f 2.0 3.5 y 2 6\n"
    "F1 3 1 2 m 3.0 1.0 y 0 7\n"
    "F1 4 1 2 f 3.5 4.0 n 11 8\n"
    "F2 1 x x m 4.0 2.5 n 2.9 9\n"
    "F2 2 x x f 5.0 x y 3 10\n";

}  // namespace

TEST(PlotCommands, EveryKindOfPlotRendersInsideItsBoundingBox) {
  KV_NEED_TOOL("gs");
  kvtest::write_file("a)b.ped", pedigree);
  kvtest::write_file("p.txt", "m1 0.5\nm2 0.01\nm3 1e-30\n");
  const auto r = kvtest::run_program({},
                                     "set loc a q\nset loc b q\nset loc aff a\nset loc sym q\n"
                                     "set loc w(x q\nset loc m1 m\nset loc m2 m\nset loc m3 m\n"
                                     "sum plo empty.eps\nrea ped a)b.ped\nrun\n"
                                     "plo a b two.eps\nplo aff b aff.eps\nplo a b sym sym.eps\n"
                                     "plo w(x b name.eps\nhis a hist.eps\n"
                                     "rea sta p.txt\n"
                                     "sum plo profile.eps\nsum plo qq qq.eps\nquit\n",
                                     ".");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(kvtest::read_file("empty.eps").find("/Data\n[\n] def\n"), std::string::npos);
  EXPECT_NE(kvtest::read_file("name.eps").find("(Data from a\\)b.ped ("), std::string::npos);
  for (const char* f : {"two.eps", "aff.eps", "sym.eps", "name.eps", "hist.eps", "empty.eps",
                        "profile.eps", "qq.eps"}) {
    const auto declared = bounding_box(kvtest::read_file(f));
    ASSERT_EQ(declared.size(), 4u) << f;
    const std::string cmd =
        std::string("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=bbox ") + f + " > gs.out 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << f << "\n" << kvtest::read_file("gs.out");
    const auto drawn = bounding_box(kvtest::read_file("gs.out"));
    ASSERT_EQ(drawn.size(), 4u) << f << "\n" << kvtest::read_file("gs.out");
    EXPECT_GE(drawn[0], declared[0]) << f;
    EXPECT_GE(drawn[1], declared[1]) << f;
    EXPECT_LE(drawn[2], declared[2]) << f;
    EXPECT_LE(drawn[3], declared[3]) << f;
    // The frame of the plot is there.
    EXPECT_GT(drawn[2] - drawn[0], declared[2] / 2) << f;
    EXPECT_GT(drawn[3] - drawn[1], declared[3] / 2) << f;
  }
}
