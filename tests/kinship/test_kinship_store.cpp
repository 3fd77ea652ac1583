// The dataset-wide kinship matrix: the store, the pedigree and SNP builders,
// the memo of inverses and its files, and the listings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"
#include "kinship/kin_fixture.hpp"
#include "foundations/outstream.hpp"
#include "foundations/status.hpp"
#include "foundations/timelib.hpp"
#include "kinship/kinship_io.hpp"
#include "kinship/momentibs.hpp"
#include "kinship/popgen_kinship.hpp"
#include "numerics/inverses.hpp"
#include "numerics/symmetric_matrix.hpp"

namespace {

namespace fs = std::filesystem;
using pedbuilder::Member;
using pedbuilder::Pedigree;
using popgen_kinship::kinmat;
using symmetric_matrix::pos;

using KinStore = kin_fixture::In_own_folder;

// n unrelated founders in one pedigree.
ped_class::Ped_data unrelated(int n) {
  Pedigree p{"P", {}};
  for (int i = 1; i <= n; ++i) p.members.push_back({"I" + std::to_string(i)});
  ped_class::Ped_data w;
  pedbuilder::build(w, {p}, pedbuilder::Layout{});
  return w;
}

// A store of order n: 1 on the diagonal, 0.1 to the neighbour, so that
// every principal sub-matrix is well conditioned.
void banded_store(int n) {
  ASSERT_EQ(popgen_kinship::setup_kinmat(n, std::int64_t{n} * (n + 1) / 2, 0.0, -1), status::ok);
  for (int i = 2; i <= n; ++i) kinmat[pos(i, i - 1)] = 0.1;
}

// The memo key and order of the set that excludes `out` from 1..n, with its
// sub-matrix extracted into sub.
std::int32_t extract(int n, const std::vector<int>& out, std::vector<double>& sub) {
  std::vector<std::int32_t> keep(static_cast<std::size_t>(n + 1), 1);
  for (int i : out) keep[static_cast<std::size_t>(i)] = 0;
  kinship_io::get_kinship(n, n - static_cast<int>(out.size()), keep, sub);
  return n - static_cast<int>(out.size());
}

// Largest |A * Ainv - I| over the packed matrices of order m.
double inverse_error(int m, const std::vector<double>& a, const std::vector<double>& ainv) {
  auto el = [](const std::vector<double>& v, int i, int j) { return i >= j ? v[pos(i, j)] : v[pos(j, i)]; };
  double worst = 0.0;
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= m; ++j) {
      double s = 0.0;
      for (int k = 1; k <= m; ++k) s += el(a, i, k) * el(ainv, k, j);
      worst = std::max(worst, std::abs(s - (i == j ? 1.0 : 0.0)));
    }
  return worst;
}

