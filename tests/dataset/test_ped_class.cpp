// The pedigree record: creation and its refusals, the three value stores
// and their encodings (packed and one-byte SNP stores, allele store),
// regrowth, copies, the rebuild row transfers and the memory report.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <array>
#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/matrix_class.hpp"
#include "dataset/ped_class.hpp"
#include "dataset/pedigree_data.hpp"
#include "dataset/recast_data.hpp"
#include "foundations/fileio.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "foundations/basics.hpp"

namespace {

using kvtest::capture;
using ped_class::Ped_data;

// The member initialisers copy the two global settings before the constructor body overwrites
// them, and the destructor puts them back. This holds even when a failed ASSERT returns early, so
// one test's storage choice does not reach the next.
struct Settings {
  std::int32_t storage = ped_class::snpstorage;
  std::int64_t thresh = matrix_class::mthresh;
  Settings(std::int32_t s, std::int64_t t) {
    ped_class::snpstorage = s;
    matrix_class::mthresh = t;
  }
  ~Settings() {
    ped_class::snpstorage = storage;
    matrix_class::mthresh = thresh;
  }
};

// A record of nobs individuals in one pedigree.
void make(Ped_data& p, std::int32_t nobs, std::array<std::int32_t, 4> needed,
          std::array<std::int32_t, 4> declared) {
  // The start value 99 makes the check fail if setup_peds never sets the status. An ASSERT here
  // returns from make only, so the calling test still goes on.
  int status = 99;
  // Slot 0 of both arrays is unused. Slots 1, 2 and 3 give the columns for SNPs, markers and
  // phenotypes, and a marker takes two columns, one for each allele.
  ped_class::setup_peds(1, nobs, needed, declared, p, status, 0);
  ASSERT_EQ(status, 0);
}

// The matrix element is a signed byte. Without the cast a byte with its top bit set would widen to
// a negative number, and the shifts and comparisons on bit groups would go wrong.
std::uint8_t byte_at(const Ped_data& p, std::int32_t i, std::int32_t col) {
  return static_cast<std::uint8_t>(matrix_class::matrix_el(p.slocus, i, col));
}

// Equality is by position, so 1/2 and 2/1 differ here. That lets a test show in which order a
// store hands the alleles back.
struct Geno {
  std::int32_t a1, a2;
  bool operator==(const Geno&) const = default;
};
// GoogleTest finds this operator when a comparison fails and prints a genotype as 1/2 instead of
// raw bytes.
std::ostream& operator<<(std::ostream& o, const Geno& g) { return o << g.a1 << "/" << g.a2; }

// The second column is always q + 1. Positive q addresses the allele store and negative q a SNP
// store: SNP k is q = -k when packed, while in the one-byte store each SNP takes two steps, as q =
// -1, -3, -5.
Geno get(const Ped_data& p, std::int32_t i, std::int32_t q) {
  Geno g{0, 0};
  ped_class::get_geno(i, q, q + 1, p, g.a1, g.a2);
  return g;
}

// Packed and file-backed packed stores must behave alike.
class PackedStore : public ::testing::TestWithParam<bool> {
 protected:
  // A threshold of 1 sends the store to a scratch file and 0 keeps it in memory. The settings are
  // declared before the record, so they are in force when SetUp builds it and are restored only
  // after the record is destroyed.
  Settings s{2, GetParam() ? 1 : 0};
  Ped_data p;
  // Four byte columns with two SNPs in each hold SNPs 1 to 8 for three individuals.
  void SetUp() override { make(p, 3, {0, 4, 0, 0}, {0, 4, 0, 0}); }
};

// The name generator makes the two variants appear with the suffix memory or file instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Storage, PackedStore, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "file" : "memory"; });

}  // namespace

TEST_P(PackedStore, Snp3IsTheLowGroupOfByteColumn2) {
  ASSERT_EQ(p.hassnps, 2);
  ASSERT_EQ(p.slocus.storage_type, GetParam() ? matrix_class::storage_file : matrix_class::storage_memory);
  // SNP k lies in byte column (k + 1) / 2, so SNP 3 is in column 2. Odd SNPs use the low four bits
  // and even ones the high four.
  EXPECT_EQ(ped_class::set_geno(2, -3, -2, p, 1, 2), 0);
  EXPECT_EQ(byte_at(p, 2, 2), 0b0101);  // observed flag and code 2
  EXPECT_EQ(byte_at(p, 2, 1), 0);
  EXPECT_EQ(get(p, 2, -3), (Geno{1, 2}));
  EXPECT_TRUE(ped_class::observed(2, -3, p));
  EXPECT_FALSE(ped_class::missing(2, -3, p));
  EXPECT_TRUE(ped_class::missing(2, -4, p));  // SNP 4 untouched
  EXPECT_EQ(get(p, 2, -4), (Geno{basics::missing, basics::missing}));
  EXPECT_TRUE(ped_class::missing(1, -3, p));  // other individuals untouched

  // SNP 4 in the high group leaves SNP 3 alone.
  EXPECT_EQ(ped_class::set_geno(2, -4, -3, p, 2, 2), 0);
  // The high group 0111 is the observed flag plus code 3 for 2/2, and the low group 0101 is still
  // the 1/2 written before.
  EXPECT_EQ(byte_at(p, 2, 2), 0b01110101);
  EXPECT_EQ(get(p, 2, -3), (Geno{1, 2}));
  EXPECT_EQ(get(p, 2, -4), (Geno{2, 2}));
}

