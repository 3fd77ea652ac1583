// Locus lists and the services around them: the list language, selections
// by chromosome, notes, neighbourhood and file, the lookups of one trait,
// counts, the pair iterator, the export order and the listings.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"
#include "common/pedbuilder.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dataset/genetic_maps.hpp"
#include "dataset/locus_list.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/fileio.hpp"
#include "foundations/timelib.hpp"
#include "numerics/bonf.hpp"
#include "foundations/filehint.hpp"
#include "foundations/basics.hpp"

namespace {

namespace ld = locus_data;
namespace ll = locus_list;
using kvtest::capture;
using llfix::add_locus;

// Loci 17..31 after the automatic variables:
//  17 rs1  m chr1 5     18 rs12 m chr1 3     19 xrs1 m chr2 1
//  20 bmi  q stat 0.5   21 aff  a            22 rs5  dropped m chr1 4
//  23 xm1  x chrX 1     24 nopos m (no chr) 2  25 c22 m chr22 7
//  26 ht   q no stat    27 cat  c            28 rs9  m chr3 1
//  29 snp1 m SNP store chr1 6                30 xa   m chrX 0.5
//  31 hap1 h
void standard_table() {
  // Slot numbers follow from the order of these calls: the first locus lands in 17, just after the
  // 16 automatic variables. A locus added anywhere but at the end shifts the numbers that the
  // tests below expect.
  llfix::reset_loci();
  add_locus("rs1", 1, "1", 5.0, "intron variant");
  add_locus("rs12", 1, "1", 3.0, "missense variant");
  add_locus("xrs1", 1, "2", 1.0);
  add_locus("bmi", 9, "", basics::missing_real, "body mass");
  add_locus("aff", 10);
  // Dropped loci keep a type of their own, 16 above the active one: 17 for an active 1, and
  // further down 20 for a haploid 4.
  add_locus("rs5", 17, "1", 4.0);
  add_locus("xm1", 2, "X", 1.0);
  add_locus("nopos", 1, "", 2.0);
  add_locus("c22", 1, "22", 7.0);
  add_locus("ht", 9);
  add_locus("cat", 11);
  add_locus("rs9", 1, "3", 1.0);
  add_locus("snp1", 33, "1", 6.0);
  add_locus("xa", 1, "X", 0.5);
  add_locus("hap1", 4);
  // The statistics are cleared once the loci are in place, and then bmi alone gets a value. This
  // keeps results of an earlier test out of the table.
  ld::locstat.assign(ld::locstat.size(), basics::missing_real);
  ld::locstat[20] = 0.5;
  // The hash is built last because it has to cover all the names entered above.
  llfix::build_hash();
}

// The chosen slots, in the order of selection, together with the text printed while choosing.
struct Selection {
  std::vector<int> loci;
  std::string printed;
};

// Element 0 of the word list is unused, so the words run from 1 to size - 1, and an empty list
// passes a last index of 0, below the first. count starts at -1 to expose a call that never sets
// it. The selection is also left in ld::locord and ld::wloc.
Selection select(std::initializer_list<std::string> w, int mode, int filter = 0) {
  auto words = llfix::words(w);
  std::int32_t count = -1;
  Selection s;
  s.printed = capture([&] {
    ll::loadnam(1, static_cast<int>(words.size()) - 1, words, ld::nloci, ld::loc, ld::lochash,
                ld::loctyp, ld::group, ld::map, ld::locstat, ld::wloc, count, ld::locord, filter,
                mode);
  });
  s.loci = llfix::selected(count, ld::locord);
  return s;
}

// Both ends are included: range(17, 20, {18}) gives 17, 19, 20.
std::vector<int> range(int a, int b, std::vector<int> skip = {}) {
  std::vector<int> r;
  for (int k = a; k <= b; ++k)
    if (std::find(skip.begin(), skip.end(), k) == skip.end()) r.push_back(k);
  return r;
}

std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(LocusList, ListLanguage) {
  standard_table();
  // These are the active loci between rs1 and rs9. Slot 22 is the dropped rs5, which mode 1 passes
  // over within a span.
  const std::vector<int> active_users = range(17, 28, {22});  // rs1 .. rs9, active
  // mode decides which loci are admitted: 1 the active ones, 2 the dropped ones, 3 both. A filter
  // of 9 narrows $t to the quantitative traits, 20 and 26, leaving out aff and cat.
  struct Case {
    std::vector<std::string> words;
    int mode;
    int filter;
    std::vector<int> expected;
  };
  // A number counts from the last automatic variable: 12 is slot 12 + 16 = 28 and 0 is slot 16. A
  // locus chosen twice keeps its first place. A span runs upward whichever end is named first, and
  // an open end reaches slot 1 or nloci. $mr lists the markers backwards, while $mm sorts them by
  // chromosome and position: nopos without a chromosome first, then 18, 17, 29 at 3, 5, 6 on
  // chromosome 1, then chromosomes 2, 3, 22 and X.
  const std::vector<Case> cases = {
      {{"12"}, 1, 0, {28}},
      {{"0"}, 1, 0, {16}},  // the automatic variable chosen
      {{"15"}, 1, 0, {31}},
      {{"rs1"}, 1, 0, {17}},
      {{"rs1*"}, 1, 0, {17, 18}},          // not xrs1
      {{"rs1", "rs1", "$A"}, 1, 0, join({17}, range(18, 31, {22}))},
      {{"rs9", "to", "rs1"}, 1, 0, active_users},
      {{"rs1", "to", "rs9"}, 1, 0, active_users},
      {{"rs1", "--", "rs9"}, 3, 0, range(17, 28)},
      {{"to", "rs9"}, 1, 0, join(range(1, 16), active_users)},
      {{"rs9", "to", "rs5", "to", "rs1"}, 1, 0, active_users},
      {{"rs12", "rs9", "to", "rs1"}, 1, 0, join({18}, range(17, 28, {18, 22}))},
      {{"sex", "to", "rs1"}, 2, 0, {1}},
      {{"rs5", "--"}, 3, 0, range(22, 31)},
      {{"c22", "--"}, 1, 0, range(25, 31)},
      {{"rs5"}, 1, 0, {}},                  // dropped: not admitted in mode 1
      {{"rs5"}, 2, 0, {22}},
      {{"sex"}, 2, 0, {1}},                 // automatic variables whatever the mode
      {{"$mr"}, 1, 0, {30, 29, 28, 25, 24, 19, 18, 17}},
      {{"$mmr"}, 1, 0, {30, 29, 28, 25, 24, 19, 18, 17}},
      {{"$mm"}, 1, 0, {24, 18, 17, 29, 19, 28, 25, 30}},
      {{"$qt"}, 1, 0, {20}},
      {{"$m"}, 2, 0, {22}},
      {{"$h"}, 1, 0, {31}},
      {{"$t"}, 1, 9, {20, 26}},
      {{"$Axyz"}, 1, 0, range(17, 31, {22})},
      {{"$D"}, 1, 0, {22}},
      {{"rs12", "$m"}, 1, 0, {18, 17, 19, 24, 25, 28, 29, 30}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> w = c.words;
    // An empty call supplies the unused element 0, so the words appended next take the places from
    // 1 on.
    auto words = llfix::words({});
    for (const auto& s : w) words.push_back(text::pad(s, 40));
    std::int32_t count = 0;
    const std::string printed = capture([&] {
      ll::loadnam(1, static_cast<int>(words.size()) - 1, words, ld::nloci, ld::loc, ld::lochash,
                  ld::loctyp, ld::group, ld::map, ld::locstat, ld::wloc, count, ld::locord,
                  c.filter, c.mode);
    });
    const std::string label = c.words.empty() ? "(none)" : c.words.front();
    EXPECT_EQ(llfix::selected(count, ld::locord), c.expected) << label << " mode " << c.mode;
    // No case prints anything. This includes rs5 in mode 1, so a locus that exists but is not
    // admitted is left out without a message.
    EXPECT_EQ(printed, "") << label;
    // The selection numbers and the list agree.
    for (int j = 1; j <= count; ++j) EXPECT_EQ(ld::wloc[ld::locord[j]], j) << label;
    // The table is not reset between cases, so this count also shows that no selection number of
    // the previous case is left in wloc.
    int numbered = 0;
    for (int k = 1; k <= ld::nloci; ++k) numbered += ld::wloc[k] > 0;
    EXPECT_EQ(numbered, count) << label;
  }
}

TEST(LocusList, EmptyListDependsOnMode) {
  standard_table();
  // Without words the mode alone decides: the active user loci, the dropped ones, or the whole
  // table. The automatic variables come in with mode 3 only.
  EXPECT_EQ(select({}, 1).loci, range(17, 31, {22}));
  EXPECT_EQ(select({}, 2).loci, std::vector<int>{22});
  EXPECT_EQ(select({}, 3).loci, range(1, 31));
}

TEST(LocusList, ReportsNamesNotFoundAndBadSpans) {
  standard_table();
  // The unknown start is reported and dropped, and sex is then taken as a single word.
  Selection s = select({"x", "to", "sex"}, 1);
  EXPECT_EQ(s.printed, "ERROR: Unable to find locus \"x\".\n\n");
  EXPECT_EQ(s.loci, std::vector<int>{1});

  // Here the start is good and the end is refused, so rs1 is kept by itself and the message names
  // the word at fault.
  s = select({"rs1", "to", "sex"}, 1);
  EXPECT_EQ(s.printed, "ERROR: Span cannot involve \"sex\".\n\n");
  EXPECT_EQ(s.loci, std::vector<int>{17});

  // -16 and nloci - 15 lie outside the table; the other words still count.
  s = select({"-16", "rs9", "16"}, 1);
  EXPECT_EQ(s.printed, "ERROR: Unable to find locus \"-16\".\n\nERROR: Unable to find locus \"16\".\n\n");
  EXPECT_EQ(s.loci, std::vector<int>{28});
}

TEST(LocusList, BuildsTheNameHashWhenStale) {
  standard_table();
  // Only the flag is cleared. loadnam takes it as the sign to build the hash again and sets it
  // afterwards, so a caller need not do so before a selection.
  ld::lochash.uptodate = false;
  EXPECT_EQ(select({"hap1"}, 1).loci, std::vector<int>{31});
  EXPECT_TRUE(ld::lochash.uptodate);
}

TEST(LocusList, SelectionByChromosomeAndNotes) {
  standard_table();
  std::int32_t count = 0;
  // The second word adds no second entry: the four loci of chromosome 1 appear once each. Slot 22
  // is among them, so this search takes dropped loci too.
  auto w = llfix::words({"1", "01"});
  ll::search_chrom(1, 2, w, ld::nloci, ld::group, ld::wloc, count, ld::locord);
  EXPECT_EQ(llfix::selected(count, ld::locord), (std::vector<int>{17, 18, 22, 29}));

  // The result follows the order of the words, not of the table: mass finds 20, intron finds 17,
  // and variant adds only 18 because 17 is already chosen.
  w = llfix::words({"mass", "intron", "variant"});
  ll::search_annot(1, 3, w, ld::nloci, ld::locnotes, ld::wloc, count, ld::locord);
  EXPECT_EQ(llfix::selected(count, ld::locord), (std::vector<int>{20, 17, 18}));

  // count still holds 3 from the search before, so the 0 shows that it is set even when nothing
  // matches.
  w = llfix::words({"nothing"});
  ll::search_annot(1, 1, w, ld::nloci, ld::locnotes, ld::wloc, count, ld::locord);
  EXPECT_EQ(count, 0);
}

TEST(LocusList, NeighboursWalkWithinTheTargetsClass) {
  // 1..6: marker, marker, trait, marker, marker, marker
  const std::vector<std::int32_t> types = {0, 1, 1, 9, 1, 1, 1};
  // Element 0 is unused, which makes seven elements for six loci.
  std::vector<std::int32_t> flags(7, 0);
  // Five neighbours are asked for, but only slot 6 lies above slot 5. The walk ends at the last
  // locus with fewer than requested, and the target itself is not flagged.
  ll::neighbours(5, 1, 5, 6, types, flags);  // from the last but one upward
  EXPECT_EQ(flags, (std::vector<std::int32_t>{0, 0, 0, 0, 0, 0, 1}));

  flags.assign(7, 0);
  // Going down from 5, slot 4 is the first marker, slot 3 is a trait and does not count, and slot
  // 2 is the second marker. Slot 1 is a marker too but is never reached.
  ll::neighbours(5, -1, 2, 6, types, flags);  // skips the trait, stops at two
  EXPECT_EQ(flags, (std::vector<std::int32_t>{0, 0, 1, 0, 1, 0, 0}));

  flags.assign(7, 0);
  ll::neighbours(6, 1, 5, 6, types, flags);  // a target at the end flags nothing
  EXPECT_EQ(flags, std::vector<std::int32_t>(7, 0));
}

TEST(LocusList, ReadnamesFlagsTheNamedLoci) {
  standard_table();
  // In a plain list the first word of a line is the name. The rest of the line, comment lines and
  // names not in the table are passed over. The other two files carry the name in the second
  // column (bim) and the third (vcf).
  kvtest::write_file("names.txt", "rs1 extra words\n# comment\nunknown\nbmi\n");
  kvtest::write_file("snps.bim", "1 rs12 0 3000 A G\n2 xrs1 0 10 C T\n");
  kvtest::write_file("calls.vcf", "#CHROM\tPOS\tID\n3\t100\trs9\tA\tG\n");
  struct Case {
    std::string file;
    std::vector<int> flagged;
  };
  for (const Case& c : std::vector<Case>{{"names.txt", {17, 20}},
                                         {"snps.bim", {18, 19}},
                                         {"calls.vcf", {28}}}) {
    fileio::Ioport port;
    int ios = 0;
    fileio::open_port(c.file, port, "r", ios);
    ASSERT_EQ(ios, 0);
    // The flags start at 7 so that both results can be told from an untouched element: a named
    // locus must become 1 and any other must be set to 0.
    std::vector<std::int32_t> flags(ld::wloc.size(), 7);
    locus_list::readnames(port, ld::nloci, ld::loc, ld::lochash, flags);
    fileio::close_port(port, ios);
    std::vector<int> got;
    for (int k = 1; k <= ld::nloci; ++k)
      if (flags[k] == 1) got.push_back(k);
      else EXPECT_EQ(flags[k], 0);
    EXPECT_EQ(got, c.flagged) << c.file;
  }
}

TEST(FileHint, SuffixAfterTheLastFullStop) {
  struct Case {
    const char* name;
    int hint;
  };
  // Only the text after the last full stop counts, so the one in dir.x does no harm, while
  // a.vcf.gz is judged by gz and gives 0. The comparison respects case, hence 0 for a.BIM.
  for (const Case& c : std::vector<Case>{{"a.bim", 5}, {"dir.x/a.vcf", 4}, {"a.gff3", 3}, {"a.gtf", 3},
                                         {"a.vcf.gz", 0}, {"a.BIM", 0}, {"a.", 0}, {"abim", 0}})
    EXPECT_EQ(filehint::getfilehint(c.name), c.hint) << c.name;
}

TEST(LocusLookups, Gettrait) {
  standard_table();
  struct Case {
    std::string name;
    int class1, class2;
    int expected;
    std::string printed;
  };
  // Numbers work as in the lists, 3 giving slot 19, but 0 is refused here although loadnam accepts
  // it. With class 0 even the dropped rs5 is returned; with 8 it is refused as dropped. Two
  // classes are alternatives: xm1 passes 1, 2 through its type 2, while aff is refused with a
  // message of its own.
  const std::vector<Case> cases = {
      {"3", 0, 0, 19, ""},
      {"bmi", 9, 0, 20, ""},
      {"0", 0, 0, basics::missing, "\nNOTE:  Unable to find requested variable \"0\".\n"},
      {"-2", 0, 0, basics::missing, "\nNOTE:  Unable to find requested variable \"-2\".\n"},
      {"16", 0, 0, basics::missing, "\nNOTE:  Unable to find requested variable \"16\".\n"},
      {"nosuch", 8, 0, basics::missing, "\nNOTE:  Unable to find requested variable \"nosuch\".\n"},
      {"rs5", 0, 0, 22, ""},
      {"rs5", 8, 0, basics::missing, "\nNOTE:  \"rs5\" is currently dropped from analysis.\n"},
      {"aff", 1, 2, basics::missing,
       "\nNOTE:  \"aff\" is inappropriate locus type for requested procedure.\n"},
      {"xm1", 1, 2, 23, ""},
      {"", 8, 0, basics::missing, ""},
  };
  for (const auto& c : cases) {
    // k starts at 0, which is no valid slot, so the result is seen to be written in the failing
    // cases too.
    std::int32_t k = 0;
    const std::string out = capture([&] {
      ll::gettrait(text::pad(c.name, 20), c.class1, c.class2, ld::nloci, ld::loc, ld::lochash,
                   ld::loctyp, k, 0);
    });
    EXPECT_EQ(k, c.expected) << c.name;
    EXPECT_EQ(out, c.printed) << c.name;
  }
  // Quiet below verbosity 0.
  std::int32_t k = 0;
  EXPECT_EQ(capture([&] { ll::gettrait("nosuch", 8, 0, ld::nloci, ld::loc, ld::lochash, ld::loctyp, k, -1); }),
            "");
}

TEST(LocusLookups, GetbinTakesTheComparison) {
  standard_table();
  struct Case {
    std::vector<std::string> words;
    int k, op;
    double threshold;
  };
  // Operators come back as codes with their threshold: > gives 16 and lt gives 15. The words odd
  // and eve need no number and bring their own thresholds, 1 and 0. A second word that is no
  // operator, such as pat, leaves the code at 0 and the threshold missing.
  const std::vector<Case> cases = {
      {{"bmi"}, basics::missing, 0, basics::missing_real},  // a quantitative trait needs a threshold
      {{"bmi", ">", "30"}, 20, 16, 30.0},
      {{"bmi", "ge", "25", "lt", "40"}, 20, 15, 40.0},  // the later operator wins
      {{"bmi", "odd"}, 20, 21, 1.0},
      {{"bmi", "eve"}, 20, 22, 0.0},
      {{"aff"}, 21, 0, basics::missing_real},
      {{"cat", "pat"}, 27, 0, basics::missing_real},
  };
  for (const auto& c : cases) {
    auto words = llfix::words({});
    for (const auto& s : c.words) words.push_back(text::pad(s, 40));
    std::int32_t k = 0;
    // The start values differ from the "no comparison" result, which is 0 with a missing
    // threshold, so that result is seen to be set by the call.
    int op = -1;
    double thr = 0.0;
    const std::string out = capture([&] {
      // The call returns true even for bmi without a threshold, where no locus comes back. Success
      // therefore has to be read from k, not from the return value.
      EXPECT_TRUE(ll::getbin(1, static_cast<int>(words.size()) - 1, words, ld::nloci, ld::loc,
                             ld::lochash, ld::loctyp, k, op, thr));
    });
    EXPECT_EQ(k, c.k) << c.words.size();
    EXPECT_EQ(op, c.op);
    EXPECT_DOUBLE_EQ(thr, c.threshold);
    EXPECT_EQ(out, "");
  }
}

TEST(LocusLookups, Isinuse) {
  standard_table();
  // Names are refused if a locus has them, if they read as a number (12, 1e5), or if they are
  // reserved words such as pi and mod.
  for (const char* name : {"sex", "pi", "x", "X", "1e5", "12", "rs1", "mod", "NUM", "chosen", "", "n"})
    EXPECT_TRUE(ll::isinuse(1, text::pad(name, 20), ld::loc, ld::lochash)) << name;
  // A reserved word must match as a whole, so num1 and sexy are free. Case does not work alike for
  // all of them: NUM is refused above, but Pi is free.
  for (const char* name : {"rs100", "num1", "Pi", "sexy"})
    EXPECT_FALSE(ll::isinuse(1, text::pad(name, 20), ld::loc, ld::lochash)) << name;
  // With a first argument of 0 nothing is refused, not even rs1, which is in the table.
  for (const char* name : {"sex", "pi", "12", "rs1"})
    EXPECT_FALSE(ll::isinuse(0, name, ld::loc, ld::lochash)) << name;
}

TEST(LocusLookups, FirstMarkers) {
  standard_table();
  const std::vector<std::int32_t> list = {0, 20, 22, 29, 17};
  EXPECT_EQ(ll::findml(4, list, ld::loctyp), 29);  // past a trait and a dropped marker
  // Only the first two entries are looked at, a trait and a dropped marker, so the usable marker
  // in entry 3 is not found.
  EXPECT_EQ(ll::findml(2, list, ld::loctyp), basics::missing);
  EXPECT_EQ(ll::findmk(20, 31, ld::loctyp), 23);  // the X-linked marker
  EXPECT_EQ(ll::findmk(22, 22, ld::loctyp), basics::missing);
  // A range whose end lies below its start is empty and gives missing, just as a range without a
  // usable marker does.
  EXPECT_EQ(ll::findmk(30, 29, ld::loctyp), basics::missing);
  EXPECT_EQ(ll::findmk(31, 31, ld::loctyp), basics::missing);  // haploid is not usable diploid
}

namespace {

// Collects what ldlist yields. The iterator is resumed from first, second and finished, so the
// same variables go back into each call unchanged.
std::vector<std::pair<int, int>> pairs_of(int mode, int first, int second,
                                          const std::vector<std::int32_t>& types) {
  std::vector<std::pair<int, int>> out;
  bool finished = false;
  const int last = static_cast<int>(types.size()) - 1;
  // The limit of 100 calls ends the loop if the iterator never reports that it has finished; the
  // longest list expected here has three pairs.
  for (int guard = 0; guard < 100; ++guard) {
    ll::ldlist(mode, first, second, last, types, finished);
    // The call that sets finished brings no pair, so the test has to come before the pair is
    // stored.
    if (finished) break;
    out.emplace_back(first, second);
  }
  return out;
}

}  // namespace

TEST(LocusLookups, LdlistPairs) {
  // a = 2, b = 3, c = 5 are the usable markers.
  const std::vector<std::int32_t> types = {0, 9, 1, 2, 4, 1, 17};
  using P = std::vector<std::pair<int, int>>;
  // Mode 3 pairs each usable marker with the next, mode 4 gives all pairs, mode 2 sets one fixed
  // marker against the others, and mode 1 gives just the pair handed in. The trait in slot 1, the
  // haploid marker in 4 and the dropped one in 6 are skipped.
  EXPECT_EQ(pairs_of(3, 0, 0, types), (P{{2, 3}, {3, 5}}));
  EXPECT_EQ(pairs_of(4, 0, 0, types), (P{{2, 3}, {2, 5}, {3, 5}}));
  EXPECT_EQ(pairs_of(2, 3, basics::missing, types), (P{{3, 2}, {3, 5}}));
  EXPECT_EQ(pairs_of(1, 5, 2, types), (P{{5, 2}}));
  // Fewer than two usable markers: finished at once.
  EXPECT_EQ(pairs_of(3, 0, 0, {0, 1, 9}), P{});
  EXPECT_EQ(pairs_of(4, 0, 0, {0, 9}), P{});
}

TEST(LocusCounts, Cntmark) {
  standard_table();
  // The nine are slots 17, 18, 19, 23, 24, 25, 28, 29 and 30. Mode 3 adds hap1, and mode 2 counts
  // the 15 user loci less the dropped rs5.
  EXPECT_EQ(ll::cntmark(ld::nloci, ld::loctyp, 1), 9);   // diploid, both stores
  EXPECT_EQ(ll::cntmark(ld::nloci, ld::loctyp, 3), 10);  // and the haploid one
  EXPECT_EQ(ll::cntmark(ld::nloci, ld::loctyp, 2), 14);  // every active user locus
}

TEST(LocusCounts, Cntclasses) {
  llfix::reset_loci();
  // Half of the markers have type 1 and half type 33; both belong to the same heading, 60 + 60 =
  // 120.
  for (int i = 0; i < 120; ++i) add_locus("m" + std::to_string(i), i % 2 ? 1 : 33);
  for (int i = 0; i < 5; ++i) add_locus("x" + std::to_string(i), 2);
  add_locus("q1", 9);
  add_locus("q2", 9);
  // The categorical c1 has no heading of its own. It is counted with q1 and q2, which is why qua
  // shows 3.
  add_locus("c1", 11);
  add_locus("a1", 10);
  add_locus("d1", 17);
  add_locus("d2", 26);
  EXPECT_EQ(capture([] { ll::cntclasses(ld::nloci, ld::loctyp); }),
            "\nmar: 120  xma: 5  qua: 3  aff: 1  dro: 2\n");

  llfix::reset_loci();
  add_locus("m1", 1);
  add_locus("m2", 1);
  add_locus("a1", 10);
  // qua is printed even when it is 0, whereas the headings for X-linked, haploid and dropped loci
  // disappear when they have nothing to count.
  EXPECT_EQ(capture([] { ll::cntclasses(ld::nloci, ld::loctyp); }), "\nmar: 2  qua: 0  aff: 1\n");

  add_locus("h1", 4);
  // Type 6 is counted with the haploid type 4, giving hap: 2. The dropped h2 appears under dro
  // only.
  add_locus("y1", 6);
  add_locus("h2", 20);  // a dropped haploid marker
  EXPECT_EQ(capture([] { ll::cntclasses(ld::nloci, ld::loctyp); }),
            "\nmar: 2  hap: 2  qua: 0  aff: 1  dro: 1\n");
}

TEST(LocusOrder, Lorder) {
  // 1 q1, 2 affA (target), 3 m1, 4 liability class, 5 affB, 6 q2
  const std::vector<std::int32_t> types = {0, 9, 10, 1, 11, 10, 9};
  struct Case {
    int mode, flag;
    std::vector<int> expected;
  };
  // Modes 1 and 5 keep the table order. Mode 2 puts the target first, then its liability class,
  // the other affection trait, the marker and the remaining traits; mode 3 does the same without
  // affB. Mode 4 starts with the marker. Mode 6 stops after target, class and marker, and its flag
  // reduces that to the marker. Mode 8 leaves out both affection traits.
  for (const Case& c : std::vector<Case>{{1, 0, {1, 2, 3, 4, 5, 6}},
                                         {5, 0, {1, 2, 3, 4, 5, 6}},
                                         {2, 0, {2, 4, 5, 3, 1, 6}},
                                         {3, 0, {2, 4, 3, 1, 6}},
                                         {4, 0, {3, 2, 5, 4, 1, 6}},
                                         {6, 0, {2, 4, 3}},
                                         {6, 1, {3}},
                                         {8, 0, {3, 4, 1, 6}}}) {
    std::int32_t n = 0;
    std::vector<std::int32_t> list;
    locus_list::lorder(c.mode, c.flag, 2, 4, 6, types, n, list);
    EXPECT_EQ(llfix::selected(n, list), c.expected) << "mode " << c.mode;
  }
  // Without a liability setting the class variable is an ordinary trait.
  std::int32_t n = 0;
  std::vector<std::int32_t> list;
  // With neither target nor class given, the affection traits 2 and 5 lead in table order, and
  // slot 4 moves from behind the target to behind the marker.
  locus_list::lorder(2, 0, basics::missing, basics::missing, 6, types, n, list);
  EXPECT_EQ(llfix::selected(n, list), (std::vector<int>{2, 5, 3, 4, 1, 6}));
}

TEST(Bonf, SidakLevel) {
  // For n tests the level is 1 - (1 - p)^(1/n). With one test that is p itself, and 0 tests are
  // treated alike, since 1/n has no value there.
  EXPECT_DOUBLE_EQ(bonf::bonf(1, 0.05), 0.05);
  EXPECT_DOUBLE_EQ(bonf::bonf(0, 0.01), 0.01);
  EXPECT_NEAR(bonf::bonf(2, 0.05), 1.0 - std::sqrt(0.95), 1e-15);
  // For many tests the result is close to -ln(1 - p) / n: -ln(0.999) = 0.0010005, divided by a
  // million.
  EXPECT_NEAR(bonf::bonf(1000000, 1e-3), 1.0005e-9, 1e-12);
}

// ---------------------------------------------------------------------------
// Listings
// ---------------------------------------------------------------------------

namespace {

// Puts the unused element 0 in front of the loci and returns the text of the listing. The loci
// appear as given, so a test can ask for any order.
std::string list_of(std::vector<int> loci, int mode, bool prompt, int plevel) {
  std::vector<std::int32_t> list(1, 0);
  list.insert(list.end(), loci.begin(), loci.end());
  return capture([&] {
    ll::listloci(static_cast<int>(loci.size()), list, ld::nloci, ld::loc, ld::loctyp, ld::outpos,
                 ld::locnotes, mode, prompt, plevel);
  });
}

// Counts newline characters, so a last line without one would not be included.
int count_lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

TEST(LocusListing, FullTable) {
  standard_table();
  // The listing reads this global setting; with 1 the position column shows the place among the
  // user loci, so slot 17 prints as 1 and slot 29 as 13.
  ll::locus_output_position = 1;
  auto sp = [](int n) { return std::string(static_cast<std::size_t>(n), ' '); };
  // Rows follow the list, not the table, so aff comes last although its slot is lower than those
  // of rs5 and snp1. The dropped rs5 is among the 3 marker loci, and the corrected levels use that
  // figure: 1 - 0.95^(1/3) = 0.016952.
  const std::string expected =
      std::string("\n"
                  "Locus        Type Position\n"
                  "------------ ---- ----------------\n") +
      "rs1" + sp(11) + "m" + sp(16) + "1" + sp(5) + "intron variant\n" +
      "bmi" + sp(11) + "q" + sp(16) + "4" + sp(5) + "body mass\n" +
      "rs5" + sp(11) + "d" + sp(16) + "6" + sp(5) + "\n" +
      "snp1" + sp(10) + "ms" + sp(14) + "13" + sp(5) + "\n" +
      "aff" + sp(11) + "a" + sp(16) + "5" + sp(5) + "\n" +
      "\n"
      "Number of marker loci=       3\n"
      "Bonferroni corr. 5%  =    0.016952\n"
      "Bonferroni corr. 1%  =    0.003345\n"
      "Bonferroni corr. 0.1%=    0.000333\n"
      "\n";
  EXPECT_EQ(list_of({17, 20, 22, 29, 21, 16}, 1, false, 0), expected);  // chosen needs plevel 1

  const std::string with_auto = list_of({16}, 1, false, 1);
  EXPECT_NE(with_auto.find("chosen" + sp(8) + "s" + sp(22) + "Chosen for last operation\n"),
            std::string::npos)
      << with_auto;
}

TEST(LocusListing, PedigreeFileColumns) {
  standard_table();
  // The columns shown start at outpos + 5. The marker takes two of them, 10 + 5 = 15 and 16, and
  // the trait takes one, 12 + 5 = 17.
  ld::outpos[17] = 10;
  ld::outpos[20] = 12;
  ll::locus_output_position = 2;
  const std::string out = list_of({17, 20}, 1, false, 0);
  // The setting is global and outlives the test, so it goes back to 1 before the checks.
  ll::locus_output_position = 1;
  const std::string b11(11, ' '), b8(8, ' ');
  EXPECT_NE(out.find("rs1" + b11 + "m" + b8 + "15--     16   intron variant\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("bmi" + b11 + "q" + b8 + "17" + std::string(12, ' ') + "body mass\n"),
            std::string::npos)
      << out;
}

TEST(LocusListing, NameColumnWidth) {
  standard_table();
  // This name has exactly 20 characters, the full width of a name, and widens the column from the
  // 12 seen in the full table. The hash is not rebuilt, since the listing goes by slot number.
  const int k = add_locus("a_name_of_twenty_ch_", 1);
  const std::string out = list_of({17, k}, 1, false, 0);
  EXPECT_NE(out.find("\nLocus                Type Position\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n" + std::string(20, '-') + " ---- ----------------\n"), std::string::npos);
}

TEST(LocusListing, AtThePromptAtMostAThousandRows) {
  llfix::reset_loci();
  std::vector<int> all;
  for (int i = 1; i <= 1500; ++i) all.push_back(add_locus("m" + std::to_string(i), 1));
  // The limit of 1000 rows needs both the prompt and a print level of 0; lifting either one lists
  // all 1500. The footer follows the rows shown, so its marker count and corrected levels are
  // based on 1000.
  const std::string quiet = list_of(all, 1, true, 0);
  // Heading (3 lines), rows, then the footer of 6 lines.
  EXPECT_EQ(count_lines(quiet), 3 + 1000 + 6);
  EXPECT_NE(quiet.find("Number of marker loci=    1000\n"
                       "Bonferroni corr. 5%  =    0.000051\n"
                       "Bonferroni corr. 1%  =    0.000010\n"
                       "Bonferroni corr. 0.1%=    0.000001\n"),
            std::string::npos);
  EXPECT_EQ(count_lines(list_of(all, 1, true, 1)), 3 + 1500 + 6);
  EXPECT_EQ(count_lines(list_of(all, 1, false, 0)), 3 + 1500 + 6);
}

TEST(LocusListing, InterruptEndsTheRowsButNotTheFooter) {
  standard_table();
  // The flag is up before the listing starts, so not one row is printed. The footer counts the
  // rows that were reached and gives 0 markers, not 2.
  interrupt::irupt = 1;
  const std::string out = list_of({17, 18}, 1, false, 0);
  // The flag is global and has to be cleared, or the listings in later tests would end early as
  // well.
  interrupt::irupt = 0;
  EXPECT_EQ(out.find("rs1 "), std::string::npos);
  EXPECT_NE(out.find("Number of marker loci=       0\n"), std::string::npos);
}

TEST(LocusListing, NamesOnlyBelowVerbosityMinusOne) {
  standard_table();
  // At this level there is no heading and no footer, and the dropped rs5 is listed like the
  // others.
  EXPECT_EQ(list_of({17, 20, 22}, 1, false, -2), "rs1\nbmi\nrs5\n");
}

TEST(LocusListing, CompactListing) {
  standard_table();
  // A star marks a trait, parentheses a dropped locus and braces an automatic variable. At print
  // level 0 sex is left out, and the dropped rs5 is shown but enters neither total.
  EXPECT_EQ(list_of({17, 20, 22, 29, 1}, 2, false, 0),
            "rs1 bmi* (rs5) snp1 \n1 active traits; 2 active markers.\n");
  EXPECT_EQ(list_of({1}, 2, false, 1), "{sex} \n0 active traits; 0 active markers.\n");
  EXPECT_EQ(list_of({}, 2, false, 0), "0 active traits; 0 active markers.\n");

  // Lines wrap once the running width passes 78.
  llfix::reset_loci();
  std::vector<int> all;
  for (int i = 0; i < 12; ++i) all.push_back(add_locus("marker" + std::to_string(i + 10), 1));
  const std::string out = list_of(all, 2, false, 0);
  // Each item is 9 characters: 8 fit on the first line (w = 72), the ninth
  // would reach 81.
  EXPECT_EQ(out.substr(0, out.find('\n')),
            "marker10 marker11 marker12 marker13 marker14 marker15 marker16 marker17 ");
  EXPECT_NE(out.find("\nmarker18 marker19 marker20 marker21 \n0 active traits; 12 active markers.\n"),
            std::string::npos)
      << out;
}

TEST(ChromosomeTable, OrderCountsAndLength) {
  llfix::reset_loci();
  // Both values are global, so the test sets them itself and does not rely on what ran before.
  genetic_maps::mapunits = 1;
  genetic_maps::mapconstant = 1.0;
  // Chromosome 10 is entered ahead of 2 to show that the table sorts by number and not as text or
  // by order of entry. Loci without a chromosome come first as Un, and X follows the numbers.
  add_locus("a", 1, "10", 5.0);
  add_locus("b", 1, "2", 1.0);
  add_locus("c", 1, "2", 3.0);
  add_locus("d", 2, "X", 2.0);
  add_locus("e", 1, "", basics::missing_real);
  add_locus("f", 33, "", basics::missing_real);
  // Position 100 lies far beyond the markers of chromosome 2, so counting either of these two
  // would move its finish from 3 to 100.
  add_locus("t", 9, "2", 100.0);  // traits and dropped markers are not counted
  add_locus("g", 17, "2", 100.0);
  // The total is the sum of finish minus start over the chromosomes: 3 - 1 = 2 from chromosome 2,
  // and 0 from those with a single marker or without positions.
  const std::string out = capture([] { locus_list::listchroms(ld::nloci, ld::loc, ld::loctyp, ld::map, ld::group); });
  EXPECT_EQ(out,
            "                     Position (cM)\n"
            "Chrom     Count    Start       Finish\n"
            "----- --------- ------------ ------------\n"
            "   Un        2     0.000000    0.000000  e -- f\n"
            "   2         2     1.000000    3.000000  b -- c\n"
            "   10        1     5.000000    5.000000  a\n"
            "   X         1     2.000000    2.000000  d\n"
            "\n"
            "Total map length        =    2.000000 cM \n");
}

TEST(ChromosomeTable, PositionsInTheUnitsInForce) {
  llfix::reset_loci();
  genetic_maps::mapunits = 5;  // bp, held as Mbp
  // Positions are divided by this constant for printing: 1.5 / 1e-6 = 1500000, and the length (2.5
  // - 1.5) / 1e-6 = 1000000.
  genetic_maps::mapconstant = 1e-6;
  add_locus("a", 1, "1", 1.5);
  add_locus("b", 1, "1", 2.5);
  const std::string out = capture([] { locus_list::listchroms(ld::nloci, ld::loc, ld::loctyp, ld::map, ld::group); });
  // The units go back to cM before the checks, since other listings read the same globals.
  genetic_maps::mapunits = 1;
  genetic_maps::mapconstant = 1.0;
  EXPECT_NE(out.find("                     Position (bp)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("   1         2     1500000.    2500000.  a -- b\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Total map length        =    1000000. bp \n"), std::string::npos) << out;
}