TEST(KinKeys, KeysAndMemoFileNames) {
  struct Case {
    std::vector<std::int32_t> excluded;
    std::int32_t key;
    std::string file;
  };
  const std::vector<Case> cases = {
      {{}, 5381, "kv-00001505.kin"},
      {{1}, 177574, "kv-0002B5A6.kin"},
      {{1, 2}, 5859944, "kv-00596A68.kin"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(popgen_kinship::excluded_key(c.excluded), c.key);
    EXPECT_EQ(popgen_kinship::memo_file_name(c.key), c.file);
  }
  EXPECT_EQ(popgen_kinship::memo_file_name(-1), "kv-FFFFFFFF.kin");
  // Different sets can share a key (and so a file name).
  EXPECT_EQ(popgen_kinship::excluded_key({1, 67}), popgen_kinship::excluded_key({2, 34}));
  // Keys wrap in 32 bits.
  std::vector<std::int32_t> many;
  for (int i = 1; i <= 20; ++i) many.push_back(i);
  std::uint32_t k = 5381;
  for (int i : many) k = 33u * k + static_cast<std::uint32_t>(i);
  EXPECT_EQ(popgen_kinship::excluded_key(many), static_cast<std::int32_t>(k));
}

TEST(KinStatus, CodesAreDistinctAndInTheirRange) {
  const int codes[] = {status::kin_alloc,           status::kin_not_memoised, status::kin_memo_unreadable,
                       status::kin_memo_order,      status::kin_memo_known,   status::kin_memo_unwritable,
                       status::kin_geninv_failed,   status::kin_absent,       status::kin_no_file,
                       status::kin_short_file,      status::kin_no_match,     status::kin_no_header,
                       status::kin_no_markers,      status::kin_too_few};
  for (std::size_t i = 0; i < std::size(codes); ++i) {
    EXPECT_LE(codes[i], -210);
    EXPECT_GE(codes[i], -229);
    for (std::size_t j = i + 1; j < std::size(codes); ++j) EXPECT_NE(codes[i], codes[j]);
  }
}

TEST_F(KinStore, TooLargeAStoreIsRefusedWithItsCount) {
  banded_store(3);
  const std::string out = kvtest::capture([] {
    EXPECT_EQ(popgen_kinship::setup_kinmat(32768, std::int64_t{32768} * 32769 / 2, 0.0, 0),
              status::kin_alloc);
  });
  EXPECT_EQ(out, "ERROR: Could not allocate kinship matrix of 536887296 elements.\n");
  EXPECT_FALSE(kinship_io::kinmat_allocated());
  EXPECT_EQ(popgen_kinship::kinmat_nobs, 0);
  // An empty dataset has an empty matrix, which is present.
  ASSERT_EQ(popgen_kinship::setup_kinmat(0, 0, 0.0, 0), status::ok);
  EXPECT_TRUE(kinship_io::kinmat_allocated());
}

TEST_F(KinStore, ExtractionKeepsOrderAndSetsTheKey) {
  banded_store(4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= i; ++j) kinmat[pos(i, j)] = 10 * i + j;
  std::vector<double> sub;
  extract(4, {1, 3}, sub);
  EXPECT_EQ(sub[1], 22);
  EXPECT_EQ(sub[2], 42);
  EXPECT_EQ(sub[3], 44);
  EXPECT_EQ(popgen_kinship::subset_size, 2);
  EXPECT_EQ(popgen_kinship::subset_hash, 33 * (33 * 5381 + 1) + 3);
  extract(4, {}, sub);
  EXPECT_EQ(popgen_kinship::subset_hash, 5381);
  EXPECT_EQ(sub[10], 44);
}

TEST_F(KinStore, RidgeAddsUpAndMatrixOfAnotherOrderIsAbsent) {
  kinship_io::kinridge(0.5, -1);  // no matrix: nothing happens
  EXPECT_FALSE(kinship_io::kinmat_allocated());
  banded_store(3);
  kinship_io::kinridge(0.01, -1);
  kinship_io::kinridge(0.01, -1);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(kinmat[pos(i, i)], 1.02, 1e-15);
  EXPECT_EQ(kinmat[pos(2, 1)], 0.1);
  EXPECT_TRUE(kinship_io::has_kinmat(unrelated(3)));
  EXPECT_FALSE(kinship_io::has_kinmat(unrelated(4)));
  const std::string out = kvtest::capture([] {
    EXPECT_EQ(kinship_io::writegrm("x", basics::missing, unrelated(4), 0), status::kin_absent);
  });
  EXPECT_EQ(out, "ERROR:  No kinship matrix presently in memory!\n");
  EXPECT_FALSE(fs::exists("x.grm.id"));
}

TEST_F(KinStore, PedigreeBuilders) {
  // Two founders and their two children.
  ped_class::Ped_data fam;
  pedbuilder::build(fam, {{"F", {{"1"}, {"2"}, {"3", "1", "2"}, {"4", "1", "2"}}}}, pedbuilder::Layout{});
  EXPECT_EQ(kvtest::capture([&] { EXPECT_EQ(kinship_io::setup_biga(fam, 0), status::ok); }),
            "Initializing covariance matrix to 4 * 4 A.\n");
  const std::vector<double> a = {1, 0, 1, 0.5, 0.5, 1, 0.5, 0.5, 0.5, 1};
  for (std::size_t t = 0; t < a.size(); ++t) EXPECT_DOUBLE_EQ(kinmat[t + 1], a[t]) << t;

  // Pedigrees of 3 and 2 (the second inactive: it still gets its block).
  ped_class::Ped_data two;
  pedbuilder::build(two, {{"A", {{"1"}, {"2"}, {"3"}}}, {"B", {{"1"}, {"2"}}, 0}}, pedbuilder::Layout{});
  ASSERT_EQ(kinship_io::setup_bigc(two, -1), status::ok);
  const std::vector<double> c = {1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1};
  for (std::size_t t = 0; t < c.size(); ++t) EXPECT_EQ(kinmat[t + 1], c[t]) << t;
  two.actset[2] = 1;
  const auto lines = kvtest::lines_of(kvtest::capture([&] { kinship_io::showkin(5, two, 1); }));
  ASSERT_GE(lines.size(), 14u);
  EXPECT_EQ(lines[0], "Kinship matrix of 15 elements.");
  EXPECT_EQ(lines[1], std::string(24, ' ') + "1 1.0000");
  EXPECT_EQ(lines[5], std::string(24, ' ') + "2 0.0000 0.0000 0.0000 1.0000 1.0000");
  EXPECT_EQ(lines[7], "Mean value on diagonal  = 1.0000 (N_nonzero=5)");
  EXPECT_EQ(lines[9], "Kinship      Number of pairs");
  EXPECT_EQ(lines[10], "Zero         6");
  EXPECT_EQ(lines[15], "1            4");
}

TEST_F(KinStore, ListingsWithoutMatrixAndOfOrderOne) {
  EXPECT_EQ(kvtest::capture([] { kinship_io::showkin(5, unrelated(1), 1); }), "Kinship matrix unallocated.\n");
  EXPECT_EQ(kvtest::capture([] { kinship_io::highkin(unrelated(1), -1); }), "");
  EXPECT_EQ(kvtest::capture([] { kinship_io::highkin(unrelated(1), 0); }), "No currently active kinship matrix!\n");
  ped_class::Ped_data one = unrelated(1);
  ASSERT_EQ(kinship_io::setup_bigc(one, -1), status::ok);
  const auto lines = kvtest::lines_of(kvtest::capture([&] { kinship_io::showkin(5, one, 1); }));
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[3], "Mean value on diagonal  = 1.0000 (N_nonzero=1)");
  for (int l = 6; l <= 11; ++l) EXPECT_EQ(lines[l].substr(lines[l].size() - 1), "0");
  const auto z = kvtest::lines_of(kvtest::capture([&] { kinship_io::highkin(one, 0); }));
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0], std::string(6, ' ') + std::string(13, ' ') + "Individual-1" + std::string(14, ' ') +
                      "Individual-2 kin F1 F2 r");
}

