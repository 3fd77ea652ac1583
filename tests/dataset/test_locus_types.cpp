// Locus type codes: every predicate over the codes in use, their dropped and
// SNP-store forms, the class filter and the type letters.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "dataset/locus_types.hpp"

namespace {

using namespace locus_types;

struct CodeRow {
  int code;
  bool active, marker, trait, qtrait, cattrait, special, haploid, compressed;
  int gen;
  bool actdip;
};

// Expected values worked out from the bit layout by hand.
//            code act  mar  tra  qtr  cat  spe  hap  cmp gen dip
const CodeRow code_rows[] = {
    {0, true, true, false, false, false, false, false, false, 1, false},
    {1, true, true, false, false, false, false, false, false, 1, true},
    {2, true, true, false, false, false, false, false, false, 1, true},
    {3, true, true, false, false, false, false, false, false, 1, false},
    {4, true, true, false, false, false, false, true, false, 1, false},
    {5, true, true, false, false, false, false, true, false, 1, false},
    {6, true, true, false, false, false, false, true, false, 1, false},
    {7, true, true, false, false, false, false, true, false, 1, false},
    {8, true, false, false, false, false, false, false, false, 1, false},
    {9, true, false, true, true, false, false, false, false, 1, false},
    {10, true, false, true, false, false, false, false, false, 1, false},
    {11, true, false, true, false, true, false, false, false, 1, false},
    {12, true, false, false, false, false, true, false, false, 1, false},
    {16, false, true, false, false, false, false, false, false, 1, false},
    {17, false, true, false, false, false, false, false, false, 1, false},
    {18, false, true, false, false, false, false, false, false, 1, false},
    {20, false, true, false, false, false, false, true, false, 1, false},
    {25, false, false, false, false, false, false, false, false, 1, false},
    {28, false, false, false, false, false, false, false, false, 1, false},
    {31, false, false, false, false, false, false, false, false, 1, false},
    {32, true, true, false, false, false, false, false, false, 2, false},
    {33, true, true, false, false, false, false, false, true, 2, true},
    {34, true, true, false, false, false, false, false, true, 2, true},
    {36, true, true, false, false, false, false, true, true, 2, false},
    {37, true, true, false, false, false, false, true, true, 2, false},
    {38, true, true, false, false, false, false, true, true, 2, false},
    {49, false, true, false, false, false, false, false, true, 2, false},
    {50, false, true, false, false, false, false, false, true, 2, false},
};

}  // namespace

TEST(LocusTypes, PredicatesOverCodes) {
  for (const CodeRow& r : code_rows) {
    SCOPED_TRACE("code " + std::to_string(r.code));
    EXPECT_EQ(isactive(r.code), r.active);
    EXPECT_EQ(ismarker(r.code), r.marker);
    EXPECT_EQ(istrait(r.code), r.trait);
    EXPECT_EQ(isqtrait(r.code), r.qtrait);
    EXPECT_EQ(iscattrait(r.code), r.cattrait);
    EXPECT_EQ(isspecial(r.code), r.special);
    EXPECT_EQ(ishaploid(r.code), r.haploid);
    EXPECT_EQ(iscompressed(r.code), r.compressed);
    EXPECT_EQ(gencode(r.code), r.gen);
    EXPECT_EQ(isactdip(r.code), r.actdip);
  }
}

