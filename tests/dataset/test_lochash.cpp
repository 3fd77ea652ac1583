// Locus-name and map-position hashes, chromosome codes, genotype numbers,
// map formats and map functions.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "dataset/chromosomes.hpp"
#include "dataset/genetic_maps.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/recast_data.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "foundations/basics.hpp"

namespace {

using idhash_class::find_hashtab;
using idhash_class::Hash_table;

// Loci are numbered from 1, so a blank filler takes element 0, and 0 can mean not found. Names are
// padded to 20 characters, the width used for them throughout these tests.
std::vector<std::string> names_of(const std::vector<std::string>& in) {
  std::vector<std::string> v(1, std::string(20, ' '));
  for (const auto& s : in) v.push_back(text::pad(s, 20));
  return v;
}

using kvtest::capture;

}  // namespace

TEST(LocusHash, EmptyTableIsUpToDate) {
  Hash_table h;
  lochash_class::make_lochash(0, names_of({}), h);
  EXPECT_EQ(h.size, 61);
  EXPECT_TRUE(h.uptodate);
  EXPECT_FALSE(h.duplicates);
  EXPECT_EQ(capture([&] { lochash_class::show_lochash(0, h); }),
            "Locus name hash:\n  Up to date? T\n  Duplicates? F\n  Table size  61\n"
            "  No. of loci 0\n\n");
}

TEST(LocusHash, DuplicatesAreFlaggedAndLowestIndexWins) {
  // The name rs1 stands at loci 1, 4 and 6, and a lookup must return 1.
  const auto names = names_of({"rs1", "rs2", "D7S100", "rs1", "rs9", "rs1"});
  Hash_table h;
  lochash_class::make_lochash(6, names, h);
  EXPECT_TRUE(h.uptodate);
  EXPECT_TRUE(h.duplicates);
  EXPECT_EQ(find_hashtab("rs1", names, h), 1);
  EXPECT_EQ(find_hashtab("D7S100", names, h), 3);
  EXPECT_EQ(find_hashtab("rs9", names, h), 5);
  EXPECT_EQ(find_hashtab("rs3", names, h), 0);
  EXPECT_EQ(capture([&] { lochash_class::show_lochash(6, h); }),
            "Locus name hash:\n  Up to date? T\n  Duplicates? T\n  Table size  61\n"
            "  No. of loci 6\n\n");

  Hash_table u;
  // The count limits which names are read: the repeats at 4 and 6 lie beyond it and leave the flag
  // unset.
  lochash_class::make_lochash(3, names, u);  // the first three are distinct
  EXPECT_FALSE(u.duplicates);
}

TEST(LocusHash, BlankNameHashesToSlot32) {
  const auto names = names_of({""});
  Hash_table h;
  lochash_class::make_lochash(1, names, h);
  // A blank name is entered like another, and a slot holds the index of its locus. A change to the
  // hash or to the smallest table size would move this entry.
  EXPECT_EQ(h.slots[32], 1);
}

TEST(LocusHash, InsertIntoEmptiedTableRebuildsOverAllLoci) {
  // As after a growth of the table: names present, hash emptied.
  auto names = names_of({"sex", "female", "a", "b", "c"});
  Hash_table h;
  h.keytype = 3;
  // Only "c" is handed over, yet the four names before it must become findable too. The names
  // array therefore has to be complete up to the given index before the call.
  lochash_class::insert_lochash("c", 5, names, h);
  EXPECT_TRUE(h.uptodate);
  EXPECT_EQ(h.size, 61);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(find_hashtab(text::rtrim(names[i]), names, h), i);
}