TEST_F(KinStore, RowsWithoutIdsWhenNoPedigreeIsActive) {
  ped_class::Ped_data w;
  pedbuilder::build(w, {{"A", {{"1"}, {"2"}}, 0}, {"B", {{"3"}, {"4"}}, 0}}, pedbuilder::Layout{});
  ASSERT_EQ(kinship_io::setup_bigc(w, -1), status::ok);
  EXPECT_EQ(kvtest::capture([&] { kinship_io::showkin(3, w, 0); }),
            "Kinship matrix of 10 elements.\n"
            " 1.0000\n"
            " 1.0000 1.0000\n"
            " 0.0000 0.0000 1.0000\n");
  // Active again: the listed members with their IDs, the lower triangle
  // among them.
  w.actset[2] = 1;
  EXPECT_EQ(kvtest::capture([&] { kinship_io::showkin(3, w, 0); }),
            "Kinship matrix of 10 elements.\n" + std::string(24, ' ') + "3 1.0000\n" +
                std::string(24, ' ') + "4 1.0000 1.0000\n");
}

TEST_F(KinStore, HighKinListsIdenticalPairsAndFlagsTwins) {
  ped_class::Ped_data w;
  pedbuilder::build(w, {{"F", {{"a"}, {"b"}, {"c", "", "", pedbuilder::X, {}, {}, "a"}}}}, pedbuilder::Layout{});
  banded_store(3);
  kinmat[pos(3, 1)] = 1.0;     // c and its recorded co-twin a: listed
  kinmat[pos(3, 2)] = 0.9999;  // c and b: not 1, and
  kinmat[pos(2, 2)] = 2.0;     // 0.9999 / b's diagonal is not above 0.95
  const auto z = kvtest::lines_of(kvtest::capture([&] { kinship_io::highkin(w, 0); }));
  ASSERT_EQ(z.size(), 2u);
  EXPECT_EQ(z[1], "    1" + std::string(23, ' ') + "F c" + std::string(23, ' ') +
                      "F a 1.0000 1.0000 1.0000 1.0000 MZ");
}

TEST_F(KinStore, MemoIsUsedAboveOrderHundredOnly) {
  banded_store(101);
  std::vector<double> sub, inv;
  double logdet = 0.0;
  // Order 100: never memoised.
  const int m = extract(101, {101}, sub);
  ASSERT_EQ(kininv(sub, m, inv, logdet, 0, popgen_kinship::Memo::use), status::ok);
  EXPECT_EQ(popgen_kinship::n_matrices_hashed, 0);
  EXPECT_LT(inverse_error(m, sub, inv), 1e-12);
  // Order 101: saved, then read back.
  extract(101, {}, sub);
  ASSERT_EQ(kininv(sub, 101, inv, logdet, 0, popgen_kinship::Memo::use), status::ok);
  EXPECT_EQ(popgen_kinship::n_matrices_hashed, 1);
  // Two framed little-endian records: (order, log-determinant), the inverse.
  {
    const std::string f = kvtest::read_file("kv-00001505.kin");
    const std::size_t count = 101 * 102 / 2;
    ASSERT_EQ(f.size(), 4 + 12 + 4 + 4 + 8 * count + 4);
    auto i32 = [&](std::size_t at) {
      std::uint32_t v = 0;
      for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<unsigned char>(f[at + b]);
      return v;
    };
    EXPECT_EQ(i32(0), 12u);
    EXPECT_EQ(i32(4), 101u);
    EXPECT_EQ(i32(16), 12u);
    EXPECT_EQ(i32(20), 8u * count);
    EXPECT_EQ(i32(f.size() - 4), 8u * count);
    double first = 0.0;
    std::memcpy(&first, f.data() + 24, 8);
    EXPECT_EQ(first, inv[1]);
  }
  std::vector<double> again;
  double logdet2 = 0.0;
  const std::string out = kvtest::capture([&] {
    EXPECT_EQ(kininv(sub, 101, again, logdet2, 1, popgen_kinship::Memo::use), status::ok);
  });
  EXPECT_EQ(out.rfind("Read existing inverse matrix in ", 0), 0u) << out;
  EXPECT_EQ(popgen_kinship::matrix_utilization[1], 2);
  EXPECT_EQ(logdet2, logdet);
  for (std::size_t t = 1; t <= 101 * 102 / 2; ++t) ASSERT_EQ(again[t], inv[t]);
  // Bypassed: nothing is looked up.
  EXPECT_EQ(kvtest::capture([&] {
              EXPECT_EQ(kininv(sub, 101, again, logdet2, 1, popgen_kinship::Memo::bypass), status::ok);
            }).rfind("Inverted 101 x 101 kinship matrix in ", 0),
            0u);
  // Freeing empties the memo and deletes its file.
  kinship_io::free_kin(-1);
  EXPECT_FALSE(fs::exists("kv-00001505.kin"));
  EXPECT_EQ(popgen_kinship::n_matrices_hashed, 0);
}

