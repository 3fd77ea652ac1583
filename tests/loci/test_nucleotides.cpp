// Nucleotide codes, the note group, the external allele buffers, the
// genotype recoders, the strand aligner and the strand-mixture repair.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/text.hpp"
#include "loci/nucleotides.hpp"
#include "foundations/basics.hpp"

namespace {

namespace nt = nucleotides;
using alleles_class::Allele_data;
using kvtest::capture;
using ped_class::Ped_data;

// Letter codes are 10000 plus the ASCII value, so A (65) is 10065 and t (116) is 10116. Upper and
// lower case therefore have different codes, and the tests below check where the case matters.
constexpr std::int32_t A = 10065, C = 10067, G = 10071, T = 10084;
constexpr std::int32_t a = 10097, t = 10116;
// Stands for an untyped allele. The conversions must pass it through unchanged, or untyped members
// would come out with a genotype.
constexpr std::int32_t X = basics::missing;

// One row: a conversion, the code it gets and the code it must return.
struct Code_case {
  nt::Code_function fn;
  std::int32_t in, out;
};

TEST(NucleotideCodes, FlipsAndConversions) {
  // The conversions keep the sign of a code, and a complement keeps the case too: -a gives -t. The
  // two-letter flips touch just the letters they are named after, so flip_ag turns A into T but
  // leaves T alone. Going to numbers loses the case (-a gives -1), and coming back gives capitals
  // (-3 gives -G). Codes outside the mapping, such as 5 or N, are returned as they are.
  const std::vector<Code_case> cases = {
      {nt::flip_atgc, -a, -t},     {nt::flip_atgc, A, T},      {nt::flip_atgc, T, A},
      {nt::flip_atgc, C, G},       {nt::flip_atgc, G, C},      {nt::flip_atgc, X, X},
      {nt::flip_atgc, 5, 5},       {nt::flip_atgc, 10078, 10078},  // N
      {nt::flip_ag, A, T},         {nt::flip_ag, G, C},        {nt::flip_ag, T, T},
      {nt::flip_ag, C, C},         {nt::flip_ct, C, G},        {nt::flip_ct, T, A},
      {nt::flip_ct, A, A},         {nt::flip_ac, A, T},        {nt::flip_ac, C, G},
      {nt::flip_ac, G, G},         {nt::flip_gt, G, C},        {nt::flip_gt, T, A},
      {nt::flip_gt, t, a},         {nt::nttonum, -a, -1},      {nt::nttonum, 1, 1},
      {nt::nttonum, T, 4},         {nt::nttonum, X, X},        {nt::numtont, -3, -G},
      {nt::numtont, 5, 5},         {nt::numtont, 2, C},        {nt::numtont, X, X},
  };
  for (const Code_case& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.in;
}

TEST(NucleotideCodes, Classes) {
  // Classes: 3 for a lower-case letter, 2 for a capital, 1 for the numbers 1 to 4, 0 for
  // everything else tested here. A negative code is class 0, although the is_ tests below ignore
  // the sign, so the two checks are not interchangeable.
  const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
      {a, 3}, {10099, 3}, {A, 2}, {T, 2}, {1, 1}, {4, 1}, {5, 0}, {-A, 0}, {-1, 0}, {X, 0}, {10078, 0}};
  for (const auto& [code, cls] : cases) EXPECT_EQ(nt::isntcode(code), cls) << code;
  EXPECT_TRUE(nt::is_a(-A));
  EXPECT_TRUE(nt::is_t(t));
  EXPECT_FALSE(nt::is_a(T));
  EXPECT_TRUE(nt::is_c(-10099));
  EXPECT_FALSE(nt::is_g(3));
}

// The complement is taken position by position, without reversing, and the text keeps its length.
// Whatever is not a capital A, C, G or T becomes a blank, so "AcG" gives "T C".
TEST(NucleotideCodes, ComplementText) {
  EXPECT_EQ(nt::complement("ACGT"), "TGCA");
  EXPECT_EQ(nt::complement("AcG"), "T C");
  EXPECT_EQ(nt::complement("    "), "    ");
  EXPECT_EQ(nt::complement("AN- "), "T   ");
}

// Alleles are counted from 1, hence the shift by one when copying. One slot more than needed is
// requested, so that an empty list still asks for a buffer of size 1. Frequencies are not filled
// in here; a test that needs them sets them itself.
Allele_data buffer(const std::vector<std::int32_t>& codes) {
  Allele_data b;
  alleles_class::setup_freq(static_cast<std::int32_t>(codes.size()) + 1, b);
  b.nall = static_cast<std::int32_t>(codes.size());
  for (std::size_t k = 0; k < codes.size(); ++k) b.alleles[k + 1] = codes[k];
  return b;
}

// A and a count as one letter, so three alleles give the list "AG" and a count of 2. The list is
// padded to four characters. A non-letter allele is left out of it and shows up as -1 in nonnt.
// The same object is reused on purpose: each call has to clear what the last one left.
TEST(NucleotideCodes, NucleotideList) {
  nt::Nt_list l;
  nt::make_ntlist(buffer({A, a, G}), l);
  EXPECT_EQ(l.list, "AG  ");
  EXPECT_EQ(l.count, 2);
  EXPECT_EQ(l.nonnt, 0);
  nt::make_ntlist(buffer({1, T}), l);
  EXPECT_EQ(l.list, "T   ");
  EXPECT_EQ(l.nonnt, -1);
  nt::make_ntlist(buffer({}), l);
  EXPECT_EQ(l.list, "    ");
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.nonnt, 0);
  Allele_data b = buffer({A, G});
  // The codes are replaced in place and keep their positions, so A G becomes T C and is not sorted
  // again.
  nt::flip_buffer(b, nt::flip_atgc);
  EXPECT_EQ(b.alleles[1], T);
  EXPECT_EQ(b.alleles[2], C);
}