TEST(LocusHash, AppendingRebuildsAtNinetyPercentFill) {
  // Appends loci one at a time as the readers do; the table must never be
  // filled beyond 90 per cent, so failed lookups stay short.
  std::vector<std::string> names(1, std::string(20, ' '));
  for (int i = 1; i <= 100; ++i) names.push_back(text::pad("m" + std::to_string(i), 20));
  Hash_table h;
  lochash_class::make_lochash(100, names, h);
  ASSERT_EQ(h.size, 139);
  for (int n = 101; n <= 5000; ++n) {
    // The name goes into the array before the hash, since a rebuild and later lookups read it from
    // there.
    names.push_back(text::pad("m" + std::to_string(n), 20));
    lochash_class::insert_lochash(text::rtrim(names[n]), n, names, h);
    // Comparing products keeps the test in whole numbers: with 139 slots, 125 names give 12,500
    // against 12,510, while 126 would give 12,600.
    ASSERT_LT(static_cast<long>(n) * 100, static_cast<long>(h.size) * 90) << n;
    if (n == 125) {
      EXPECT_EQ(h.size, 139);  // 125 of 139 is still below 90%
    } else if (n == 126) {
      EXPECT_EQ(h.size, 557);  // 126 of 139 is not: rebuilt
    }
  }
  // Entries made before a rebuild must survive it with their indices unchanged.
  for (int i = 1; i <= 5000; ++i)
    ASSERT_EQ(find_hashtab(text::rtrim(names[i]), names, h), i) << i;
  EXPECT_EQ(find_hashtab("absent", names, h), 0);
}

TEST(LocusHash, AppendingBeyondTenThousandNamesKeepsTheTableHalfEmpty) {
  // A table too large for the caches is kept at most half full, so that the
  // lookup of each new name passes few names held elsewhere in memory.
  std::vector<std::string> names(1, std::string(20, ' '));
  const int last = 300000;
  names.reserve(last + 1);
  for (int i = 1; i <= last; ++i) names.push_back(text::pad("rs" + std::to_string(i), 20));
  Hash_table h;
  lochash_class::make_lochash(9000, names, h);
  // The 9000 names already fill more than half of this table, which is allowed because the
  // stricter limit starts only above 10,000.
  ASSERT_EQ(h.size, 16381);
  for (int n = 9001; n <= last; ++n) {
    lochash_class::insert_lochash(text::rtrim(names[n]), n, names, h);
    // The limit changes with the number of names, not with the table size. At 10,001 names half of
    // 16381 slots is already exceeded, so that insertion has to rebuild.
    if (n <= 10000) {
      ASSERT_LT(static_cast<long>(n) * 100, static_cast<long>(h.size) * 90) << n;
    } else {
      ASSERT_LT(static_cast<long>(n) * 100, static_cast<long>(h.size) * 50) << n;
    }
    if (n == 10000) {
      EXPECT_EQ(h.size, 16381);  // 10,000 of 16381 is below 90%
    } else if (n == 10001) {
      EXPECT_EQ(h.size, 49943);  // above half of 16381: room for 40,004 at 90%
    } else if (n == 24972) {
      // Twice 24,971 is 49,942, still below 49943; one more name gives 49,944 and forces the
      // rebuild.
      EXPECT_EQ(h.size, 131071);  // half of 49943 reached: room for 99,888
    }
  }
  // Rebuilt again at 65,536 (399989) and 199,995 names.
  EXPECT_EQ(h.size, 899981);
  for (int i = 1; i <= last; ++i)
    ASSERT_EQ(find_hashtab(text::rtrim(names[i]), names, h), i) << i;
  EXPECT_EQ(find_hashtab("absent", names, h), 0);
}

TEST(LocusHash, TableSizedForNamesTakesThemWithoutARebuild) {
  // A reader that knows how many names it declares sizes the table once;
  // entering them one by one then keeps that table, on both sides of the
  // 10,000 names above which a table is kept half empty.
  for (const int total : {1, 9, 61, 10000, 10001, 24972, 50017, 120000}) {
    std::vector<std::string> names(1, std::string(20, ' '));
    names.reserve(static_cast<std::size_t>(total) + 1);
    for (int i = 1; i <= total; ++i) names.push_back(text::pad("rs" + std::to_string(i), 20));
    Hash_table h;
    // A count of 0 leaves the table empty although the names are already in the array; room_for
    // turns the expected number of names into the room to allow for.
    lochash_class::make_lochash(0, names, h, lochash_class::room_for(total));
    const std::int32_t size = h.size;
    for (int n = 1; n <= total; ++n) {
      // Any change of size here would mean that the room reserved was too small for the fill
      // limit.
      lochash_class::insert_lochash(text::rtrim(names[n]), n, names, h);
      ASSERT_EQ(h.size, size) << total << " names, at " << n;
    }
    for (int i = 1; i <= total; ++i) ASSERT_EQ(find_hashtab(text::rtrim(names[i]), names, h), i) << i;
  }
}