TEST_F(KinStore, SetsSharingAKeyGetTheirOwnInverses) {
  banded_store(170);
  // {1, 67} and {2, 34} share their key.
  std::vector<double> s1, s2, inv1, inv2;
  double ld = 0.0;
  const int m = extract(170, {1, 67}, s1);
  ASSERT_EQ(kininv(s1, m, inv1, ld, 0, popgen_kinship::Memo::use), status::ok);
  const std::int32_t key = popgen_kinship::subset_hash;
  extract(170, {2, 34}, s2);
  ASSERT_EQ(popgen_kinship::subset_hash, key);
  ASSERT_EQ(kininv(s2, m, inv2, ld, 0, popgen_kinship::Memo::use), status::ok);
  EXPECT_LT(inverse_error(m, s2, inv2), 1e-12);
  EXPECT_GT(inverse_error(m, s2, inv1), 1e-3);  // the other set's inverse would be wrong
  EXPECT_EQ(popgen_kinship::n_matrices_hashed, 1);
  EXPECT_EQ(popgen_kinship::matrix_utilization[1], 1);
}

TEST_F(KinStore, ATakenFileNameIsNeverOverwrittenReadOrDeleted) {
  kvtest::write_file("kv-00001505.kin", "a user's file");
  banded_store(101);
  std::vector<double> sub, inv;
  double ld = 0.0;
  extract(101, {}, sub);
  const std::string out = kvtest::capture([&] {
    EXPECT_EQ(kininv(sub, 101, inv, ld, 0, popgen_kinship::Memo::use), status::ok);
  });
  EXPECT_EQ(out, "ERROR: Unable to write kinship inverse!\n");
  EXPECT_LT(inverse_error(101, sub, inv), 1e-12);
  EXPECT_EQ(popgen_kinship::n_matrices_hashed, 0);
  kinship_io::free_kin(-1);
  EXPECT_EQ(kvtest::read_file("kv-00001505.kin"), "a user's file");
}

TEST_F(KinStore, MemoFilesStayWithTheFolderTheyWereMadeIn) {
  banded_store(101);
  std::vector<double> sub, inv;
  double ld = 0.0;
  extract(101, {}, sub);
  ASSERT_EQ(kininv(sub, 101, inv, ld, -1, popgen_kinship::Memo::use), status::ok);
  const fs::path made = fs::absolute("kv-00001505.kin");
  fs::create_directories("elsewhere");
  fs::current_path("elsewhere");
  kvtest::write_file("kv-00001505.kin", "a user's file");
  // The remembered inverse is still read from where it was made.
  std::vector<double> again;
  ASSERT_EQ(kininv(sub, 101, again, ld, -1, popgen_kinship::Memo::use), status::ok);
  EXPECT_EQ(popgen_kinship::matrix_utilization[1], 2);
  const std::string out = kvtest::capture([] { kinship_io::free_kin(2); });
  EXPECT_EQ(out, "\n1 5381 \"kv-00001505.kin\" 2\nDeleted file \"" + made.string() +
                     "\".\nDeallocated kinship matrix.\n");
  EXPECT_FALSE(fs::exists(made));
  EXPECT_EQ(kvtest::read_file("kv-00001505.kin"), "a user's file");
  fs::current_path("..");
}

TEST_F(KinStore, BuildReadAndRidgeEmptyTheMemo) {
  ped_class::Ped_data w = unrelated(101);
  std::vector<double> sub, inv;
  double ld = 0.0;
  auto remember = [&] {
    extract(101, {}, sub);
    ASSERT_EQ(kininv(sub, 101, inv, ld, -1, popgen_kinship::Memo::use), status::ok);
    ASSERT_TRUE(fs::exists("kv-00001505.kin"));
  };
  popgen_kinship::keep_kin = 1;  // kept matrices too
  ASSERT_EQ(kinship_io::setup_biga(w, -1), status::ok);
  remember();
  kinship_io::kinridge(0.1, -1);
  EXPECT_FALSE(fs::exists("kv-00001505.kin"));
  remember();
  ASSERT_EQ(kinship_io::setup_bigc(w, -1), status::ok);
  EXPECT_FALSE(fs::exists("kv-00001505.kin"));
  EXPECT_EQ(popgen_kinship::n_matrices_hashed, 0);
  remember();
  // Kept: free_kin leaves matrix and memo (a note at verbosity 2 only).
  EXPECT_EQ(kvtest::capture([] { kinship_io::free_kin(2); }),
            "NOTE:  Kinship matrix is persistent. Use \"set kin on|off\" to alter.\n");
  EXPECT_TRUE(fs::exists("kv-00001505.kin"));
  popgen_kinship::keep_kin = 0;
  kinship_io::free_kin(-1);
  EXPECT_FALSE(fs::exists("kv-00001505.kin"));
  EXPECT_FALSE(kinship_io::kinmat_allocated());
}

