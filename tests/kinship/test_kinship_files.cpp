// The kinship matrix in files: GRM trios, pair lists and square files,
// round trips, damaged files, and files of plink1.9.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "kinship/kin_fixture.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/status.hpp"
#include "kinship/kinship_io.hpp"
#include "kinship/momentibs.hpp"
#include "kinship/popgen_kinship.hpp"
#include "numerics/symmetric_matrix.hpp"

namespace {

namespace fs = std::filesystem;
using pedbuilder::Member;
using pedbuilder::Pedigree;
using popgen_kinship::kinmat;
using symmetric_matrix::pos;

// People are numbered through both pedigrees in the order listed: fa 1, mo 2, kid 3, x 4, y 5. The
// tests use these numbers as row and column of kinmat, with the larger one first in pos.
class KinFiles : public kin_fixture::In_own_folder {
 protected:
  void SetUp() override {
    // The base class goes first: it moves into the test's own folder and discards any matrix left
    // in the global store.
    In_own_folder::SetUp();
    // Two pedigrees: a trio and two unrelated people; a trait present for
    // all but the second member of the trio.
    std::vector<Pedigree> peds = {
        {"FAM1", {{"fa", "", "", 1, {}, {1.0}}, {"mo", "", "", 2, {}, {}}, {"kid", "fa", "mo", 1, {}, {3.0}}}},
        {"FAM2", {{"x", "", "", 1, {}, {4.0}}, {"y", "", "", 2, {}, {5.0}}}}};
    pedbuilder::build(w_, peds, pedbuilder::Layout{});
  }
  // A matrix with distinct values, as single precision holds them.
  void distinct_store() {
    const std::int64_t n = w_.nobs;
    ASSERT_EQ(popgen_kinship::setup_kinmat(n, n * (n + 1) / 2, 0.0, -1), status::ok);
    // All values are multiples of 1/16, so they pass through 4-byte floats unchanged and the tests
    // may compare with ==. For example, (1,1) is 1.125 and (5,4) is 0.5625.
    for (std::int64_t i = 1; i <= n; ++i)
      for (std::int64_t j = 1; j <= i; ++j) kinmat[pos(i, j)] = i == j ? 1.0 + 0.125 * i : 0.0625 * (i + j);
  }
  // Place 0 of kinmat is unused and left out here, so pair (i, j) is found at pos(i, j) - 1 of the
  // result. Call it only while a matrix is in the store.
  std::vector<double> values() const { return {kinmat.begin() + 1, kinmat.end()}; }
  int readgrm(const std::string& p, double ridge = 0.0, int plevel = 0) {
    return kinship_io::readgrm(p, ridge, hash_, w_, plevel);
  }
  int readkin(const std::string& f, double ridge = 0.0, int plevel = 0) {
    return kinship_io::readkin(f, ridge, hash_, w_, plevel);
  }
  ped_class::Ped_data w_;
  idhash_class::Hash_table hash_;
};

// Reads the file as raw 4-byte floats in the machine's byte order. Bytes after the last whole
// float are ignored; memcpy avoids any demand on the alignment of the string's data.
std::vector<float> floats(const std::string& file) {
  const std::string b = kvtest::read_file(file);
  std::vector<float> v(b.size() / 4);
  std::memcpy(v.data(), b.data(), v.size() * 4);
  return v;
}

TEST_F(KinFiles, GrmTrioRoundTrip) {
  distinct_store();
  const std::vector<double> before = values();
  // With basics::missing as the trait column nobody is filtered out, so five people give 5 * 6 / 2
  // = 15 values of the lower triangle with its diagonal.
  const auto out = kvtest::lines_of(kvtest::capture([&] {
    EXPECT_EQ(kinship_io::writegrm("p", basics::missing, w_, 1), status::ok);
  }));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], "Wrote 5 IDs of 5 to \"p.grm.id\".");
  EXPECT_EQ(out[1], "Writing 15 Ns to \"p.grm.N.bin\".");
  EXPECT_EQ(out[2], "Writing 15 kinships to \"p.grm.bin\".");
  EXPECT_EQ(fs::file_size("p.grm.bin"), 4u * 15);
  // The N written for each pair is the number of people in the file, 5 here; the trait test below
  // finds 2.
  for (float v : floats("p.grm.N.bin")) EXPECT_EQ(v, 5.0f);
  const auto ids = kvtest::lines_of(kvtest::read_file("p.grm.id"));
  ASSERT_EQ(ids.size(), 5u);
  // Two fields padded to 25 characters and one blank between them make 51.
  for (const auto& l : ids) EXPECT_EQ(l.size(), 51u);
  EXPECT_EQ(ids[2], text::pad("FAM1", 25) + " " + text::pad("kid", 25));

  // Without this the comparison after reading could pass on the old matrix still in the store.
  kinship_io::discard_kin(-1);
  const auto in = kvtest::lines_of(kvtest::capture([&] { EXPECT_EQ(readgrm("p"), status::ok); }));
  ASSERT_EQ(in.size(), 4u);
  EXPECT_EQ(in[0], "Matched 5 IDs of 5 from \"p.grm.id\".");
  EXPECT_EQ(in[1], "Total usable individuals = 5");
  EXPECT_EQ(in[2], "Mean pairwise N (range)  = 5 (5 -- 5)");
  EXPECT_EQ(in[3], "Read 15 kinships from \"p.grm.bin\".");
  EXPECT_EQ(values(), before);  // the values are exact in single precision
  const std::string first = kvtest::read_file("p.grm.bin");
  // Writing the matrix just read must give the same bytes, so a read and a write together lose
  // nothing.
  ASSERT_EQ(kinship_io::writegrm("q", basics::missing, w_, -2), status::ok);
  EXPECT_EQ(kvtest::read_file("q.grm.bin"), first);
}

