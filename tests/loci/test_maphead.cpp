/*
 * Checks how the layout of a map file is guessed from its first lines and its suffix, and how
 * marker names and alleles are taken out of GTF attributes. The layout table writes each sample,
 * runs maphead on the open port, compares every column number and the units, and then reads again
 * to prove that the port was rewound. The suffix and attribute tests work on plain strings and
 * need no file. Output strings are passed in at a fixed width, and that width decides whether a
 * value is padded, cut or refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "foundations/fileio.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"
#include "foundations/filehint.hpp"
#include "loci/gtftools.hpp"
#include "loci/maphead.hpp"

namespace {

// One row of the layout table. The file names differ from row to row because the suffix is itself
// an input: most rows use .txt, which gives no hint, so that the content alone must decide.
struct Case {
  const char* file;      // name, whose suffix may give the hint
  const char* content;
  maphead::Map_layout want;       // read_error unused
  const char* note;      // part of the output ("" for none at verbosity 1)
};

// Builds the expected layout in the order format, name, chromosome, coordinate, position, units; a
// column of 0 means that the file has none. As the rows show, format 0 stands for binary files, 1
// for plain columns, 2 for MENDEL, 3 for GTF, 4 for VCF and 5 for .bim.
maphead::Map_layout layout(int format, int name, int chr, int coord, int pos, int units) {
  maphead::Map_layout m;
  m.format = format;
  m.name = name;
  m.chromosome = chr;
  m.coordinate = coord;
  m.position = pos;
  m.units = units;
  return m;
}

class MapheadTable : public testing::TestWithParam<Case> {};

// The open is asserted, not just expected, since the reads after it would mean nothing on a port
// that failed to open. Units 3 go in as the request, so a 5 in the result shows that maphead
// changed them.
TEST_P(MapheadTable, GuessesTheLayoutAndRewinds) {
  const Case& c = GetParam();
  kvtest::write_file(c.file, c.content);
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(c.file, port, "r", ios);
  ASSERT_EQ(ios, 0);
  std::string line(512, ' ');
  std::vector<std::string> words(11, std::string(40, ' '));
  maphead::Map_layout got;
  const std::string out = kvtest::capture([&] { got = maphead::maphead(port, 3, 0, line, words, 1); });
  EXPECT_EQ(got.format, c.want.format) << c.content;
  EXPECT_EQ(got.name, c.want.name) << c.content;
  EXPECT_EQ(got.chromosome, c.want.chromosome) << c.content;
  EXPECT_EQ(got.coordinate, c.want.coordinate) << c.content;
  EXPECT_EQ(got.position, c.want.position) << c.content;
  EXPECT_EQ(got.units, c.want.units) << c.content;
  // An empty note demands complete silence at verbosity 1; otherwise the note only has to occur
  // somewhere in the output.
  if (*c.note == '\0') {
    EXPECT_EQ(out, "") << c.content;
  } else {
    EXPECT_NE(out.find(c.note), std::string::npos) << c.content << "\n" << out;
  }
  // The next read returns the first line again.
  std::string again(512, ' ');
  // The caller reads the data through the same port, so a guess that consumed lines would lose the
  // first markers. The line is compared up to its newline after trimming the padding of the
  // buffer.
  fileio::readline(port, again, ios);
  EXPECT_EQ(ios, 0);
  const std::string content(c.content);
  EXPECT_EQ(std::string(text::rtrim(again)), content.substr(0, content.find('\n')));
  fileio::close_port(port, ios);
}

// Small differences decide a row. A genetic position of 0 in m1 sends the reader to the base pair
// column 4 with units 5, while 0.52 in m2 keeps column 3 and units 3. In m5 and m6 the word 1 can
// be a chromosome and 12345 cannot, which settles the order; in m7 both 5 and 20 could be one, so
// only name and position are assumed. The single word in m17 means MENDEL because one number
// follows, but three words follow in m18. Where the first line is a heading, as in m19, the second
// decides.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MapheadTable,
    testing::Values(
        Case{"m1.txt", "1\trs1\t0\t12345\tA\tG\n", layout(5, 2, 1, 4, 4, 5),
             "NOTE:  Reading as a PLINK .bim format."},
        Case{"m2.txt", "1\trs1\t0.52\t12345\tA\tG\n", layout(5, 2, 1, 4, 3, 3),
             "NOTE:  Reading as a PLINK .bim format."},
        Case{"m3.txt", "1 rs1 0 12345 I D\n", layout(1, 2, 1, 4, 4, 5),
             "NOTE:  Guessed PLINK format; chr, name, pos (cM), coord (bp)."},
        Case{"m4.bim", "rs1 rs1 rs1 rs1\nrs2 rs2 rs2 rs2\n", layout(1, 2, 1, 4, 4, 5), "Guessed PLINK format"},
        Case{"m5.txt", "rs1 1 12345\n", layout(1, 1, 2, 0, 3, 3),
             "NOTE:  Guessed name, chr, position."},
        Case{"m6.txt", "rs1 12345 1\n", layout(1, 1, 3, 0, 2, 3),
             "NOTE:  Guessed name, position, chr."},
        Case{"m7.txt", "rs1 5 20\n", layout(1, 1, 0, 0, 2, 3), "NOTE:  Guessed name, position."},
        Case{"m8.txt", "chr7 rs1 12.5\n", layout(1, 2, 1, 0, 3, 3), ""},
        Case{"m9.txt", "rs1 MT 12.5\n", layout(1, 1, 2, 0, 3, 3),
             "NOTE:  Guessed name, chr, position."},
        Case{"m10.txt", "X rs1 12.5\n", layout(1, 2, 1, 0, 3, 3),
             "NOTE:  Guessed to be a MERLIN map file."},
        // A text header beginning with a capital C is no binary CDF file.
        Case{"m11.txt", "CHROMOSOME MARKER POSITION\n1 rs1 12.5\n", layout(1, 2, 1, 0, 3, 3),
             "NOTE:  Guessed to be a MERLIN map file."},
        Case{"m12.txt", "C\x01\x02\x03\x04 rest\n",
             layout(0, 1, 0, 0, 2, 3), "NOTE:  An Affy XDA format CDF file v4."},
        Case{"m13.txt", "l\x1b\x01\n", layout(0, 1, 0, 0, 2, 3), "NOTE:  A PLINK .bed file."},
        Case{"m14.txt", "#CHROM POS ID REF ALT\n", layout(4, 3, 1, 2, 2, 3), ""},
        Case{"m15.txt", "##fileformat=VCFv4.2\n", layout(4, 3, 1, 2, 2, 3),
             "NOTE:  Reading as a VCF file."},
        Case{"m16.txt", "##gff-version 3\n", layout(3, 1, 1, 4, 2, 3),
             "NOTE:  Reading as a GTF file."},
        Case{"m17.txt", "rs1\n12.5\n", layout(2, 1, 0, 0, 2, 3),
             "NOTE:  Guessed to be a MENDEL map file."},
        Case{"m18.txt", "rs1\n1 2 3\n", layout(1, 1, 0, 0, 2, 3), ""},
        Case{"m19.txt", "name pos\n12.5 rs1\n", layout(1, 2, 0, 0, 1, 3), ""},
        Case{"m20.txt", "rs1 rs2 rs3 rs4\nrs5 rs6 rs7 rs8\n", layout(1, 1, 0, 0, 2, 3),
             "NOTE:  Did not recognize format! Trying name, position."},
        Case{"m21.txt", "rs1 7 12345 A\n", layout(1, 1, 2, 3, 3, 5),
             "NOTE:  Guessed name, chr, coord (bp), alleles etc."}));

TEST(Maphead, AnEmptyFileIsAReadError) {
  kvtest::write_file("empty.map", "");
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port("empty.map", port, "r", ios);
  ASSERT_EQ(ios, 0);
  std::string line(512, ' ');
  std::vector<std::string> words(11, std::string(40, ' '));
  maphead::Map_layout got;
  const std::string out = kvtest::capture([&] { got = maphead::maphead(port, 3, 0, line, words, 0); });
  // With no line to judge, the flag is what tells the caller to stop: format still holds the
  // ordinary value 1 and cannot reveal the failure. The error is printed even at verbosity 0.
  EXPECT_TRUE(got.read_error);
  EXPECT_EQ(got.format, 1);
  EXPECT_EQ(out, "ERROR: io error in map file.\n");
  fileio::close_port(port, ios);
}

TEST(Extsuffix, LastSuffixPaddedOrCut) {
  EXPECT_EQ(filehint::extsuffix("a.bim", 3), "bim");
  EXPECT_EQ(filehint::extsuffix(".bim", 3), "bim");
  // Only the text after the last dot counts, so a compressed VCF yields "gz " and not vcf. The
  // result has exactly the requested width, padded with blanks or cut, which makes gtf2 pass as
  // gtf.
  EXPECT_EQ(filehint::extsuffix("a.vcf.gz", 3), "gz ");
  EXPECT_EQ(filehint::extsuffix("noname", 3), "   ");
  EXPECT_EQ(filehint::extsuffix("a.", 3), "   ");
  EXPECT_EQ(filehint::extsuffix("a.gtf2", 3), "gtf");
}

TEST(GetVarinfo, NameAndAllelesFromTheAttributes) {
  // The widths set the limits: 40 characters for the name and 3 for each allele. The same strings
  // are used for both calls, so the second also shows that old contents are replaced.
  std::string name(40, ' '), ref(3, ' '), alt(3, ' ');
  EXPECT_EQ(gtftools::get_varinfo("1\tsrc\tSNV\t100\t100\t.\t+\t.\tID=1;Dbxref=dbSNP:rs123;"
                                  "Reference_seq=A;Variant_seq=GT;marker_id",
                                  name, ref, alt),
            status::ok);
  // marker_id without "=" takes the whole attribute, overwriting the Dbxref.
  EXPECT_EQ(std::string(text::rtrim(name)), "marker_id");
  EXPECT_EQ(ref, "A  ");
  EXPECT_EQ(alt, "GT ");
  EXPECT_EQ(gtftools::get_varinfo("1\ts\tt\t5\t5\t.\t+\t.\tDbxref;ref_allele=C;alt_allele=TTTT",
                                  name, ref, alt),
            status::ok);
  // A Dbxref without a value gives no name, and the marker_id left from the first call must be
  // blanked, or this line would be matched to the wrong marker.
  EXPECT_EQ(name, std::string(40, ' '));
  EXPECT_EQ(ref, "C  ");
  // The four letters TTTT are cut to the width of 3 and the status is still ok; alleles may be
  // shortened, names may not.
  EXPECT_EQ(alt, "TTT");
}

// A line whose marker name or attribute column does not fit is refused, not
// read as the shorter name it would be cut to.
struct CutCase {
  const char* what;
  std::string attributes;
  int status;
};

class GetVarinfoCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(GetVarinfoCut, RefusesWhatDoesNotFit) {
  const CutCase& c = GetParam();
  std::string name(40, ' '), ref(3, ' '), alt(3, ' ');
  // Eight fixed columns come first, so the attributes of the row form the ninth, the one
  // get_varinfo takes apart.
  const std::string line = "1\ts\tSNV\t5\t5\t.\t+\t.\t" + c.attributes;
  EXPECT_EQ(gtftools::get_varinfo(line, name, ref, alt), c.status) << c.what;
  if (c.status == status::ok) {
    // An accepted name must fill all 40 characters, which shows that it arrived whole; for a
    // refused line the contents of the name are not looked at.
    EXPECT_EQ(text::len_trim(name), 40u) << c.what;
  }
}

// The limit is tested on both sides, 40 characters accepted and 41 refused, for each of the two
// attributes that can carry the name. In the fourth row the name would fit, but the Note behind it
// overflows the column, and the whole line is refused because a later marker_id could have been
// lost. The last row has an overlong allele that is cut without changing the status.
INSTANTIATE_TEST_SUITE_P(
    Rows, GetVarinfoCut,
    ::testing::Values(
        CutCase{"name that just fits", "Dbxref=dbSNP:" + std::string(40, 'r'), status::ok},
        CutCase{"Dbxref name one too long", "Dbxref=dbSNP:" + std::string(41, 'r'), status::too_small},
        CutCase{"marker_id one too long", "marker_id=" + std::string(41, 'm'), status::too_small},
        CutCase{"attributes past the column buffer",
                "Dbxref=dbSNP:" + std::string(40, 'r') + ";Note=" + std::string(3000, 'x'),
                status::too_small},
        CutCase{"long allele is cut as before, not refused",
                "marker_id=" + std::string(40, 'm') + ";Variant_seq=" + std::string(100, 'A'),
                status::ok}));

}  // namespace