TEST(LocusHash, AppendedRepeatOfANameFindsTheEarlierLocus) {
  auto names = names_of({"a", "b", "c"});
  Hash_table h;
  lochash_class::make_lochash(3, names, h);
  names.push_back(text::pad("b", 20));
  lochash_class::insert_lochash("b", 4, names, h);
  EXPECT_EQ(find_hashtab("b", names, h), 2);
  // The flag stays as make_lochash left it, so a caller that must know about repeats has to look
  // the name up before inserting it.
  EXPECT_FALSE(h.duplicates);  // no duplicate test on insertion
}

TEST(MapHash, KeysOfActiveLociWithPositions) {
  // Element 0 is a filler in all three arrays. Locus 2 has a chromosome and a position but is
  // dropped by its type 17; locus 3 is kept out by its missing position.
  const std::vector<std::int32_t> types = {0, 1, 17, 1, 2, 33, 12};
  const std::vector<std::string> chr = {"  ", "1 ", "1 ", "3 ", "X ", "7 ", "  "};
  const std::vector<double> pos = {0, 1.5, 2.0, basics::missing_real, 154.9313, 12.345678, 0.000001};
  std::vector<std::string> keys;
  Hash_table h;
  lochash_class::make_maphash(6, types, chr, pos, keys, h);
  EXPECT_TRUE(h.uptodate);
  // The keys are an output, sized by the call to the six loci and the filler.
  ASSERT_EQ(keys.size(), 7u);
  EXPECT_EQ(keys[1], text::pad("1:1500000", 13));
  EXPECT_EQ(keys[4], text::pad("X:154931300", 13));
  EXPECT_EQ(keys[5], text::pad("7:12345678", 13));
  EXPECT_EQ(keys[2], std::string(13, ' '));  // dropped: no key
  EXPECT_EQ(keys[3], std::string(13, ' '));  // no position: no key
  EXPECT_EQ(find_hashtab("X:154931300", keys, h), 4);
  EXPECT_EQ(find_hashtab("7:12345678", keys, h), 5);
  EXPECT_EQ(find_hashtab("1:1500000", keys, h), 1);
  // This is the key locus 2 would have had, so 0 shows that it was kept out of the hash as well.
  EXPECT_EQ(find_hashtab("1:2000000", keys, h), 0);
}

TEST(MapHash, KeyForm) {
  // A key is the trimmed chromosome, a colon and the position times a million, padded with blanks
  // to 13 characters. A lookup must build its text in the same way.
  EXPECT_EQ(lochash_class::mapkey("X ", 154.9313), "X:154931300  ");
  EXPECT_EQ(lochash_class::mapkey("22", 0.25), text::pad("22:250000", 13));
  EXPECT_EQ(lochash_class::mapkey("1", 2500.123456), "1:2500123456 ");
  EXPECT_EQ(lochash_class::mapkey("11", 2500.123456), "11:2500123456");   // 13 characters
  // The full key, XY:12345678901, has 14 characters. Its last digit is lost, so positions that
  // differ only there share a key.
  EXPECT_EQ(lochash_class::mapkey("XY", 12345.678901), "XY:1234567890");  // cut to 13
}

TEST(Chromosomes, ConvertWithHumanRenaming) {
  struct Row {
    int mode;
    const char* in;
    const char* out;
  };
  // Mode 2 turns 23 to 26 into X, Y, XY and MT, while mode 1 keeps the numbers. The prefix is
  // matched in lower case and at the start only, and results are cut to two characters, which is
  // why "Chr1" ends as "Ch".
  const Row rows[] = {{2, "23", "X "}, {2, "24", "Y "}, {2, "25", "XY"}, {2, "26", "MT"},
                      {2, "23 ", "X "}, {2, "X", "X "},  {2, "1", "1 "},  {2, "27", "27"},
                      {1, "23", "23"}, {1, "", "  "},
                      // A leading "chr" is dropped, before the renaming.
                      {1, "chr1", "1 "}, {1, "chrX", "X "}, {1, "chr12 ", "12"}, {1, "chrXY", "XY"},
                      {1, "chrMT", "MT"}, {2, "chr23", "X "}, {1, "chr23", "23"}, {1, "chr", "ch"},
                      {1, "Chr1", "Ch"}, {1, "xchr1", "xc"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.in) + " mode " + std::to_string(r.mode));
    // Filled with question marks, so that a character the conversion fails to set shows up in the
    // comparison.
    std::string code(2, '?');
    recast_data::chr_convert(r.mode, r.in, code);
    EXPECT_EQ(code, r.out);
  }
  EXPECT_EQ(recast_data::strip_chr("chr7"), "7");
  // With nothing after the prefix the text is kept whole rather than becoming blank.
  EXPECT_EQ(recast_data::strip_chr("chr"), "chr");
  EXPECT_EQ(recast_data::strip_chr("7"), "7");
}