TEST_F(KinFiles, GrmWithTraitFilterAndInactivePedigree) {
  distinct_store();
  // FAM2 drops out by being inactive, although x and y both have a trait value; mo drops out by
  // lacking one.
  w_.actset[2] = 0;
  ASSERT_EQ(kinship_io::writegrm("t", 1, w_, -2), status::ok);  // value column 1
  // fa and kid: the members of FAM1 with the trait.
  const auto ids = kvtest::lines_of(kvtest::read_file("t.grm.id"));
  ASSERT_EQ(ids.size(), 2u);
  // The ID starts at character 26, after the 25 of the pedigree field and the blank.
  EXPECT_EQ(ids[1].substr(26, 3), "kid");
  for (float v : floats("t.grm.N.bin")) EXPECT_EQ(v, 2.0f);
  const std::vector<float> k = floats("t.grm.bin");
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(k[0], static_cast<float>(kinmat[pos(1, 1)]));
  // kid is the second person of the file but the third of the store, so the file's (2,1) has to
  // come from the store's (3,1), here 0.25.
  EXPECT_EQ(k[1], static_cast<float>(kinmat[pos(3, 1)]));
  EXPECT_EQ(k[2], static_cast<float>(kinmat[pos(3, 3)]));
}

TEST_F(KinFiles, GrmExtraIdSkippedAndAbsentPersonKeepsRidge) {
  // The file: y, a stranger, fa (in that order); x, mo and kid are absent.
  kvtest::write_file("e.grm.id", "FAM2 y\nFAM9 zz\nFAM1 fa\n\n");
  const std::vector<float> v = {1.5f, 0.25f, 1.25f, 1.0f, 0.5f, 1.75f};  // (1,1) (2,1) (2,2) (3,1) (3,2) (3,3)
  std::string bytes(reinterpret_cast<const char*>(v.data()), v.size() * 4);
  kvtest::write_file("e.grm.bin", bytes);
  const std::vector<float> nv(6, 7.0f);
  kvtest::write_file("e.grm.N.bin", std::string(reinterpret_cast<const char*>(nv.data()), 24));
  const std::string out = kvtest::capture([&] { EXPECT_EQ(readgrm("e", 0.01), status::ok); });
  EXPECT_NE(out.find("Matched 2 IDs of 3 from \"e.grm.id\"."), std::string::npos) << out;
  // The pair y and fa has the value 1.0, and it is the only pair of the file with both people in
  // the dataset.
  EXPECT_NE(out.find("There were 1 MZ twin pairs or duplications."), std::string::npos);
  EXPECT_DOUBLE_EQ(kinmat[pos(5, 5)], 1.5 + 0.01);   // y
  EXPECT_DOUBLE_EQ(kinmat[pos(1, 1)], 1.75 + 0.01);  // fa
  // In the file fa comes after y, but in the store fa is 1 and y is 5, so the indices have to be
  // swapped to stay in the lower triangle. The ridge is added to the diagonal only, so this value
  // stays exactly 1.
  EXPECT_EQ(kinmat[pos(5, 1)], 1.0);                 // (3,1) of the file
  // An absent person keeps the starting values, 1 on the diagonal and 0 elsewhere, and the ridge
  // is added to that 1.
  EXPECT_DOUBLE_EQ(kinmat[pos(2, 2)], 1.01);         // mo: not in the file
  EXPECT_EQ(kinmat[pos(3, 2)], 0.0);
  // A value that is not a number is left out.
  std::vector<float> bad = v;
  // Index 3 is the fourth value, pair (3,1) of the file: fa with y.
  bad[3] = std::nanf("");
  kvtest::write_file("e.grm.bin", std::string(reinterpret_cast<const char*>(bad.data()), bad.size() * 4));
  const std::string out2 = kvtest::capture([&] { EXPECT_EQ(readgrm("e"), status::ok); });
  EXPECT_NE(out2.find("NOTE:  Skipped 1 values of \"e.grm.bin\" that are not numbers."), std::string::npos);
  EXPECT_EQ(kinmat[pos(5, 1)], 0.0);
  // The matrix is built anew by each read: this one has no ridge, and nothing is left of the 0.01
  // added by the read before.
  EXPECT_EQ(kinmat[pos(5, 5)], 1.5);
}