TEST(NucleotideCodes, AlleleLists) {
  struct Case {
    const char* list;
    char first, second;
  };
  // A single letter is returned as itself and a longer allele as a digit, numbered in turn:
  // "AT,GC" gives 1 and 2. With three alternates the second result stands for all that follows the
  // first separator, so "A,C,G" gives A and 1. A lone allele leaves the second blank.
  const std::vector<Case> cases = {{"A,G", 'A', 'G'},  {"A,GT", 'A', '1'}, {"AT,G", '1', 'G'},
                                   {"AT,GC", '1', '2'}, {"A,C,G", 'A', '1'}, {"A", 'A', ' '},
                                   {"A;T", 'A', 'T'},   {"AT", '1', ' '}};
  for (const Case& c : cases) {
    // Starting from '?' shows that a blank result was really written and not just left over.
    char f = '?', s = '?';
    nt::extract_alt_alleles(c.list, f, s);
    EXPECT_EQ(f, c.first) << c.list;
    EXPECT_EQ(s, c.second) << c.list;
  }
}

TEST(NoteGroup, Reading) {
  struct Case {
    const char* note;
    const char* ref;
    const char* alt;
  };
  // The results are one character wide here, so a longer allele comes back as a digit. Of several
  // alternates separated by commas the first is taken: "[A/C,T]" gives C, while "[A/GC]" gives 1.
  // The group may stand inside the text, but a slash ahead of the bracket, as in "1/2 [A/G]",
  // means no group is read.
  const std::vector<Case> cases = {{"[A/G] exon 3", "A", "G"}, {"[A/GC]", "A", "1"},
                                   {"[AT/GC]", "1", "2"},      {"[A/C,T]", "A", "C"},
                                   {"1/2 [A/G]", " ", " "},    {"exon 3", " ", " "},
                                   {"x [C/T] y", "C", "T"}};
  for (const Case& c : cases) {
    std::string r(1, '?'), s(1, '?');
    nt::get_refalleles(text::pad(c.note, 40), r, s);
    EXPECT_EQ(r, c.ref) << c.note;
    EXPECT_EQ(s, c.alt) << c.note;
  }
  // The width of the strings passed in decides the form of the result: with room for three
  // characters the alternates come back as text, "C,T", not as the first letter.
  std::string r(3, ' '), s(3, ' ');
  nt::get_refalleles("[A/C,T]", r, s);
  EXPECT_EQ(s, "C,T");
}

