// The binary dataset image: its byte layout, round trips (plain and gzip
// compressed), and images cut short or altered, which must leave the loaded
// dataset, the locus table and the Scheme heap as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <zlib.h>

#include "common/kvtest.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/idstring_widths.hpp"
#include "foundations/text.hpp"
#include "input/binary_image.hpp"
#include "common/pedbuilder.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/scheme/scheme_lang.hpp"

namespace {

// The unit number given to every image write and read in these tests.
constexpr int unit = 41;

// Copies the four bytes instead of casting a pointer, because the fields of an image are not
// aligned; the locus count, for one, is at offset 21.
std::int32_t int_at(const std::string& b, std::size_t off) {
  std::int32_t v = 0;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}
// Overwrites four bytes in place and never lengthens the string, so the caller must make sure that
// off + 4 lies within it.
void put_int(std::string& b, std::size_t off, std::int32_t v) { std::memcpy(b.data() + off, &v, 4); }

// Runs Scheme text quietly (as a macro definition does).
void scheme(const std::string& text) {
  // The interpreter takes its text from this shared buffer, so it has to be filled before the
  // call.
  text::assign(iobuff::scheme_lin, text);
  scheme_lang::repl_scheme(3, 0);
}
// The value is printed rather than returned, so it is captured from an "eva" command in the shared
// input line. Callers search the output for the value instead of comparing all of it.
std::string scheme_value(const std::string& expr) {
  return kvtest::capture([&] {
    iobuff::lin = text::pad("eva " + expr, iobuff::line_length);
    scheme_lang::repl_scheme(2, 0);
  });
}

// Appends a locus at the next 1-based slot, for which setup_loci must have made room. The map
// position depends on the slot, 27.0 for slot 18, so a locus that comes back in the wrong place
// shows.
void add_locus(const char* name, int type, int pos) {
  const auto k = static_cast<std::size_t>(++locus_data::nloci);
  locus_data::loc[k] = text::pad(name, 20);
  locus_data::loctyp[k] = type;
  locus_data::locpos[k] = pos;
  locus_data::outpos[k] = 0;
  locus_data::locnotes[k] = text::pad("", 40);
  locus_data::group[k] = text::pad("7", 2);
  locus_data::map[k] = 1.5 * static_cast<double>(k);
}

// Two pedigrees, five individuals, a marker m1 (allele columns 1-2) and a
// quantitative trait q (phenotype column 1); with snps, a packed SNP store
// of one byte column.
void make_dataset(int snps, double base) {
  // The image also holds the Scheme heap, so the interpreter must be running before anything is
  // written. It is started only once, and definitions last from one dataset to the next.
  if (scheme_lang::memsiz == 0) scheme_lang::init_scheme();
  ped_class::cleanup_peds(pedigree_data::work);
  psfix::build(pedigree_data::work,
               {{"fam1", {{"a", "", "", 1}, {"b", "", "", 2}, {"c", "a", "b", 2}}},
                {"fam2", {{"d", "", "", 1}, {"e", "", "", 2}}, 0}},
               1, 2, snps);
  ped_class::Ped_data& w = pedigree_data::work;
  // Individual i gets the alleles i and i + 1 and the trait base + i. Tests use a different base
  // to put another dataset in memory: individual 5 has 25.0 with base 20 and 75.0 with base 70.
  for (int i = 1; i <= 5; ++i) {
    ped_class::glocus_el(w, i, 1) = static_cast<std::int16_t>(i);
    ped_class::glocus_el(w, i, 2) = static_cast<std::int16_t>(i + 1);
    ped_class::plocus_el(w, i, 1) = base + i;
  }
  // Elements 1 to 3 count the SNP, marker allele and phenotype columns, and element 4 is their
  // sum, here 0 + 2 + 1 = 3.
  w.numloc = {0, 0, 2, 1, 3};
  if (!locus_data::allocated()) locus_data::setup_loci(40);
  locus_data::nloci = 0;
  locus_data::setup_auto();
  add_locus("m1", 1, 1);
  add_locus("q", 9, 1);
  if (snps > 0) {
    w.numloc = {0, 1, 2, 1, 4};
    add_locus("s1", 33, -1);
    // Only individual 2 gets a SNP genotype, 1/2. Columns -1 and 0 address the first SNP of the
    // packed store.
    EXPECT_EQ(ped_class::set_geno(2, -1, 0, w, 1, 2), 0);
  }
  // 18 is the slot of q: 16 automatic variables, then m1 in 17 and q in 18. A SNP locus, if there
  // is one, follows in 19 and moves neither.
  locus_data::twinning = 18;
  locus_data::twintype = 1;
  locus_data::twintrait = text::pad("q", 20);
  locus_data::sexmarker = text::pad("m1", 20);
}

// Writes the working dataset and checks the summary line, so it serves only datasets of 2
// pedigrees and 5 individuals, which all those in this file are.
std::string write_image(const std::string& name) {
  std::string file = text::pad(name, 256);
  std::string out = kvtest::capture(
      [&] { binary_image::writebin(unit, 1, file, pedigree_data::work, 0); });
  EXPECT_NE(out.find("Wrote  2 pedigrees, 5 individuals"), std::string::npos) << out;
  return out;
}

struct Read {
  std::string out;
  // Starts at -1, so a reader that never sets it passes for neither a success (1) nor a refusal
  // (0).
  std::int32_t data_read = -1;
};
// Reads the image into the working dataset. Option 1 is the ordinary load and 3 the dat form,
// which leaves the Scheme heap alone.
Read read_image(const std::string& name, int option = 1) {
  Read r;
  std::string scratch(256, ' ');
  std::array<std::int32_t, 5> numloc{};
  r.out = kvtest::capture([&] {
    binary_image::readbin(unit, text::pad(name, 256), scratch, option, numloc, pedigree_data::work, r.data_read, 0);
  });
  return r;
}

// What the dataset shows of itself, to compare before and after.
std::string fingerprint() {
  // Only the first allele column, the first phenotype column and the first SNP are included. A
  // test with more columns must add the others itself.
  const ped_class::Ped_data& w = pedigree_data::work;
  std::string s = std::to_string(w.nped) + " " + std::to_string(w.nobs) + " " + std::to_string(ped_class::active_pedigrees(w)) + " " +
                  std::to_string(w.hassnps) + ":";
  for (int p = 1; p <= w.nped; ++p) s += std::string(text::rtrim(w.pedigree[p])) + "/" + std::to_string(w.actset[p]) + " ";
  for (int i = 1; i <= w.nobs; ++i) {
    s += std::string(text::rtrim(w.id[i])) + " " + std::to_string(w.fa[i]) + " " + std::to_string(w.mo[i]) + " " +
         std::to_string(w.sex[i]) + " " + std::to_string(ped_class::glocus_el(w, i, 1)) + " " +
         std::to_string(ped_class::plocus_el(w, i, 1)) + ";";
    // Without a SNP store there is nothing to read at columns -1 and 0, so the genotype is left
    // out.
    if (w.hassnps != 0) {
      std::int32_t a1 = 0, a2 = 0;
      ped_class::get_geno(i, -1, 0, w, a1, a2);
      s += std::to_string(a1) + "/" + std::to_string(a2) + ";";
    }
  }
  s += "|";
  // All loci are listed, the automatic ones included, so a shifted slot, a changed type or a
  // changed storage column alters the text.
  for (int k = 1; k <= locus_data::nloci; ++k)
    s += std::string(text::rtrim(locus_data::loc[k])) + "," + std::to_string(locus_data::loctyp[k]) + "," +
         std::to_string(locus_data::locpos[k]) + "," + std::to_string(locus_data::map[k]) + " ";
  s += std::string(text::rtrim(locus_data::twintrait)) + std::string(text::rtrim(locus_data::sexmarker)) +
       std::to_string(locus_data::twinning);
  return s;
}

}  // namespace

