// Disequilibrium between two markers in the loaded pedigrees: two-locus
// observations gathered pedigree by pedigree (phase-known haplotype pairs
// read off informative parent-offspring trios, single haplotypes of
// hemizygous males at X-linked markers, unphased two-locus genotypes of the
// members whose phase no relative shows), then handed to one analysis:
// the closed-form estimate of two diallelic markers at the summary
// verbosities, the EM log-linear model, or, for pairs with more possible
// haplotypes than the limit, the Monte Carlo test of the trios' haplotype
// table.  The pair leaves one number: its P-value, r-squared or Hedrick's
// weighted D', as the caller asks.
//
// The count vector has three sections, numbered on from 1:
//   G1 x G2 unphased two-locus genotypes (genotype at marker 1 outer),
//   H(H+1)/2 phase-known haplotype pairs (haplotype (i, j) = (i-1) K2 + j,
//     the pair of haplotypes h1, h2 by the genotype rule),
//   H single haplotypes;
// after gathering, the sections without counts are squeezed out (data type
// 1: genotypes and singles; 2: pairs and singles; 3: all three).
//
// A trio observed at both markers whose rule shows no phase still makes
// its flagged parents (in the offspring mode its child) members of the
// trios' block: they are counted among the unphased genotypes and, apart,
// in the tally `coarse`, so that the model fit can tell them from
// independent members.  Which members show their phase depends on their
// genotypes; counted among the independent members they would make the
// independents look far from random union of haplotypes.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "dataset/ped_class.hpp"