TEST_F(KinStore, FullMemoEvictsTheLeastUsedLowestSlot) {
  const int n = 160;
  banded_store(n);
  std::vector<double> sub, inv;
  double ld = 0.0;
  for (int e = 1; e <= 50; ++e) {
    const int m = extract(n, {e}, sub);
    ASSERT_EQ(kininv(sub, m, inv, ld, -1, popgen_kinship::Memo::use), status::ok);
  }
  ASSERT_EQ(popgen_kinship::n_matrices_hashed, 50);
  for (int r = 0; r < 2; ++r) {
    const int m = extract(n, {1}, sub);
    ASSERT_EQ(kininv(sub, m, inv, ld, -1, popgen_kinship::Memo::use), status::ok);
  }
  ASSERT_EQ(popgen_kinship::matrix_utilization[1], 3);
  const std::string slot2 = popgen_kinship::memo_file_name(popgen_kinship::excluded_key({2}));
  ASSERT_TRUE(fs::exists(slot2));
  const int m = extract(n, {51}, sub);
  // The memo's files are scratch: their deletion is noted from verbosity 2
  // on, as when the memo is emptied, and silent at the default verbosity.
  const std::string out = kvtest::capture([&] {
    EXPECT_EQ(kininv(sub, m, inv, ld, 0, popgen_kinship::Memo::use), status::ok);
  });
  EXPECT_EQ(out, "");
  EXPECT_FALSE(fs::exists(slot2));
  EXPECT_EQ(popgen_kinship::matrix_hash[2], popgen_kinship::excluded_key({51}));
  EXPECT_EQ(popgen_kinship::matrix_hash[1], popgen_kinship::excluded_key({1}));
  // The least used lowest slot is again the second, now {51}'s.
  const std::string again = popgen_kinship::memo_file_name(popgen_kinship::excluded_key({51}));
  const int m2 = extract(n, {52}, sub);
  const std::string loud = kvtest::capture([&] {
    EXPECT_EQ(kininv(sub, m2, inv, ld, 2, popgen_kinship::Memo::use), status::ok);
  });
  EXPECT_NE(loud.find("Deleted file \"" + again + "\".\n"), std::string::npos) << loud;
  EXPECT_FALSE(fs::exists(again));
  const std::string quiet_free = kvtest::capture([] { kinship_io::free_kin(1); });
  EXPECT_EQ(quiet_free.find("Deleted file"), std::string::npos) << quiet_free;
  kinship_io::free_kin(-1);
  EXPECT_TRUE(fs::is_empty(fs::current_path()));
}

TEST_F(KinStore, SingularMatrixTakesThePseudoInverse) {
  // Two identical individuals: the ordinary inverse fails.
  const std::vector<double> a = {0, 1, 1, 1};
  std::vector<double> inv;
  double ld = 0.0;
  const std::string out = kvtest::capture([&] {
    EXPECT_EQ(kininv(a, 2, inv, ld, 0), status::ok);
  });
  EXPECT_EQ(out, "");  // silent at verbosity 0
  for (int t = 1; t <= 3; ++t) EXPECT_NEAR(inv[static_cast<std::size_t>(t)], 0.25, 1e-12);
  // Nobody left: an empty inverse.
  EXPECT_EQ(kininv({0.0}, 0, inv, ld, 0), status::ok);
  EXPECT_EQ(ld, 0.0);
}

TEST_F(KinStore, MatrixWithValuesNotNumbersIsRefusedNotInverted) {
  banded_store(101);
  kinmat[pos(7, 3)] = std::nan("");
  std::vector<double> sub, inv;
  double ld = 0.0;
  extract(101, {}, sub);
  const std::string out = kvtest::capture([&] {
    EXPECT_EQ(kininv(sub, 101, inv, ld, 0, popgen_kinship::Memo::use), status::kin_geninv_failed);
  });
  EXPECT_EQ(out, "ERROR:  Kinship matrix holds values that are not finite numbers.\n");
  EXPECT_EQ(popgen_kinship::n_matrices_hashed, 0);  // nothing remembered
  EXPECT_FALSE(fs::exists("kv-00001505.kin"));
}

// --- the update road --------------------------------------------------------

// A genomic-like store of order n over nsnp random markers: each marker's
// dosages centred on their mean, so that every row sums to zero and the
// whole matrix is singular (rank n - 1), plus families of close relatives
// (pairs sharing half their dosages) and the ridge given.
void genomic_store(int n, int nsnp, double ridge, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> z(static_cast<std::size_t>(n) * nsnp);
  for (int m = 0; m < nsnp; ++m) {
    const double f = 0.1 + 0.8 * u(gen);
    double mean = 0.0;
    for (int i = 0; i < n; ++i) {
      double d = (u(gen) < f) + (u(gen) < f);
      if (i % 7 == 1 && u(gen) < 0.5) d = z[static_cast<std::size_t>(m) * n + static_cast<std::size_t>(i - 1)];
      z[static_cast<std::size_t>(m) * n + static_cast<std::size_t>(i)] = d;
      mean += d;
    }
    mean /= n;
    for (int i = 0; i < n; ++i) z[static_cast<std::size_t>(m) * n + static_cast<std::size_t>(i)] -= mean;
  }
  ASSERT_EQ(popgen_kinship::setup_kinmat(n, std::int64_t{n} * (n + 1) / 2, 0.0, -1), status::ok);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) {
      double s = 0.0;
      for (int m = 0; m < nsnp; ++m)
        s += z[static_cast<std::size_t>(m) * n + static_cast<std::size_t>(i - 1)] *
             z[static_cast<std::size_t>(m) * n + static_cast<std::size_t>(j - 1)];
      kinmat[pos(i, j)] = s / nsnp + (i == j ? ridge : 0.0);
    }
}

// Largest |x - y| over the packed matrices of order m, beside the largest |y|.
std::pair<double, double> difference(int m, const std::vector<double>& x, const std::vector<double>& y) {
  double worst = 0.0, big = 0.0;
  for (std::int64_t t = 1; t <= std::int64_t{m} * (m + 1) / 2; ++t) {
    worst = std::max(worst, std::abs(x[static_cast<std::size_t>(t)] - y[static_cast<std::size_t>(t)]));
    big = std::max(big, std::abs(y[static_cast<std::size_t>(t)]));
  }
  return {worst, big};
}