// Pins the offset of each field, so that a change of the format cannot go unnoticed. The offsets
// build on the counts: with 18 loci, 2 pedigrees and 5 individuals, B is 129 + 82 * 18 = 1605, C
// is 1605 + 74 + 4 = 1683, D is 1683 + 225 = 1908 and E is 1908 + 60 = 1968.
TEST(BinaryImage, ByteLayout) {
  make_dataset(0, 20.0);
  write_image("kv-layout.img");
  const std::string b = kvtest::read_file("kv-layout.img");
  // Loci, pedigrees, individuals, marker allele columns and phenotype columns, in that order.
  const std::size_t n = 18, P = 2, N = 5, G = 2, Q = 1;
  EXPECT_EQ(b.substr(0, 21), "Kindrova raw ped V2.3");
  // The locus count follows the 21 characters of the magic, and the locus fields begin at 25. Each
  // field is stored for all loci before the next one starts, 82 bytes a locus in all.
  EXPECT_EQ(int_at(b, 21), 18);
  EXPECT_EQ(b.substr(25 + 20 * 16, 20), text::pad("m1", 20));
  EXPECT_EQ(int_at(b, 25 + 20 * n + 4 * 17), 9);          // type of q
  EXPECT_EQ(int_at(b, 25 + 24 * n + 4 * 16), 1);          // storage column of m1
  EXPECT_EQ(b.substr(25 + 72 * n + 2 * 16, 2), "7 ");     // chromosome of m1
  double map = 0;
  std::memcpy(&map, b.data() + 25 + 74 * n + 8 * 17, 8);
  EXPECT_DOUBLE_EQ(map, 1.5 * 18);
  EXPECT_EQ(int_at(b, 25 + 82 * n), 2);                   // block 5: nped
  EXPECT_EQ(int_at(b, 29 + 82 * n), 5);                   // nobs
  // The widths of pedigree names and of IDs, 25 each, which the name and ID blocks further on
  // depend on.
  EXPECT_EQ(int_at(b, 65 + 82 * n), 25);                  // block 6
  EXPECT_EQ(int_at(b, 69 + 82 * n), 25);
  EXPECT_EQ(int_at(b, 73 + 82 * n + 4), 1);               // block 7: nact
  EXPECT_EQ(int_at(b, 73 + 82 * n + 52), 0);              // hassnps
  const std::size_t B = 129 + 82 * n;
  EXPECT_EQ(b.substr(B, 25), text::pad("fam1", 25));
  EXPECT_EQ(int_at(b, B + 25 * P + 4 * 2), 5);            // num(2)
  EXPECT_EQ(int_at(b, B + 25 * P + 4 * (P + 1 + P)), 1);  // actset(1)
  // A pedigree takes 37 bytes, a 25-character name and three integers. The 4 more are there
  // because num also has an element 0.
  const std::size_t C = B + 37 * P + 4;
  EXPECT_EQ(int_at(b, C + 4 * 4), 2);                     // pedno(5)
  EXPECT_EQ(b.substr(C + 8 * N + 25 * 2, 25), text::pad("c", 25));
  EXPECT_EQ(int_at(b, C + 33 * N + 4 * 2), 1);            // fa(3)
  EXPECT_EQ(int_at(b, C + 33 * N + 4 * N + 4 * 2), 2);    // mo(3)
  // An individual takes 45 bytes before the alleles: two integers, a 25-character ID, and three
  // integers for father, mother and sex.
  const std::size_t D = C + 45 * N;
  std::int16_t g = 0;
  // Alleles are two bytes each and stored column by column, so the second allele of individual 3
  // is element 5 + 2 = 7, counted from 0. Its value is 3 + 1 = 4.
  std::memcpy(&g, b.data() + D + 2 * (N + 2), 2);         // allele 2 of individual 3
  EXPECT_EQ(g, 4);
  double q = 0;
  // Phenotypes are doubles. The fifth one is base 20 plus 5.
  std::memcpy(&q, b.data() + D + 2 * N * G + 8 * 4, 8);
  EXPECT_DOUBLE_EQ(q, 25.0);
  const std::size_t E = D + 2 * N * G + 8 * N * Q;
  EXPECT_EQ(b.substr(E, 21), "Other Variable States");
  EXPECT_EQ(int_at(b, E + 21), 18);
  // The two padded names follow the 21-character heading and two integers, at 21 + 8 = 29 and at
  // 49.
  EXPECT_EQ(b.substr(E + 29, 20), text::pad("q", 20));
  EXPECT_EQ(b.substr(E + 49, 20), text::pad("m1", 20));
  // The settings end at E + 69, and more must follow them: the Scheme section.
  EXPECT_GT(b.size(), E + 69);
}