namespace twold {

struct Options {
  // 1: an informative parent gives its transmitted and untransmitted
  // haplotypes (no recombinants); any other value: the child's two
  // transmitted haplotypes are counted instead.
  std::int32_t mode = 1;
  std::int32_t maxhap = 100;  // most possible haplotypes K1 x K2 for the model fits
  std::int32_t iter = 200;    // Monte Carlo iterations of the haplotype-table test
  std::int32_t selector = 0;  // 0 P-value, 1 r-squared, 2 Hedrick's D' (ld2::select_*)
  std::int32_t plevel = 0;
};

// One marker of the pair: storage column, name, type code and its allele
// frequencies (freq already run).
struct Marker {
  std::int32_t q = 0;
  std::string_view name;
  std::int32_t type = 1;
  const alleles_class::Allele_data* alleles = nullptr;
};

// A marker's genotypes as the positions of their alleles in the marker's
// Allele_data ([1..nobs], smaller first), missing for a member of an
// inactive pedigree or whose genotype is not observed: read once per
// marker, however many pairs it is in.
// For each child of two parents of its pedigree, the marker's part of the
// trio rule (trio: 0 someone of the three not observed, else one of the
// Trio_kind values) and the parents' transmissions (maternal and paternal
// transmitted, maternal and paternal untransmitted allele positions): at an
// X-linked marker for a child who is not female the mother's alone.
// A SNP at the autosomes has, besides, bit planes over its nuclear
// families (two founders and at most four children): what the pairs of
// two SNPs count in a few operations a 64 families.
struct Column {
  std::vector<std::int32_t> a, b;
  std::vector<std::uint8_t> trio;
  std::vector<std::int32_t> mt, pt, mu, pu;
  std::vector<std::uint64_t> planes;
  std::int32_t words = 0;  // words of a plane; 0 without planes
};
enum Trio_kind : std::uint8_t {
  trio_unobserved = 0,
  trio_ambiguous = 1,      // child, father and mother the same heterozygote
  trio_uninformative = 2,  // both parents homozygous for one allele
  trio_informative = 3,
};

// A marker's frequencies and column, kept by a scan that meets the marker
// in several pairs.
struct Coded {
  std::int32_t locus = 0;  // 0: nothing held
  alleles_class::Allele_data freqs;
  Column column;
};

// What one pair gathered.
struct Gathered {
  std::int32_t unphased = 0;  // U: members with an unphased two-locus genotype
  std::int32_t coarse = 0;    // of them, those of trios that showed no phase
  std::int32_t paired = 0;    // P: haplotypes counted in phase-known pairs (2 a pair)
  std::int32_t single = 0;    // S: single haplotypes
  std::int32_t data_type = 0; // 1, 2 or 3 after squeezing; 0 no usable observation
  std::int32_t nsingle = 0;   // single-haplotype cells behind the others: H, or 0
};

// The work of a pair, kept by the caller across pairs so that a scan
// allocates only when a pair needs more room than any before it.
struct Work {
  // Each active pedigree as the gathering walks it: a nuclear family (two
  // founders and their children, nothing else) takes a short road.  Worked
  // out once for a scan (markerscan::current_scan), on every call outside one.
  struct Family {
    std::int32_t p = 0;             // pedigree
    std::int32_t father = 0, mother = 0;  // of a nuclear family, 0 for any other pedigree
    std::int32_t bit = -1;  // its place in the SNPs' bit planes, -1 none
  };
  std::vector<Family> families;
  std::uint64_t families_scan = 0;
  // The columns of the scan's SNPs are taken from their .bed records, the
  // store left unwritten (set when records_serve says they can be).
  bool from_records = false;
  // For the records: the families of the bit planes, the most children
  // any of them has, whether every active pedigree is one of them, and the
  // place (pending_snps::code_place) of each member of the planes: father,
  // mother and each child slot in turn, a row of plane_families each.
  std::int32_t plane_families = 0, plane_kids = 0;
  bool all_in_planes = false;
  std::vector<std::uint32_t> places;
  // For each row of places whose members' codes are the same two bits of
  // consecutive bytes (the samples in families' order): the first byte
  // and the shift; -1 for any other row.
  std::vector<std::int32_t> run_byte;
  std::vector<std::uint32_t> run_shift;
  std::vector<double> counts;        // [1..] the count vector (and room for K1 + K2 frequencies)
  std::vector<std::int32_t> tally;   // the same cells counted in integers while gathering
  std::vector<std::uint8_t> codes;   // a SNP's genotype codes while its column is read
  std::vector<std::int32_t> table;   // [1..K1*K2] haplotype table of the trios
  std::vector<std::uint8_t> flags;   // [1..size of the largest pedigree]
  std::vector<std::int32_t> tried;   // the same: a trio observed at both markers (the child, in the offspring mode)
  // [1..G1 x G2] the unphased genotypes of trio members (Gathered::coarse),
  // counted in the count vector's unphased section as well
  std::vector<double> coarse;
  std::vector<std::int32_t> coarse_tally;
  Column c1, c2;  // the columns of the forms given markers alone
  Gathered gathered;
};

// The rooms of the threads of a scan that works its pairs out on them:
// each piece of work takes a room no other running piece holds, a copy of
// the scan's made when first taken, and gives it back when done (at most
// parallel::workers() pieces run at once, so that many rooms are made).
//   twold::Rooms rooms(room);
//   parallel::for_ranges(n, grain, [&](std::size_t from, std::size_t to) {
//     const twold::Rooms::Held own(rooms);
//     ... twold::twold(..., own.room(), ...);
//   });
class Rooms {
 public:
  explicit Rooms(const Work& scan);
  Rooms(const Rooms&) = delete;
  Rooms& operator=(const Rooms&) = delete;
  class Held {
   public:
    explicit Held(Rooms& rooms);
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Work& room() const { return rooms_.rooms_[slot_]; }
    std::size_t slot() const { return slot_; }  // 0 .. size() - 1

   private:
    Rooms& rooms_;
    std::size_t slot_ = 0;
  };
  std::size_t size() const { return rooms_.size(); }