TEST_P(PackedStore, EveryGenotypeAndItsGroup) {
  struct Case {
    Geno in;
    unsigned group;
    Geno out;
    bool obs, mis;
  };
  // A group is twice the genotype code plus the observed flag, with codes 1, 2 and 3 for 1/1, 1/2
  // and 2/2. Thus an observed 2/2 is 2 * 3 + 1 = 0b111, the filled-in -2/-2 is 0b110, and code 0
  // means missing. Both 0/0 and a missing pair are stored as 0 and read back as missing.
  const Case cases[] = {
      {{1, 1}, 0b011, {1, 1}, true, false},
      {{1, 2}, 0b101, {1, 2}, true, false},
      {{2, 1}, 0b101, {1, 2}, true, false},  // unordered
      {{2, 2}, 0b111, {2, 2}, true, false},
      {{-1, -1}, 0b010, {-1, -1}, false, false},
      {{-1, -2}, 0b100, {-1, -2}, false, false},  // filled in: neither observed nor missing
      {{-2, -2}, 0b110, {-2, -2}, false, false},
      {{basics::missing, basics::missing}, 0b000, {basics::missing, basics::missing}, false, true},
      {{0, 0}, 0b000, {basics::missing, basics::missing}, false, true},
  };
  for (const auto& c : cases) {
    for (std::int32_t k : {1, 2}) {
      // Start from a byte with every bit set: the other group and bit 3 stay.
      const std::int32_t col = 1;
      int ios = 0;
      matrix_class::matrix_set_el(static_cast<std::int8_t>(0xFF), 3, col, p.slocus, ios);
      ASSERT_EQ(ped_class::set_geno(3, -k, 1 - k, p, c.in.a1, c.in.a2), 0) << c.in;
      // SNP 1 sits at bits 0 to 3 and SNP 2 at bits 4 to 7 of the same byte. Shifting by 4 - shift
      // further down brings the neighbour's group into the low bits.
      const unsigned shift = k == 1 ? 0 : 4;
      const unsigned b = byte_at(p, 3, col);
      EXPECT_EQ((b >> shift) & 7u, c.group) << c.in << " SNP " << k;
      EXPECT_EQ((b >> shift) & 8u, 8u) << "bit 3 is not changed";
      EXPECT_EQ((b >> (4 - shift)) & 15u, 15u) << "the other group is not changed";
      EXPECT_EQ(get(p, 3, -k), c.out) << c.in;
      EXPECT_EQ(ped_class::observed(3, -k, p), c.obs) << c.in;
      EXPECT_EQ(ped_class::missing(3, -k, p), c.mis) << c.in;
    }
  }
}

TEST_P(PackedStore, RefusesWhatItCannotHold) {
  ASSERT_EQ(ped_class::set_geno(1, -1, 0, p, 2, 2), 0);
  // The list covers an allele above 2, alleles of mixed sign, one absent allele beside a present
  // one, letter alleles, and a negative number other than -1 or -2. A group has one flag and one
  // code for the whole genotype, so a half-typed or half filled-in pair has no bit pattern.
  const Geno refused[] = {{3, 1}, {1, 3}, {1, -2}, {-1, 2}, {0, 1}, {1, basics::missing}, {10065, 10084}, {-3, -1}};
  for (const auto& g : refused) {
    int rc = 0;
    const std::string out = capture([&] { rc = ped_class::set_geno(1, -1, 0, p, g.a1, g.a2); });
    EXPECT_EQ(rc, status::unstorable) << g;
    EXPECT_EQ(out, "ERROR: Genotype " + std::to_string(g.a1) + "/" + std::to_string(g.a2) +
                       " cannot be held in the packed SNP store.\n");
    // The 2/2 written at the start must survive each refusal, so the check has to come before the
    // byte is touched.
    EXPECT_EQ(get(p, 1, -1), (Geno{2, 2})) << "unchanged after " << g;
  }
  // The first argument is the store kind, here 2 for packed, so a caller can ask about a genotype
  // without writing it or causing a message.
  EXPECT_FALSE(ped_class::snp_storable(2, 1, 3));
  EXPECT_TRUE(ped_class::snp_storable(2, -2, -1));
}

TEST(OneByteStore, LettersNumbersAndMissing) {
  Settings s(1, 0);
  Ped_data p;
  // This store keeps one byte for each allele, so four columns hold only two SNPs, where the
  // packed store would hold eight.
  make(p, 2, {0, 0, 0, 0}, {0, 4, 0, 0});
  ASSERT_EQ(p.hassnps, 1);
  // SNP 1 at q = -1 (byte columns 1 and 2), SNP 2 at q = -3 (3 and 4).
  ASSERT_EQ(ped_class::set_geno(1, -1, 0, p, 10065, -10065), 0);
  // A letter allele is 10000 plus its character code, and only the code goes into the byte: 10065
  // becomes 65. The sign is kept, so the filled-in -10065 becomes -65.
  EXPECT_EQ(matrix_class::matrix_el(p.slocus, 1, 1), 65);
  EXPECT_EQ(matrix_class::matrix_el(p.slocus, 1, 2), -65);
  EXPECT_EQ(get(p, 1, -1), (Geno{10065, -10065}));
  EXPECT_TRUE(ped_class::observed(1, -1, p));

  ASSERT_EQ(ped_class::set_geno(2, -1, 0, p, 12, basics::missing), 0);
  EXPECT_EQ(matrix_class::matrix_el(p.slocus, 2, 1), 12);
  EXPECT_EQ(matrix_class::matrix_el(p.slocus, 2, 2), 0);
  EXPECT_EQ(get(p, 2, -1), (Geno{12, 0}));  // a missing allele reads back as 0

  ASSERT_EQ(ped_class::set_geno(2, -3, -2, p, basics::missing, basics::missing), 0);
  EXPECT_TRUE(ped_class::missing(2, -3, p));
  EXPECT_FALSE(ped_class::observed(2, -3, p));
  // Here 64 is the largest plain number in either direction. The pair has mixed signs, which the
  // packed store refuses, and its negative first allele makes it filled in: neither observed nor
  // missing.
  ASSERT_EQ(ped_class::set_geno(1, -3, -2, p, -64, 64), 0);
  EXPECT_EQ(get(p, 1, -3), (Geno{-64, 64}));
  EXPECT_FALSE(ped_class::observed(1, -3, p));
  EXPECT_FALSE(ped_class::missing(1, -3, p));

  // The genotype number of a letter genotype read back from the store.
  ASSERT_EQ(ped_class::set_geno(2, -3, -2, p, 10065, 10084), 0);
  const Geno at = get(p, 2, -3);
  // A genotype number is the first allele times 10000 plus the second, with letters carried as
  // 1000 plus the character code. So 10065 and 10084 become 1065 and 1084, giving 10651084, while
  // plain 12/3 gives 120003.
  EXPECT_EQ(recast_data::iencgtp(at.a1, at.a2), 10651084);
  std::int32_t a1 = 0, a2 = 0;
  recast_data::decgtp(10651084.0, a1, a2);
  EXPECT_EQ((Geno{a1, a2}), (Geno{10065, 10084}));
  recast_data::decgtp(120003.0, a1, a2);
  EXPECT_EQ((Geno{a1, a2}), (Geno{12, 3}));
}