TEST(BinaryImage, SnpStoreBlock) {
  make_dataset(1, 20.0);
  write_image("kv-snp.img");
  const std::string b = kvtest::read_file("kv-snp.img");
  // The SNP locus makes 19 loci, so every later offset moves by 82 bytes from the layout above.
  const std::size_t n = 19, P = 2, N = 5;
  const std::size_t D = 129 + 82 * n + 37 * P + 4 + 45 * N;
  EXPECT_EQ(b.substr(D, 6), "Matrix");
  EXPECT_EQ(int_at(b, D + 6), 5);   // nrows
  EXPECT_EQ(int_at(b, D + 10), 1);  // ncols
  EXPECT_EQ(int_at(b, D + 14), 1);  // kind
  EXPECT_EQ(int_at(b, D + 18), 2);  // bufwidth, though the store is in memory
  std::int16_t g = 0;
  // The store takes 22 bytes of header, six letters and four integers, and one byte for each
  // individual in its single column. The allele read next is the first of individual 1, which is
  // 1.
  std::memcpy(&g, b.data() + D + 22 + N, 2);
  EXPECT_EQ(g, 1);  // glocus follows the store
  const std::string before = fingerprint();
  // The dataset in memory now has no SNP store and other trait values, so the fingerprint can
  // match again only if the image was really loaded.
  make_dataset(0, 50.0);
  Read r = read_image("kv-snp.img");
  EXPECT_EQ(r.data_read, 1) << r.out;
  EXPECT_EQ(fingerprint(), before);
  // Images written with 0 in the bufwidth field read as before.
  std::string zero = b;
  put_int(zero, D + 18, 0);
  kvtest::write_file("kv-snp0.img", zero);
  make_dataset(0, 50.0);
  Read r0 = read_image("kv-snp0.img");
  EXPECT_EQ(r0.data_read, 1) << r0.out;
  EXPECT_EQ(fingerprint(), before);
  // A header that does not describe the dataset's store is refused before
  // the store is made from it.
  make_dataset(0, 50.0);
  const std::string running = fingerprint();
  for (std::size_t field : {D + 6, D + 10, D + 14, D + 18}) {
    std::string bad = b;
    // Each of the four fields gets a wrong value in turn. 2 is wrong for rows (5), columns (1) and
    // kind (1), but right for the buffer width, which therefore gets 7.
    put_int(bad, field, field == D + 18 ? 7 : 2);
    kvtest::write_file("kv-snpbad.img", bad);
    Read r1 = read_image("kv-snpbad.img");
    EXPECT_EQ(r1.data_read, 0) << field;
    EXPECT_NE(r1.out.find("ERROR: The image's SNP store does not match its dataset.\n"
                          "ERROR: Problem reading \"kv-snpbad.img\". Error=-4"),
              std::string::npos)
        << r1.out;
    EXPECT_EQ(fingerprint(), running);
  }
}

TEST(BinaryImage, RoundTripKeepsDatasetSettingsAndHeap) {
  make_dataset(0, 20.0);
  scheme("(define kept-in-image \"yes\")");
  // An unusual value set before the write, so that the check at the end shows actset to be
  // restored and not worked out anew.
  pedigree_data::work.actset[2] = -3;
  write_image("kv-round.img");
  const std::string before = fingerprint();
  // The definition, the traits and the sex marker all change after the write, so each check below
  // can pass only with values from the image.
  scheme("(define kept-in-image \"changed\")");
  make_dataset(0, 70.0);
  locus_data::sexmarker = text::pad("", 20);
  Read r = read_image("kv-round.img");
  EXPECT_EQ(r.data_read, 1) << r.out;
  EXPECT_NE(r.out.find("Read in  2 pedigrees, 5 individuals"), std::string::npos) << r.out;
  EXPECT_EQ(fingerprint(), before);
  EXPECT_EQ(pedigree_data::work.actset[2], -3);
  EXPECT_NE(scheme_value("kept-in-image").find("yes"), std::string::npos);
}