// Each case damages one thing in a good trio and expects its own status, a single error line and
// an untouched matrix. A reader that filled the store before checking all its files would fail
// here.
TEST_F(KinFiles, DamagedGrmKeepsThePreviousMatrix) {
  distinct_store();
  const std::vector<double> before = values();
  ASSERT_EQ(kinship_io::writegrm("p", basics::missing, w_, -2), status::ok);
  struct Case {
    std::string what;
    // A plain function pointer is enough because the lambdas capture nothing; they refer to the
    // trio by its fixed name "p".
    void (*damage)();
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no id file", [] { fs::remove("p.grm.id"); }, status::kin_no_file, "ERROR: Cannot open \"p.grm.id\"."},
      {"short", [] { fs::resize_file("p.grm.bin", 4 * 14); }, status::kin_short_file,
       "ERROR: \"p.grm.bin\" holds 56 bytes; its identifiers need 60."},
      {"no N file", [] { fs::remove("p.grm.N.bin"); }, status::kin_no_file, "ERROR: Cannot open \"p.grm.N.bin\"."},
      {"no match", [] { kvtest::write_file("p.grm.id", "A a\nB b\nC c\nD d\nE e\n"); }, status::kin_no_match,
       "ERROR: No individual of \"p.grm.id\" is in the dataset."},
  };
  for (const Case& c : cases) {
    // The trio is written again for each case, since the case before has removed, cut or replaced
    // one of its files.
    ASSERT_EQ(kinship_io::writegrm("p", basics::missing, w_, -2), status::ok);
    c.damage();
    const std::string out = kvtest::capture([&] { EXPECT_EQ(readgrm("p"), c.status) << c.what; });
    int errors = 0;
    // Adds 1 for each line that begins with ERROR, so a failure reported twice is caught as well.
    for (const auto& l : kvtest::lines_of(out)) errors += l.rfind("ERROR", 0) == 0;
    EXPECT_EQ(errors, 1) << c.what << "\n" << out;
    EXPECT_NE(out.find(c.error), std::string::npos) << c.what << "\n" << out;
    EXPECT_EQ(values(), before) << c.what;
  }
  // With no matrix before, none after.
  kinship_io::discard_kin(-1);
  fs::remove("p.grm.id");
  (void)kvtest::capture([&] { EXPECT_EQ(readgrm("p"), status::kin_no_file); });
  // A failed read must not leave a newly allocated matrix behind, as later code would take it for
  // a real one.
  EXPECT_FALSE(kinship_io::kinmat_allocated());
}