TEST(OneByteStore, FollowingColumnsAreTheNextSnpsAndNoneAfterTheLast) {
  Settings s(1, 0);
  Ped_data p;
  make(p, 3, {0, 0, 0, 0}, {0, 6, 0, 0});
  ASSERT_EQ(p.hassnps, 1);
  // SNPs at q = -1, -3, -5: each is followed by the next, the last by none.
  for (const std::int32_t q : {-1, -3}) {
    // The next SNP starts two steps further down, at q - 2, because each SNP owns two byte
    // columns. Both results are pointers into the same store, so comparing addresses is enough.
    const ped_class::Onebyte_columns next = ped_class::following_onebyte_columns(q, p);
    const ped_class::Onebyte_columns want = ped_class::onebyte_columns(q - 2, p);
    EXPECT_EQ(next.first, want.first) << q;
    EXPECT_EQ(next.second, want.second) << q;
    EXPECT_NE(next.first, nullptr) << q;
  }
  // The SNP at q = -5 owns byte columns 5 and 6, the last of the six. A caller must test for null
  // before reading ahead.
  const ped_class::Onebyte_columns last = ped_class::following_onebyte_columns(-5, p);
  EXPECT_EQ(last.first, nullptr);
  EXPECT_EQ(last.second, nullptr);
  // An allele-store marker has no byte columns to follow.
  EXPECT_EQ(ped_class::following_onebyte_columns(1, p).first, nullptr);
}

TEST(OneByteStore, InAFileHasNoFollowingColumns) {
  // Storage kind 1 with threshold 1 gives a one-byte store held in a file, so there is no column
  // in memory to point to.
  Settings s(1, 1);
  Ped_data p;
  make(p, 3, {0, 0, 0, 0}, {0, 6, 0, 0});
  ASSERT_EQ(p.hassnps, 1);
  // Without this guard a store that stayed in memory would make the null check below test the
  // wrong case.
  ASSERT_NE(p.slocus.storage_type, matrix_class::storage_memory);
  EXPECT_EQ(ped_class::following_onebyte_columns(-1, p).first, nullptr);
}

TEST_P(PackedStore, HasNoFollowingByteColumns) {
  ASSERT_EQ(p.hassnps, 2);
  // A packed byte holds two whole genotypes, not one allele, so there is no pair of allele columns
  // to return. This holds for the memory variant too.
  EXPECT_EQ(ped_class::following_onebyte_columns(-1, p).first, nullptr);
}

TEST(OneByteStore, RefusesAllelesThatWouldReadBackOtherwise) {
  Settings s(1, 0);
  Ped_data p;
  make(p, 1, {0, 0, 0, 0}, {0, 2, 0, 0});
  ASSERT_EQ(ped_class::set_geno(1, -1, 0, p, 1, 2), 0);
  // 65 would read back as the letter A, 200 would wrap, 10042 ("*") as 42,
  // 10128 would wrap.
  for (std::int32_t bad : {65, -65, 200, 10042, 10128, -10200}) {
    int rc = 0;
    const std::string out = capture([&] { rc = ped_class::set_geno(1, -1, 0, p, 1, bad); });
    EXPECT_EQ(rc, status::unstorable) << bad;
    EXPECT_EQ(out, "ERROR: Allele " + std::to_string(bad) + " cannot be held in the one-byte SNP store.\n");
    EXPECT_EQ(get(p, 1, -1), (Geno{1, 2}));
  }
  // These are the edges of the two ranges: 64 is the last number and 10065 the first letter, while
  // 10127 fills the signed byte with 127. Zero and the missing code both pass, since either is
  // held as byte 0.
  for (std::int32_t good : {64, -64, 0, 10065, 10127, -10127, basics::missing}) EXPECT_TRUE(ped_class::onebyte_storable(good)) << good;
}

TEST(AlleleStore, MissingTestsOnlyTheFirstColumn) {
  Ped_data p;
  make(p, 2, {0, 0, 4, 0}, {0, 0, 4, 0});
  // The first allele alone decides the state. With a missing first allele the genotype counts as
  // missing although a 3 is stored beside it, while 4 with a missing second allele counts as
  // observed.
  EXPECT_EQ(ped_class::set_geno(1, 1, 2, p, basics::missing, 3), 0);
  EXPECT_EQ(ped_class::set_geno(2, 1, 2, p, 4, basics::missing), 0);
  EXPECT_EQ(ped_class::set_geno(1, 3, 4, p, -5, -6), 0);
  EXPECT_TRUE(ped_class::missing(1, 1, p));
  EXPECT_FALSE(ped_class::missing(2, 1, p));
  EXPECT_TRUE(ped_class::observed(2, 1, p));
  EXPECT_FALSE(ped_class::observed(1, 3, p));
  EXPECT_FALSE(ped_class::missing(1, 3, p));
  EXPECT_EQ(get(p, 1, 3), (Geno{-5, -6}));
  // The second allele was really written, although the genotype is reported as missing.
  EXPECT_EQ(ped_class::glocus_el(p, 1, 2), 3);
  EXPECT_EQ(ped_class::set_geno(1, 3, 4, p, 10255, 1000), 0);  // the whole allele range
  EXPECT_EQ(get(p, 1, 3), (Geno{10255, 1000}));
}

TEST(SetupPeds, DeclaredSpaceBelowNeededKeepsTheDataset) {
  Ped_data p;
  make(p, 2, {0, 0, 2, 1}, {0, 0, 2, 1});
  // A marked identifier shows later whether the old record was kept or replaced by a blank one of
  // the same size.
  p.id[1] = text::pad("kept", 25);
  struct Case {
    std::array<std::int32_t, 4> needed, declared;
    const char* message;
  };
  const Case cases[] = {
      {{0, 3, 0, 0}, {0, 2, 0, 0}, "ERROR: More SNPs than declared space!\n"},
      {{0, 0, 4, 0}, {0, 0, 2, 0}, "ERROR: More markers than declared space!\n"},
      {{0, 0, 0, 3}, {0, 0, 0, 2}, "ERROR: More phenotypes than declared space!\n"},
  };
  for (const auto& c : cases) {
    int status = 0;
    // The call asks for 5 pedigrees and 9 individuals, so any part of the new size showing up in
    // the record would be noticed. The space check must therefore run before the old stores are
    // released.
    const std::string out = capture([&] { ped_class::setup_peds(5, 9, c.needed, c.declared, p, status, 2); });
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(status, status::too_small);
    EXPECT_EQ(p.nobs, 2);
    EXPECT_EQ(p.id[1], text::pad("kept", 25));
    EXPECT_EQ(p.numcol[2], 2);
  }
}