TEST(Chromosomes, SortableCodes) {
  EXPECT_EQ(recast_data::encchr("X"), 1e99);
  EXPECT_EQ(recast_data::encchr("Y "), 2e99);
  EXPECT_EQ(recast_data::encchr("XY"), 3e99);
  EXPECT_EQ(recast_data::encchr("Mt"), 4e99);
  // Case matters: only the spelling "Mt" takes the fourth of the large codes.
  EXPECT_NE(recast_data::encchr("MT"), 4e99);
  EXPECT_EQ(recast_data::encchr("  "), basics::missing_real);
  EXPECT_EQ(recast_data::encchr("7"), 7.0);
  EXPECT_EQ(recast_data::encchr("07"), 7.0);
  EXPECT_EQ(recast_data::encchr("22"), 22.0);

  EXPECT_EQ(recast_data::decchr(1e99), "X ");
  EXPECT_EQ(recast_data::decchr(4e99), "Mt");
  EXPECT_EQ(recast_data::decchr(7.0), "7 ");
  EXPECT_EQ(recast_data::decchr(basics::missing_real), "Un");
  EXPECT_EQ(recast_data::decchr(12.0), "12");
  // Three digits do not fit the two-character code, so asterisks fill it instead of a cut and
  // misleading number.
  EXPECT_EQ(recast_data::decchr(123.0), "**");

  struct Row {
    const char* code;
    const char* back;
  };
  // Most codes return as they went in, padded to two characters. The exceptions are "07", which
  // loses its zero by passing through the number 7, and the blank, which is encoded as missing and
  // comes back as "Un".
  const Row rows[] = {{"X", "X "}, {"Y", "Y "}, {"XY", "XY"}, {"Mt", "Mt"}, {"MT", "MT"},
                      {"Un", "Un"}, {"6p", "6p"}, {"1", "1 "},  {"07", "7 "}, {"", "Un"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    std::string t(2, '?');
    recast_data::decchr(recast_data::encchr(r.code), t);
    EXPECT_EQ(t, r.back);
  }
  // Integer chromosomes sort before the sex chromosomes and those in order.
  EXPECT_LT(recast_data::encchr("22"), recast_data::encchr("X"));
  EXPECT_LT(recast_data::encchr("X"), recast_data::encchr("Y"));
  EXPECT_LT(recast_data::encchr("XY"), recast_data::encchr("Mt"));
}

TEST(Chromosomes, Numbers) {
  struct Row {
    const char* in;
    int num;
  };
  // Longer digit runs are cut to two, so "123" gives 12. Integers thus stay below 100 and cannot
  // clash with 123 to 126 for the named chromosomes. Lower case and a "chr" prefix give 0, and
  // here "MT" is accepted but "Mt" is not, the reverse of encchr.
  const Row rows[] = {{"", 0},    {".", 0},     {"NA", 0},  {"X", 123},  {"Y", 124},
                      {"XY", 125}, {"M", 126},  {"MT", 126}, {"x", 0},   {"Mt", 0},
                      {"chr1", 0}, {"7", 7},    {" 7", 7},   {"12", 12}, {"123", 12},
                      {"22 ", 22}};
  for (const Row& r : rows) EXPECT_EQ(chromosomes::chrnum(r.in), r.num) << '"' << r.in << '"';
}

TEST(Chromosomes, WrittenInsideTexts) {
  struct Row {
    const char* text;
    int last, pos;
    const char* before;
    const char* after;
  };
  // Positions count from 1, so 4 is the first character after "chr". The code is replaced only by
  // a run that fits: three digits, no run at all, or a start beyond last leave the earlier value
  // standing. A lower-case x or y is stored in upper case.
  const Row rows[] = {
      {"chr12:500", 9, 4, "5 ", "12"}, {"chr123:5", 8, 4, "5 ", "5 "}, {"chrX", 4, 4, "  ", "X "},
      {"chrx", 4, 4, "  ", "X "},      {"chry:9", 6, 4, "1 ", "Y "},   {"chr7", 4, 4, "  ", "7 "},
      {"chr12", 4, 4, "  ", "1 "},  // the run stops at last
      {"chr:1", 5, 4, "9 ", "9 "},     {"chr7", 3, 4, "9 ", "9 "},     {"chr", 3, 4, "9 ", "9 "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.text) + " at " + std::to_string(r.pos));
    // The earlier code is loaded first because the call may leave it alone, which some rows
    // expect.
    std::string chr = r.before;
    chromosomes::thischr(r.text, r.last, r.pos, chr);
    EXPECT_EQ(chr, r.after);
  }
}