std::size_t memo_files() {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(fs::current_path()))
    n += e.path().filename().string().rfind("kv-", 0) == 0;
  return n;
}

// A scan's typed sets differ by a few individuals from marker to marker:
// from order update_min_order on, kininv gives their inverses from one
// another's (a set met first afresh, member by member; the next ones by
// dropping and bordering), equal to the direct inverse to rounding, and
// writes no memo file for them.  Sets far apart, and a singular store
// whose full set is never asked for, alike; a duplicate (singular for
// good) goes the direct way, pseudo-inverse and all.
TEST_F(KinStore, NearbySetsAreInvertedByUpdatesOfEachOther) {
  const int n = 400;
  struct Case {
    double ridge;
    const char* what;
  };
  for (const Case c : {Case{0.0, "singular over everyone"}, Case{0.05, "with a ridge"}}) {
    SCOPED_TRACE(c.what);
    genomic_store(n, 500, c.ridge, 77u);
    std::mt19937 gen(5u);
    std::vector<double> sub, inv, direct;
    for (int step = 0; step < 14; ++step) {
      // Each set leaves out a few individuals (step 7 a quarter of them); a
      // set is asked for twice in a row at step 4.
      std::vector<int> out;
      const int drops = step == 7 ? n / 4 : 1 + static_cast<int>(gen() % 12u);
      for (int i = 1; i <= n; ++i)
        if (static_cast<int>(gen() % static_cast<unsigned>(n)) < drops) out.push_back(i);
      if (out.empty()) out.push_back(1 + step);
      const int m = extract(n, out, sub);
      for (int again = 0; again < (step == 4 ? 2 : 1); ++again) {
        double ld = 0.0, ld_direct = 0.0;
        int fault = 0;
        ASSERT_EQ(kininv(sub, m, inv, ld, -1, popgen_kinship::Memo::use), status::ok);
        inverses::syminv(sub, m, direct, ld_direct, fault);
        ASSERT_EQ(fault, 0);
        const auto [worst, big] = difference(m, inv, direct);
        EXPECT_LT(worst, 1e-10 * big) << "step " << step;
        EXPECT_NEAR(ld, ld_direct, 1e-8 * std::abs(ld_direct) + 1e-8) << "step " << step;
      }
    }
    EXPECT_EQ(memo_files(), 0u);
    EXPECT_EQ(popgen_kinship::n_matrices_hashed, 0);
  }
  // Individual 3 a duplicate of individual 2: any set holding both is
  // singular, and gets kininv's direct answer (the pseudo-inverse) as
  // before.
  genomic_store(n, 500, 0.05, 78u);
  for (int j = 1; j <= n; ++j) kinmat[pos(std::max(j, 3), std::min(j, 3))] = kinmat[pos(std::max(j, 2), std::min(j, 2))];
  kinmat[pos(3, 3)] = kinmat[pos(2, 2)];
  kinmat[pos(3, 2)] = kinmat[pos(2, 2)];
  std::vector<double> sub, inv, bypass;
  double ld = 0.0;
  int m = extract(n, {1, 2, 3}, sub);
  ASSERT_EQ(kininv(sub, m, inv, ld, -1, popgen_kinship::Memo::use), status::ok);  // the reference
  m = extract(n, {1, 10}, sub);
  ASSERT_EQ(kininv(sub, m, inv, ld, -1, popgen_kinship::Memo::use), status::ok);
  ASSERT_EQ(kininv(sub, m, bypass, ld, -1, popgen_kinship::Memo::bypass), status::ok);
  const auto [worst, big] = difference(m, inv, bypass);
  EXPECT_LT(worst, 1e-12 * big);
  EXPECT_EQ(memo_files(), 1u);  // the direct inversion is remembered as ever
}

// The update itself: the sets U and V of the header's example, the limit on
// their size, and a border that would make the matrix singular.
TEST_F(KinStore, UpdateOfAnInverseAndItsRefusals) {
  genomic_store(280, 400, 0.02, 91u);
  const int n = 280;
  std::vector<double> ref_sub, ref_inv, sub, inv, direct;
  double ld = 0.0, ld_direct = 0.0, change = 0.0;
  int fault = 0;
  extract(n, {4, 9}, ref_sub);
  inverses::syminv(ref_sub, n - 2, ref_inv, ld, fault);
  ASSERT_EQ(fault, 0);
  std::vector<std::int32_t> ref(1, 0), members(1, 0);
  for (int i = 1; i <= n; ++i) {
    if (i != 4 && i != 9) ref.push_back(i);
    if (i != 5 && i != 6 && i != 7) members.push_back(i);
  }
  const int m = extract(n, {5, 6, 7}, sub);
  ASSERT_EQ(popgen_kinship::update_inverse(ref, ref_inv, members, sub, 5, inv, change),
            popgen_kinship::Update::done);
  inverses::syminv(sub, m, direct, ld_direct, fault);
  ASSERT_EQ(fault, 0);
  const auto [worst, big] = difference(m, inv, direct);
  EXPECT_LT(worst, 1e-10 * big);
  EXPECT_NEAR(ld + change, ld_direct, 1e-8 * std::abs(ld_direct));
  // U {5, 6, 7} and V {4, 9}: five changes, one more than 4 allows.
  EXPECT_EQ(popgen_kinship::update_inverse(ref, ref_inv, members, sub, 4, inv, change),
            popgen_kinship::Update::too_far);
  // 4 made a copy of 3: bordering by it is refused, not done.
  for (int j = 1; j <= n; ++j) kinmat[pos(std::max(j, 4), std::min(j, 4))] = kinmat[pos(std::max(j, 3), std::min(j, 3))];
  kinmat[pos(4, 4)] = kinmat[pos(3, 3)];
  kinmat[pos(4, 3)] = kinmat[pos(3, 3)];
  extract(n, {5, 6, 7}, sub);
  EXPECT_EQ(popgen_kinship::update_inverse(ref, ref_inv, members, sub, 5, inv, change),
            popgen_kinship::Update::unsound);
}

