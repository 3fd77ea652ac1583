// The PLINK binary fileset reader on hand-made filesets (exact bytes) and
// on filesets written at test time by plink1.9, compared with its own
// additive recoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/lochash_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/pending_snps.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/text.hpp"
#include "input/mergebed.hpp"
#include "input/rdplinkdose.hpp"
#include "input/reader_common.hpp"
#include "input/readprobs.hpp"
#include "foundations/fileio.hpp"
#include "foundations/filesys.hpp"
#include "pedreader_fixture.hpp"

using mergebed::Bed_options;
using mergebed::fromplink;

using filesys::reclen;

namespace {

namespace ld = locus_data;
using pedfix::M;

// Loci, members and hash slots are numbered from 1 in this test, with signed 32-bit numbers. The
// cast keeps the number as it is, so element k of a table is entry k and entry 0 is no real locus.
// A negative number would become a huge index, so storage positions such as -7 must not go through
// here.
std::size_t ix(std::int32_t k) { return static_cast<std::size_t>(k); }

// A .bed of SNP-major records from 2-bit codes, one string of digits per
// SNP, one digit per sample.
void write_bed(const std::string& path, const std::vector<std::string>& codes,
               unsigned char mode = 1) {
  // Two magic bytes and the mode byte, where 1 means that the records follow one another SNP by
  // SNP. BedHeaderFailuresLeaveTheLociDeclared spells its headers out by hand, because this helper
  // can vary the mode alone.
  std::string bytes = {'\x6C', '\x1B', static_cast<char>(mode)};
  for (const std::string& snp : codes) {
    // A record takes the sample count divided by four, rounded up: 5 samples need (5 + 3) / 4 = 2
    // bytes. The bytes start at zero, so the bits past the last sample stay zero.
    std::string rec((snp.size() + 3) / 4, '\0');
    // The first sample of a byte goes into its lowest two bits. For "02312" the first byte is 0 +
    // (2 << 2) + (3 << 4) + (1 << 6) = 120, and the fifth digit makes the second byte 2.
    for (std::size_t j = 0; j < snp.size(); ++j)
      rec[j / 4] = static_cast<char>(rec[j / 4] | ((snp[j] - '0') << (2 * (j % 4))));
    bytes += rec;
  }
  kvtest::write_file(path, bytes);
}

// The default samples, in the order P1 P2 C1 Q1 Q2; a five-digit code string in the tests below
// follows that order. The first line is 14 characters long with its newline, and the case with
// 100,000-character lines cuts it off by that length, so a change here must be matched there.
const char* fam5 =
    "F1 P1 0 0 1 2\n"
    "F1 P2 0 0 2 1\n"
    "F1 C1 P1 P2 1 2\n"
    "F2 Q1 0 0 2 -9\n"
    "F2 Q2 0 0 1 1\n";

// The text with each line ending in CR LF.
std::string crlf(std::string_view text) {
  // The CR goes in just before the newline that ends the line. A last line without a newline would
  // get no CR, and text that already has CR LF would get a second CR.
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Fixture that builds a small dataset, merges a fileset with the prefix "x" into it and looks
// genotypes up by name. The locus table is not part of the object but lives in the namespace
// locus_data, so what one test or loop pass leaves there stays until load() declares the loci
// anew. A test therefore calls load() before anything else that touches the dataset.
class Mergebed : public testing::Test {
 protected:
  // The genotypes and members that merges write to. Its own numloc and the fixture's numloc are
  // separate counts, and tests that widen the store by hand set the one from the other.
  ped_class::Ped_data ped;
  // Handed to mergebed, readprobs and rdplinkdose beside ped. load() cleans it up after reading
  // new members, so that a loop which loads several datasets does not carry entries over.
  idhash_class::Hash_table hash;
  // Counts of storage positions by class. Entry 1 belongs to the one-byte or packed SNPs: joining
  // four one-byte SNPs takes it to 8, two positions for each SNP.
  std::array<std::int32_t, 5> numloc{};

  // The dataset of the .fam with its affection trait, as `rea pli` builds
  // it before the genotypes.
  void load(const std::string& fam = fam5,
            const std::vector<pedfix::Locus>& extra = {}) {
    // The affection trait sits at storage position 1, so a test that adds further traits numbers
    // them from 2. SNPs in extra use negative positions, starting at -1 and going down by two.
    std::vector<pedfix::Locus> loci = {{"trait", 10, 1}};
    loci.insert(loci.end(), extra.begin(), extra.end());
    numloc = pedfix::declare(loci);
    // The same text serves as the dataset's source and as the fileset's sample list. A test that
    // wants the two to differ must write its own x.fam after load(), or this line would overwrite
    // it.
    kvtest::write_file("x.fam", fam);
    // The pedigree file of the dataset: the .fam lines, blank values for
    // the other loci.
    std::string filler;
    // Types with the bit 8 set are traits and take one value, the others take two alleles. Type 9
    // or 10 thus adds " x", and type 33, which lacks the bit, adds " 0 0".
    for (const pedfix::Locus& l : extra) filler += (l.type & 8) != 0 ? " x" : " 0 0";
    std::istringstream in(fam);
    // The sixth .fam column is the value of the affection trait, which was declared first; the
    // filler follows it in the order of extra. Changing the order of the declared loci would shift
    // the values to other loci.
    std::string ds, l;
    while (std::getline(in, l)) ds += l + filler + "\n";
    kvtest::write_file("ds.ped", ds);
    ASSERT_EQ(pedfix::read_peds("ds.ped", numloc, ped).status, 0);
    idhash_class::cleanup_hash(hash);
    // The name hash is built from the locus table as it now stands, so this has to come after the
    // declaration. Merges look up the names of the .bim through it.
    lochash_class::make_lochash(ld::nloci, ld::loc, ld::lochash);
    // This setting lives outside the fixture and outlasts a test, so it is set again with each
    // dataset; the tests that use negative positions two apart rely on the one-byte form.
    ped_class::snpstorage = 1;
  }

  // Runs mergebed on the prefix "x" and gives back the text it printed. The status travels through
  // a local variable, so that callers interested in the messages alone can leave the pointer out;
  // zero means success.
  std::string merge(const Bed_options& o, int* status = nullptr, int plevel = 0) {
    int s = 0;
    const std::string out =
        kvtest::capture([&] { s = mergebed::mergebed(o, "x", hash, ped, numloc, plevel); });
    if (status != nullptr) *status = s;
    return out;
  }

  // x.bim and x.bed (records of codes as write_bed takes them) merged in
  // join mode.
  std::string join(const std::string& bim, const std::vector<std::string>& codes, int& status) {
    // Writes the two genotype files only. The sample list is the x.fam that load() left, so the
    // code strings must have one digit for each of its lines.
    kvtest::write_file("x.bim", bim);
    write_bed("x.bed", codes);
    Bed_options o;
    o.mode = mergebed_modes::join;
    return merge(o, &status);
  }

  // Looks a name up by scanning the table instead of using the name hash, so that a damaged hash
  // cannot hide a locus from the checks. Stored names are padded with blanks, hence the trim. The
  // first match wins, and 0 means that the name is not in the table.
  std::int32_t locus(const std::string& name) {
    for (std::int32_t k = 1; k <= ld::nloci; ++k)
      if (text::rtrim(ld::loc[ix(k)]) == name) return k;
    return 0;
  }
  // Finds the pedigree first and then the member inside it, since the same member ID may occur in
  // several pedigrees, as "I" does in the wide-record test. The result is 0 if there is no such
  // pedigree.
  std::int32_t person(const std::string& p, const std::string& id) {
    for (std::int32_t f = 1; f <= ped.nped; ++f)
      if (pedfix::ped_of(ped, f) == p) return pedfix::find(ped, f, id);
    return 0;
  }
  std::array<std::int32_t, 2> geno(const std::string& p, const std::string& id,
                                   const std::string& snp) {
    // SNP positions are negative: one-byte SNPs joined to an empty store get -1, -3, -5 and so on,
    // packed ones -1, -2, -3. pedfix::geno receives that signed position as it is. An unknown SNP
    // name would read entry 0 of locpos, so tests with doubtful names check locus() first.
    return pedfix::geno(ped, person(p, id), ld::locpos[ix(locus(snp))]);
  }
  // Opens path and measures its longest line, as the merge commands do.
  static bool open_measured(const std::string& path, fileio::Ioport& port, int& maxlen) {
    // A nonzero ios after opening means failure, and the port is then not measured. On success the
    // port stays open for the reader, which takes maxlen as an argument, and the caller closes it.
    int ios = 0;
    fileio::open_port(path, port, "r", ios);
    if (ios != 0) return false;
    std::string buf;
    reclen(port, buf, maxlen, -1, false);
    return true;
  }
  // Makes x.bed from s.ped/s.map and ox.gen from x.bed with the two given
  // commands, merges x.bed in join mode, reads ox.gen back as imputed
  // probabilities with the .fam as the ID file, and checks that no
  // one-letter SNP genotype moved.
  void oxford_changes_nothing(const std::string& make_bed, const std::string& export_gen) {
    // Five samples at four loci, with missing calls ("0 0") spread over different samples and
    // loci. ind1 has a two-letter allele, so its stored codes are A and B instead of letters.
    kvtest::write_file("s.ped",
                       "F1 P1 0 0 1 2 A A G T AT A 0 0\n"
                       "F1 P2 0 0 2 1 A G T T A A C C\n"
                       "F1 C1 P1 P2 1 2 G G G T AT AT A A\n"
                       "F2 Q1 0 0 2 -9 0 0 G G A AT A C\n"
                       "F2 Q2 0 0 1 1 A G 0 0 AT A C C\n");
    kvtest::write_file("s.map", "1 rs1 0 1000\n1 rs2 0.5 2000\n2 ind1 1.2 3000\n3 rs3 0 4000\n");
    // The programs' own output is thrown away, so the exit status is the sole sign of trouble. The
    // second command reads what the first has written and cannot run earlier.
    ASSERT_EQ(std::system((make_bed + " >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system((export_gen + " >/dev/null 2>&1").c_str()), 0);
    // The dataset is read from the x.fam that the program wrote, so members and sample order agree
    // with x.bed. load() then writes the same text back to x.fam.
    load(kvtest::read_file("x.fam"));
    Bed_options o;
    o.mode = mergebed_modes::join;
    ASSERT_EQ(merge(o).find("ERROR"), std::string::npos);
    // ind1 is left out of the comparison, because its A and B depend on the order in which a
    // program lists the two alleles. It is still merged and read back, and counts among the 4 loci
    // expected below.
    const char* snps[] = {"rs1", "rs2", "rs3"};
    const char* people[][2] = {{"F1", "P1"}, {"F1", "P2"}, {"F1", "C1"}, {"F2", "Q1"}, {"F2", "Q2"}};
    // Copies the genotypes before readprobs runs, since that call writes into the same dataset.
    // The 15 entries are stored SNP by SNP and, within a SNP, person by person; the final loop
    // walks the same order, so one running index is enough to pair them.
    std::vector<std::array<std::int32_t, 2>> before;
    for (const char* snp : snps)
      for (const auto& p : people) before.push_back(geno(p[0], p[1], snp));

    fileio::Ioport port;
    int maxlen = 0;
    ASSERT_TRUE(open_measured("ox.gen", port, maxlen));
    // A .gen file carries no sample IDs, so x.fam supplies them and its order must be that of the
    // probability columns.
    Probs_options po;
    po.layout = 2;
    po.idfile = "x.fam";
    int status = -1;
    const std::string out =
        kvtest::capture([&] { status = readprobs(po, port, maxlen, hash, ped, 0); });
    int ios = 0;
    fileio::close_port(port, ios);
    ASSERT_EQ(status, 0) << out;
    // Both messages are checked before the genotypes: if no sample had matched, nothing would have
    // been written and the unchanged genotypes would pass for a success.
    EXPECT_NE(out.find("Number matching current dataset = 5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("genotyped at 4 loci"), std::string::npos) << out;
    std::size_t n = 0;
    for (const char* snp : snps)
      for (const auto& p : people) EXPECT_EQ(geno(p[0], p[1], snp), before[n++]) << p[1] << " " << snp;
  }
};


// One-letter alleles are stored as 10000 plus the character's code: 'A' is 65 and gives 10065, 'T'
// is 84 and gives 10084. B serves as the second allele of an indel, whose first allele is coded A.
constexpr std::int32_t A = 10065, B = 10066, C = 10067, G = 10071, T = 10084;

// With the alleles G and A, code 0 gives the first allele twice, 3 the second twice and 2 one of
// each. A swap of 1 turns the heterozygote round to A, G. Code 1 is the missing genotype, and a
// code outside the two bits, such as 7, is treated the same way.
TEST(Fromplink, CodesAndCount) {
  struct Case {
    std::int32_t code, swap, a1, a2, counted;
  } cases[] = {{0, 0, G, G, 1}, {2, 0, G, A, 1}, {2, 1, A, G, 1}, {3, 0, A, A, 1},
               {1, 0, M, M, 0}, {7, 0, M, M, 0}};
  for (const Case& c : cases) {
    std::int32_t a1 = 0, a2 = 0;
    // The counter is increased by fromplink, not set, so it starts from zero in each case and must
    // end at 1 for a called genotype and 0 for a missing one.
    std::int64_t n = 0;
    fromplink(c.code, G, A, c.swap, a1, a2, n);
    EXPECT_EQ(a1, c.a1) << c.code;
    EXPECT_EQ(a2, c.a2) << c.code;
    EXPECT_EQ(n, c.counted) << c.code;
  }
}

// Kept records (the records following one another, read in one request,
// or with a skipped record between them, read one by one) give, once
// settled, the store and the messages of a read that writes at once.
TEST_F(Mergebed, KeptRecordsSettleIntoTheColumnsWrittenAtOnce) {
  // In the second .bim the second line names the affection trait that load() declares. Its record
  // is skipped, which leaves a gap between the first and third records and so gives the read with
  // a skipped record between kept ones.
  const std::vector<std::string> bims = {
      "1 rs1 0 1000 G A\n2 ind1 0 3000 AT A\n23 rsx 0 4000 A C\n25 rsxy 0 5000 T C\n",
      "1 rs1 0 1000 G A\n2 trait 0 3000 AT A\n23 rsx 0 4000 A C\n25 rsxy 0 5000 T C\n"};
  for (const std::string& bim : bims) {
    std::vector<std::int8_t> stores[2];
    std::string outs[2];
    // The flag doubles as the index into outs and stores: entry 0 holds the read that writes at
    // once, entry 1 the deferred one. load() runs for both, so that neither sees the other's loci
    // or genotypes.
    for (const bool defer : {false, true}) {
      load();
      kvtest::write_file("x.bim", bim);
      write_bed("x.bed", {"02312", "20221", "13302", "01233"});
      Bed_options o;
      o.mode = mergebed_modes::join;
      o.defer = defer;
      int status = -1;
      outs[defer] = merge(o, &status);
      ASSERT_EQ(status, 0) << outs[defer];
      // (The map's unit is noted once, when it first changes.)
      const std::string note = "NOTE:  Map positions are in megabase pairs.\n";
      // Searching backwards from position 0 can match at the very start only, so this is a prefix
      // test. The note is taken off because just one of the two reads may have printed it.
      if (outs[defer].rfind(note, 0) == 0) outs[defer].erase(0, note.size());
      // A deferred read keeps one entry for each SNP it accepted: 4 with the first .bim and 3 with
      // the second, where the trait's record is skipped. A read that writes at once keeps none.
      EXPECT_EQ(ped.pending.count, defer ? 3 + (bim == bims[0]) : 0);
      if (defer) {
        // Settling moves the kept records into the store and must come before the columns are read
        // below, or the deferred store would lack them.
        EXPECT_EQ(pending_snps::settle(ped), 0);
      }
      EXPECT_EQ(ped.pending.count, 0);
      // The bytes the store holds, however it holds them.
      const auto rows = static_cast<std::size_t>(ped.slocus.nrows);
      // Column j is copied to offset (j - 1) * rows, which gives one plain byte array whatever
      // layout the matrix has. Two stores can then be compared with a single vector comparison.
      stores[defer].assign(rows * static_cast<std::size_t>(ped.slocus.ncols), 0);
      for (std::int32_t j = 1; j <= ped.slocus.ncols; ++j) {
        int ios = 0;
        matrix_class::matrix_get_col(ped.slocus, j, std::span(stores[defer].data() + static_cast<std::size_t>(j - 1) * rows, rows), ios);
      }
    }
    // The elapsed time of each read may differ.
    const std::regex seconds(R"(\([0-9]+\.[0-9]+ s\))");
    // The timing is replaced by the same text in both outputs, so the remaining messages must
    // agree word for word.
    EXPECT_EQ(std::regex_replace(outs[1], seconds, "(t s)"), std::regex_replace(outs[0], seconds, "(t s)"));
    EXPECT_EQ(stores[1], stores[0]);
    // Guards the comparison above: two stores full of zeros would also be equal. At least one byte
    // must differ from zero.
    EXPECT_NE(std::count(stores[1].begin(), stores[1].end(), 0), static_cast<std::ptrdiff_t>(stores[1].size()));
  }
}

// Follows four SNPs from the fileset into the table and the store. The four code strings together
// contain the codes 0 to 3, and the .bim has an autosomal SNP, an indel, an X SNP and one on
// chromosome 25, whose words lead to different types and groups.
TEST_F(Mergebed, JoinDeclaresTheSnpsAndDecodesEveryCode) {
  load();
  kvtest::write_file("x.bim",
                     "1 rs1 0 1000 G A\n"
                     "2 ind1 0 3000 AT A\n"
                     "23 rsx 0 4000 A C\n"
                     "25 rsxy 0 5000 T C\n");
  // Sample order P1 P2 C1 Q1 Q2; the fifth sample sits in the low bits of
  // the second byte of each record.
  write_bed("x.bed", {"02312", "20221", "13302", "01233"});
  Bed_options o;
  o.mode = mergebed_modes::join;
  // With this coding the numbers 23 and 25 are read as X and XY. In join mode the XY SNP then goes
  // into group X but keeps type 33, while the X SNP gets type 34.
  o.chrcoding = 2;
  int status = -1;
  const std::string out = merge(o, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Number of new markers   = 4\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Number of individuals   = 5 (1.000)\n"), std::string::npos) << out;
  // 4 SNPs times 5 samples make 20 genotypes. Each of the four code strings contains one digit 1,
  // the missing code, which leaves the 16 nonmissing ones expected below.
  EXPECT_NE(out.find("Number of genotypes     = 20\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Read in  5 individuals\n         16 nonmissing SNP genotypes ("),
            std::string::npos)
      << out;

  using G2 = std::array<std::int32_t, 2>;
  // G/A: the heterozygote keeps the smaller code first.
  EXPECT_EQ(geno("F1", "P1", "rs1"), (G2{G, G}));
  EXPECT_EQ(geno("F1", "P2", "rs1"), (G2{A, G}));
  EXPECT_EQ(geno("F1", "C1", "rs1"), (G2{A, A}));
  EXPECT_EQ(geno("F2", "Q1", "rs1"), (G2{0, 0}));  // the one-byte store's missing code
  EXPECT_EQ(geno("F2", "Q2", "rs1"), (G2{A, G}));
  // The indel is coded A/B.
  EXPECT_EQ(geno("F1", "P1", "ind1"), (G2{A, B}));
  // The allele AT is coded A and the allele A is coded B, by their place in the line. Code 0
  // therefore gives A, A here, meaning two copies of AT.
  EXPECT_EQ(geno("F1", "P2", "ind1"), (G2{A, A}));
  EXPECT_EQ(geno("F2", "Q2", "ind1"), (G2{0, 0}));
  EXPECT_EQ(geno("F2", "Q2", "rsxy"), (G2{C, C}));
  EXPECT_EQ(geno("F1", "C1", "rsxy"), (G2{C, T}));
  EXPECT_EQ(geno("F1", "P1", "rsxy"), (G2{T, T}));

  // The numbers are looked up once, after the merge, because joining adds loci to the table.
  const std::int32_t kx = locus("rsx"), kxy = locus("rsxy"), k1 = locus("rs1");
  EXPECT_EQ(ld::loctyp[ix(k1)], 33);
  EXPECT_EQ(ld::loctyp[ix(kx)], 34);
  EXPECT_EQ(text::rtrim(ld::group[ix(kx)]), "X");
  EXPECT_EQ(ld::loctyp[ix(kxy)], 33);
  EXPECT_EQ(text::rtrim(ld::group[ix(kxy)]), "X");
  // The note keeps the base-pair position and the chromosome word as the .bim has them, 4000 and
  // 23, while the group holds the translated X.
  EXPECT_EQ(text::rtrim(ld::locnotes[ix(kx)]), "4000 (chr 23) A/C");
  // Map positions are kept in megabases: 1000 base pairs become 0.001.
  EXPECT_DOUBLE_EQ(ld::map[ix(k1)], 0.001);
  EXPECT_EQ(ld::locpos[ix(k1)], -1);
  // The fourth SNP lies at -7, after -1, -3 and -5. Two positions for each of four SNPs make the 8
  // that both counts must show.
  EXPECT_EQ(ld::locpos[ix(kxy)], -7);
  EXPECT_EQ(numloc[1], 8);
  EXPECT_EQ(ped.numloc[1], 8);
  EXPECT_EQ(ped.numcol[1], 11);
}

TEST_F(Mergebed, TheLocusTableGrowsForALongBim) {
  load();
  std::string bim;
  std::vector<std::string> codes;
  // Odd and even SNPs get different records, so a record taken one place off would show: P1 is A,
  // A at s249 but would be C, C with the codes of s250.
  for (int k = 1; k <= 250; ++k) {
    bim += "1 s" + std::to_string(k) + " 0 " + std::to_string(k) + " A C\n";
    codes.push_back(k % 2 ? "02312" : "33333");
  }
  int status = -1;
  const std::string out = join(bim, codes, status);
  ASSERT_EQ(status, 0) << out;
  // The table holds 17 loci after load(), the trait among them, so 250 new SNPs make 267. The last
  // two SNPs are then checked, as they depend on the earlier entries having survived the growth.
  EXPECT_EQ(ld::nloci, 17 + 250);
  EXPECT_NE(out.find("Reading data for marker 250 of 250\n"), std::string::npos) << out;
  EXPECT_EQ(geno("F1", "C1", "s249"), (std::array<std::int32_t, 2>{C, C}));
  EXPECT_EQ(geno("F1", "C1", "s250"), (std::array<std::int32_t, 2>{C, C}));
  EXPECT_EQ(geno("F1", "P1", "s249"), (std::array<std::int32_t, 2>{A, A}));
}

// Lines far longer than the others (long indel alleles) are read whole up
// to the line limit, and the lines after them are read as their own.
TEST_F(Mergebed, LongBimLinesLeaveTheNextLinesAlone) {
  load();
  // One allele is 600 letters long and one 5000, both far beyond the neighbouring lines. A reader
  // that split such a line would take its rest for a further SNP and shift the records that
  // follow.
  const std::string ins(600, 'A'), huge(5000, 'C');
  kvtest::write_file("x.bim", "1 rs1 0 1000 G A\n"
                              "1 ins1 0 2000 " + ins + " G\n"
                              "1 rs2 0 3000 T C\n"
                              "1 big1 0 4000 " + huge + " T\n"
                              "1 rs3 0 5000 C A\n");
  write_bed("x.bed", {"02312", "20221", "13302", "01233", "30000"});
  Bed_options o;
  o.mode = mergebed_modes::join;
  int status = -1;
  const std::string out = merge(o, &status);
  ASSERT_EQ(status, 0) << out;
  // Five lines must give five markers; a long line counted twice or swallowed together with its
  // successor would change this number.
  EXPECT_NE(out.find("Number of new markers   = 5\n"), std::string::npos) << out;
  using G2 = std::array<std::int32_t, 2>;
  // Codes by sample (P1 P2 C1 Q1 Q2): ins1 20221, rs2 13302, rs3 30000.
  EXPECT_EQ(geno("F1", "P1", "ins1"), (G2{A, B}));  // an allele of many letters: A/B coding
  // rs2 follows the first long line and rs3 the second. Their records are 13302 and 30000, so P1
  // is missing at rs2 and has the second allele twice at rs3; a shift by one record would alter
  // both.
  EXPECT_EQ(geno("F1", "P1", "rs2"), (G2{0, 0}));
  EXPECT_EQ(geno("F1", "P2", "rs2"), (G2{C, C}));
  EXPECT_EQ(geno("F2", "Q2", "rs2"), (G2{C, T}));
  EXPECT_EQ(text::rtrim(ld::locnotes[ix(locus("rs2"))]), "3000 (chr 1) T/C");
  EXPECT_EQ(geno("F1", "P1", "rs3"), (G2{A, A}));
  EXPECT_EQ(geno("F1", "P2", "rs3"), (G2{C, C}));
  EXPECT_EQ(text::rtrim(ld::locnotes[ix(locus("rs3"))]), "5000 (chr 1) C/A");
  EXPECT_GT(locus("big1"), 0);
}

// Records of many samples (whole words, single bytes and a part byte)
// decode to the genotypes of their codes, the nonmissing count is the codes
// other than 1 of the SNPs read, and the name hash left behind is the one a
// rebuild over the table gives: with the five .bim lines naming traits
// (skipped), 57 lines counted would size it larger than the 52 loci
// declared need.
TEST_F(Mergebed, WideRecordsDecodeEverySampleAndLeaveTheNameHashCurrent) {
  static const char* const traits[] = {"q1", "q2", "q3", "q4", "q5"};
  std::vector<pedfix::Locus> extra;
  // The affection trait has position 1, so these five traits take the positions 2 to 6.
  for (std::int32_t t = 0; t < 5; ++t) extra.push_back({traits[t], 9, t + 2});
  // 37 samples fill 10 bytes: eight, then one more full byte, then a byte holding a single sample.
  // 64 samples fill 16 bytes with nothing left over.
  for (const int n : {37, 64}) {
    std::string fam;
    // The members share the ID "I" and differ by pedigree alone, so a match on the member ID
    // without the pedigree would be found out.
    for (int i = 1; i <= n; ++i) fam += "F" + std::to_string(i) + " I 0 0 1 1\n";
    load(fam, extra);
    std::string bim;
    std::vector<std::string> codes(35);
    // A fixed start value makes the codes the same in each run, so a failure can be repeated.
    std::uint64_t state = 20261227;
    std::int64_t calls = 0;
    for (int k = 1; k <= 35; ++k) {
      // The traits' lines come among the SNPs'.
      const bool trait = k % 7 == 0;
      const std::string name = trait ? traits[k / 7 - 1] : "rs" + std::to_string(k - k / 7);
      bim += "1 " + name + " 0 " + std::to_string(1000 * k) + " G A\n";
      for (int i = 0; i < n; ++i) {
        // A linear congruential step; the unsigned product wraps around at 64 bits by design. The
        // code is taken from the top two bits, which gives 0 to 3 and avoids the low bits, whose
        // pattern repeats soon in such a generator.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const char c = static_cast<char>('0' + (state >> 62));
        codes[ix(k - 1)] += c;
        // Counts what the reader should report: code 1 is missing, and the codes of a trait's line
        // are skipped with their record.
        calls += c != '1' && !trait ? 1 : 0;
      }
    }
    int status = -1;
    const std::string out = join(bim, codes, status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Number of new markers   = 30\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" " + std::to_string(calls) + " nonmissing SNP genotypes ("), std::string::npos)
        << out;
    using G2 = std::array<std::int32_t, 2>;
    // Indexed by the code digit, for the alleles G and A. A missing genotype is 0, 0 in the
    // one-byte store, and the heterozygote has the smaller code first.
    const G2 by_code[4] = {{G, G}, {0, 0}, {A, G}, {A, A}};
    for (int j = 1; j <= 30; ++j) {
      const std::string& own = codes[ix(j + (j - 1) / 6 - 1)];  // line k of rs(k - k/7)
      for (int i = 1; i <= n; ++i)
        ASSERT_EQ(geno("F" + std::to_string(i), "I", "rs" + std::to_string(j)), by_code[own[ix(i - 1)] - '0'])
            << n << " samples, rs" << j << ", sample " << i;
    }
    // Builds a second hash from the finished table. 17 loci, 5 added traits and 30 SNPs make the
    // 52 entries that should set its size; the five skipped lines must have left no trace in the
    // one kept by the merge.
    idhash_class::Hash_table rebuilt;
    lochash_class::make_lochash(ld::nloci, ld::loc, rebuilt);
    EXPECT_TRUE(ld::lochash.uptodate);
    EXPECT_EQ(ld::lochash.duplicates, rebuilt.duplicates);
    // The sizes must agree before the slots are compared, since the loop indexes both tables up to
    // the size of the rebuilt one. The slots are numbered from 1.
    ASSERT_EQ(ld::lochash.size, rebuilt.size);
    for (std::int32_t s = 1; s <= rebuilt.size; ++s)
      ASSERT_EQ(ld::lochash.slots[ix(s)], rebuilt.slots[ix(s)]) << "slot " << s;
  }
}

TEST_F(Mergebed, ZeroBasePairsFallBackToTheGeneticPosition) {
  load();
  // Both lines have 0 in the base-pair column and a genetic position in the third. The map then
  // takes 1.5 and 2.25 as they stand, without the scaling that base pairs get.
  kvtest::write_file("x.bim", "1 s1 1.5 0 A G\n1 s2 2.25 0 A G\n");
  write_bed("x.bed", {"00000", "33333"});
  Bed_options o;
  o.mode = mergebed_modes::join;
  merge(o);
  EXPECT_DOUBLE_EQ(ld::map[ix(locus("s1"))], 1.5);
  EXPECT_DOUBLE_EQ(ld::map[ix(locus("s2"))], 2.25);
}

TEST_F(Mergebed, KnownLociKeepAMissingPositionAndTakeOneForZero) {
  load(fam5, {{"s1", 33, -1}, {"s2", 33, -3}, {"qt", 9, 2}});
  // These two values are the subject of the test and must be set after load(), which declares the
  // loci. s1 is to keep M, while s2 is to have its zero replaced by 2000 base pairs, or 0.002.
  ld::map[ix(locus("s1"))] = M;
  ld::map[ix(locus("s2"))] = 0.0;
  int st = 0;
  // Widens the SNP store beyond the positions of s1 and s2, then brings the count inside ped into
  // line with the fixture's. The later tests that merge into declared SNPs prepare their store the
  // same way.
  ped_class::expand_sgeno(numloc[1] + 2, ped, st);
  ped.numloc[1] = numloc[1];
  kvtest::write_file("x.bim", "1 s1 0 1000 A G\n1 s2 0 2000 A G\n1 qt 0 3000 A G\n");
  write_bed("x.bed", {"00000", "33333", "00000"});
  Bed_options o;  // merge
  const std::string out = merge(o);
  EXPECT_DOUBLE_EQ(ld::map[ix(locus("s1"))], M);
  EXPECT_DOUBLE_EQ(ld::map[ix(locus("s2"))], 0.002);
  // The trait named in the .bim is skipped, its values untouched.
  EXPECT_NE(out.find("NOTE:  Skipping qt"), std::string::npos) << out;
  // Three lines are read but qt is a trait, so two markers are eligible. Its record is the last
  // one and has valid codes, which must not reach the trait's value.
  EXPECT_NE(out.find("Number eligible markers = 2\n"), std::string::npos) << out;
  EXPECT_EQ(geno("F1", "C1", "s2"), (std::array<std::int32_t, 2>{10071, 10071}));
}

TEST_F(Mergebed, CompactModeStoresAllelesOneAndTwo) {
  load();
  kvtest::write_file("x.bim", "1 s1 0 1000 G A\n1 s2 0 2000 C T\n1 s3 0 3000 C T\n");
  // s1 has all four codes, s2 mixes 3, 0 and 1, and s3 is heterozygous throughout. Unlike the
  // one-byte form, the packed store gives back the allele numbers 1 and 2, and M for a missing
  // genotype.
  write_bed("x.bed", {"02312", "30001", "22222"});
  Bed_options o;
  o.mode = mergebed_modes::compact;
  int status = -1;
  const std::string out = merge(o, &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(ped.hassnps, 2);
  // Packed SNPs take one position each, so the third lies at -3; in the one-byte store it would be
  // at -5.
  EXPECT_EQ(ld::locpos[ix(locus("s3"))], -3);
  EXPECT_EQ(numloc[1], 2);  // three new SNPs: 3 div 2 + 1
  using G2 = std::array<std::int32_t, 2>;
  EXPECT_EQ(geno("F1", "P1", "s1"), (G2{1, 1}));
  EXPECT_EQ(geno("F1", "P2", "s1"), (G2{1, 2}));
  EXPECT_EQ(geno("F1", "C1", "s1"), (G2{2, 2}));
  EXPECT_EQ(geno("F2", "Q1", "s1"), (G2{M, M}));
  EXPECT_EQ(geno("F1", "P1", "s2"), (G2{2, 2}));
  EXPECT_EQ(geno("F2", "Q2", "s2"), (G2{M, M}));
  EXPECT_EQ(geno("F2", "Q2", "s3"), (G2{1, 2}));
  // A second compact merge onto the packed store is refused.
  const std::int32_t before = ld::nloci;
  kvtest::write_file("x.bim", "1 s9 0 1000 G A\n");
  write_bed("x.bed", {"00000"});
  const std::string again = merge(o, &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(again.find("ERROR: "), std::string::npos) << again;
  EXPECT_EQ(ld::nloci, before);
  // So is joining one-byte SNPs to it, or merging them: the refusal names
  // the one form that reads the fileset, not a refused one.
  for (const std::int32_t mode : {mergebed_modes::join, mergebed_modes::merge}) {
    // Only the mode changes between the passes; the files still describe the single new SNP s9.
    // Both modes must fail because of the store the dataset already has.
    o.mode = mode;
    const std::string refused = merge(o, &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(refused.find("ERROR: The dataset holds packed SNP genotypes, which a .bed cannot be merged into;\n"
                           "       read the fileset as a new dataset (\"rea pli <pre> com\") instead.\n"
                           "ERROR: Aborted reading .bed file!\n"),
              std::string::npos)
        << refused;
    EXPECT_EQ(refused.find("mer bed"), std::string::npos) << refused;
    EXPECT_EQ(ld::nloci, before);
  }
}

TEST_F(Mergebed, UnmatchedSampleStopsJoinBeforeAnythingIsDeclared) {
  load();
  // Written after load(), so the dataset does not know F9. The record below has six digits for six
  // samples, so it is the unknown sample and not the size of the .bed that stops the merge.
  kvtest::write_file("x.fam", std::string(fam5) + "F9 9 0 0 1 1\n");
  kvtest::write_file("x.bim", "1 s1 0 1000 G A\n");
  write_bed("x.bed", {"000000"});
  const std::int32_t before = ld::nloci;
  // The members' typed flags as they were: the refusal leaves them so.
  ped.untyped.assign(ix(ped.nobs) + 1, 0);
  const auto untyped = ped.untyped;
  Bed_options o;
  o.mode = mergebed_modes::join;
  int status = 0;
  const std::string out = merge(o, &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("ERROR: Cannot match F9--9 from .fam file.\nERROR: Aborted reading .bed file!\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(ld::nloci, before);
  EXPECT_EQ(ped.untyped, untyped);
}

TEST_F(Mergebed, MergeModeSkipsUnmatchedSamplesAndCountsTheMatched) {
  load(fam5, {{"s1", 33, -1}});
  int st = 0;
  ped_class::expand_sgeno(numloc[1] + 2, ped, st);
  ped.numloc[1] = numloc[1];
  // The order differs from the dataset's, and the unknown Z9 stands second. Its digit must be
  // passed over: with "3023" the third sample C1 has code 2, and dropping Z9 without its digit
  // would give C1 the code 0.
  kvtest::write_file("x.fam", "F1 P1 0 0 1 2\nZZ Z9 0 0 1 1\nF1 C1 0 0 1 1\nF2 Q2 0 0 1 1\n");
  // The SNP "other" is not in the dataset, so in merge mode it is no eligible marker and its
  // record is passed over.
  kvtest::write_file("x.bim", "1 s1 0 1000 G A\n1 other 0 1 G A\n");
  write_bed("x.bed", {"3023", "0000"});
  const std::string out = merge(Bed_options{});
  EXPECT_NE(out.find("Number eligible markers = 1\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Cannot match"), std::string::npos) << out;
  // Three of the four samples are in the dataset, hence the share of 0.750.
  EXPECT_NE(out.find("Number of individuals   = 3 (0.750)\n"), std::string::npos) << out;
  using G2 = std::array<std::int32_t, 2>;
  EXPECT_EQ(geno("F1", "P1", "s1"), (G2{A, A}));
  EXPECT_EQ(geno("F1", "C1", "s1"), (G2{A, G}));
  EXPECT_EQ(geno("F2", "Q2", "s1"), (G2{A, A}));
  // P2 is in the dataset but not in this .fam. The genotype stays 0, 0 and the member is flagged
  // as untyped, while a matched member has the flag 0.
  EXPECT_EQ(geno("F1", "P2", "s1"), (G2{0, 0}));
  EXPECT_EQ(ped.untyped[ix(person("F1", "P2"))], 1);
  EXPECT_EQ(ped.untyped[ix(person("F1", "P1"))], 0);
}

// The header is examined after the .bim's loci are declared, so s1 is in the table even though the
// merge stops. The refusals for duplicate names or a wrong size come earlier and declare nothing.
// The last message prints the first two bytes in binary: 0x6C is 01101100 and 0x1C is 00011100.
TEST_F(Mergebed, BedHeaderFailuresLeaveTheLociDeclared) {
  struct Case {
    std::string bytes;
    std::string message;
  } cases[] = {
      {std::string("\x6C\x1B\x00\x00\x00", 5),
       "ERROR: File \"x.bed\" is individual-major mode.\n"
       "       Individual-major mode not implemented!\n"},
      {"IP\x01\x00\x00", "\nERROR: File \"x.bed\" is a MENDEL SNP binary file containing ordered genotypes.\n"},
      {std::string("\x6C\x1C\x01\x00\x00", 5),
       "\nERROR: File \"x.bed\" has wrong magic number:  01101100 00011100\n"},
  };
  for (const Case& c : cases) {
    load();
    kvtest::write_file("x.bim", "1 s1 0 1000 G A\n");
    kvtest::write_file("x.bed", c.bytes);
    Bed_options o;
    o.mode = mergebed_modes::join;
    const std::string out = merge(o);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_GT(locus("s1"), 0);
  }
}

// Filesets that plink1.9 reads as they are: blank lines in the .fam and
// the .bim (no sample, no record), chromosome words with a "chr" prefix,
// and IDs longer than the .bim's 20-character words, matched as the
// dataset stores them.
TEST_F(Mergebed, OddFilesetsAreReadAsTheirSamplesAndSnps) {
  using G2 = std::array<std::int32_t, 2>;
  // What the locus table should hold for a SNP: the group text without its padding, and the type
  // number. A case with an empty list checks the genotypes alone.
  struct Snp {
    const char* name;
    const char* chr;
    std::int32_t type;
  };
  // One genotype to look up after the merge, with the member named as the dataset stores it, which
  // can be shorter than in the .fam.
  struct Call {
    const char* pid;
    const char* id;
    const char* snp;
    G2 g;
  };
  // The IDs have 22 and 30 characters. The shorter one is looked up whole and the longer one by
  // its first 25 characters, so the .fam's ID must be cut the same way as the dataset's for the
  // two to match.
  const std::string id22 = "P1_abcdefghijklmnopqrs", id30 = "Q2_abcdefghijklmnopqrstuvwxyz0";
  const std::string fam_long = "F1 " + id22 + " 0 0 1 2\nF1 P2 0 0 2 1\nF1 C1 0 0 1 2\n"
                               "F2 Q1 0 0 2 -9\nF2 " + id30 + " 0 0 1 1\n";
  // The dataset's .fam and the merged one are separate so that blank lines, CRs or overlong lines
  // affect the merge while the dataset is read from plain text. The number of code strings is also
  // the number of markers the merge must report, since blank lines have no record.
  struct Case {
    const char* what;
    std::int32_t mode;
    std::string dataset;  // the .fam the dataset is read from
    std::string fam;      // the .fam merged
    std::string bim;
    std::vector<std::string> codes;
    std::vector<Snp> snps;
    std::vector<Call> calls;
  } cases[] = {
      {"a blank last .fam line", mergebed_modes::join, fam5, std::string(fam5) + "\n",
       "1 s1 0 1000 G A\n", {"02312"}, {}, {{"F1", "P1", "s1", {G, G}}, {"F2", "Q2", "s1", {A, G}}}},
      {"blank .fam lines of blanks, tabs and CRs", mergebed_modes::join, fam5,
       "\nF1 P1 0 0 1 2\n\nF1 P2 0 0 2 1\n \t\nF1 C1 P1 P2 1 2\r\n\r\nF2 Q1 0 0 2 -9\nF2 Q2 0 0 1 1\n\n\n",
       "1 s1 0 1000 G A\n", {"02312"}, {},
       {{"F1", "P2", "s1", {A, G}}, {"F1", "C1", "s1", {A, A}}, {"F2", "Q2", "s1", {A, G}}}},
      {"blank .bim lines", mergebed_modes::join, fam5, fam5,
       "\n1 s1 0 1000 G A\n\n \n1 s2 0 2000 C T\n\n", {"02312", "30001"}, {},
       {{"F1", "P1", "s2", {T, T}}, {"F1", "P2", "s2", {C, C}}, {"F2", "Q1", "s1", {0, 0}}}},
      {"chr prefixes", mergebed_modes::join, fam5, fam5,
       "chr1 s1 0 1000 G A\nchrX sx 0 2000 C T\nchrY sy 0 3000 C T\nchrMT sm 0 4000 C T\n"
       "chrXY sxy 0 5000 C T\nchr22 s22 0 6000 C T\nchrx sl 0 7000 C T\n",
       {"02312", "30003", "00000", "33333", "22222", "00000", "00000"},
       {{"s1", "1", 33}, {"sx", "X", 34}, {"sy", "Y", 38}, {"sm", "MT", 37}, {"sxy", "X", 33},
        {"s22", "22", 33}, {"sl", "x", 34}},
       {{"F1", "P1", "sx", {T, T}}, {"F1", "C1", "sx", {C, C}}}},
      {"chr prefixes, compact", mergebed_modes::compact, fam5, fam5,
       "chr1 s1 0 1000 G A\nchrX sx 0 2000 C T\n", {"02312", "30003"},
       {{"s1", "1", 33}, {"sx", "X", 34}}, {{"F1", "P1", "sx", {2, 2}}, {"F1", "P2", "s1", {1, 2}}}},
      {"long IDs", mergebed_modes::join, fam_long, fam_long, "1 s1 0 1000 G A\n", {"02312"}, {},
       {{"F1", "P1_abcdefghijklmnopqrs", "s1", {G, G}},
        {"F2", "Q2_abcdefghijklmnopqrstuv", "s1", {A, G}}}},
      {"CRLF line ends", mergebed_modes::join, fam5, crlf(fam5),
       "1 s1 0 1000 G A\r\n1 s2 0 2000 C T\r\n", {"02312", "30001"}, {{"s2", "1", 33}},
       {{"F1", "P1", "s1", {G, G}}, {"F2", "Q2", "s1", {A, G}}, {"F1", "P1", "s2", {T, T}},
        {"F1", "P2", "s2", {C, C}}}},
      {"100,000-character lines", mergebed_modes::join, fam5,
       "F1 P1 0 0 1 2" + std::string(100000, ' ') + "\n" + std::string(fam5).substr(14),
       "1 s1 0 1000 G A\n1 s2 0 2000 C T" + std::string(100000, ' ') + "\n", {"02312", "30001"},
       {{"s2", "1", 33}}, {{"F1", "P1", "s1", {G, G}}, {"F1", "P1", "s2", {T, T}}}},
      // Its first 20 characters name the SNP; its alleles, far along the
      // line, are read.
      {"a 100,000-character SNP name", mergebed_modes::join, fam5, fam5,
       "1 s1 0 1000 G A\n1 " + std::string(100000, 'n') + " 0 2000 C T\n", {"02312", "30001"},
       {{"nnnnnnnnnnnnnnnnnnnn", "1", 33}},
       {{"F1", "P1", "nnnnnnnnnnnnnnnnnnnn", {T, T}}, {"F1", "P2", "nnnnnnnnnnnnnnnnnnnn", {C, C}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load(c.dataset);
    // load() has just written the dataset's text to x.fam, so the merged version must be written
    // after it.
    kvtest::write_file("x.fam", c.fam);
    kvtest::write_file("x.bim", c.bim);
    write_bed("x.bed", c.codes);
    Bed_options o;
    o.mode = c.mode;
    int status = -1;
    const std::string out = merge(o, &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    // Blank .bim lines must not be counted: the case with four of them still has 2 code strings
    // and must report 2 markers.
    EXPECT_NE(out.find("Total number of markers = " + std::to_string(c.codes.size()) + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Number of individuals   = 5 (1.000)\n"), std::string::npos) << out;
    for (const Snp& snp : c.snps) {
      const std::int32_t k = locus(snp.name);
      // Stops the test for an unknown name, because the checks below would otherwise read entry 0
      // of the table.
      ASSERT_GT(k, 0) << snp.name;
      EXPECT_EQ(text::rtrim(ld::group[ix(k)]), snp.chr) << snp.name;
      EXPECT_EQ(ld::loctyp[ix(k)], snp.type) << snp.name;
    }
    for (const Call& call : c.calls) EXPECT_EQ(geno(call.pid, call.id, call.snp), call.g) << call.id << " " << call.snp;
  }
  // The notes keep the chromosome word as written in join mode.
  EXPECT_EQ(text::rtrim(ld::locnotes[ix(locus("s1"))]), "1000 (chr 1) G/A");
}

// Filesets refused before anything is stored: a SNP named on two lines,
// and a .bed whose size does not fit the .fam's samples and the .bim's
// SNPs.  The locus table, the filled-in fields of a known locus, the
// storage counts, the flags and the genotypes stay as they were.
TEST_F(Mergebed, BadFilesetsAreRefusedAndLeaveTheDatasetAsItWas) {
  // The default samples without Q2. Four samples fit into one byte per record where five need two,
  // so leaving out one line changes the size that the .bed must have.
  const char* fam4 = "F1 P1 0 0 1 2\nF1 P2 0 0 2 1\nF1 C1 P1 P2 1 2\nF2 Q1 0 0 2 -9\n";
  struct Case {
    const char* what;
    std::int32_t mode;
    std::string fam;
    std::string bim;
    // For 5 samples a record has 2 bytes, so three SNPs need 3 + 3 * 2 = 9 bytes. The cases with a
    // repeated name or a NUL byte have the right size, which leaves the fault named in the message
    // as the sole reason for the refusal. Blank lines count in the line numbers but have no
    // record.
    std::string bed;  // the .bed's bytes after the 3 header bytes
    std::string message;
  } cases[] = {
      {"a new SNP named twice", mergebed_modes::join, fam5,
       "1 s2 0 1000 G A\n1 s3 0 2000 G A\n1 s2 0 3000 C T\n", std::string(6, '\0'),
       "ERROR: SNP \"s2\" is named on lines 1 and 3 of \"x.bim\".\nERROR: Aborted reading .bed file!\n"},
      {"a known SNP named twice, a blank line between", mergebed_modes::join, fam5,
       "1 s2 0 1000 G A\n1 s1 0 1000 G A\n\n1 s1 0 2000 C T\n", std::string(6, '\0'),
       "ERROR: SNP \"s1\" is named on lines 2 and 4 of \"x.bim\".\nERROR: Aborted reading .bed file!\n"},
      {"a known SNP named twice, merge mode", mergebed_modes::merge, fam5,
       "1 s1 0 1000 G A\n1 new 0 1 G A\n1 s1 0 2000 C T\n", std::string(6, '\0'),
       "ERROR: SNP \"s1\" is named on lines 1 and 3 of \"x.bim\".\nERROR: Aborted reading .bed file!\n"},
      {"a .fam of fewer samples", mergebed_modes::join, fam4, "1 s1 0 1000 G A\n1 s2 0 2000 G A\n",
       std::string(4, '\0'),
       "ERROR: File \"x.bed\" has 7 bytes, but the 4 samples of the .fam and 2 SNPs of the .bim need 5.\n"
       "ERROR: Aborted reading .bed file!\n"},
      {"a .fam of fewer samples, merge mode", mergebed_modes::merge, fam4, "1 s1 0 1000 G A\n",
       std::string(2, '\0'),
       "ERROR: File \"x.bed\" has 5 bytes, but the 4 samples of the .fam and 1 SNPs of the .bim need 4.\n"},
      {"a .bim of more SNPs", mergebed_modes::join, fam5,
       "1 s1 0 1000 G A\n1 s2 0 2000 G A\n1 s3 0 3000 G A\n", std::string(4, '\0'),
       "ERROR: File \"x.bed\" has 7 bytes, but the 5 samples of the .fam and 3 SNPs of the .bim need 9.\n"},
      {"a .bed cut inside its only record", mergebed_modes::join, fam5, "1 s2 0 1000 G A\n",
       std::string(1, '\0'),
       "ERROR: File \"x.bed\" has 4 bytes, but the 5 samples of the .fam and 1 SNPs of the .bim need 5.\n"},
      {"a .bed of a byte more", mergebed_modes::join, fam5, "1 s2 0 1000 G A\n", std::string(3, '\0'),
       "ERROR: File \"x.bed\" has 6 bytes, but the 5 samples of the .fam and 1 SNPs of the .bim need 5.\n"},
      {"a NUL byte in the .fam", mergebed_modes::join,
       "F1 P1 0 0 1 2\nF1 P2 0 0 2 1\nF1 C1 P1 P2 1 2" + std::string(1, '\0') + "\nF2 Q1 0 0 2 -9\nF2 Q2 0 0 1 1\n",
       "1 s2 0 1000 G A\n", std::string(2, '\0'),
       "ERROR: Line 3 of the .fam file \"x.fam\" holds a NUL byte: it is no text file and is not read.\n"
       "ERROR: Aborted reading .bed file!\n"},
      {"a NUL byte in the .bim", mergebed_modes::join, fam5,
       "1 s2 0 1000 G A\n1 s3" + std::string(1, '\0') + " 0 2000 G A\n", std::string(4, '\0'),
       "ERROR: Line 2 of the .bim file \"x.bim\" holds a NUL byte: it is no text file and is not read.\n"
       "ERROR: Aborted reading .bed file!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load(fam5, {{"s1", 33, -1}});
    int st = 0;
    ped_class::expand_sgeno(numloc[1] + 2, ped, st);
    ASSERT_EQ(st, 0);
    ped.numloc[1] = numloc[1];
    const std::int32_t k1 = locus("s1");
    // Empties the three fields that a merge would fill in for a known locus, so that a field
    // written before the refusal becomes visible.
    ld::map[ix(k1)] = 0.0;  // a known locus whose position, chromosome and notes the .bim would fill
    ld::group[ix(k1)].assign(ld::group[ix(k1)].size(), ' ');
    ld::locnotes[ix(k1)].assign(ld::locnotes[ix(k1)].size(), ' ');
    // Gives C1 a genotype worth losing. The locus is at -1, so the two position arguments are -1
    // and 1 - (-1) = 2. The .bed cases consist of zero bytes, which decode to the first allele
    // twice: a stray write would turn this A, G, or P1's 0, 0, into something else.
    ASSERT_EQ(ped_class::set_geno(person("F1", "C1"), ld::locpos[ix(k1)], 1 - ld::locpos[ix(k1)], ped, A, G), 0);
    ped.untyped.assign(ix(ped.nobs) + 1, 0);
    // The copies are taken after the set-up above and before the merge, so any difference found
    // later comes from the merge.
    const std::int32_t nloci = ld::nloci;
    const auto counts = numloc;
    const auto untyped = ped.untyped;
    kvtest::write_file("x.fam", c.fam);
    kvtest::write_file("x.bim", c.bim);
    // The length is given for the header and the case's bytes are appended as a string, so that
    // the zero bytes reach the file.
    kvtest::write_file("x.bed", std::string("\x6C\x1B\x01", 3) + c.bed);
    Bed_options o;
    o.mode = c.mode;
    int status = 0;
    const std::string out = merge(o, &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // The summary of individuals must be absent, as the refusal comes before the merge reports its
    // samples.
    EXPECT_EQ(out.find("Number of individuals"), std::string::npos) << out;
    EXPECT_EQ(ld::nloci, nloci);
    EXPECT_EQ(numloc, counts);
    EXPECT_EQ(ped.numloc[1], counts[1]);
    EXPECT_EQ(ped.untyped, untyped);
    EXPECT_EQ(ld::map[ix(k1)], 0.0);
    EXPECT_EQ(text::len_trim(ld::group[ix(k1)]), 0u);
    EXPECT_EQ(text::len_trim(ld::locnotes[ix(k1)]), 0u);
    EXPECT_EQ(geno("F1", "C1", "s1"), (std::array<std::int32_t, 2>{A, G}));
    EXPECT_EQ(geno("F1", "P1", "s1"), (std::array<std::int32_t, 2>{0, 0}));
  }
}

// The files are looked for in the order .bed, .fam, .bim. The test supplies them one after the
// other, so that each call gets one step further than the last. The message for the .bim names the
// compressed file, which is the one tried when the plain one is absent.
TEST_F(Mergebed, MissingFilesAreReported) {
  load();
  Bed_options o;
  EXPECT_NE(merge(o).find("ERROR: Could not open .bed file \"x.bed\".\n"), std::string::npos);
  write_bed("x.bed", {"00000"});
  std::remove("x.fam");
  EXPECT_NE(merge(o).find("ERROR: Could not open .fam file \"x.fam\".\nERROR: Aborted reading .bed file!\n"),
            std::string::npos);
  kvtest::write_file("x.fam", fam5);
  EXPECT_NE(merge(o).find("ERROR: Could not find .bim file \"x.bim.gz\".\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Against plink1.9
// ---------------------------------------------------------------------------

bool have_plink() { return std::system("plink1.9 --version >/dev/null 2>&1") == 0; }

// Splits a text file into rows of words at white space. Blank lines are dropped, so row numbers
// count the lines with content, and a header line stays as row 0.
std::vector<std::vector<std::string>> table(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(kvtest::read_file(path));
  std::string l;
  while (std::getline(in, l)) {
    std::istringstream w(l);
    std::vector<std::string> row;
    std::string x;
    while (w >> x) row.push_back(x);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// The text fileset s.ped/s.map, and from it plink1.9's binary fileset x
// made with the given options.
bool plink_fileset(const std::string& ped, const std::string& map, const std::string& options) {
  // Replaces any earlier s.ped and s.map; the binary fileset gets the prefix "x" that merge()
  // reads. The result is false when the program ends with a nonzero status.
  kvtest::write_file("s.ped", ped);
  kvtest::write_file("s.map", map);
  return std::system(("plink1.9 --file s --make-bed --out x " + options + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(Mergebed, SameGenotypesAsPlinkRecodesPlainAndCompressed) {
  if (!have_plink()) GTEST_SKIP() << "plink1.9 is not installed: comparison skipped";
  ASSERT_TRUE(plink_fileset("F1 P1 0 0 1 2 A A G T AT A 0 0 C C\n"
                            "F1 P2 0 0 2 1 A G T T A A 0 0 C T\n"
                            "F1 C1 P1 P2 1 2 G G G T AT AT A A T T\n"
                            "F2 Q1 0 0 2 -9 0 0 G G A AT A C C C\n"
                            "F2 Q2 0 0 1 1 A G 0 0 AT A C C C T\n",
                            "1 rs1 0 1000\n1 rs2 0.5 2000\n2 ind1 1.2 3000\n23 rsx 0 4000\n25 rsxy 0 5000\n",
                            "--allow-no-sex"));
  // This recoding writes a header, six leading columns for each sample and then one column per SNP
  // with the number of copies of the counted allele, or NA. Five samples and the header make the 6
  // rows checked below.
  ASSERT_EQ(std::system("plink1.9 --bfile x --recode A --out r --allow-no-sex >/dev/null 2>&1"), 0);
  const auto raw = table("r.raw");
  const auto bim = table("x.bim");
  ASSERT_EQ(raw.size(), 6u);
  ASSERT_EQ(bim.size(), 5u);

  for (const char* compress : {"", "gzip", "bgzip"}) {
    // load() writes a plain x.fam, so it has to run before the files are compressed and moved
    // away. The end of each compressed pass restores the plain files, which this line reads again
    // in the next pass.
    load(kvtest::read_file("x.fam"));
    if (*compress != '\0') {
      // The plain files are renamed after compression, so the merge can find the .gz versions
      // only. The .bed stays as it is.
      ASSERT_EQ(std::system((std::string(compress) + " -c x.bim > x.bim.gz && " + compress +
                             " -c x.fam > x.fam.gz && mv x.bim x.bim.keep && mv x.fam x.fam.keep")
                                .c_str()),
                0);
    }
    Bed_options o;
    o.mode = mergebed_modes::join;
    o.chrcoding = 2;
    int status = -1;
    const std::string out = merge(o, &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Number of individuals   = 5 (1.000)\n"), std::string::npos) << out;
    for (std::size_t r = 1; r < raw.size(); ++r) {
      for (std::size_t s = 0; s < bim.size(); ++s) {
        const std::string& a1 = bim[s][4];
        // The fifth .bim column is the allele that the recoding counts. A one-letter allele is
        // stored as 10000 plus its character. The first allele of the indel is stored as A whether
        // the file lists AT or A there.
        const std::int32_t code = a1.size() == 1 ? 10000 + a1[0] : A;
        const auto g = geno(raw[r][0], raw[r][1], bim[s][1]);
        const std::string& want = raw[r][6 + s];
        if (want == "NA") {
          EXPECT_EQ(g[0], 0) << raw[r][1] << " " << bim[s][1];
        } else {
          // The two comparisons add up to 0, 1 or 2 copies, which is the number in the recoded
          // file.
          EXPECT_EQ((g[0] == code) + (g[1] == code), std::stoi(want))
              << compress << " " << raw[r][1] << " " << bim[s][1];
        }
      }
    }
    EXPECT_EQ(ld::loctyp[ix(locus("rsx"))], 34);
    EXPECT_EQ(ld::loctyp[ix(locus("rsxy"))], 33);
    EXPECT_EQ(text::rtrim(ld::group[ix(locus("rsxy"))]), "X");
    if (*compress != '\0') {
      ASSERT_EQ(std::system("mv x.bim.keep x.bim && mv x.fam.keep x.fam && rm x.bim.gz x.fam.gz"), 0);
    }
  }
}

// plink1.9 writes and reads chromosome words with a "chr" prefix; read
// here, each SNP has plink1.9's chromosome and its --freq frequency, the X
// SNPs counted with the males haploid (so not as autosomes); plink1.9
// counts the nonfounders only when asked.
TEST_F(Mergebed, ChrPrefixedBimGivesPlinksFrequenciesPerChromosome) {
  if (!have_plink()) GTEST_SKIP() << "plink1.9 is not installed: comparison skipped";
  // Males (sex 1) are homozygous on X, as plink1.9 sets haploid
  // heterozygotes missing.
  ASSERT_TRUE(plink_fileset("F1 P1 0 0 1 2 A A G T C C T T\n"
                            "F1 P2 0 0 2 1 A G T T C T C T\n"
                            "F1 C1 P1 P2 1 2 G G G T T T C C\n"
                            "F2 Q1 0 0 2 1 A G G G C T C C\n"
                            "F2 Q2 0 0 1 1 A A G T T T T T\n"
                            "F3 R1 0 0 2 2 G G T T T T C T\n"
                            "F3 R2 0 0 1 1 A G 0 0 0 0 C C\n",
                            "1 rs1 0 1000\n2 rs2 0 2000\nX rsx1 0 3000\nX rsx2 0 4000\n", "--output-chr chrM"));
  // The report names chromosomes without the prefix, so its first column can be compared directly
  // with the groups in the locus table, while the .bim read by the merge keeps the "chr".
  ASSERT_EQ(std::system("plink1.9 --bfile x --freq --nonfounders --output-chr M --out f >/dev/null 2>&1"), 0);
  const auto bim = table("x.bim");
  const auto frq = table("f.frq");  // CHR SNP A1 A2 MAF NCHROBS
  ASSERT_EQ(bim.size(), 4u);
  ASSERT_EQ(frq.size(), 5u);
  // Makes sure that the .bim really has the prefix; without it the test would pass without trying
  // what it is meant for.
  for (const auto& row : bim) ASSERT_EQ(row[0].substr(0, 3), "chr") << row[0];

  load(kvtest::read_file("x.fam"));
  Bed_options o;
  o.mode = mergebed_modes::join;
  int status = -1;
  const std::string out = merge(o, &status);
  ASSERT_EQ(status, 0) << out;
  std::map<std::string, int> per_chromosome;
  for (std::size_t r = 1; r < frq.size(); ++r) {
    const auto& f = frq[r];
    SCOPED_TRACE(f[1]);
    const std::int32_t k = locus(f[1]);
    ASSERT_GT(k, 0);
    EXPECT_EQ(text::rtrim(ld::group[ix(k)]), f[0]);
    EXPECT_EQ(ld::loctyp[ix(k)], f[0] == "X" ? 34 : 33);
    alleles_class::Allele_data buf;
    // The locus type goes in beside the position, and it decides whether males count once. For
    // rsx2 the three females give 6 copies and the four males 4, so T has 4 of 10, or 0.4; counted
    // as an autosome it would be 6 of 14.
    freq(ld::locpos[ix(k)], ld::loctyp[ix(k)], allele_frequencies::freq_unweighted, ped, buf);
    ASSERT_EQ(f[2].size(), 1u);
    // The report prints rounded frequencies, hence the tolerance. The number of copies is compared
    // exactly, and at rsx1 it is what tells the two ways of counting apart: 3 of 9 and 4 of 12 are
    // the same frequency.
    EXPECT_NEAR(getfreq(10000 + f[2][0], buf), std::stod(f[4]), 5e-5);
    EXPECT_EQ(buf.ncopies, std::stoi(f[5]));
    ++per_chromosome[f[0]];
  }
  // Confirms that the loop met the expected SNPs on 1, 2 and X.
  EXPECT_EQ(per_chromosome, (std::map<std::string, int>{{"1", 1}, {"2", 1}, {"X", 2}}));
}

bool have_plink2() { return std::system("plink2 --version >/dev/null 2>&1") == 0; }

TEST_F(Mergebed, PlinksOxfordProbabilitiesChangeNoOneLetterGenotype) {
  if (!have_plink()) GTEST_SKIP() << "plink1.9 is not installed: comparison skipped";
  oxford_changes_nothing("plink1.9 --file s --make-bed --out x --allow-no-sex",
                         "plink1.9 --bfile x --recode oxford --out ox --allow-no-sex");
}

// plink2 lists the indel's alleles the other way round from plink1.9; the
// calls read back must still be the genotypes stored.
TEST_F(Mergebed, Plink2sOxfordProbabilitiesChangeNoOneLetterGenotype) {
  // A missing program skips the test instead of failing it; the check runs before any file is
  // written.
  if (!have_plink2()) GTEST_SKIP() << "plink2 is not installed: comparison skipped";
  oxford_changes_nothing("plink2 --pedmap s --make-bed --out x",
                         "plink2 --bfile x --export oxford --out ox");
}

// Doses off the ends of the calling intervals, imported by plink2 with the
// same threshold and written back as hard calls: the same genotypes, the
// same no-calls.
TEST_F(Mergebed, DoseCallsAsPlink2HardCalls) {
  if (!have_plink2()) GTEST_SKIP() << "plink2 is not installed: comparison skipped";
  // 20 people times 4 SNPs make 80 cells, one for each of the 80 doses below.
  constexpr int people = 20, snps = 4;
  std::string fam, head = "SNP A1 A2";
  for (int i = 1; i <= people; ++i) {
    // Five people to a family: S1 to S5 are in F1 and S6 begins F2. The header names the samples
    // in the same order as the .fam.
    fam += "F" + std::to_string(1 + (i - 1) / 5) + " S" + std::to_string(i) + " 0 0 1 1\n";
    head += " F" + std::to_string(1 + (i - 1) / 5) + " S" + std::to_string(i);
  }
  // Doses 0.0125, 0.0375, ... 1.9875 (none within 0.0125 of an interval
  // end), dealt over the SNPs in different orders, and one missing dose.
  const char* names[][3] = {{"rs1", "A", "G"}, {"rs2", "C", "T"}, {"rs3", "T", "C"}, {"rs4", "G", "A"}};
  std::string doses = head + "\n";
  for (int s = 0; s < snps; ++s) {
    doses += std::string(names[s][0]) + " " + names[s][1] + " " + names[s][2];
    for (int i = 0; i < people; ++i) {
      // SNP s receives the numbers that leave the remainder s when divided by 4, so no dose occurs
      // twice. The factor 3 shares no divisor with 20 and thus only changes the order. For s = 1
      // and i = 7 the number is (1 + 84) % 80 = 5, a dose of 0.1375.
      const int k = (s + snps * i * (s % 2 == 0 ? 1 : 3)) % (people * snps);
      std::ostringstream d;
      d << 0.0125 + 0.025 * k;
      doses += s == 3 && i == 7 ? std::string(" NA") : " " + d.str();
    }
    doses += "\n";
  }
  kvtest::write_file("d.txt", doses);
  kvtest::write_file("d.fam", fam);
  // The threshold here and the 0.1 passed to rdplinkdose must be the same, or doses between the
  // two limits would be called by one side only.
  ASSERT_EQ(std::system("plink2 --import-dosage d.txt format=1 --fam d.fam --hard-call-threshold 0.1 "
                        "--make-bed --out h >/dev/null 2>&1"),
            0);
  ASSERT_EQ(std::system("plink2 --bfile h --export A --out hr >/dev/null 2>&1"), 0);
  const auto raw = table("hr.raw");
  ASSERT_EQ(raw.size(), static_cast<std::size_t>(people) + 1);

  // The four SNPs are declared beforehand at two positions each, and their names must be those in
  // the dose file.
  load(fam, {{"rs1", 33, -1}, {"rs2", 33, -3}, {"rs3", 33, -5}, {"rs4", 33, -7}});
  fileio::Ioport port;
  int maxlen = 0;
  ASSERT_TRUE(open_measured("d.txt", port, maxlen));
  int status = -1;
  // The status is set inside the captured call, so the messages can be shown if it is not zero.
  const std::string out =
      kvtest::capture([&] { status = rdplinkdose(port, 0.1, maxlen, hash, ped, 0); });
  int ios = 0;
  fileio::close_port(port, ios);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Number matching current dataset = 20\n"), std::string::npos) << out;

  int called = 0;
  for (int s = 0; s < snps; ++s) {
    // The column is named <snp>_<counted allele>.
    const std::string& col = raw[0][6 + static_cast<std::size_t>(s)];
    ASSERT_EQ(col.substr(0, col.find('_')), names[s][0]);
    // The header gives the counted allele after the underscore as a single letter, so the last
    // character is enough to form the stored code.
    const std::int32_t counted = 10000 + col.back();
    for (std::size_t r = 1; r < raw.size(); ++r) {
      const auto g = geno(raw[r][0], raw[r][1], names[s][0]);
      const std::string& want = raw[r][6 + static_cast<std::size_t>(s)];
      if (want == "NA") {
        // A dose too far from 0, 1 and 2 must be left missing here as well, and so must the cell
        // given as NA.
        EXPECT_EQ(g[0], 0) << raw[r][1] << " " << names[s][0];
      } else {
        ++called;
        EXPECT_EQ((g[0] == counted) + (g[1] == counted), std::stoi(want))
            << raw[r][1] << " " << names[s][0];
      }
    }
  }
  // Both kinds of answer were met.
  EXPECT_GT(called, 10);
  // With a threshold of 0.1, 4 doses near 0, 8 near 1 and 4 near 2 are called: 16 of the 80. Both
  // limits leave room around that number while making sure that calls and no-calls were compared.
  EXPECT_LT(called, people * snps - 10);
}

}  // namespace

// ---------------------------------------------------------------------------
// One .bim line parsed apart from the dataset: the words at blanks, tabs
// and carriage returns, the texts a declared locus gets, and the kinds of
// line that declare nothing.

namespace {

// One line and what its parse must give. For kinds other than named just the kind is compared, so
// the remaining values of those rows are placeholders.
struct Bim_case {
  const char* what;
  std::string line;
  std::int32_t mode;
  std::int32_t chrcoding;
  mergebed::Bim_line::Kind kind;
  const char* name;   // without padding (named lines)
  const char* code;
  const char* group;
  const char* notes;  // without trailing blanks
  std::int32_t type;
  double position;
  double cm;
  std::int32_t allele1, allele2, swap;
};

// The parsed texts lie in fixed character arrays padded with blanks, so the length is passed in
// instead of being found by a terminator. The trimmed text is returned as a copy of its own.
std::string text_of(const char* s, std::size_t n) { return std::string(text::rtrim(std::string_view(s, n))); }

}  // namespace

TEST(Bimline, LinesParseAsTheirWordsSay) {
  namespace md = mergebed_modes;
  using K = mergebed::Bim_line;
  // Expected where a genetic position is absent or is no number, and where the base-pair word is
  // no number.
  const double miss = ld::missing_value;
  const std::int32_t A = 10065, C = 10067, G = 10071, T = 10084;
  // The expected positions are written as a product with 1e-6 because they are compared exactly. G
  // before A expects a swap of 1, as 10071 is greater than 10065. An allele of several letters
  // makes the pair 10065 and 10066 without a swap, and in compact mode both codes stay 0. The row
  // with the NUL byte gives its length, 14, since the text would otherwise end at that byte.
  const Bim_case cases[] = {
      {"blanks", "1 rs7 0.5 1200 A G", md::join, 1, K::named, "rs7", "1", "1", "1200 (chr 1) A/G", 33, 1200 * 1e-6,
       0.5, A, G, 0},
      {"tabs, X", "X\trs8\t0\t500\tG\tA", md::join, 1, K::named, "rs8", "X", "X", "500 (chr X) G/A", 34, 500 * 1e-6,
       0.0, G, A, 1},
      {"a carriage return ends the last word", "1 rs13 0 100 A G\r", md::join, 1, K::named, "rs13", "1", "1",
       "100 (chr 1) A/G", 33, 100 * 1e-6, 0.0, A, G, 0},
      {"extra words", "1 rs11 0 100 C T extra more", md::join, 1, K::named, "rs11", "1", "1", "100 (chr 1) C/T", 33,
       100 * 1e-6, 0.0, C, T, 0},
      {"human coding, chr prefix, missing cM", "chr23 rs9 . 7 C T", md::join, 2, K::named, "rs9", "X", "X",
       "7 (chr chr23) C/T", 34, 7 * 1e-6, miss, C, T, 0},
      {"compact mode: the code in the notes, no allele codes", "chr23 rs9 . 7 C T", md::compact, 2, K::named, "rs9",
       "X", "X", "7 (chr X) C/T", 34, 7 * 1e-6, miss, 0, 0, 0},
      {"XY joins X's group", "XY rs1 0 9 A C", md::join, 1, K::named, "rs1", "XY", "X", "9 (chr XY) A/C", 33,
       9 * 1e-6, 0.0, A, C, 0},
      {"XY outside join", "XY rs1 0 9 A C", md::merge, 1, K::named, "rs1", "XY", "XY", "9 (chr XY) A/C", 33,
       9 * 1e-6, 0.0, A, C, 0},
      {"MT", "MT rs2 0 9 A C", md::join, 1, K::named, "rs2", "MT", "MT", "9 (chr MT) A/C", 37, 9 * 1e-6, 0.0, A, C, 0},
      {"y", "y rs3 0 9 A C", md::join, 1, K::named, "rs3", "y", "y", "9 (chr y) A/C", 38, 9 * 1e-6, 0.0, A, C, 0},
      {"Y outside join", "Y rs3 0 9 A C", md::merge, 1, K::named, "rs3", "Y", "Y", "9 (chr Y) A/C", 33, 9 * 1e-6, 0.0,
       A, C, 0},
      {"a long chromosome word is cut to the code's two characters", "contig7 rs4 0 9 A C", md::join, 1, K::named,
       "rs4", "co", "co", "9 (chr contig7) A/C", 33, 9 * 1e-6, 0.0, A, C, 0},
      {"missing words", "1 rs12", md::join, 1, K::named, "rs12", "1", "1", " (chr 1) /", 33, miss * 1e-6, miss, A,
       10066, 0},
      {"alleles of many letters", "1 rs15 0 100 AT A", md::join, 1, K::named, "rs15", "1", "1", "100 (chr 1) AT/A",
       33, 100 * 1e-6, 0.0, A, 10066, 0},
      {"words that are no numbers", "1 rs14 abc 12x A G", md::join, 1, K::named, "rs14", "1", "1",
       "12x (chr 1) A/G", 33, miss, miss, A, G, 0},
      {"a name cut to 20 characters", "1 abcdefghijklmnopqrstuvwxyz 0 5 A G", md::join, 1, K::named,
       "abcdefghijklmnopqrst", "1", "1", "5 (chr 1) A/G", 33, 5 * 1e-6, 0.0, A, G, 0},
      {"notes cut to 40 characters", "1 rs5 0 12345678901234567890 ACGTACGTACGTACGTACGT C", md::join, 1, K::named,
       "rs5", "1", "1", "12345678901234567890 (chr 1) ACGTACGTACG", 33, 12345678901234567890.0 * 1e-6, 0.0, A, 10066, 0},
      {"a chromosome without a name", "1", md::join, 1, K::unnamed, "", "", "", "", 0, 0, 0, 0, 0, 0},
      {"an empty line", "", md::join, 1, K::blank, "", "", "", "", 0, 0, 0, 0, 0, 0},
      {"blanks and tabs only", " \t \r", md::join, 1, K::blank, "", "", "", "", 0, 0, 0, 0, 0, 0},
      {"a NUL byte", std::string("1 rs\0x 0 1 A G", 14), md::join, 1, K::nul_byte, "", "", "", "", 0, 0, 0, 0, 0, 0},
  };
  // The hash of a name depends on the size of the table, so the parse and the check must be given
  // the same one.
  constexpr std::int32_t size = 101;
  for (const Bim_case& c : cases) {
    SCOPED_TRACE(c.what);
    mergebed::Bim_line b;
    mergebed::parse_bim_line(c.line, mergebed::Bim_parse{c.mode, c.chrcoding, size}, b);
    ASSERT_EQ(b.kind, c.kind);
    // The fields compared below belong to named lines; blank, unnamed and NUL-byte lines are done
    // once their kind has matched.
    if (c.kind != K::named) continue;
    EXPECT_EQ(text_of(b.name, sizeof b.name), c.name);
    // The key length leaves out the padding: it is 3 for "rs7" although the array has room for
    // more. A cut name counts with its 20 kept characters.
    EXPECT_EQ(b.key_length, std::strlen(c.name));
    EXPECT_EQ(b.hash, idhash_class::string_hash(c.name, size));
    EXPECT_EQ(b.tag, mergebed::bim_name_tag(c.name));
    EXPECT_EQ(b.tag, mergebed::bim_name_tag(std::string(c.name) + "   "));  // padding does not count
    EXPECT_EQ(text_of(b.code, sizeof b.code), c.code);
    EXPECT_EQ(text_of(b.group, sizeof b.group), c.group);
    EXPECT_EQ(text_of(b.notes, sizeof b.notes), c.notes);
    EXPECT_EQ(b.type, c.type);
    EXPECT_EQ(b.position, c.position);
    EXPECT_EQ(b.cm, c.cm);
    EXPECT_EQ(b.allele1, c.allele1);
    EXPECT_EQ(b.allele2, c.allele2);
    EXPECT_EQ(b.swap, c.swap);
  }
}

// The words of a line split into room of a fixed size are the ones the
// vector form gives.
TEST(Bimline, FixedRoomSplitsAsTheVectorDoes) {
  // The lines cover no words, one word, mixed blanks and tabs, eight words for six places, and a
  // word of 23 characters against the limit of 20.
  for (const std::string line : {"", "a", " a\tbb\r ccc dddd", "a b c d e f g h", "1 rs1 0 12345678901234567890123"}) {
    SCOPED_TRACE(line);
    std::vector<std::string_view> v;
    reader_common::split_fields(line, 6, 20, v);
    std::array<std::string_view, 6> a;
    // Filled with a text beforehand, so that places without a word must be cleared by the call.
    // For the empty line the six entries have to match the vector's, and a leftover "x" would be
    // noticed.
    a.fill("x");
    reader_common::split_fields(line, 20, a);
    // The vector form must also return six entries for short lines, which makes the comparison by
    // index valid for both.
    ASSERT_EQ(v.size(), a.size());
    for (std::size_t w = 0; w < a.size(); ++w) EXPECT_EQ(v[w], a[w]);
  }
}