TEST(NoteGroup, Writing) {
  std::string note = text::pad("[C/T] x", 40);
  // An existing group is replaced where it stands and the text behind it is kept. Without a group,
  // the new one goes in front of the text, as in the next case.
  nt::set_refalleles("A", "T", note);
  EXPECT_EQ(note, text::pad("[A/T] x", 40));
  note = text::pad("exon 3", 40);
  nt::set_refalleles("AT", "A", note);
  EXPECT_EQ(note, text::pad("[AT/A] exon 3", 40));
  std::string r(1, ' '), s(1, ' ');
  nt::get_refalleles(note, r, s);
  EXPECT_EQ(r, "1");
  EXPECT_EQ(s, "A");
  // A blank reference allele writes nothing, so the group already in the note survives.
  nt::set_refalleles(" ", "A", note);
  EXPECT_EQ(note, text::pad("[AT/A] exon 3", 40));
  // A long note is cut to the note's length.
  note = std::string(40, 'n');
  // The group and its blank take 6 characters, which leaves 34 of the 40 for the old text.
  nt::set_refalleles("G", "A", note);
  EXPECT_EQ(note, "[G/A] " + std::string(34, 'n'));
}

TEST(ExternalBuffers, ReferencePair) {
  Allele_data b;
  // The frequency given belongs to the second, alternate allele: 0.7 for G leaves 0.3 for A, and
  // the major allele is number 2.
  nt::load_refallele("A", "G", 0.7, b);
  EXPECT_EQ(b.nall, 2);
  EXPECT_EQ(b.alleles[1], A);
  EXPECT_EQ(b.alleles[2], G);
  EXPECT_NEAR(b.freqs[1], 0.3, 1e-12);
  EXPECT_EQ(b.maxall, 2);
  // At 0.5 each the tie goes to allele 1, so maxall alone cannot tell a real major allele from a
  // tie. The alleles stay in the order given, T before C.
  nt::load_refallele("T", "C", 0.5, b);
  EXPECT_EQ(b.maxall, 1);
  EXPECT_EQ(b.alleles[1], T);
}

TEST(ExternalBuffers, VcfLine) {
  // The names are, in order, those of the allele count, the total, the heterozygote count and the
  // homozygote count. An empty name means that the entry is not available.
  const nt::Vcf_count_names names{"AC", "AN", "", "AC_Hom"};
  Allele_data b;
  nt::load_vcf_refall(2, names, "1\t100\trs1\tA\tG\t.\tPASS\tAC=30;AN=100;AC_Hom=5", b);
  EXPECT_EQ(b.nall, 2);
  EXPECT_NEAR(b.freqs[1], 0.7, 1e-12);
  EXPECT_NEAR(b.freqs[2], 0.3, 1e-12);
  EXPECT_EQ(b.ntyped, 50);
  EXPECT_EQ(b.ncopies, 100);
  // For a VCF buffer nuntyped holds the number of heterozygotes. Without a heterozygote entry it
  // is worked out from the others: 30 copies less 2 x 5 in homozygotes leaves 20.
  EXPECT_EQ(b.nuntyped, 20);
  EXPECT_EQ(b.maxall, 1);

  // Both counts given (as a fill-in tool writes them, the homozygote entry
  // counting alleles): the heterozygote count is taken as it is.
  const nt::Vcf_count_names both{"AC", "AN", "AC_Het", "AC_Hom"};
  nt::load_vcf_refall(2, both, "1\t100\trs1\tA\tG\t.\tPASS\tAC=30;AN=100;AC_Het=20;AC_Hom=10", b);
  EXPECT_EQ(b.nuntyped, 20);
  // The heterozygote entry is named but absent from this line, so the count falls back to 30 - 2 x
  // 5 = 20.
  nt::load_vcf_refall(2, both, "1\t100\trs1\tA\tG\t.\tPASS\tAC=30;AN=100;AC_Hom=5", b);
  EXPECT_EQ(b.nuntyped, 20);

  // Without the total there is nothing to divide by: frequencies and counts are 0, and the
  // heterozygote count is -1 for unknown, which differs from a true 0.
  nt::load_vcf_refall(2, names, "1\t100\trs1\tA\tG\t.\tPASS\tAC=30", b);
  EXPECT_EQ(b.nuntyped, -1);
  EXPECT_EQ(b.ntyped, 0);
  EXPECT_EQ(b.ncopies, 0);
  EXPECT_EQ(b.freqs[1], 0.0);

  nt::load_vcf_refall(2, names, "1\t100\trs1\tA\tG\t.\tPASS\tAC=30;AN=100", b);
  EXPECT_EQ(b.nuntyped, -1);

  // Long alleles are numbered in turn; a short AC list counts its missing
  // items as 0; the buffer grows to the line's alleles.
  Allele_data small;
  alleles_class::setup_freq(2, small);
  // AT and ATT are the long alleles and get 1 and 2; the single letters keep their own codes. The
  // reference takes what the alternates leave: 1 - 0.1 - 0.6 = 0.3. ATT at 0.6 is thus the major
  // allele, at position 3.
  nt::load_vcf_refall(2, names, "1\t1\tx\tAT\tA,ATT,C,G\t.\t.\tAC=10,60;AN=100", small);
  ASSERT_EQ(small.nall, 5);
  EXPECT_EQ(small.alleles[1], 1);
  EXPECT_EQ(small.alleles[2], A);
  EXPECT_EQ(small.alleles[3], 2);
  EXPECT_EQ(small.alleles[4], C);
  EXPECT_NEAR(small.freqs[3], 0.6, 1e-12);
  EXPECT_EQ(small.freqs[4], 0.0);
  EXPECT_NEAR(small.freqs[1], 0.3, 1e-12);
  EXPECT_EQ(small.maxall, 3);

  nt::load_vcf_refall(1, names, "1\t1\tx\tA\tAT\t.\t.\tAC=10;AN=100", b);
  EXPECT_EQ(b.alleles[1], A);
  EXPECT_EQ(b.alleles[2], 1);
}