TEST(SetupPeds, CountsMessagesAndNoSnpStore) {
  Settings s(2, 0);
  Ped_data p;
  make(p, 4, {0, 0, 2, 1}, {0, 0, 6, 3});
  EXPECT_EQ(p.hassnps, 0);
  EXPECT_FALSE(matrix_class::matrix_active(p.slocus));
  // The first array counts the columns needed and the second the columns declared. Slot 4 of each
  // is a total, here 2 + 1 = 3 and 6 + 3 = 9.
  EXPECT_EQ(p.numloc, (std::array<std::int32_t, 5>{0, 0, 2, 1, 3}));
  EXPECT_EQ(p.numcol, (std::array<std::int32_t, 5>{0, 0, 6, 3, 9}));
  EXPECT_EQ(p.nped, 1);
  EXPECT_EQ(ped_class::active_pedigrees(p), 1);
  // Stores for pedigrees and individuals have one element more than their count, because both are
  // numbered from 1 and slot 0 is a filler.
  EXPECT_EQ(p.num.size(), 2u);
  EXPECT_EQ(p.num[0], 0);
  EXPECT_EQ(p.id.size(), 5u);
  EXPECT_EQ(p.id[4].size(), 25u);

  // With a SNP store and print level 2; the old dataset is replaced.
  int status = 0;
  // The same record is set up again without a cleanup call, so setup_peds itself has to release
  // the old stores. The counts printed for SNPs and markers are half the declared columns, 4 / 2 =
  // 2 and 6 / 2 = 3, while phenotypes count one for each column.
  const std::string out =
      capture([&] { ped_class::setup_peds(2, 3, {0, 2, 4, 1}, {0, 4, 6, 2}, p, status, 2); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out,
            "\n"
            "Number of declared SNPs       = 2\n"
            "Number of declared markers    = 3\n"
            "Number of declared phenotypes = 2\n"
            "NOTE: Allocated plocus(3,2).\n"
            "NOTE: Allocated glocus(3,6).\n"
            "NOTE: Allocated slocus(3,4).\n");
  EXPECT_EQ(p.hassnps, 2);
  EXPECT_EQ(p.nobs, 3);
  EXPECT_EQ(p.numloc, (std::array<std::int32_t, 5>{0, 2, 4, 1, 7}));
  // The total counts the SNP columns needed, not declared.
  EXPECT_EQ(p.numcol, (std::array<std::int32_t, 5>{0, 4, 6, 2, 10}));
  EXPECT_EQ(matrix_class::matrix_ncols(p.slocus), 4);
  EXPECT_EQ(matrix_class::matrix_nrows(p.slocus), 3);
}

// Stores a reader built already are taken over when they have the record's
// size; one of another size is left alone and a blank one made instead.
TEST(SetupPeds, GivenMembersTakenOverWhenTheirSizeFits) {
  Settings s(2, 0);
  Ped_data p;
  ped_class::Given_members given;
  // With two pedigrees and three individuals a fitting store has 3 or 4 elements, slot 0 included.
  // The store for mo has 3 where 4 are needed.
  given.pedigree = {text::pad("", 25), text::pad("F1", 25), text::pad("F2", 25)};
  given.id = {text::pad("", 25), text::pad("a", 25), text::pad("b", 25), text::pad("c", 25)};
  given.fa = {basics::missing, basics::missing, basics::missing, 1};
  given.mo = {basics::missing, basics::missing, basics::missing};  // one short
  given.sex = {basics::missing, 1, 2, 2};
  int status = 99;
  ped_class::setup_peds(2, 3, {0, 0, 1, 1}, {0, 0, 2, 1}, p, status, 0, given);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(p.pedigree.size(), 3u);
  EXPECT_EQ(p.pedigree[2], text::pad("F2", 25));
  EXPECT_EQ(p.id.size(), 4u);
  EXPECT_EQ(p.id[3], text::pad("c", 25));
  EXPECT_EQ(p.fa, (std::vector<std::int32_t>{basics::missing, basics::missing, basics::missing, 1}));
  EXPECT_EQ(p.sex, (std::vector<std::int32_t>{basics::missing, 1, 2, 2}));
  // The short store was not taken: the record's is blank and the given one stays.
  EXPECT_EQ(p.mo, (std::vector<std::int32_t>(4, basics::missing)));
  EXPECT_EQ(given.mo.size(), 3u);
  // An accepted store is moved out of the given members and leaves them empty, so the caller must
  // not read it afterwards. A refused one keeps its contents.
  EXPECT_TRUE(given.id.empty());
  // The rest is made as without given stores.
  EXPECT_EQ(p.pedno.size(), 4u);
  EXPECT_EQ(p.imztwin, (std::vector<std::int32_t>(4, basics::missing)));
  // The value stores are flat arrays of individuals times declared columns: 3 * 1 for phenotypes
  // and 3 * 2 for alleles.
  EXPECT_EQ(p.plocus.size(), 3u);
  EXPECT_EQ(p.glocus.size(), 6u);
  EXPECT_EQ(ped_class::active_pedigrees(p), 2);

  // With nothing given, every store is blank.
  ped_class::Given_members none;
  // The record still holds the values taken over above, so the blanks below also show that nothing
  // of the earlier record leaks into the new one.
  ped_class::setup_peds(2, 3, {0, 0, 1, 1}, {0, 0, 2, 1}, p, status, 0, none);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(p.id[3], std::string(25, ' '));
  EXPECT_EQ(p.pedigree[1], std::string(25, ' '));
  EXPECT_EQ(p.fa[3], basics::missing);
}

// The count of active pedigrees follows the levels wherever they were set:
// a level of 1 or more is active, 0 and the negative levels of a dropped
// pedigree are not, and nothing outside 1..nped counts.
TEST(ActivePedigrees, CountedFromTheLevels) {
  struct Case {
    std::int32_t nped;
    std::vector<std::int32_t> actset;
    std::int32_t active;
  };
  // In the case with levels 0, 3, -2, -1 only the 3 counts, giving 1. The 9 in slot 0 is ignored
  // since pedigrees start at 1, and an array shorter than nped must not be read past its end.
  for (const Case& c : {Case{0, {}, 0}, Case{0, {0}, 0}, Case{3, {0, 1, 1, 1}, 3}, Case{3, {0, 3, -2, -1}, 1},
                        Case{4, {0, 0, 2, -1, 5}, 2}, Case{2, {9, -1, -1}, 0},
                        // Levels beyond nped, or an array shorter than nped.
                        Case{2, {0, 1, 1, 1}, 2}, Case{3, {0, 1}, 1}}) {
    Ped_data p;
    // The fields are set by hand without setup_peds, so the count has to be worked out from the
    // levels at each call and cannot rest on a stored total.
    p.nped = c.nped;
    p.actset = c.actset;
    EXPECT_EQ(ped_class::active_pedigrees(p), c.active) << c.nped << " " << c.actset.size();
  }
  // A new record: every pedigree active; an emptied one: none.
  Settings s(2, 0);
  Ped_data p;
  int status = 0;
  ped_class::setup_peds(3, 4, {0, 0, 2, 1}, {0, 0, 2, 1}, p, status, 0);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(ped_class::active_pedigrees(p), 3);
  EXPECT_EQ(p.actset[0], 0);
  // Dropping a pedigree needs nothing but a negative level, and the next count follows from 3 to
  // 2.
  p.actset[2] = -1;
  EXPECT_EQ(ped_class::active_pedigrees(p), 2);
  ped_class::cleanup_peds(p);
  EXPECT_EQ(ped_class::active_pedigrees(p), 0);
}

TEST(SetupPeds, CleanupEmptiesAndAllowsANewRecord) {
  // Threshold 1 puts the SNP store in a scratch file, so that the test can check that cleanup
  // removes it from disk.
  Settings s(2, 1);
  Ped_data p;
  make(p, 3, {0, 2, 2, 1}, {0, 2, 2, 1});
  // The name is copied into a string of its own before cleanup, which empties the record that
  // holds it.
  const std::string scratch(text::trim(p.slocus.filename));
  ped_class::cleanup_peds(p);
  EXPECT_EQ(p.nobs, 0);
  EXPECT_EQ(p.nped, 0);
  EXPECT_EQ(p.hassnps, 0);
  EXPECT_TRUE(p.pedigree.empty());
  EXPECT_TRUE(p.untyped.empty());
  EXPECT_FALSE(p.glocus_allocated);
  EXPECT_FALSE(p.plocus_allocated);
  EXPECT_FALSE(matrix_class::matrix_active(p.slocus));
  EXPECT_EQ(p.numcol, (std::array<std::int32_t, 5>{}));
  EXPECT_FALSE(std::filesystem::exists(scratch));
  ped_class::cleanup_peds(p);  // twice is harmless
  make(p, 1, {0, 0, 0, 0}, {0, 0, 0, 0});
  EXPECT_EQ(p.nobs, 1);
}

TEST(ExpandStores, KeepTheColumnsInUseAndClearTheRest) {
  Ped_data p;
  // Six columns are in use out of ten declared. The expansion goes by the first number, not the
  // second.
  make(p, 3, {0, 0, 6, 6}, {0, 0, 10, 10});
  for (std::int32_t q = 1; q <= 10; ++q)
    for (std::int32_t i = 1; i <= 3; ++i) {
      // All ten columns are filled, also the four beyond those in use. Member 1 has 701 in column
      // 7 and must read 0 after the expansion, so spare columns are cleared and not carried over.
      ped_class::glocus_el(p, i, q) = static_cast<std::int16_t>(100 * q + i);
      ped_class::plocus_el(p, i, q) = 0.5 * q + i;
    }
  int status = 9;
  ped_class::expand_geno(20, p, status);
  EXPECT_EQ(status, 0);
  ped_class::expand_pheno(20, p, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(p.numcol, (std::array<std::int32_t, 5>{0, 0, 20, 20, 40}));
  EXPECT_EQ(p.glocus_cols, 20);
  EXPECT_EQ(p.plocus_cols, 20);
  for (std::int32_t q = 1; q <= 20; ++q)
    for (std::int32_t i = 1; i <= 3; ++i) {
      EXPECT_EQ(ped_class::glocus_el(p, i, q), q <= 6 ? 100 * q + i : 0) << i << "," << q;
      // A cleared phenotype is the missing real value, whereas a cleared allele is 0. The kept
      // values are multiples of one half, which a double holds exactly, so plain equality works.
      EXPECT_EQ(ped_class::plocus_el(p, i, q), q <= 6 ? 0.5 * q + i : basics::missing_real) << i << "," << q;
    }
}

TEST(ExpandStores, BelowTheColumnsInUseIsRefused) {
  Settings s(2, 0);
  Ped_data p;
  make(p, 2, {0, 2, 6, 3}, {0, 4, 8, 4});
  ped_class::glocus_el(p, 2, 6) = 66;
  struct Case {
    // The three expand functions share one signature, which lets a single loop drive them through
    // a pointer.
    void (*expand)(std::int32_t, Ped_data&, int&);
    std::int32_t n;
    const char* message;
  };
  // Each request lies below the columns in use but is judged against those alone, not the declared
  // ones: 5 is refused for 6 in use, although 8 are declared. A negative count takes the same
  // path.
  const Case cases[] = {
      {ped_class::expand_geno, 5, "ERROR: Cannot resize glocus to 5 columns, 6 are in use.\n"},
      {ped_class::expand_pheno, 2, "ERROR: Cannot resize plocus to 2 columns, 3 are in use.\n"},
      {ped_class::expand_sgeno, 1, "ERROR: Cannot resize slocus to 1 columns, 2 are in use.\n"},
      {ped_class::expand_geno, -1, "ERROR: Cannot resize glocus to -1 columns, 6 are in use.\n"},
  };
  for (const auto& c : cases) {
    int status = 0;
    EXPECT_EQ(capture([&] { c.expand(c.n, p, status); }), c.message);
    EXPECT_EQ(status, status::too_small);
  }
  // The total 14 is 2 + 8 + 4, with the SNP columns counted as needed, and it stays the same after
  // all four refusals.
  EXPECT_EQ(p.numcol, (std::array<std::int32_t, 5>{0, 4, 8, 4, 14}));
  EXPECT_EQ(ped_class::glocus_el(p, 2, 6), 66);
  EXPECT_EQ(matrix_class::matrix_ncols(p.slocus), 4);
  // Down to the columns in use is allowed.
  int status = 1;
  ped_class::expand_geno(6, p, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(p.numcol[2], 6);
  EXPECT_EQ(ped_class::glocus_el(p, 2, 6), 66);
}

TEST_P(PackedStore, ExpandSgenoKeepsTheGenotypes) {
  ASSERT_EQ(ped_class::set_geno(1, -1, 0, p, 1, 1), 0);
  // SNP 8 is in the high group of the last byte column, so together with SNP 1 it covers both ends
  // of the store that is copied.
  ASSERT_EQ(ped_class::set_geno(3, -8, -7, p, -2, -2), 0);
  // A file store gets a new scratch file when it grows, so the old name is noted first to check
  // that the old file is gone.
  const std::string old(text::trim(p.slocus.filename));
  int status = 1;
  ped_class::expand_sgeno(6, p, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(p.slocus.storage_type, GetParam() ? matrix_class::storage_file : matrix_class::storage_memory);
  EXPECT_EQ(matrix_class::matrix_ncols(p.slocus), 6);
  EXPECT_EQ(p.numcol[1], 6);
  // The total grows by the columns added: it was 4 and the store went from 4 to 6.
  EXPECT_EQ(p.numcol[4], 4 + 2);
  EXPECT_EQ(get(p, 1, -1), (Geno{1, 1}));
  EXPECT_EQ(get(p, 3, -8), (Geno{-2, -2}));
  EXPECT_TRUE(ped_class::missing(2, -1, p));
  // The two new byte columns hold SNPs 9 to 12, and they must start as zero bytes to read as
  // missing.
  for (std::int32_t k = 9; k <= 12; ++k) EXPECT_TRUE(ped_class::missing(3, -k, p)) << k;
  if (GetParam()) {
    EXPECT_FALSE(std::filesystem::exists(old));
  }

  // A record without a SNP store gets one.
  Ped_data r;
  // This record has marker columns only. Its new SNP store takes its kind from the global setting
  // that the fixture made, which is why it comes out packed.
  make(r, 2, {0, 0, 2, 0}, {0, 0, 2, 0});
  ASSERT_EQ(r.hassnps, 0);
  ped_class::expand_sgeno(2, r, status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(r.hassnps, 2);
  EXPECT_EQ(r.numcol[1], 2);
  EXPECT_EQ(r.numcol[4], 2 + 2);
  EXPECT_EQ(matrix_class::matrix_nrows(r.slocus), 2);
  EXPECT_TRUE(ped_class::missing(2, -4, r));
}

TEST(CopyPeds, EqualAndUnequalDimensions) {
  Settings s(2, 0);
  Ped_data a, b;
  int status = 0;
  ped_class::setup_peds(2, 3, {0, 2, 2, 1}, {0, 2, 2, 1}, a, status, 0);
  ped_class::setup_peds(2, 3, {0, 2, 2, 1}, {0, 2, 2, 1}, b, status, 0);
  // One dropped pedigree makes the active count 1, so the copy can be told from a new record,
  // where both pedigrees are active.
  a.actset[2] = -1;
  a.maxsiz = 2;
  a.num = {0, 2, 3};
  a.pedigree[2] = text::pad("P2", 25);
  for (std::int32_t i = 1; i <= 3; ++i) {
    a.id[static_cast<std::size_t>(i)] = text::pad("id" + std::to_string(i), 25);
    a.sex[static_cast<std::size_t>(i)] = 1 + i % 2;
    EXPECT_EQ(ped_class::set_geno(i, 1, 2, a, i, i + 1), 0);
    ped_class::plocus_el(a, i, 1) = 1.5 * i;
  }
  EXPECT_EQ(ped_class::set_geno(3, -2, -1, a, 1, 2), 0);
  // Captured output must be empty, since a copy between records of equal size gives no message.
  EXPECT_EQ(capture([&] { ped_class::copy_peds(a, b); }), "");
  EXPECT_EQ(b.actset, a.actset);
  EXPECT_EQ(ped_class::active_pedigrees(b), 1);
  EXPECT_EQ(b.maxsiz, 2);
  EXPECT_EQ(b.num, a.num);
  EXPECT_EQ(b.pedigree[2], a.pedigree[2]);
  EXPECT_EQ(b.id, a.id);
  EXPECT_EQ(b.sex, a.sex);
  EXPECT_EQ(get(b, 2, 1), (Geno{2, 3}));
  EXPECT_EQ(ped_class::plocus_el(b, 3, 1), 4.5);
  EXPECT_EQ(get(b, 3, -2), (Geno{1, 2}));

  Ped_data c;
  // The target has one pedigree and two individuals against two and three in the source.
  ped_class::setup_peds(1, 2, {0, 2, 2, 1}, {0, 2, 2, 1}, c, status, 0);
  // The mismatch is reported but does not stop the copy: the part that fits is carried over, and
  // the target keeps its own size, as the identifiers and the row count below show.
  EXPECT_EQ(capture([&] { ped_class::copy_peds(a, c); }), "ERROR: In copy_peds, unequal dimensions!\n");
  EXPECT_EQ(c.id[2], a.id[2]);
  EXPECT_EQ(c.id.size(), 3u);
  EXPECT_EQ(c.num[1], 2);
  EXPECT_EQ(get(c, 2, 1), (Geno{2, 3}));
  EXPECT_EQ(matrix_class::matrix_nrows(c.slocus), 2);
}

// The rebuild path: each member's SNP row goes to a scratch unit and comes
// back into a new record, memory or file store alike.
TEST_P(PackedStore, SnpRowsSurviveARebuild) {
  int status = 0;
  // The first allele is 1 when i + k is even and 2 when it is odd, so 1/2 and 2/2 alternate along
  // each row and the two SNPs of a byte always differ.
  for (std::int32_t i = 1; i <= 3; ++i)
    for (std::int32_t k = 1; k <= 8; ++k) EXPECT_EQ(ped_class::set_geno(i, -k, 1 - k, p, 1 + (i + k) % 2, 2), 0);
  const int u = fileio::newlun();
  ASSERT_EQ(units::open(u, "members.bin", units::Status::replace, true, true), 0);
  // Rows are written from member 3 down to member 1 and read back in rising order, so row i of the
  // new record must equal row 4 - i of the old one.
  for (std::int32_t i = 3; i >= 1; --i) ASSERT_EQ(matrix_class::matrix_write_row(i, p.slocus, u), 0);
  // Writing leaves the unit at its end, so it has to go back to the start before the first row is
  // read.
  ASSERT_EQ(units::rewind(u), 0);
  Ped_data q;
  ped_class::setup_peds(1, 3, {0, 4, 0, 0}, {0, 4, 0, 0}, q, status, 0);
  ASSERT_EQ(status, 0);
  for (std::int32_t i = 1; i <= 3; ++i) ASSERT_EQ(matrix_class::matrix_read_row(u, i, q.slocus), 0);
  // Three rows were written and three read, so a fourth read meets the end of the data and reports
  // it by a negative code.
  EXPECT_EQ(matrix_class::matrix_read_row(u, 1, q.slocus), -3);  // nothing left
  units::close(u, true);
  for (std::int32_t i = 1; i <= 3; ++i)
    for (std::int32_t k = 1; k <= 8; ++k)
      EXPECT_EQ(get(q, i, -k), get(p, 4 - i, -k)) << i << "," << k;
}

TEST(ShowSnp, OneLinePerPackedGenotype) {
  Settings s(2, 0);
  Ped_data p;
  make(p, 2, {0, 2, 0, 0}, {0, 2, 0, 0});
  EXPECT_EQ(ped_class::set_geno(1, -3, -2, p, 1, 2), 0);
  EXPECT_EQ(ped_class::set_geno(1, -4, -3, p, -2, -2), 0);
  // SNPs 3 and 4 share the byte 01100101, and the line shows it whole. The last field is the SNP's
  // own group with the lowest bit first, so 0101 for SNP 3 appears as 1010.
  EXPECT_EQ(capture([&] { ped_class::show_snp(1, 3, p); }),
            "    1    3 01100101 1/2 obs=T mis=F imaj=2 imin=0 1010\n");
  EXPECT_EQ(capture([&] { ped_class::show_snp(1, 4, p); }),
            "    1    4 01100101 */* obs=F mis=F imaj=2 imin=4 0110\n");
  EXPECT_EQ(capture([&] { ped_class::show_snp(2, 1, p); }),
            "    2    1 00000000 */* obs=F mis=T imaj=1 imin=0 0000\n");
  // Out of range: nothing.
  EXPECT_EQ(capture([&] { ped_class::show_snp(3, 1, p); }), "");
  EXPECT_EQ(capture([&] { ped_class::show_snp(1, 0, p); }), "");
  EXPECT_EQ(capture([&] { ped_class::show_snp(1, 5, p); }), "");
}

TEST(ShowPedAllocation, EmptyRecord) {
  Ped_data p;
  // A default record must be reportable before any setup. Arrays without storage show F and no
  // count, and the storage and buffer lines are left out as there is no SNP store.
  EXPECT_EQ(capture([&] { ped_class::show_ped_allocation(p); }),
            "nped    = 0\nnact    = 0\nmaxsiz  = 0\nmaxact  = 0\nnobs    = 0\nhassnps = 0\n"
            "numloc  = 0 S:0 G:0 P:0\n"
            "numcol  = 0 (=0) S:0 G:0 P:0\n"
            "\n"
            "Array     Alloc? N : Values\n"
            "--------  --------------------\n"
            "pedigree  F\n     num  F\n  nfound  F\n  actset  F\n  actset  F\n imztwin  F\n"
            "      id  F\n      fa  F\n      mo  F\n     sex  F\n"
            "  slocus  F\n  glocus  F\n  plocus  F\n untyped  F\n");
}

TEST(ShowPedAllocation, SmallRecord) {
  Settings s(2, 0);
  Ped_data p;
  int status = 0;
  // More columns are declared than needed in each store, so that the report must tell the two
  // apart.
  ped_class::setup_peds(2, 3, {0, 2, 4, 1}, {0, 4, 6, 2}, p, status, 0);
  ASSERT_EQ(status, 0);
  p.maxsiz = p.maxact = 2;
  p.pedigree[1] = text::pad("F1", 25);
  p.pedigree[2] = text::pad("F2", 25);
  p.num = {0, 2, 3};
  p.nfound = {0, 2, 1};
  p.actset = {0, 1, -1};
  p.pedno = {0, 1, 1, 2};
  p.id = {"", text::pad("a", 25), text::pad("b", 25), text::pad("c", 25)};
  p.sex = {0, 1, 2, basics::missing};
  // All six columns are set to missing first, so that the two untyped members print as
  // -9999/-9999.
  for (std::int32_t i = 1; i <= 3; ++i)
    for (std::int32_t q = 1; q <= 6; ++q) ped_class::glocus_el(p, i, q) = basics::missing;
  EXPECT_EQ(ped_class::set_geno(1, 1, 2, p, 1, 2), 0);
  EXPECT_EQ(ped_class::set_geno(1, 3, 4, p, 3, 4), 0);
  EXPECT_EQ(ped_class::set_geno(1, -1, 0, p, 1, 2), 0);
  EXPECT_EQ(ped_class::set_geno(1, -2, -1, p, 2, 2), 0);
  ped_class::plocus_el(p, 1, 1) = 2.5;
  ped_class::plocus_el(p, 2, 1) = basics::missing;
  ped_class::plocus_el(p, 3, 1) = 10;
  p.untyped[2] = 1;
  // Further rows of the SNP store are indented by 26 blanks, the width of the name, flag and count
  // before the first row.
  const std::string blanks26(26, ' ');
  // The counts after the T are whole allocations, as 3 * 4 = 12, 3 * 6 = 18 and 3 * 2 = 6, but
  // only columns in use are listed. Two SNPs fill one byte, so each slocus row shows a single one:
  // 01110101 is 2/2 above 1/2.
  EXPECT_EQ(capture([&] { ped_class::show_ped_allocation(p); }),
            "nped    = 2\nnact    = 1\nmaxsiz  = 2\nmaxact  = 2\nnobs    = 3\nhassnps = 2\n"
            "storage = memory\n"
            "buffer  = 3*0\n"
            "numloc  = 7 S:2 G:4 P:1\n"
            "numcol  = 10 (=12) S:2 G:6 P:2\n"
            "\n"
            "Array     Alloc? N : Values\n"
            "--------  --------------------\n"
            "pedigree  T           2 : \"F1\" \"F2\"\n"
            "     num  T           3 : (0) 0 2 3\n"
            "  nfound  T           2 : 2 1\n"
            "  actset  T           2 : 1 -1\n"
            "  actset  T           3 : 1 1 2\n"
            " imztwin  T           3 : -9999 -9999 -9999\n"
            "      id  T           3 : \"a\" \"b\" \"c\"\n"
            "      fa  T           3 : -9999 -9999 -9999\n"
            "      mo  T           3 : -9999 -9999 -9999\n"
            "     sex  T           3 : 1 2 -9999\n"
            "  slocus  T          12 : 01110101 ;\n" +
                blanks26 + "00000000 ;\n" + blanks26 +
                "00000000 \n"
                "  glocus  T          18 : 1/2 3/4;  -9999/-9999 -9999/-9999;  -9999/-9999 -9999/-9999\n"
                "  plocus  T           6 :    2.50000    ;    -9999.00    ;     10.0000    \n"
                " untyped  T           3 :  F T F\n");
}

TEST(PedigreeData, TheDatasetStartsEmpty) {
  // This looks at the global dataset, so it holds only while no earlier test in the same process
  // has loaded it.
  EXPECT_EQ(pedigree_data::work.nobs, 0);
  EXPECT_EQ(pedigree_data::work.hassnps, 0);
  EXPECT_FALSE(matrix_class::matrix_active(pedigree_data::work.slocus));
  EXPECT_FALSE(pedigree_data::hashtab.uptodate);
  EXPECT_EQ(pedigree_data::hashtab.size, 0);
}

// A whole-locus write stores what set_geno stores, one member at a time,
// and leaves the members coded keep_genotype (and the SNP sharing a packed
// byte) as they were; each store kind, in memory and in a scratch file,
// with some members kept and with every member written.
TEST(GenoColumn, StoresWhatSetGenoStoresAndKeepsTheRest) {
  using G = ped_class::Geno_palette;
  // A code is an index into both arrays. In this palette 0 is 10065/10065, 1 is missing, 2 is the
  // heterozygote and 3 is 10071/10071.
  const G letters{{10065, -9999, 10065, 10071}, {10065, -9999, 10071, 10071}};
  // Code 2 is given as 2/1 here, and the packed store must hold it as 1/2, just as set_geno does.
  const G numbers{{1, -9999, 2, 2}, {1, -9999, 1, 2}};
  struct Case {
    const char* what;
    std::int32_t storage;
    std::int64_t thresh;
    std::array<std::int32_t, 4> columns;  // needed = declared
    std::int32_t q, r;
    std::int32_t next;  // another locus of the store: the packed byte's other SNP
    G palette;
    Geno before;  // every member's genotype at q and next before the write
  };
  const Case cases[] = {
      {"one-byte, memory", 1, 0, {0, 4, 0, 0}, -3, -2, -1, letters, {10084, 10067}},
      {"one-byte, file", 1, 1, {0, 4, 0, 0}, -3, -2, -1, letters, {10084, 10067}},
      {"packed low group, memory", 2, 0, {0, 2, 0, 0}, -3, -2, -4, numbers, {-1, -2}},
      {"packed high group, file", 2, 1, {0, 2, 0, 0}, -4, -3, -3, numbers, {-1, -2}},
      {"allele store", 1, 0, {0, 0, 4, 0}, 3, 4, 1, letters, {10084, 10067}},
  };
  // The codes start at index 0 for member 1, unlike the stores of the record. The keep code
  // therefore stands for member 5.
  const std::vector<std::uint8_t> some_kept{0, 1, 2, 3, ped_class::keep_genotype, 2};
  const std::vector<std::uint8_t> all_written{3, 2, 1, 0, 0, 2};
  for (const auto& c : cases) {
    for (const auto* codes_in : {&some_kept, &all_written}) {
      const std::vector<std::uint8_t>& codes = *codes_in;
      Settings s(c.storage, c.thresh);
      Ped_data a, b;
      make(a, 6, c.columns, c.columns);
      make(b, 6, c.columns, c.columns);
      std::vector<std::int8_t> work;
      // Both records start from the same genotype at the target and at its neighbour, so later
      // differences can only come from the way of writing.
      for (Ped_data* p : {&a, &b}) {
        for (std::int32_t i = 1; i <= 6; ++i) {
          for (std::int32_t q : {c.q, c.next})
            ASSERT_EQ(ped_class::set_geno(i, q, q + 1, *p, c.before.a1, c.before.a2), 0) << c.what;
        }
      }
      // Record a takes the whole column in one call and record b gets the same codes one member at
      // a time. Members coded to be kept are skipped for b, so that b is the expected result.
      ASSERT_EQ(ped_class::set_geno_column(c.q, c.r, codes, c.palette, a, work), 0) << c.what;
      for (std::int32_t i = 1; i <= 6; ++i) {
        const std::uint8_t code = codes[static_cast<std::size_t>(i - 1)];
        if (code != ped_class::keep_genotype) {
          ASSERT_EQ(ped_class::set_geno(i, c.q, c.r, b, c.palette.a1[code], c.palette.a2[code]), 0);
        }
      }
      for (std::int32_t i = 1; i <= 6; ++i) {
        EXPECT_EQ(get(a, i, c.q), get(b, i, c.q)) << c.what << ", member " << i;
        // In the packed cases this neighbour shares the byte being written, so a column write that
        // replaced whole bytes would fail here.
        EXPECT_EQ(get(a, i, c.next), c.before) << c.what << ", the other locus";
      }
      // The addresses are compared to recognise the list with the kept member, as the other list
      // writes every member.
      if (&codes == &some_kept) {
        EXPECT_EQ(get(a, 5, c.q), c.before) << c.what;
      }
    }
  }
}

TEST(GenoColumn, APaletteThePackedStoreCannotHoldChangesNothing) {
  Settings s(2, 0);
  Ped_data p;
  make(p, 2, {0, 2, 0, 0}, {0, 2, 0, 0});
  ASSERT_EQ(ped_class::set_geno(1, -1, 0, p, 1, 2), 0);
  const ped_class::Geno_palette letters{{10065, -9999, 10065, 10071}, {10065, -9999, 10071, 10071}};
  std::vector<std::int8_t> work;
  // Both members use code 3, yet the error names 10065/10065, which is entry 0. The palette is
  // checked as a whole before any member is written, whether or not an entry is used.
  const std::vector<std::uint8_t> codes{3, 3};
  int rc = 0;
  const std::string out =
      capture([&] { rc = ped_class::set_geno_column(-1, 0, codes, letters, p, work); });
  EXPECT_EQ(rc, status::unstorable);
  EXPECT_EQ(out, "ERROR: Genotype 10065/10065 cannot be held in the packed SNP store.\n");
  EXPECT_EQ(get(p, 1, -1), (Geno{1, 2}));
  EXPECT_TRUE(ped_class::missing(2, -1, p));
}

TEST(OrderAlleles, OneOrderForEveryWriter) {
  constexpr std::int32_t x = basics::missing;
  // Alleles are ordered by magnitude and equal magnitudes by value, so -2/-1 becomes -1/-2 and
  // 1/-1 becomes -1/1. A missing allele goes first whatever its partner, although its magnitude of
  // 9999 would put it after a 3.
  struct Case {
    std::int32_t a1, a2, o1, o2;
  } cases[] = {
      {2, 1, 1, 2},           {1, 2, 1, 2},           {3, 3, 3, 3},
      {10071, 10065, 10065, 10071},  // G/A is held as A/G
      {10065, 12, 12, 10065},        // numbers before letters
      {-2, -1, -1, -2},              // a filled-in heterozygote as the observed one
      {-10071, -10065, -10065, -10071},
      {1, -1, -1, 1},                // equal magnitudes by value
      {3, x, x, 3},           {x, 3, x, 3},           {x, x, x, x},
      {0, 2, 0, 2},           {2, 0, 0, 2},
  };
  for (const Case& c : cases) {
    // The function swaps its arguments in place, so it works on copies and the case keeps its
    // input for the failure message.
    std::int32_t a1 = c.a1, a2 = c.a2;
    ped_class::order_alleles(a1, a2);
    EXPECT_EQ(a1, c.o1) << c.a1 << "/" << c.a2;
    EXPECT_EQ(a2, c.o2) << c.a1 << "/" << c.a2;
  }
}