// --- SNP moment builder ----------------------------------------------------

struct Snp_data {
  ped_class::Ped_data w;
  checks_fixture::Loci l;
};

Snp_data snp_data(const std::vector<Pedigree>& peds, int markers) {
  Snp_data d;
  pedbuilder::Layout lay;
  lay.allele_cols = 2 * markers;
  pedbuilder::build(d.w, peds, lay);
  std::vector<checks_fixture::Marker> ms;
  for (int m = 1; m <= markers; ++m) ms.emplace_back("m" + std::to_string(m), 1);
  d.l = checks_fixture::loci(ms);
  return d;
}

locus_data::Locus_view view(const checks_fixture::Loci& l) { return {l.nloci, l.loc, l.loctyp, l.locpos, l.locnotes}; }

TEST_F(KinStore, MomentEstimatesByHand) {
  // m1: 1/1 1/2 1/2 1/1 (p = 0.75), m2: 1/2 2/2 1/2 2/2 (p = 0.25); the
  // counted allele is 1.  z: (0.5, -0.5, -0.5, 0.5) and (0.5, -0.5, 0.5,
  // -0.5); centred on each person's mean: 1 and 2 are 0 at both, 3 is
  // (-0.5, 0.5), 4 (0.5, -0.5).  sumpq = 0.375, so (3,3) = 0.5 / 0.75.
  Snp_data d = snp_data({{"F", {{"1", "", "", 1, {{1, 1}, {1, 2}}},
                                {"2", "", "", 2, {{1, 2}, {2, 2}}},
                                {"3", "", "", 2, {{1, 2}, {1, 2}}},
                                {"4", "", "", 1, {{1, 1}, {2, 2}}}}}},
                        2);
  ASSERT_EQ(momentibs({}, view(d.l), d.w, -1), status::ok);
  const std::vector<double> want = {0, 0, 0, 0, 0, 2.0 / 3, 0, 0, -2.0 / 3, 2.0 / 3};
  for (std::size_t t = 0; t < want.size(); ++t) EXPECT_NEAR(kinmat[t + 1], want[t], 1e-12) << t;
  // The pair list of mode 2 carries the same values.
  const auto lines = kvtest::lines_of(kvtest::capture([&] {
    EXPECT_EQ(momentibs({.mode = momentibs_members}, view(d.l), d.w, -1), status::ok);
  }));
  ASSERT_GE(lines.size(), 11u);
  EXPECT_EQ(lines[lines.size() - 11], "ped1 id1 ped2 id2 kin");
  EXPECT_EQ(lines.back(), "F 4 F 4 0.66667");
  EXPECT_EQ(lines[lines.size() - 2], "F 4 F 3 -.66667");
}

TEST_F(KinStore, MomentCountsTheSmallerAlleleAndSkipsInactivePedigrees) {
  // Alleles 2 and 4: allele 2 is counted.  The middle pedigree is inactive:
  // its members keep 1 and 0 in the store.
  Snp_data d = snp_data({{"A", {{"1", "", "", 1, {{2, 2}, {2, 4}}}}},
                         {"B", {{"1", "", "", 1, {{2, 4}, {2, 2}}}}, 0},
                         {"C", {{"1", "", "", 1, {{4, 4}, {2, 4}}}}}},
                        2);
  ASSERT_EQ(momentibs({}, view(d.l), d.w, -1), status::ok);
  // Active members 1 and 3.  m1: p(2) = 0.5, z = (1, -1); m2: p = 0.5, z = (0, 0).
  // Means (0.5, -0.5); centred (0.5, -0.5) at m1 and (-0.5, 0.5) at m2:
  // S = 0.5 on the diagonal, -0.5 off it; sumpq 0.5.
  EXPECT_NEAR(kinmat[pos(1, 1)], 0.5, 1e-12);
  EXPECT_NEAR(kinmat[pos(3, 3)], 0.5, 1e-12);
  EXPECT_NEAR(kinmat[pos(3, 1)], -0.5, 1e-12);
  EXPECT_EQ(kinmat[pos(2, 2)], 1.0);
  EXPECT_EQ(kinmat[pos(2, 1)], 0.0);
  EXPECT_EQ(kinmat[pos(3, 2)], 0.0);
}