TEST(BinaryImage, CompressedImages) {
  make_dataset(0, 20.0);
  std::string file = text::pad("kv-comp.img.gz", 256);
  // Option 1 compresses because the name ends in .gz. Option 2, used below, compresses in any case
  // and adds the ending to the name that the caller passed.
  std::string out = kvtest::capture([&] { binary_image::writebin(unit, 1, file, pedigree_data::work, 0); });
  EXPECT_NE(out.find("to \"kv-comp.img.gz\""), std::string::npos) << out;
  EXPECT_EQ(kvtest::read_file("kv-comp.img"), "");  // only the compressed file stays
  std::string file2 = text::pad("kv-comp2.img", 256);
  kvtest::capture([&] { binary_image::writebin(unit, 2, file2, pedigree_data::work, 0); });
  EXPECT_EQ(std::string(text::rtrim(file2)), "kv-comp2.img.gz");
  // zlib reads the file here without any of the image code, so a fault shared by writer and reader
  // would still show.
  gzFile gz = gzopen("kv-comp.img.gz", "rb");
  ASSERT_NE(gz, nullptr);
  std::string plain;
  char buf[4096];
  int got;
  while ((got = gzread(gz, buf, sizeof buf)) > 0) plain.append(buf, static_cast<std::size_t>(got));
  gzclose(gz);
  EXPECT_EQ(plain.substr(0, 21), "Kindrova raw ped V2.3");
  const std::string before = fingerprint();
  make_dataset(0, 70.0);
  Read r = read_image("kv-comp.img.gz");
  EXPECT_EQ(r.data_read, 1) << r.out;
  EXPECT_EQ(fingerprint(), before);
  // Checks both directions against the gzip program where it is installed: gzip must accept our
  // file, and we must read a file that gzip made.
  if (std::system("command -v gzip >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system("gzip -t kv-comp.img.gz"), 0);
    kvtest::write_file("kv-peer.img", plain);
    ASSERT_EQ(std::system("gzip -f kv-peer.img"), 0);
    make_dataset(0, 70.0);
    Read p = read_image("kv-peer.img.gz");
    EXPECT_EQ(p.data_read, 1) << p.out;
    EXPECT_EQ(fingerprint(), before);
  }
}

TEST(BinaryImage, BrokenImagesLeaveEverythingAsItWas) {
  make_dataset(0, 20.0);
  write_image("kv-good.img");
  const std::string good = kvtest::read_file("kv-good.img");
  // The same offsets as in the layout test, for 18 loci and 5 individuals.
  const std::size_t n = 18, N = 5;
  const std::size_t D = 129 + 82 * n + 37 * 2 + 4 + 45 * N;
  const std::size_t E = D + 2 * N * 2 + 8 * N;
  struct Broken {
    const char* what;
    std::string bytes;
    const char* message;
  };
  std::string wide = good;
  put_int(wide, 65 + 82 * n, 81);
  // Two billion individuals are more than the bytes of the file could ever describe. The reader
  // must notice this before it sets aside memory for them.
  std::string huge = good;
  put_int(huge, 29 + 82 * n, 2000000000);
  put_int(huge, 73 + 82 * n + 16, 2000000000);
  // Column counts whose total is beyond a 32-bit count, in an image of no
  // individuals (whose bytes then bound no count).
  std::string wide_counts = good;
  put_int(wide_counts, 25 + 82 * n, 0);
  put_int(wide_counts, 29 + 82 * n, 0);
  // Each count fits in 32 bits by itself, but two of them already make 4000000000, beyond
  // 2147483647.
  for (const std::size_t k : {33U, 37U, 49U, 53U}) put_int(wide_counts, k + 82 * n, 2000000000);
  std::string framed(4, '\0');
  put_int(framed, 0, 21);
  // The text has 21 characters, as the length field says and as long as the real magic, so only
  // its content gives it away.
  framed += "Something else entire";
  std::string badheap = good;
  // Only the last 7 bytes are missing, so everything before the heap reads well. The dataset must
  // not be replaced before the heap has been checked too.
  badheap.resize(good.size() - 7);
  // Length fields of the record-structured form that announce more than the
  // file holds: the text's first four bytes, read as a length, are 1.9 GB.
  std::string long_first(4, '\0');
  put_int(long_first, 0, 0x7ffffff0);
  long_first += good.substr(0, 60);
  std::string long_second(4, '\0');
  put_int(long_second, 0, 21);
  // The first record is complete, with its length before and after the magic. The bytes added next
  // are the length 0x7ffffff0 in little-endian order, with only 40 bytes behind it.
  long_second += good.substr(0, 21) + long_second.substr(0, 4);
  long_second += std::string("\xf0\xff\xff\x7f", 4) + good.substr(21, 40);
  // Fields that the rest of the image contradicts.
  const std::size_t B = 129 + 82 * n, C = B + 37 * 2 + 4, block7 = 73 + 82 * n;
  // Returns a copy of the good image with one integer replaced, so each such case breaks a single
  // field.
  auto changed = [&](std::size_t off, std::int32_t v) {
    std::string b = good;
    put_int(b, off, v);
    return b;
  };
  // The first phenotype becomes NaN. It has the right size, so only a look at the value can find
  // it.
  std::string nan_trait = good;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::memcpy(nan_trait.data() + D + 2 * N * 2, &nan, 8);
  // Every case must end in a refusal that prints the given text. Father 3 for individual 1 closes
  // a loop, since 1 is already the father of 3. Type 41 is the trait type 9 plus 32, the SNP-store
  // part. For an image cut short, the error number depends on the section that the cut falls in,
  // from -1 for the header to -6 for the phenotypes.
  const Broken cases[] = {
      {"a founder's father is his son", changed(C + 33 * N, 3), "of the image is their own ancestor."},
      {"a father in another pedigree", changed(C + 33 * N + 8, 4), "ERROR: Individual 3 of the image has links outside its pedigree."},
      {"an individual in another pedigree", changed(C + 4, 2), "ERROR: Individual 2 of the image has links outside its pedigree."},
      {"a co-twin outside the dataset", changed(C + 4 * N + 8, 6), "ERROR: Individual 3 of the image has links outside its pedigree."},
      {"sex code 3", changed(C + 41 * N + 4, 3), "ERROR: Individual 2 of the image has an unknown sex code."},
      {"pedigree sizes", changed(B + 25 * 2 + 8, 4), "ERROR: The image's pedigree sizes do not add up"},
      {"founders beyond the pedigree", changed(B + 25 * 2 + 12, 4), "ERROR: Pedigree 1 of the image has impossible member counts."},
      {"active pedigrees", changed(block7 + 4, 2), "ERROR: The image's pedigree counts do not agree with its pedigrees."},
      {"largest pedigree", changed(block7 + 8, 2), "ERROR: The image's pedigree counts do not agree with its pedigrees."},
      {"second copy of the counts", changed(block7 + 40, 4), "ERROR: The image's two copies of its counts differ."},
      {"SNP storage without SNP columns", changed(block7 + 52, 1), "ERROR: The image's SNP storage code 1 does not fit its columns."},
      {"type code 13", changed(25 + 20 * n + 4 * 16, 13), "ERROR: Locus 17 (m1) of the image has an unknown type code 13."},
      {"a trait in the SNP store", changed(25 + 20 * n + 4 * 17, 41), "ERROR: Locus 18 (q) of the image has an unknown type code 41."},
      {"allele columns beyond the store", changed(25 + 24 * n + 4 * 16, 2), "ERROR: Locus 17 (m1) of the image lies outside the dataset's columns."},
      {"phenotype column 0", changed(25 + 24 * n + 4 * 17, 0), "ERROR: Locus 18 (q) of the image lies outside the dataset's columns."},
      {"a marker in a missing SNP store", changed(25 + 20 * n + 4 * 16, 33), "ERROR: Locus 17 (m1) of the image lies outside the dataset's columns."},
      {"a phenotype that is no number", nan_trait, "ERROR: The image holds a phenotype that is not a number."},
      {"empty", "", "ERROR: Premature end of file!\nERROR: Problem reading \"kv-bad.img\". Error=-1"},
      {"short header", good.substr(0, 12), "Error=-1"},
      {"not an image", framed, "ERROR: Not a Kindrova binary pedigree file."},
      {"a text file", "this is just a text file.\n", "ERROR: Not a Kindrova binary pedigree file."},
      {"first record longer than the file", long_first, "ERROR: Not a Kindrova binary pedigree file."},
      {"second record longer than the file", long_second, "ERROR: Premature end of file!"},
      {"cut in the loci", good.substr(0, 400), "Error=-2"},
      {"cut in the phenotypes", good.substr(0, E - 4), "Error=-6"},
      {"cut in the alleles", good.substr(0, D + 3), "Error=-5"},
      {"cut in the IDs", good.substr(0, D - 50), "Error=-3"},
      {"ID width 81", wide, "ERROR:"},
      {"impossible count", huge, "ERROR:"},
      {"column counts beyond 32 bits together", wide_counts, "ERROR: The image's column counts are impossible."},
      {"heap cut short", badheap, "ERROR:"},
  };
  // This definition and the dataset with base 90 are the running state that each refused image
  // must leave alone.
  scheme("(define kept-in-image \"running\")");
  make_dataset(0, 90.0);
  const std::string before = fingerprint();
  for (const Broken& c : cases) {
    kvtest::write_file("kv-bad.img", c.bytes);
    // Refused without taking memory the file does not justify.
    EXPECT_TRUE(kvtest::within_memory(200, [] { return read_image("kv-bad.img").data_read == 0; })) << c.what;
    // Read once more, this time to look at the messages and at the state it leaves behind.
    Read r = read_image("kv-bad.img");
    EXPECT_EQ(r.data_read, 0) << c.what;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << ": " << r.out;
    EXPECT_EQ(r.out.find("Read in"), std::string::npos) << c.what;
    EXPECT_EQ(fingerprint(), before) << c.what;
    EXPECT_NE(scheme_value("kept-in-image").find("running"), std::string::npos) << c.what;
  }
}

TEST(BinaryImage, OlderImagesAndTheDatOption) {
  make_dataset(0, 20.0);
  scheme("(define kept-in-image \"image\")");
  write_image("kv-old.img");
  const std::string good = kvtest::read_file("kv-old.img");
  const std::size_t n = 18, N = 5;
  const std::size_t E = 129 + 82 * n + 37 * 2 + 4 + 45 * N + 2 * N * 2 + 8 * N;
  // A cut exactly at E drops the settings and the Scheme section as a whole. That is a valid older
  // image, unlike a cut in the middle of a section.
  kvtest::write_file("kv-old.img", good.substr(0, E));
  const std::string image = fingerprint();
  scheme("(define kept-in-image \"running\")");
  make_dataset(0, 70.0);
  // A value that is neither in the image nor set by make_dataset, to show that loading without a
  // settings section leaves it as it is.
  locus_data::sexmarker = text::pad("other", 20);
  Read r = read_image("kv-old.img");
  EXPECT_EQ(r.data_read, 1) << r.out;
  EXPECT_NE(r.out.find("NOTE:  Older image format: no settings or Scheme section."), std::string::npos);
  EXPECT_EQ(std::string(text::rtrim(locus_data::sexmarker)), "other");  // settings untouched
  EXPECT_NE(scheme_value("kept-in-image").find("running"), std::string::npos);

  // dat: the heap stays, the automatic variables stay in slots 1-16.
  kvtest::write_file("kv-dat.img", good);
  scheme("(define kept-in-image \"running\")");
  Read d = read_image("kv-dat.img", 3);
  EXPECT_EQ(d.data_read, 1) << d.out;
  EXPECT_NE(scheme_value("kept-in-image").find("running"), std::string::npos);
  EXPECT_EQ(locus_data::nloci, 18);
  // Type 12 marks an automatic variable. The 16 of them and the two loci of the image make the 18
  // above.
  for (int k = 1; k <= 16; ++k) EXPECT_EQ(locus_data::loctyp[k], 12) << k;
  EXPECT_EQ(std::string(text::rtrim(locus_data::loc[17])), "m1");
  (void)image;
}

// The record-structured form: every block one record framed by its length.
TEST(BinaryImage, RecordStructuredImages) {
  make_dataset(0, 20.0);
  write_image("kv-stream.img");
  const std::string b = kvtest::read_file("kv-stream.img");
  const std::size_t n = 18, P = 2, N = 5;
  const std::size_t B = 129 + 82 * n, C = B + 37 * P + 4, D = C + 45 * N, E = D + 2 * N * 2 + 8 * N;
  // The 17 offsets bound 16 records. The last one ends with the settings, so the framed image has
  // no Scheme section and must still load.
  const std::size_t cuts[] = {0, 21, 25, 25 + 72 * n, 25 + 82 * n, 65 + 82 * n, 73 + 82 * n, B, B + 25 * P,
                              C, C + 8 * N, C + 33 * N, D, D + 2 * N * 2, E, E + 21, E + 69};
  std::string framed;
  for (std::size_t k = 0; k + 1 < std::size(cuts); ++k) {
    std::string rec = b.substr(cuts[k], cuts[k + 1] - cuts[k]);
    // The first record may be longer than the magic: here it is 21 + 22 = 43 characters, and the
    // reader has to skip the rest by the length of the record.
    if (k == 0) rec += "and more of the header";
    std::string len(4, '\0');
    put_int(len, 0, static_cast<std::int32_t>(rec.size()));
    // The length stands both before and after each record, taken after the extra header text was
    // added so that the two agree with the content.
    framed += len + rec + len;
  }
  kvtest::write_file("kv-framed.img", framed);
  const std::string before = fingerprint();
  make_dataset(0, 70.0);
  Read r = read_image("kv-framed.img");
  EXPECT_EQ(r.data_read, 1) << r.out;
  EXPECT_EQ(fingerprint(), before);
  // A frame whose trailing length disagrees ends the records there.
  framed[framed.size() - 1] = 'x';
  kvtest::write_file("kv-framed.img", framed);
  make_dataset(0, 70.0);
  const std::string running = fingerprint();
  Read bad = read_image("kv-framed.img");
  EXPECT_EQ(bad.data_read, 0) << bad.out;
  EXPECT_EQ(fingerprint(), running);
}

// Images before the width block: pedigree names 20 and IDs 14 characters
// wide, for an older version and for the unversioned magic.
TEST(BinaryImage, OlderVersionsWithNarrowIds) {
  make_dataset(0, 20.0);
  write_image("kv-v23.img");
  const std::string b = kvtest::read_file("kv-v23.img");
  const std::size_t n = 18, P = 2, N = 5;
  const std::size_t B = 129 + 82 * n, C = B + 37 * P + 4;
  // Leaves out the 8 bytes of the two widths, which these versions do not have. All that follows
  // moves up by as much.
  std::string old = b.substr(0, 65 + 82 * n) + b.substr(73 + 82 * n, B - (73 + 82 * n));
  // Only 20 of the 25 characters of each name are kept, and below 14 of each ID. The names here
  // are short, so nothing but padding is lost and the fingerprint can still match.
  for (std::size_t p = 0; p < P; ++p) old += b.substr(B + 25 * p, 20);
  old += b.substr(B + 25 * P, C + 8 * N - (B + 25 * P));
  for (std::size_t i = 0; i < N; ++i) old += b.substr(C + 8 * N + 25 * i, 14);
  old += b.substr(C + 33 * N);
  const std::string before = fingerprint();
  // Reading such an image changes these global widths, so they are saved here and restored at the
  // end for the tests that follow.
  const std::int32_t pw = idstring_widths::ped_width_adj, iw = idstring_widths::id_width_adj;
  for (char version : {'2', 'r'}) {
    std::string image = old;
    // Position 18 is the digit after the V and position 20 the last digit, so the other branch
    // turns "V2.3" into "V2.2".
    if (version == 'r') image[18] = 'r';
    else image[20] = '2';
    kvtest::write_file("kv-v22.img", image);
    make_dataset(0, 70.0);
    Read r = read_image("kv-v22.img");
    EXPECT_EQ(r.data_read, 1) << version << r.out;
    EXPECT_EQ(fingerprint(), before) << version;
    // Later readers keep the widths of the image.
    EXPECT_EQ(idstring_widths::ped_width_adj, 20);
    EXPECT_EQ(idstring_widths::id_width_adj, 14);
  }
  idstring_widths::ped_width_adj = pw;
  idstring_widths::id_width_adj = iw;
}

// An image holding 14 automatic variables loads with the current 16 in
// slots 1-16 and its own loci from slot 17 on.
TEST(BinaryImage, AutomaticVariablesRepaired) {
  make_dataset(0, 20.0);
  const std::string before = fingerprint();
  // Moves m1 and q from slots 17 and 18 down to 15 and 16, over the last two automatic variables.
  // With nloci at 16, the table looks like one made when there were only 14 of them.
  for (std::size_t k = 15; k + 2 <= 18; ++k) {
    locus_data::loc[k] = locus_data::loc[k + 2];
    locus_data::loctyp[k] = locus_data::loctyp[k + 2];
    locus_data::locpos[k] = locus_data::locpos[k + 2];
    locus_data::map[k] = locus_data::map[k + 2];
    locus_data::group[k] = locus_data::group[k + 2];
  }
  locus_data::nloci = 16;
  write_image("kv-auto.img");
  make_dataset(0, 70.0);
  Read r = read_image("kv-auto.img");
  EXPECT_EQ(r.data_read, 1) << r.out;
  // The fingerprint was taken before the move, so a match means that m1 and q are back in slots 17
  // and 18 with their columns and map positions.
  EXPECT_EQ(fingerprint(), before);
  EXPECT_EQ(r.out.find("inconsistent"), std::string::npos) << r.out;
}

// The table as `ord m1 q` leaves it: the listed loci first, then a trait and
// a marker that it dropped, each still holding its columns.  The image
// counts them as what they are, so a locus declared after the reading gets
// columns of its own, not those of the dropped trait or marker.
TEST(BinaryImage, DroppedLociKeepTheirColumnsThroughTheImage) {
  if (scheme_lang::memsiz == 0) scheme_lang::init_scheme();
  ped_class::cleanup_peds(pedigree_data::work);
  psfix::build(pedigree_data::work,
               {{"fam1", {{"a", "", "", 1}, {"b", "", "", 2}, {"c", "a", "b", 2}}},
                {"fam2", {{"d", "", "", 1}, {"e", "", "", 2}}}},
               2, 4);
  ped_class::Ped_data& w = pedigree_data::work;
  for (int i = 1; i <= 5; ++i) {
    // Each cell has its own value: individual 3 has 23 in allele column 2, and the traits start
    // from 100 and 200. Columns that changed places would show.
    for (int q = 1; q <= 4; ++q) ped_class::glocus_el(w, i, q) = static_cast<std::int16_t>(10 * q + i);
    ped_class::plocus_el(w, i, 1) = 100.0 + i;
    ped_class::plocus_el(w, i, 2) = 200.0 + i;
  }
  w.numloc = {0, 0, 4, 2, 6};
  if (!locus_data::allocated()) locus_data::setup_loci(40);
  locus_data::nloci = 0;
  locus_data::setup_auto();
  // The listed loci hold the later columns, m1 allele columns 3-4 and q phenotype column 2, so the
  // order of the table is not the order of storage.
  add_locus("m1", 1, 3);
  add_locus("q", 9, 2);
  // Adding 16 to the type marks a locus as dropped, while its columns stay in use.
  add_locus("q2", 9 + 16, 1);
  add_locus("m2", 1 + 16, 1);
  write_image("kv-ordered.img");
  std::string before = fingerprint();
  // The fingerprint looks only at the first column of each kind, so the columns of the listed loci
  // are added by hand.
  for (int i = 1; i <= 5; ++i) before += " " + std::to_string(ped_class::glocus_el(w, i, 3)) + " " +
                                        std::to_string(ped_class::plocus_el(w, i, 2));
  make_dataset(0, 70.0);
  Read r = read_image("kv-ordered.img");
  EXPECT_EQ(r.data_read, 1) << r.out;
  EXPECT_EQ(r.out.find("inconsistent"), std::string::npos) << r.out;
  std::string after = fingerprint();
  for (int i = 1; i <= 5; ++i) after += " " + std::to_string(ped_class::glocus_el(w, i, 3)) + " " +
                                       std::to_string(ped_class::plocus_el(w, i, 2));
  EXPECT_EQ(after, before);
  // Still four allele and two phenotype columns. If the dropped loci were not counted, these would
  // be 2 and 1, and a new locus would be given columns already in use.
  EXPECT_EQ(w.numloc, (std::array<std::int32_t, 5>{0, 0, 4, 2, 6}));
}

// A write that fails (here on a file-size limit, as on a full disk) leaves
// the earlier image, plain or compressed, as it was and no temporary file.
TEST(BinaryImage, AFailedWriteKeepsTheEarlierImage) {
  make_dataset(0, 20.0);
  write_image("kv-keep.img");
  std::string gzname = text::pad("kv-keepc.img", 256);
  kvtest::capture([&] { binary_image::writebin(unit, 2, gzname, pedigree_data::work, 0); });
  const std::string plain = kvtest::read_file("kv-keep.img"), packed = kvtest::read_file("kv-keepc.img.gz");
  // The plain image must be longer than the 4096-byte limit set below, or the write would succeed
  // and the test would show nothing.
  ASSERT_GT(plain.size(), 4096u);
  ASSERT_GT(packed.size(), 0u);
  make_dataset(0, 70.0);  // another dataset, whose image would differ
  const bool told = kvtest::within_file_size(4096, [] {
    std::string a = text::pad("kv-keep.img", 256), b = text::pad("kv-keepc.img.gz", 256);
    const std::string out1 = kvtest::capture([&] { binary_image::writebin(unit, 1, a, pedigree_data::work, 0); });
    const std::string out2 = kvtest::capture([&] { binary_image::writebin(unit, 1, b, pedigree_data::work, 0); });
    // The compressed write reports the name without .gz, because it fails while the plain copy is
    // being made.
    const bool ok = out1.find("ERROR: Problem writing \"kv-keep.img\".\n") != std::string::npos &&
                    out2.find("ERROR: Problem writing \"kv-keepc.img\".\n") != std::string::npos &&
                    (out1 + out2).find("Wrote") == std::string::npos;
    // The lambda hands back only a bool, so the messages go through a file that the failure text
    // below can print.
    if (!ok) kvtest::write_file("kv-keep.out", out1 + out2);
    return ok;
  });
  EXPECT_TRUE(told) << "the failed writes were not reported:\n" << kvtest::read_file("kv-keep.out");
  EXPECT_EQ(kvtest::read_file("kv-keep.img"), plain);
  EXPECT_EQ(kvtest::read_file("kv-keepc.img.gz"), packed);
  EXPECT_FALSE(std::filesystem::exists("kv-keepc.img"));
  // rfind with start 0 matches only at the beginning of a name, so this looks for leftover files
  // whose names begin with ".kv-keep".
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_NE(e.path().filename().string().rfind(".kv-keep", 0), 0u) << e.path();
}

// A device is written directly and never removed; a compressed image, made
// through a temporary copy, is refused for it.  The devices are nodes made
// here (the null and the full device), so that a writer that removed its
// target could only remove them.
TEST(BinaryImage, DevicesAreNeverReplaced) {
  make_dataset(0, 20.0);
  // False for a regular file and for a missing one, so it notices a device that was replaced as
  // well as one that was removed.
  auto is_device = [](const char* name) {
    struct stat st {};
    return ::stat(name, &st) == 0 && S_ISCHR(st.st_mode);
  };
  // mknod fails when the name exists, so nodes left by an earlier run are removed first.
  std::remove("kv-null-dev");
  std::remove("kv-full-dev");
  // On Linux, device 1,3 takes and drops whatever is written, and 1,7 refuses each write as if the
  // disk were full. Making nodes needs privileges, and without them the test is skipped.
  if (::mknod("kv-null-dev", S_IFCHR | 0666, ::makedev(1, 3)) != 0 ||
      ::mknod("kv-full-dev", S_IFCHR | 0666, ::makedev(1, 7)) != 0)
    GTEST_SKIP() << "device nodes cannot be made here: skipped";
  std::string null_name = text::pad("kv-null-dev", 256);
  std::string out = kvtest::capture([&] { binary_image::writebin(unit, 1, null_name, pedigree_data::work, 0); });
  EXPECT_NE(out.find("Wrote  2 pedigrees, 5 individuals"), std::string::npos) << out;
  EXPECT_TRUE(is_device("kv-null-dev"));
  // Both ways of asking for compression, option 2 and a name ending in .gz, lead to the same
  // target and so to the same message.
  for (int compress : {2, 1}) {
    std::string name = text::pad(compress == 2 ? "kv-null-dev" : "kv-null-dev.gz", 256);
    out = kvtest::capture([&] { binary_image::writebin(unit, compress, name, pedigree_data::work, 0); });
    EXPECT_EQ(out, "ERROR: A compressed image cannot be written to \"kv-null-dev\", which is not a regular file.\n");
    EXPECT_TRUE(is_device("kv-null-dev"));
    EXPECT_FALSE(std::filesystem::exists("kv-null-dev.gz"));
  }
  std::string full = text::pad("kv-full-dev", 256);
  out = kvtest::capture([&] { binary_image::writebin(unit, 1, full, pedigree_data::work, 0); });
  // The whole output is compared, so neither a summary line nor a second message may come with the
  // error.
  EXPECT_EQ(out, "ERROR: Problem writing \"kv-full-dev\".\n");
  EXPECT_TRUE(is_device("kv-full-dev"));
  std::remove("kv-null-dev");
  std::remove("kv-full-dev");
}