TEST_F(KinFiles, PairListColumnsOrderAndSkippedValues) {
  // The reader has to pass over the comment and the title, which lacks ped2 and id2, and then find
  // kin by its place in the header, after four columns it does not need. The data end at the blank
  // line.
  kvtest::write_file("k.txt",
                     "# a comment line\n"
                     "title ped1 id1 kin\n"
                     "ped1 id1 ped2 id2 nloci k0 k1 k2 kin\n"
                     "FAM1 fa FAM1 kid 10 0 1 0 0.5\n"
                     "FAM1 kid FAM1 fa 10 0 1 0 0.45\n"
                     "FAM2 x FAM2 x 10 0 0 1 1.25\n"
                     "FAM2 y FAM2 x 10 1 0 0 2.5\n"
                     "FAM2 y FAM1 mo 10 1 0 0 NA\n"
                     "FAM2 y FAM1 fa 10 1 0 0 nan\n"
                     "FAM3 q FAM1 mo 10 1 0 0 0.3\n"
                     "\n"
                     "FAM1 mo FAM1 fa 10 1 0 0 0.9\n");
  const std::string text = kvtest::capture([&] { EXPECT_EQ(readkin("k.txt", 0.0, 1), status::ok); });
  // The unreadable value is reported (and skipped); the summary follows.
  EXPECT_NE(text.find("ERROR: Unable to read double precision number nan\n"), std::string::npos) << text;
  const auto out = kvtest::lines_of(text);
  ASSERT_GE(out.size(), 2u);
  // Seven lines precede the blank one, and all but the FAM3 line name two known people, which
  // gives 6; lines whose value was skipped are thus counted too. The possible 10 are the 5 * 4 / 2
  // pairs without the diagonal.
  EXPECT_EQ(out[out.size() - 2].rfind("Read in 6 kinship coefficients of a possible 10 (", 0), 0u) << text;
  EXPECT_EQ(out.back(), "Skipped 1 unmatchable IDs in file.");
  EXPECT_EQ(kinmat[pos(3, 1)], 0.45);  // the later line of the pair wins
  // A line naming one person twice sets the diagonal, replacing its starting value of 1. A value
  // of 1.25 is accepted, whereas 2.5 is not.
  EXPECT_EQ(kinmat[pos(4, 4)], 1.25);
  EXPECT_EQ(kinmat[pos(5, 4)], 0.0);   // 2.5 skipped
  EXPECT_EQ(kinmat[pos(5, 2)], 0.0);   // NA skipped
  EXPECT_EQ(kinmat[pos(5, 1)], 0.0);   // nan skipped
  EXPECT_EQ(kinmat[pos(2, 1)], 0.0);   // after the blank line
}

TEST_F(KinFiles, PairListWithoutHeaderKeepsThePreviousMatrix) {
  distinct_store();
  const std::vector<double> before = values();
  // The last column is called kinship, not kin, so this line does not pass as a header even though
  // the rest of it fits.
  kvtest::write_file("bad.txt", "ped1 id1 ped2 id2 kinship\nFAM1 fa FAM1 kid 0.5\n");
  std::string out = kvtest::capture([&] { EXPECT_EQ(readkin("bad.txt"), status::kin_no_header); });
  EXPECT_EQ(out, "ERROR: Could not find header line of form \"ped1 id1 ped2 id2...kin\"!\n");
  EXPECT_EQ(values(), before);
  out = kvtest::capture([&] { EXPECT_EQ(readkin("none.txt"), status::kin_no_file); });
  // Only the start of the message is compared, because the number after ioerr= depends on the
  // system.
  EXPECT_EQ(out.rfind("ERROR: Cannot open \"none.txt\" ioerr=", 0), 0u) << out;
  EXPECT_EQ(kvtest::lines_of(out).size(), 1u);
  EXPECT_EQ(values(), before);
}

TEST_F(KinFiles, CompressedPairListsGiveOneMatrix) {
  const std::string list =
      "ped1 id1 ped2 id2 kin\nFAM1 fa FAM1 kid 0.5\nFAM1 mo FAM1 kid 0.5\nFAM2 y FAM2 x 0.125\n";
  kvtest::write_file("plain.txt", list);
  kvtest::write_file("gz.txt", list);
  kvtest::write_file("bgz.txt", list);
  // gzip replaces gz.txt by gz.txt.gz, so the read below cannot fall back on the plain file.
  ASSERT_EQ(std::system("gzip -f gz.txt"), 0);
  ASSERT_EQ(readkin("plain.txt", 0.0, -1), status::ok);
  const std::vector<double> plain = values();
  // Confirms that the reference itself holds the listed value; otherwise three equally wrong
  // matrices would still agree.
  EXPECT_EQ(plain[pos(5, 4) - 1], 0.125);
  ASSERT_EQ(readkin("gz.txt.gz", 0.0, -1), status::ok);
  EXPECT_EQ(values(), plain);
  // GTEST_SKIP leaves the test at this point, after the plain and gzip checks have already run.
  if (!kvtest::have_tool("bgzip")) GTEST_SKIP() << "bgzip is not installed";
  ASSERT_EQ(std::system("bgzip -f bgz.txt"), 0);
  ASSERT_EQ(readkin("bgz.txt.gz", 0.0, -1), status::ok);
  EXPECT_EQ(values(), plain);
}