// One pedigree of founders with a marker in columns 1-2.
Ped_data one_marker(const std::vector<std::pair<std::int32_t, std::int32_t>>& g) {
  Ped_data ped;
  llfix::make_peds(ped, {static_cast<int>(g.size())}, 2, 0);
  // Member i + 1 gets pair i, so the tests address members from 1 in the order of their list.
  for (std::size_t i = 0; i < g.size(); ++i)
    EXPECT_EQ(ped_class::set_geno(static_cast<std::int32_t>(i + 1), 1, 2, ped, g[i].first, g[i].second), 0);
  return ped;
}

// After a recode the smaller code comes first: A G complemented reads C T, not T C. Expected pairs
// have to be written in that order.
std::pair<std::int32_t, std::int32_t> geno(const Ped_data& ped, std::int32_t i) {
  std::int32_t x, y;
  ped_class::get_geno(i, 1, 2, ped, x, y);
  return {x, y};
}

TEST(Recoders, Flip) {
  Ped_data ped = one_marker({{A, G}, {G, G}, {-A, -A}, {X, X}});
  // Level 0 prints the one line about the recoding; level -1, used further down, prints nothing.
  std::string out = capture([&] { EXPECT_EQ(nt::flip("m", 1, nt::flip_atgc, ped, 0), 0); });
  EXPECT_EQ(out, "Recoding alleles at \"m\" to complement.\n");
  EXPECT_EQ(geno(ped, 1), std::make_pair(C, T));
  EXPECT_EQ(geno(ped, 2), std::make_pair(C, C));
  EXPECT_EQ(geno(ped, 3), std::make_pair(-T, -T));
  EXPECT_EQ(geno(ped, 4).first, X);
  // Complementing twice must give back the first genotypes.
  out = capture([&] { EXPECT_EQ(nt::flip("m", 1, nt::flip_atgc, ped, -1), 0); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(geno(ped, 1), std::make_pair(A, G));
}

TEST(Recoders, InactivePedigreeKept) {
  Ped_data ped = one_marker({{A, G}});
  // An inactive pedigree is skipped without an error: the calls return 0 and the genotypes stay.
  ped.actset[1] = 0;
  EXPECT_EQ(nt::flip("m", 1, nt::flip_atgc, ped, -1), 0);
  EXPECT_EQ(nt::ntcode(1, 1, ped), 0);
  EXPECT_EQ(geno(ped, 1), std::make_pair(A, G));
}

TEST(Recoders, LettersAndNumbers) {
  Ped_data ped = one_marker({{T, a}, {5, 2}});
  // Mode 1 turns letters into numbers, whatever their case: T a becomes 1 4. Mode 2 goes the other
  // way, and 5, which stands for no letter, stays.
  EXPECT_EQ(nt::ntcode(1, 1, ped), 0);
  EXPECT_EQ(geno(ped, 1), std::make_pair(1, 4));
  EXPECT_EQ(nt::ntcode(2, 1, ped), 0);
  EXPECT_EQ(geno(ped, 2), std::make_pair(5, C));
}

TEST(Recoders, PackedStoreRefusesLettersWhole) {
  // The storage mode is a global that other tests share. It is put back right after the set-up and
  // before the first ASSERT, since a failing ASSERT leaves the function at once.
  const std::int32_t storage = ped_class::snpstorage;
  ped_class::snpstorage = 2;
  Ped_data ped;
  int status = 99;
  ped_class::setup_peds(1, 2, {0, 4, 0, 0}, {0, 4, 0, 0}, ped, status, 0);
  ped_class::snpstorage = storage;
  ASSERT_EQ(status, 0);
  ASSERT_EQ(ped.hassnps, 2);
  ped.num[1] = 2;
  // The recoders pass over inactive pedigrees, so without this flag nothing would be tried and
  // nothing refused.
  ped.actset[1] = 1;
  ASSERT_EQ(ped_class::set_geno(1, -1, 0, ped, 1, 2), 0);
  ASSERT_EQ(ped_class::set_geno(2, -1, 0, ped, 1, 1), 0);
  int rc = 0;
  const std::string out = capture([&] { rc = nt::ntcode(2, -1, ped); });
  // The local int called status does not hide the namespace: a name in front of :: is looked up
  // without regard to variables.
  EXPECT_EQ(rc, status::unstorable);
  EXPECT_NE(out, "");
  std::int32_t x, y;
  // Both members must read as before. A refusal halfway through would leave numbers and letters
  // mixed in one marker.
  ped_class::get_geno(1, -1, 0, ped, x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(1, 2));
  ped_class::get_geno(2, -1, 0, ped, x, y);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(1, 1));
  // Complements leave 1/2 alone, so nothing is refused.
  EXPECT_EQ(nt::flip("s", -1, nt::flip_atgc, ped, -1), 0);
}

// Counts the marker as it stands at the call, so the genotypes have to be in place first.
Allele_data freqs_of(const Ped_data& ped) {
  Allele_data b;
  alleles_class::setup_freq(10, b);
  freq(1, 1, 0, ped, b);
  return b;
}

TEST(Recoders, NotedNucleotides) {
  Ped_data ped = one_marker({{1, 2}, {1, 1}});
  // Allele 1 takes the note's first letter and allele 2 the second: with [G/A], 1 2 becomes G A,
  // read back as A G, and 1 1 becomes G G.
  EXPECT_EQ(nt::nuccode(1, 1, text::pad("[G/A]", 40), freqs_of(ped), ped), 0);
  EXPECT_EQ(geno(ped, 1), std::make_pair(A, G));
  EXPECT_EQ(geno(ped, 2), std::make_pair(G, G));

  Ped_data b = one_marker({{10066, 10066}});
  EXPECT_EQ(nt::nuccode(1, 1, text::pad("[C/T]", 40), freqs_of(b), b), 0);
  EXPECT_EQ(geno(b, 1), std::make_pair(C, C));

  // Notes naming only the alternate allele leave the marker as it is, with
  // one allele as with two.
  for (const auto& gs : std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>>{
           {{1, 2}}, {{1, 1}}}) {
    Ped_data m = one_marker(gs);
    EXPECT_EQ(nt::nuccode(1, 1, text::pad("[ /T]", 40), freqs_of(m), m), 0);
    EXPECT_EQ(geno(m, 1), gs[0]);
  }
  // Alleles that are no 1/2 or A/B pair are not touched.
  Ped_data n = one_marker({{1, 3}});
  EXPECT_EQ(nt::nuccode(1, 1, text::pad("[G/A]", 40), freqs_of(n), n), 0);
  EXPECT_EQ(geno(n, 1), std::make_pair(1, 3));
}

TEST(Recoders, SharedClass) {
  // Returns the class that the alleles have in common, 2 for capitals. A letter together with a
  // number shares none, and with nobody typed there is none to share; both give 0.
  EXPECT_EQ(nt::allntcode(1, one_marker({{A, G}, {G, G}})), 2);
  EXPECT_EQ(nt::allntcode(1, one_marker({{A, 1}})), 0);
  EXPECT_EQ(nt::allntcode(1, one_marker({{X, X}})), 0);
}

// An internal buffer of two alleles with the given major allele frequency.
Allele_data internal(std::int32_t c1, std::int32_t c2, double p1, std::int32_t n) {
  // p1 belongs to c1, which is the major allele only from 0.5 upwards; a tie goes to allele 1, as
  // in load_refallele.
  Allele_data b = buffer({c1, c2});
  b.freqs[1] = p1;
  b.freqs[2] = 1.0 - p1;
  b.maxall = p1 >= 0.5 ? 1 : 2;
  b.ntyped = n;
  return b;
}

TEST(StrandAlignment, ByLetters) {
  Ped_data ped = one_marker({{A, G}, {A, A}});
  Allele_data in = freqs_of(ped), ext;
  nt::load_refallele("C", "T", 0.5, ext);
  std::int32_t status = 9;
  const std::string out = capture([&] {
    // Mode 1 recodes the dataset. A G does not match C T, but its complement T C does, so the
    // letters settle it and the status is 1.
    EXPECT_EQ(nt::refstrand(1, "m", 1, ped, in, ext, status, 1), 0);
  });
  EXPECT_EQ(out, "             m        AG        CT Recode A G to T C\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(geno(ped, 1), std::make_pair(C, T));
  EXPECT_EQ(geno(ped, 2), std::make_pair(T, T));

  // Mode 2 complements the external buffer instead.
  Ped_data p2 = one_marker({{A, G}});
  Allele_data in2 = freqs_of(p2), ext2;
  nt::load_refallele("C", "T", 0.5, ext2);
  // The dataset must stay as it is in this mode; the reference C T becomes G A, in the same
  // positions.
  EXPECT_EQ(nt::refstrand(2, "m", 1, p2, in2, ext2, status, -1), 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(ext2.alleles[1], G);
  EXPECT_EQ(ext2.alleles[2], A);
  EXPECT_EQ(geno(p2, 1), std::make_pair(A, G));
}

TEST(StrandAlignment, Outcomes) {
  struct Case {
    std::vector<std::int32_t> in, ext;
    std::int32_t status;
    const char* message;
  };
  // The message names the A or T allele first, so a dataset with C T is reported as T C. A status
  // of -1 means that neither strand fits: A T is its own complement and cannot be contained in A
  // alone. An empty dataset list fits any reference, and a numbered allele on either side ends the
  // comparison with status 0.
  const std::vector<Case> cases = {
      {{A, G}, {A, C, G, T}, 1, "Recode A G to T C"},
      {{C, T}, {A, G}, 1, "Recode T C to A G"},
      {{A, C}, {G, T}, 1, "Recode A C to T G"},
      {{G, T}, {A, C}, 1, "Recode T G to A C"},
      {{A}, {T}, 1, "Recode A to T"},
      {{A}, {A, C}, 0, "m is consistent"},
      {{A, T}, {A}, -1, "m is inconsistent"},
      {{}, {A, G}, 0, "m is consistent"},
      {{1, 2}, {A, G}, 0, "m is not a single nucleotide locus."},
      {{A, G}, {A, 1}, 0, "m is not a single nucleotide locus."},
  };
  for (const Case& c : cases) {
    // The member is untyped and mode 2 is used, so the outcome rests on the two buffers alone.
    Ped_data ped = one_marker({{X, X}});
    Allele_data in = buffer(c.in), ext = buffer(c.ext);
    in.maxall = ext.maxall = 1;
    // 9 is none of the expected results, so a status that was never written would be noticed.
    std::int32_t status = 9;
    const std::string out = capture([&] {
      EXPECT_EQ(nt::refstrand(2, "m", 1, ped, in, ext, status, 1), 0);
    });
    EXPECT_EQ(status, c.status) << c.message;
    // The line starts with the locus name in 14 columns and two letter lists of 10 each, so the
    // verdict begins at position 34.
    EXPECT_EQ(out.substr(34), " " + std::string(c.message) + "\n");
  }
}

TEST(StrandAlignment, Palindromic) {
  Ped_data ped = one_marker({{X, X}});
  std::int32_t status = 9;
  // Major C 0.70 over 500 typed against major G 0.65: Z = 0.35 / 0.01449.
  Allele_data in = internal(C, G, 0.70, 500), ext;
  // C has 0.35 on the reference, so the difference is 0.70 - 0.35. The standard error is sqrt(0.7
  // x 0.3 / 1000), over the 1000 alleles of 500 members. Status 2 marks a decision made by
  // frequency.
  nt::load_refallele("C", "G", 0.65, ext);
  std::string out = capture([&] { EXPECT_EQ(nt::refstrand(2, "m", 1, ped, in, ext, status, 1), 0); });
  EXPECT_EQ(out.substr(34), " Recode C G to G C; Z= 24.2\n");
  EXPECT_EQ(status, 2);
  EXPECT_EQ(ext.alleles[1], G);

  in = internal(C, G, 0.52, 1000);
  // The reference was complemented by the call before, so it has to be loaded afresh. Here Z =
  // (0.52 - 0.49) / sqrt(0.52 x 0.48 / 2000) = 2.7, too little for a flip even though the major
  // alleles differ. Level 2 adds the table of major alleles.
  nt::load_refallele("C", "G", 0.51, ext);
  out = capture([&] { EXPECT_EQ(nt::refstrand(2, "m", 1, ped, in, ext, status, 2), 0); });
  EXPECT_EQ(out.substr(34),
            " Left unaltered; Z=  2.7\n"
            "-------------------------\n"
            "External major allele:    G 0.51\n"
            "Internal major allele:    C 0.52\n"
            "-------------------------\n");
  EXPECT_EQ(status, 0);

  in = internal(A, T, 0.6, 100);
  // T at 0.3 makes A the major allele on both sides, so no Z is needed.
  nt::load_refallele("A", "T", 0.3, ext);
  out = capture([&] { EXPECT_EQ(nt::refstrand(2, "m", 1, ped, in, ext, status, 1), 0); });
  EXPECT_EQ(out.substr(34), " m is consistent\n");
  EXPECT_EQ(status, 0);

  // Nobody typed: Z is no number, so the SNP is left alone.
  in = internal(A, T, 0.6, 0);
  nt::load_refallele("A", "T", 0.8, ext);
  EXPECT_EQ(nt::refstrand(2, "m", 1, ped, in, ext, status, -1), 0);
  EXPECT_EQ(status, 0);
}

// A reference pair given without frequencies (0.5 each) cannot tell the
// strands of an A/T or C/G SNP apart, however lopsided the dataset is: the
// old reading took the tie's first allele for the major one and flipped.
TEST(StrandAlignment, PalindromicWithoutReferenceFrequency) {
  struct Case {
    std::int32_t c1, c2;   // dataset alleles, c1 at frequency p1
    double p1;
    const char *ref, *alt;
    double f;              // reference alternate-allele frequency
    bool undecidable;
    std::int32_t status;
    const char* message;
  };
  const std::vector<Case> cases = {
      {A, T, 0.1, "A", "T", 0.5, true, 0, " Left unaltered; no reference allele frequency"},
      {A, T, 0.9, "A", "T", 0.5, true, 0, " Left unaltered; no reference allele frequency"},
      {C, G, 0.05, "C", "G", 0.5, true, 0, " Left unaltered; no reference allele frequency"},
      {C, G, 0.05, "G", "C", 0.5, true, 0, " Left unaltered; no reference allele frequency"},
      // A frequency away from 0.5 still decides: major T at 0.9 against
      // major A at 0.8 on the reference, Z = (0.9 - 0.2) / sqrt(0.5 / 50 x 0.09)
      // = 0.7 / 0.03.
      {A, T, 0.1, "A", "T", 0.2, false, 2, " Recode A T to T A; Z= 23.3"},
      // Letters decide whatever the frequencies.
      {A, G, 0.1, "C", "T", 0.5, false, 1, " Recode A G to T C"},
      {A, G, 0.1, "A", "G", 0.5, false, 0, " m is consistent"},
  };
  for (const Case& c : cases) {
    // 50 typed members carrying 100 * p1 copies of c1 and the rest c2.
    std::vector<std::pair<std::int32_t, std::int32_t>> g;
    // Adding 0.5 before cutting to an integer rounds to the nearest count; a product such as 0.05
    // x 100 need not be exact.
    const int n1 = static_cast<int>(c.p1 * 100 + 0.5);
    // Member k holds copies 2k and 2k + 1, and the first n1 copies are c1. With n1 = 5 that is two
    // c1 homozygotes, one heterozygote and 47 c2 homozygotes.
    for (int k = 0; k < 50; ++k) g.emplace_back(2 * k < n1 ? c.c1 : c.c2, 2 * k + 1 < n1 ? c.c1 : c.c2);
    Ped_data ped = one_marker(g);
    Allele_data in = freqs_of(ped), ext;
    nt::load_refallele(c.ref, c.alt, c.f, ext);
    // Asked before refstrand, which in mode 1 may recode the dataset.
    EXPECT_EQ(nt::strand_undecidable(in, ext), c.undecidable) << c.message;
    // The last member is homozygous for c2 in each row, so a flip would show in the pair.
    const auto before = geno(ped, 50);
    std::int32_t status = 9;
    const std::string out = capture([&] {
      EXPECT_EQ(nt::refstrand(1, "m", 1, ped, in, ext, status, 1), 0);
    });
    EXPECT_EQ(status, c.status) << c.message;
    EXPECT_EQ(out.substr(34), std::string(c.message) + "\n");
    if (c.status == 0) {
      EXPECT_EQ(geno(ped, 50), before) << c.message;
    }
  }
}

TEST(StrandMixture, Repairs) {
  // A/G typed on one strand, C/T on the other.
  Ped_data ped = one_marker({{A, G}, {A, A}, {C, T}, {T, T}});
  Allele_data b = freqs_of(ped);
  const std::vector<std::int32_t> groups = {0, 1, 2, 1, 2};  // A C G T
  // The groups run parallel to the alleles in the buffer, from position 1: A and G form group 1, C
  // and T group 2. Group 1 is complemented to T C, which leaves a plain C/T marker. Level 1 prints
  // the row with the probability, then the repair.
  std::string out = capture([&] { EXPECT_EQ(nt::strandhet("m", 1, ped, b, 2, groups, 0.01, 1), 0); });
  EXPECT_EQ(out, "m                AG /CT    0.0100  Recoding \"m\" A G to T C\n");
  EXPECT_EQ(geno(ped, 1), std::make_pair(C, T));
  EXPECT_EQ(geno(ped, 2), std::make_pair(T, T));
  EXPECT_EQ(geno(ped, 3), std::make_pair(C, T));

  // Group 1 C/T with a lone G homozygote from the other strand.
  Ped_data p2 = one_marker({{C, T}, {G, G}});
  Allele_data b2 = freqs_of(p2);
  // The alleles are C, G and T, so {0, 1, 0, 1} puts C and T in group 1 and leaves G outside. The
  // outsider is complemented, G to C, and level 0 prints the repair without the row.
  out = capture([&] { EXPECT_EQ(nt::strandhet("m", 1, p2, b2, 1, {0, 1, 0, 1}, basics::missing_real, 0), 0); });
  EXPECT_EQ(out, "Recoding \"m\" A G to T C\n");
  EXPECT_EQ(geno(p2, 2), std::make_pair(C, C));

  // A palindromic group is not repaired; its row still ends.
  Ped_data p3 = one_marker({{A, T}, {C, G}});
  Allele_data b3 = freqs_of(p3);
  // A T and C G are each their own complement, so recoding one group could never turn it into the
  // other. A missing probability is printed as a dash.
  out = capture([&] { EXPECT_EQ(nt::strandhet("m", 1, p3, b3, 2, {0, 1, 2, 2, 1}, basics::missing_real, 1), 0); });
  EXPECT_EQ(out, "m                AT /CG     -    \n");
  EXPECT_EQ(geno(p3, 1), std::make_pair(A, T));

  // Quiet: repaired without output; three letters in group 1: left alone.
  Ped_data p4 = one_marker({{A, G}, {C, T}});
  Allele_data b4 = freqs_of(p4);
  out = capture([&] { EXPECT_EQ(nt::strandhet("m", 1, p4, b4, 2, {0, 1, 2, 1, 2}, 0.5, -1), 0); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(geno(p4, 1), std::make_pair(C, T));
  Ped_data p5 = one_marker({{A, G}, {A, C}, {T, T}});
  Allele_data b5 = freqs_of(p5);
  out = capture([&] { EXPECT_EQ(nt::strandhet("m", 1, p5, b5, 1, {0, 1, 1, 1, 0}, 0.5, 1), 0); });
  EXPECT_EQ(out, "");
}

}  // namespace