TEST(LocusTypes, ClassFilter) {
  struct Row {
    int code, cls;
    bool match;
  };
  const Row rows[] = {
      // plain classes compare modulo 32: the SNP-store form matches, dropped does not
      {1, 1, true}, {33, 1, true}, {17, 1, false}, {49, 1, false}, {2, 1, false},
      {2, 2, true}, {34, 2, true}, {18, 2, false},
      {9, 9, true}, {25, 9, false}, {10, 10, true}, {26, 10, false}, {11, 11, true},
      // 4: active haploid group
      {4, 4, true}, {5, 4, true}, {6, 4, true}, {7, 4, true}, {36, 4, true},
      {20, 4, false}, {8, 4, false}, {12, 4, false}, {1, 4, false},
      // 8: active traits and computed variables
      {8, 8, true}, {9, 8, true}, {10, 8, true}, {11, 8, true}, {12, 8, true},
      {25, 8, false}, {1, 8, false},
      // 16: every dropped locus
      {16, 16, true}, {17, 16, true}, {25, 16, true}, {49, 16, true}, {1, 16, false},
      // 24: dropped traits
      {25, 24, true}, {28, 24, true}, {17, 24, false}, {9, 24, false},
      // other classes with bits 0-1 clear fall back to the remainder
      {12, 12, true}, {28, 12, false}, {0, 0, true}, {32, 0, true}, {16, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("code " + std::to_string(r.code) + " class " + std::to_string(r.cls));
    EXPECT_EQ(same_loctyp(r.code, r.cls), r.match);
  }
}

TEST(LocusTypes, EligibleMarkerByActivity) {
  struct Row {
    int code, cls, want;
    bool eligible;
  };
  const Row rows[] = {
      {1, 0, 1, true},  {1, 0, 0, false}, {17, 0, 1, false}, {17, 0, 0, true},
      {33, 0, 1, true}, {49, 0, 0, true}, {9, 0, 1, false},  {9, 8, 1, true},
      {25, 8, 0, true}, {25, 8, 1, false}, {12, 8, 1, true}, {1, 8, 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("code " + std::to_string(r.code) + " class " + std::to_string(r.cls) +
                 " want " + std::to_string(r.want));
    EXPECT_EQ(iseligiblemarker(r.code, r.cls, r.want), r.eligible);
  }
}

TEST(LocusTypes, LettersAndCodes) {
  struct Row {
    char letter;
    int code;
  };
  const Row rows[] = {{'m', 1},  {'x', 2},  {'h', 4},  {'i', 5}, {'y', 6}, {'t', 8},
                      {'q', 9},  {'a', 10}, {'c', 11}, {'s', 12}, {'d', 16},
                      {'M', 0},  {'X', 0},  {'z', 0},  {' ', 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string("letter ") + r.letter);
    EXPECT_EQ(loccode(r.letter), r.code);
  }
  EXPECT_EQ(loccode(std::string_view("d")), 16);
  EXPECT_EQ(loccode(std::string_view("")), 0);
}

TEST(LocusTypes, NameTablesIndexedByRemainder) {
  // A SNP-store marker prints as an autosomal marker.
  EXPECT_EQ(typloc[33 % 32], 'm');
  EXPECT_EQ(typlloc[33 % 32], "marker      ");
  EXPECT_EQ(typloc[38 % 32], 'y');
  EXPECT_EQ(typlloc[9], "quantitative");
  EXPECT_EQ(typlloc[3], "diploid     ");
  EXPECT_EQ(typloc[13], 'd');
  EXPECT_EQ(typlloc[13], "deleted     ");
  // The letter of every class code reads back as that code.
  for (int c : {1, 2, 4, 5, 6, 8, 9, 10, 11, 12}) EXPECT_EQ(loccode(typloc[c]), c) << c;
}

TEST(LocusTypes, MarkerKindsInEitherStoreNeverDropped) {
  // Each code and the one kind it is ('a' autosomal, 'x' X-linked, 'y'
  // Y-linked, 'i' mitochondrial, '-' none), worked out by hand from the bit
  // layout: the kind is the code modulo 32, and a dropped code (bit 4) is
  // none of them.
  const std::pair<int, char> kinds[] = {
      {0, '-'},  {1, 'a'},  {2, 'x'},  {3, '-'},  {4, '-'},  {5, 'i'},  {6, 'y'},  {7, '-'},
      {9, '-'},  {10, '-'}, {17, '-'}, {18, '-'}, {21, '-'}, {22, '-'}, {33, 'a'}, {34, 'x'},
      {37, 'i'}, {38, 'y'}, {49, '-'}, {50, '-'}, {53, '-'}, {54, '-'},
  };
  for (const auto& [code, kind] : kinds) {
    SCOPED_TRACE("code " + std::to_string(code));
    EXPECT_EQ(isautosomal(code), kind == 'a');
    EXPECT_EQ(isxlinked(code), kind == 'x');
    EXPECT_EQ(isylinked(code), kind == 'y');
    EXPECT_EQ(ismitochond(code), kind == 'i');
    // The active diploid markers are exactly the autosomal and X-linked ones.
    EXPECT_EQ(isactdip(code), kind == 'a' || kind == 'x');
  }
}