TEST(GenotypeNumbers, EncodeAndDecode) {
  // The first allele is multiplied by 10,000 and the second added. Codes above 10,000 are first
  // lowered by 9000 to fit four digits: 10065 and 10084 become 1065 and 1084, hence 10651084.
  EXPECT_EQ(recast_data::iencgtp(10065, 10084), 10651084);  // A/T
  EXPECT_EQ(recast_data::encgtp(10065, 10084), 10651084.0);
  EXPECT_EQ(recast_data::iencgtp(12, 3), 120003);
  EXPECT_EQ(recast_data::iencgtp(1000, 1000), 10001000);
  struct Row {
    double g;
    int a1, a2;
  };
  // Decoding adds the 9000 back to parts above 1000 only, so 1000 stays 1000 while 1001 becomes
  // 10001. A fraction is dropped, as 120003.9 shows.
  const Row rows[] = {{10651084.0, 10065, 10084}, {120003.0, 12, 3},
                      {10001000.0, 1000, 1000},  {10011001.0, 10001, 10001},
                      {10002.0, 1, 2},           {120003.9, 12, 3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.g);
    int a1 = 0, a2 = 0;
    recast_data::decgtp(r.g, a1, a2);
    EXPECT_EQ(a1, r.a1);
    EXPECT_EQ(a2, r.a2);
  }
  int a1 = 0, a2 = 0;
  // A value that is not a number has no alleles to split, so both come back as missing,
  // overwriting the zeros set above.
  recast_data::decgtp(std::nan(""), a1, a2);
  EXPECT_EQ(a1, basics::missing);
  EXPECT_EQ(a2, basics::missing);
}

TEST(GeneticMaps, Formats) {
  // The first argument decides the number of decimals, the second is the field width, passed as
  // text and copied into the format.
  EXPECT_EQ(genetic_maps::mapformat(5, "12"), "(f12.0)");
  EXPECT_EQ(genetic_maps::mapformat(4, "10"), "(f10.3)");
  EXPECT_EQ(genetic_maps::mapformat(3, "14"), "(f14.6)");
  EXPECT_EQ(genetic_maps::mapformat(1, "10"), "(f10.6)");
  // This reads the shared setting mapunits, so a test that changes it in the same process must put
  // it back. The name is padded to three characters.
  EXPECT_EQ(genetic_maps::mapunitname[genetic_maps::mapunits], "cM ");
}

TEST(GeneticMaps, MapFunctions) {
  struct Row {
    double d;
    int fun;
    double r;
  };
  // (1 - e^-1)/2 = 0.316060; 0.5 tanh(1) = 0.380797.
  const Row rows[] = {{0, 1, 0.001},     {0, 2, 0.001},      {50, 1, 0.316060},
                      {50, 2, 0.380797}, {-50, 1, 0.316060}, {-50, 2, 0.380797},
                      {-10, 3, 0.001},   {0.05, 3, 0.05},    {0.01, 1, 0.001},
                      {1e6, 1, 0.5},     {1e6, 2, 0.5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.d) + " fun " + std::to_string(r.fun));
    EXPECT_NEAR(genetic_maps::invmap(r.d, r.fun), r.r, 1e-6);
  }
  // The same two results given to four decimals, hence a tolerance of half a unit in the last
  // place.
  EXPECT_NEAR(genetic_maps::invmap(50, 1), 0.3161, 5e-5);
  EXPECT_NEAR(genetic_maps::invmap(50, 2), 0.3808, 5e-5);
}