 private:
  const Work& scan_;
  std::vector<Work> rooms_;
  std::vector<std::uint8_t> made_, busy_;
  std::mutex m_;
};

// The roads the pairs of SNP columns with bit planes are counted on, each
// giving the same counts: words of 64 families, with or without the
// processor's population count, or vectors of four words (AVX2) or eight
// (AVX-512 with its population count).  best: the fastest this build and
// processor offer, which every scan takes; the others for the tests that
// compare them.
enum class Road : std::int32_t { best, words, popcount, vectors4, vectors8 };
bool offers(Road r);
inline Road road = Road::best;

// Fills c for marker m; room gives the pedigrees' shapes (worked out once
// a scan).  With room.from_records the column is the bit planes alone,
// built from the marker's .bed record (what the pairs of a scan that
// records_serve allows need).
void code_column(const Marker& m, const ped_class::Ped_data& work, Work& room, Column& c);

// The same for the columns of a scan that reads the records, in two steps:
// record_column on any thread (room as records_serve left it, its families
// found), without the draws of the trios of three heterozygotes; then
// draw_trios on the calling thread, marker after marker in the order the
// scan takes them, as code_column draws them.
// The phase a draw gives such a trio changes nothing that a pair counts:
// the trio is used only where the other marker is uninformative, so that
// its two haplotypes differ at this marker alone and make the same
// unordered pair and the same two table cells whichever way it is drawn.
// The bit planes are left as they are and the draws are taken from the
// generator alone (trio_draws of them), where they would be drawn.
void record_column(const Marker& m, const ped_class::Ped_data& work, const Work& room, Column& c);
std::int64_t trio_draws(const Work& room, const Column& c);
void draw_trios(const Work& room, const Column& c);
// Takes n draws from the generator, as n calls of rngs::random() would.
void take_draws(std::int64_t n);
// The frequencies (freq with weighting) and columns of loci[i] into
// coded[i] (grown to their number), worked out on the threads, the draws
// then taken in the order of loci: for a scan that reads the records
// (room.from_records), as coding them one after the other gives.  Without
// draw the draws are left to the caller (the seeds as they were).
void code_records(const std::vector<std::int32_t>& loci, const std::vector<std::int32_t>& locpos,
                  const std::vector<std::int32_t>& loctyp, std::int32_t weighting, const ped_class::Ped_data& work,
                  Work& room, std::vector<Coded>& coded, bool draw = true);
// The loci of a scan that reads the records taken in a fixed order, coded
// ahead a block at a time with code_records, the block before kept (what
// a scan that pairs each locus with the few before it needs).
struct Ahead {
  std::vector<std::int32_t> order;   // the loci, in the order the scan codes them
  std::size_t block = 4096;          // loci coded at a time
  std::array<std::vector<Coded>, 2> blocks;  // the block before, the current block
  std::vector<std::int32_t> loci;    // the current block's loci
  std::size_t first = 0, end = 0;    // its places in order, [first, end)
};
// Codes the block that begins at place i of a.order when i is past the
// current one (true then), the one before it kept.
bool advance(Ahead& a, std::size_t i, const std::vector<std::int32_t>& locpos, const std::vector<std::int32_t>& loctyp,
             std::int32_t weighting, const ped_class::Ped_data& work, Work& room);
// The coded locus at place i of a.order, in the current block or the one
// before it.
inline const Coded& coded_at(const Ahead& a, std::size_t i) {
  return i >= a.first ? a.blocks[1][i - a.first] : a.blocks[0][i + a.blocks[0].size() - a.first];
}

// Whether the pairs of SNPs of a scan that reads the records print and draw
// nothing (nothing listed, no table test), so that any thread may work one
// out with a room of its own (a copy of the scan's).
bool quiet_pairs(const Options& o);

// Whether a scan of pairs at verbosity plevel can take every column from
// the SNPs' .bed records, leaving the store unwritten: every active marker
// of loctyp/locpos [1..] is a SNP at the autosomes whose genotypes are
// still a record, every active pedigree a nuclear family of the bit planes
// (two founders, at most four children), the frequencies are unweighted
// and nothing is listed.  Sets room.from_records to the answer.
bool records_serve(const ped_class::Ped_data& work, Work& room, std::int32_t plevel, bool unweighted,
                   const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& locpos,
                   std::int32_t nloci);

// Adds 1 to one cell of counts.  a, a2: marker-1 alleles, b, b2: marker-2
// alleles (codes, looked up in al1 and al2).  kind 1: the unphased genotype
// a/a2, b/b2; 2: the haplotype pair (a, b), (a2, b2), behind the ngeno
// genotype cells; 3: the single haplotype (a, a2) -- a2 is then the
// marker-2 allele -- behind ngeno + npair cells.  Nothing is added when an
// allele it involves is missing.
void inchap(std::int32_t a, std::int32_t a2, std::int32_t b, std::int32_t b2, std::int64_t ngeno,
            std::int64_t npair, const alleles_class::Allele_data& al1, const alleles_class::Allele_data& al2,
            std::vector<double>& counts, std::int32_t kind);

// Adds 1 to the haplotype table's cell (a, b) unless either allele is missing.
void tabhap(std::int32_t a, std::int32_t b, const alleles_class::Allele_data& al1,
            const alleles_class::Allele_data& al2, std::vector<std::int32_t>& table);

// Whether a trio shows phase: every genotype's first allele positive; not
// when a marker is ambiguous (child, father and mother the same
// heterozygote) unless the other marker is uninformative (both parents
// homozygous for one allele).  Genotypes as two allele codes each: child,
// father, mother at marker 1 and marker 2.
bool useld(std::int32_t c1a, std::int32_t c1b, std::int32_t c2a, std::int32_t c2b, std::int32_t f1a,
           std::int32_t f1b, std::int32_t f2a, std::int32_t f2b, std::int32_t m1a, std::int32_t m1b,
           std::int32_t m2a, std::int32_t m2b);

// Whether the trio rule holds for a trio of these kinds at the two markers.
inline bool usable(std::uint8_t kind1, std::uint8_t kind2) {
  if (kind1 == trio_unobserved || kind2 == trio_unobserved) return false;
  if (kind1 == trio_ambiguous && kind2 != trio_uninformative) return false;
  return !(kind2 == trio_ambiguous && kind1 != trio_uninformative);
}

// Gathers the pair's observations into room (counts, table, gathered), with
// the listing at plevel 3 and more.  The count vector is filled only when
// fill_counts (a pair beyond the haplotype limit needs only the table).
// The two markers' types must agree and both have two alleles or more.
void gather(const Options& o, const Marker& m1, const Marker& m2, const ped_class::Ped_data& work, Work& room,
            bool fill_counts = true);
// The same from the markers' columns (code_column).
void gather(const Options& o, const Marker& m1, const Column& c1, const Marker& m2, const Column& c2,
            const ped_class::Ped_data& work, Work& room, bool fill_counts = true);

// One pair: gathering and analysis, the result set as the selector asks
// (on entry 1 for the P-value, 0 otherwise; so it stays when the pair
// cannot be analysed).
void twold(const Options& o, const Marker& m1, const Marker& m2, const ped_class::Ped_data& work, Work& room,
           double& result);
// The same from the markers' columns (code_column), as the scans call it.
void twold(const Options& o, const Marker& m1, const Column& c1, const Marker& m2, const Column& c2,
           const ped_class::Ped_data& work, Work& room, double& result);
// The same at the summary verbosities for a scan of SNPs from the records
// that works its pairs out on the threads and prints them in order
// (summary_pairs): the summary line is appended to lines (with its end)
// instead of printed.
void twold(const Options& o, const Marker& m1, const Column& c1, const Marker& m2, const Column& c2,
           const ped_class::Ped_data& work, Work& room, double& result, std::string& lines);
// Whether the pairs of SNPs from the records print nothing but their
// summary lines and draw nothing (no table test), so that twold with lines
// may work them out on any thread, with a room of its own.
bool summary_pairs(const Options& o);

// The summary-table head of the pair scans.
void head();

}  // namespace twold