TEST_F(KinStore, MomentWithoutDiallelicMarkerBuildsNothing) {
  Snp_data d = snp_data({{"F", {{"1", "", "", 1, {{1, 2}}}, {"2", "", "", 1, {{1, 3}}}}}}, 1);
  banded_store(2);
  const std::string out = kvtest::capture([&] {
    EXPECT_EQ(momentibs({}, view(d.l), d.w, -1), status::kin_no_markers);
  });
  EXPECT_NE(out.find("ERROR: No diallelic marker to estimate kinship from."), std::string::npos);
  EXPECT_EQ(kinmat[pos(2, 1)], 0.1);  // the matrix there was stays
  // One marker, both typed: one counted marker, so everything is 0.
  Snp_data e = snp_data({{"F", {{"1", "", "", 1, {{1, 2}}}, {"2", "", "", 1, {{1, 1}}}}}}, 1);
  ASSERT_EQ(momentibs({}, view(e.l), e.w, -1), status::ok);
  for (int t = 1; t <= 3; ++t) EXPECT_EQ(kinmat[static_cast<std::size_t>(t)], 0.0);
}

// An interrupt stops the sums: the matrix there stays, and nothing is
// listed; the matrix built afterwards knows its rank limit, which a ridge
// lifts.
TEST_F(KinStore, MomentInterruptedKeepsTheStoreAndTheRankLimitIsKept) {
  Snp_data d = snp_data({{"F", {{"1", "", "", 1, {{1, 1}, {1, 2}, {1, 2}}},
                                {"2", "", "", 2, {{1, 2}, {2, 2}, {1, 1}}},
                                {"3", "", "", 2, {{1, 2}, {1, 2}, {2, 2}}},
                                {"4", "", "", 1, {{1, 1}, {2, 2}, {1, 2}}},
                                {"5", "", "", 1, {{2, 2}, {1, 2}, {1, 2}}}}}},
                        3);
  banded_store(5);
  interrupt::irupt = 1;
  std::string out = kvtest::capture([&] { EXPECT_EQ(momentibs({}, view(d.l), d.w, -1), status::interrupted); });
  out += kvtest::capture([&] {
    EXPECT_EQ(momentibs({.mode = momentibs_members}, view(d.l), d.w, -1), status::interrupted);
  });
  interrupt::irupt = 0;
  const std::string once = "Calculating 15 kinship coefficients.\nNOTE:  Interrupted: no kinship estimates made.\n";
  EXPECT_EQ(out, once + once);
  EXPECT_EQ(out.find("ped1 id1"), std::string::npos);
  EXPECT_EQ(kinmat[pos(2, 1)], 0.1);
  EXPECT_EQ(popgen_kinship::kinmat_rank_limit, -1);
  ASSERT_EQ(momentibs({}, view(d.l), d.w, -1), status::ok);
  EXPECT_EQ(popgen_kinship::kinmat_rank_limit, 2);  // three markers over five people
  kinship_io::kinridge(0.0, -1);
  EXPECT_EQ(popgen_kinship::kinmat_rank_limit, 2);
  kinship_io::kinridge(0.01, -1);
  EXPECT_EQ(popgen_kinship::kinmat_rank_limit, -1);
}

TEST_F(KinStore, MomentBlocksAgreeWithTheOnePassUpdate) {
  // Enough people and markers to cross the tiles and blocks of the update:
  // the result equals the running-mean form computed here directly.
  const int n = 45, markers = 300;
  Pedigree p{"P", {}};
  std::uint32_t s = 12345;
  auto draw = [&] { s = s * 1103515245u + 12345u; return (s >> 16) % 7; };
  for (int i = 1; i <= n; ++i) {
    Member mb{"I" + std::to_string(i)};
    for (int m = 0; m < markers; ++m) {
      const auto r = draw();
      mb.g.push_back(r == 0 ? pedbuilder::Genotype{pedbuilder::X, pedbuilder::X}
                     : r < 3 ? pedbuilder::Genotype{1, 1}
                     : r < 6 ? pedbuilder::Genotype{1, 2}
                             : pedbuilder::Genotype{2, 2});
    }
    p.members.push_back(mb);
  }
  Snp_data d = snp_data({p}, markers);
  ASSERT_EQ(momentibs({}, view(d.l), d.w, -1), status::ok);
  std::vector<double> mean(n + 1, 0.0), S(static_cast<std::size_t>(n * (n + 1) / 2 + 1), 0.0);
  double sumpq = 0.0;
  int count = 0;
  for (int m = 0; m < markers; ++m) {
    int c1 = 0, tot = 0;
    std::vector<int> cp(n + 1, -1);
    for (int i = 1; i <= n; ++i) {
      const auto g = p.members[static_cast<std::size_t>(i - 1)].g[static_cast<std::size_t>(m)];
      if (g.first == pedbuilder::X) continue;
      cp[i] = (g.first == 1) + (g.second == 1);
      c1 += cp[i];
      tot += 2;
    }
    const double pf = static_cast<double>(c1) / tot;
    sumpq += pf * (1 - pf);
    ++count;
    std::vector<double> dlt(n + 1);
    for (int i = 1; i <= n; ++i) {
      const double z = cp[i] < 0 ? 0.0 : cp[i] - 2 * pf;
      dlt[i] = z - mean[i];
      mean[i] += dlt[i] / count;
    }
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j) S[pos(i, j)] += (1.0 - 1.0 / count) * dlt[i] * dlt[j];
  }
  for (std::size_t t = 1; t < S.size(); ++t) ASSERT_NEAR(kinmat[t], S[t] * 0.5 / sumpq, 1e-10) << t;
}

}  // namespace