TEST_F(KinFiles, MomentPairListReadsBack) {
  // `ibs mom` output saved to a file reads back as the matrix it lists.
  pedbuilder::Layout lay;
  // Three markers with two allele columns each.
  lay.allele_cols = 6;
  std::vector<Pedigree> peds = {{"A", {{"1", "", "", 1, {{1, 1}, {1, 2}, {2, 2}}},
                                       {"2", "", "", 2, {{1, 2}, {2, 2}, {1, 2}}},
                                       {"3", "", "", 1, {{2, 2}, {1, 1}, {1, 2}}}}}};
  // Rebuilds w_ with three people in place of the fixture's five, before anything has been read
  // into the store.
  pedbuilder::build(w_, peds, lay);
  const auto l = checks_fixture::loci({{"m1", 1}, {"m2", 1}, {"m3", 1}});
  const locus_data::Locus_view view{l.nloci, l.loc, l.loctyp, l.locpos, l.locnotes};
  // The default mode leaves the estimates in the store; the call with momentibs_members below
  // prints them as a pair list as well.
  ASSERT_EQ(momentibs({}, view, w_, -1), status::ok);
  const std::vector<double> stored = values();
  const std::string listing = kvtest::capture([&] {
    EXPECT_EQ(momentibs({.mode = momentibs_members}, view, w_, -1), status::ok);
  });
  // The output is saved whole: anything printed above the pair header is passed over by readkin
  // like a title line.
  kvtest::write_file("mom.txt", listing);
  kinship_io::discard_kin(-1);
  ASSERT_EQ(readkin("mom.txt", 0.0, -1), status::ok);
  ASSERT_EQ(values().size(), stored.size());
  // The listing has five decimals, so rounding can shift a value by up to half of the last one,
  // 0.000005.
  for (std::size_t t = 0; t < stored.size(); ++t) EXPECT_NEAR(values()[t], stored[t], 5e-6) << t;
}

// Unlike the GRM trio, this format holds the full square, with each pair given twice: 3 * 3 = 9
// values for three people. A row of IDs stands above them.
TEST_F(KinFiles, SquareFile) {
  ped_class::Ped_data three;
  // a and b are founders and c is their child, which gives 0 between the parents and 0.5 between c
  // and each of them.
  pedbuilder::build(three, {{"F", {{"a"}, {"b"}, {"c", "a", "b"}}}}, pedbuilder::Layout{});
  ASSERT_EQ(kinship_io::setup_biga(three, -1), status::ok);
  const std::string out = kvtest::capture([&] {
    EXPECT_EQ(kinship_io::writekin("sq.txt", basics::missing, three, 0), status::ok);
  });
  EXPECT_EQ(out, "Writing 9 kinships to \"sq.txt\".\n");
  EXPECT_EQ(kvtest::read_file("sq.txt"),
            " a b c\n"
            "  1.000000  0.000000  0.500000\n"
            "  0.000000  1.000000  0.500000\n"
            "  0.500000  0.500000  1.000000\n");
  three.actset[1] = 0;
  ASSERT_EQ(kinship_io::writekin("none.txt", basics::missing, three, -2), status::ok);
  // With the only pedigree inactive nobody is written: just the line end of the empty ID row
  // remains, and the status is still ok.
  EXPECT_EQ(kvtest::read_file("none.txt"), "\n");
}

// --- plink1.9 -----------------------------------------------------------------

// A PLINK text fileset of the five people, and its binary form by plink1.9.
bool plink_fileset() {
  // The columns are family, ID, father, mother, sex and phenotype, then two alleles for each of
  // the four markers in t.map. The people match those of the fixture, so plink's output can be
  // matched to w_.
  kvtest::write_file("t.ped",
                     "FAM1 fa 0 0 1 1 A A C G A G T T\n"
                     "FAM1 mo 0 0 2 1 A G C C G G T C\n"
                     "FAM1 kid fa mo 1 2 A G C G A G T C\n"
                     "FAM2 x 0 0 1 1 G G G G A A C C\n"
                     "FAM2 y 0 0 2 2 A G C G A G T C\n");
  kvtest::write_file("t.map", "1 s1 0 100\n1 s2 0 200\n1 s3 0 300\n1 s4 0 400\n");
  // plink1.9 writes its messages to the null device; only its exit code tells whether the fileset
  // was made.
  return std::system("plink1.9 --file t --make-bed --out t >/dev/null 2>&1") == 0;
}

TEST_F(KinFiles, Plink19GrmTrioReads) {
  if (!kvtest::have_tool("plink1.9")) GTEST_SKIP() << "plink1.9 is not installed";
  ASSERT_TRUE(plink_fileset());
  ASSERT_EQ(std::system("plink1.9 --bfile t --make-grm-bin --out g >/dev/null 2>&1"), 0);
  const std::string out = kvtest::capture([&] { EXPECT_EQ(readgrm("g"), status::ok); });
  EXPECT_NE(out.find("Matched 5 IDs of 5 from \"g.grm.id\"."), std::string::npos) << out;
  // The values land at the individuals the file names, in its order.
  const std::vector<float> v = floats("g.grm.bin");
  ASSERT_EQ(v.size(), 15u);
  const auto ids = kvtest::lines_of(kvtest::read_file("g.grm.id"));
  std::vector<int> who;
  for (const auto& l : ids) {
    const std::string id = l.substr(l.find_first_of(" \t") + 1);
    // Turns a position in plink's file into the person's number in the store; an ID that is none
    // of the first four is taken to be y.
    who.push_back(id == "fa" ? 1 : id == "mo" ? 2 : id == "kid" ? 3 : id == "x" ? 4 : 5);
  }
  for (int a = 1; a <= 5; ++a)
    for (int b = 1; b <= a; ++b) {
      // pos needs the larger index first, and the file's order need not be that of the store, so
      // each pair is sorted.
      const int i = std::max(who[a - 1], who[b - 1]), j = std::min(who[a - 1], who[b - 1]);
      // The file vector starts at 0 and pos at 1, hence the - 1. Widening a float to double is
      // exact, so equality can be asked for.
      EXPECT_EQ(kinmat[pos(i, j)], static_cast<double>(v[pos(a, b) - 1])) << a << " " << b;
    }
}

TEST_F(KinFiles, Plink19ReadsOurTrio) {
  if (!kvtest::have_tool("plink1.9")) GTEST_SKIP() << "plink1.9 is not installed";
  ASSERT_TRUE(plink_fileset());
  distinct_store();
  kinmat[pos(3, 1)] = 0.9;  // fa and kid too close for the cutoff
  ASSERT_EQ(kinship_io::writegrm("ours", basics::missing, w_, -2), status::ok);
  ASSERT_EQ(std::system("plink1.9 --grm-bin ours --rel-cutoff 0.5 --out cut >/dev/null 2>&1"), 0);
  const auto kept = kvtest::lines_of(kvtest::read_file("cut.grm.id"));
  // At least one person has to go because two pairs lie above the cutoff, and a list with nobody
  // left would mean that plink misread the trio.
  EXPECT_LT(kept.size(), 5u);
  EXPECT_GE(kept.size(), 1u);
  // Each line of plink's list is one of our pedigree--ID pairs; no two
  // kept are closer than the cutoff (fa and kid 0.9, x and y 0.5625).
  std::set<std::string> names;
  for (const auto& l : kept) {
    std::istringstream in(l);
    std::string fam, id;
    in >> fam >> id;
    EXPECT_TRUE(fam == "FAM1" || fam == "FAM2") << l;
    names.insert(id);
  }
  // The five IDs differ across the two pedigrees, so the ID alone shows whether anyone is listed
  // twice.
  EXPECT_EQ(names.size(), kept.size());
  // Which of the two is dropped is up to plink, so the test only rules out that both stay.
  EXPECT_FALSE(names.count("fa") && names.count("kid"));
  EXPECT_FALSE(names.count("x") && names.count("y"));
}

}  // namespace
