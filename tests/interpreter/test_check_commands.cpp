// The checking, data and storage settings and the data checks as the
// interpreter carries them out: what each `set` word changes, and what
// `tes`, `mzt` and `imp sex` pass to the checks and leave in the dataset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kvtest.hpp"
#include "dataset/allele_frequencies.hpp"
#include "dataset/alleles_class.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/matrix_class.hpp"
#include "dataset/ped_class.hpp"
#include "dataset/pedigree_data.hpp"
#include "foundations/idhash_class.hpp"
#include "foundations/scanner.hpp"
#include "foundations/text.hpp"
#include "interpreter/dispatch.hpp"
#include "interpreter/interpreter_state.hpp"
#include "scripting/iobuff.hpp"

namespace {

using interpreter::missing;

// Runs single command lines through the installed dispatch chain inside the test process. The
// settings, the locus table and the dataset are globals that outlive a test, so SetUp puts them
// into a known state and some tests restore by hand what they change.
class CheckCommands : public testing::Test {
 protected:
  void SetUp() override {
    using namespace interpreter;
    // Words are counted from 1, as words[1] is the command itself, so the lists need one entry
    // more than maxwords.
    const std::size_t n = static_cast<std::size_t>(maxwords) + 1;
    words.assign(n, std::string(word_length, ' '));
    wtyp.assign(n, 0);
    wtag.assign(n, 0);
    expr.assign(n, {0.0, 0.0});
    // The table is allocated once per process; later tests find it there and only have its
    // contents reset.
    if (!locus_data::allocated()) locus_data::setup_loci(1000);
    // Names and records left by the test before must go first, or the loci declared next would
    // meet the old ones.
    idhash_class::cleanup_hash(locus_data::lochash);
    idhash_class::cleanup_hash(pedigree_data::hashtab);
    ped_class::cleanup_peds(pedigree_data::work);
    reset_values();
    // After this the first locus a test declares lands at index 17 and the next at 18, which is
    // where the tests look for them.
    locus_data::setup_auto();
    alleles_class::setup_freq(100, alleles_class::allele_buffer);
    alleles_class::setup_freq(10, alleles_class::fixfreq_buffer);
    plevel = 0;
    imp = 0;
    maxtry = 5000;
    sexcrit = 0.999;
    heterror = 0.001;
    namechek = 1;
    prompt = 1;
    iobuff::prompt_string = ">> ";
    matrix_class::mthresh = 0;
    // Clearing first keeps the chain from holding the commands twice when they were installed
    // before.
    dispatch::clear_commands();
    dispatch::install_commands();
  }
  // Leaves name checking, storage threshold, prompt and command chain as other fixtures in the
  // same process may expect them.
  void TearDown() override {
    interpreter::namechek = 1;
    matrix_class::mthresh = 0;
    iobuff::prompt_string = ">> ";
    dispatch::clear_commands();
  }

  // Does the work of the command loop for one line: blanks the buffer, so no tail of a longer
  // earlier line remains, splits it into words and sets the two keys before dispatching. Returns
  // what was printed, and the handler's outcome if asked.
  std::string run(const std::string& line, int* outcome = nullptr) {
    using namespace interpreter;
    iobuff::lin.assign(iobuff::line_length, ' ');
    text::assign(iobuff::lin, line);
    scanner::args(iobuff::lin, narg, words);
    // The keys are exactly three characters, cut or filled with blanks, so "error_drop" and "err"
    // select the same command.
    key1 = text::pad(words[1], 3);
    key2 = text::pad(words[2], 3);
    int o = -1;
    const std::string out = kvtest::capture([&] { o = dispatch::run_command(); });
    if (outcome != nullptr) *outcome = o;
    return out;
  }

  // Declares the loci, reads the file and runs the pipeline.
  void load(const std::string& records, const std::vector<std::string>& loci) {
    // The loci are declared before the file is read because its columns take their meaning from
    // the order of declaration.
    kvtest::write_file("fam.txt", records);
    for (const std::string& l : loci) run("set loc " + l);
    run("rea ped fam.txt");
    run("run");
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(interpreter::red, 1);
  }

  // Dataset index of individual id of pedigree ped.
  static std::int32_t person(const std::string& ped, const std::string& id) {
    // An individual's id is unique only within its pedigree, as F1 and F2 both have a 1, so both
    // names must match. pedno leads from the individual to the pedigree's name. Indices start at
    // 1, which leaves 0 to mean not found.
    const ped_class::Ped_data& w = pedigree_data::work;
    for (std::int32_t i = 1; i <= w.nobs; ++i) {
      const std::size_t k = static_cast<std::size_t>(w.pedno[static_cast<std::size_t>(i)]);
      if (text::rtrim(w.pedigree[k]) == ped && text::rtrim(w.id[static_cast<std::size_t>(i)]) == id)
        return i;
    }
    return 0;
  }
};

// Father 1/1 and mother 1/1 cannot have a 1/2 child (m1 of F1); F2 and the
// second marker are consistent.
const char* const two_families =
    "F1 1 x x m 1/1 1/2 3\n"
    "F1 2 x x f 1/1 1/1 4\n"
    "F1 3 1 2 f 1/2 1/1 5\n"
    "F2 1 x x m 1/2 1/1 6\n"
    "F2 2 x x f 2/2 2/2 7\n"
    "F2 3 1 2 m 1/2 1/2 8\n";

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

TEST_F(CheckCommands, OnlyTheWholeWordOffSwitchesAChecksOff) {
  using namespace interpreter;
  // Each setting starts at the opposite of the expected value, so a command that did nothing would
  // fail.
  chek = 0;
  run("set che offx");
  EXPECT_EQ(chek, 1);
  run("set che off");
  EXPECT_EQ(chek, 0);
  // Without a third word the command switches checking on.
  run("set che");
  EXPECT_EQ(chek, 1);
  sexchek = 0;
  EXPECT_EQ(run("set che sex"), "Sex checking/imputation on\n");
  EXPECT_EQ(sexchek, 1);
  EXPECT_EQ(run("set che sex off"), "Sex checking/imputation off\n");
  EXPECT_EQ(sexchek, 0);
  EXPECT_EQ(run("set che names off"), "Duplicate locus name checking off\n");
  EXPECT_EQ(namechek, 0);
}

TEST_F(CheckCommands, ErrorDroppingLevels) {
  const struct {
    const char* line;
    std::int32_t level;
  } cases[] = {{"set err on", 2}, {"set err off", 0}, {"set error_drop 3", 3}, {"set err", 0}};
  for (const auto& c : cases) {
    // No case sets level 7, so a line that left the level alone would be noticed; `set err`
    // without a word really does write 0.
    interpreter::errdrop = 7;
    EXPECT_EQ(run(c.line), "") << c.line;
    EXPECT_EQ(interpreter::errdrop, c.level) << c.line;
  }
}

TEST_F(CheckCommands, ImputationLevelsAndTheChecksTheyNeed) {
  const struct {
    const char* line;
    std::int32_t level;
    std::int32_t chek;  // checking was off before
    const char* note;
  } cases[] = {
      {"set imp", 0, 0, "NOTE:  Imputation off; start genotypes gene-dropped.\n"},
      {"set imp off", 0, 0, "NOTE:  Imputation off; start genotypes gene-dropped.\n"},
      {"set imp on", 1, 1, "NOTE:  Unequivocal genotypes imputed; start genotypes gene-dropped.\n"},
      {"set imp full", 2, 1, "NOTE:  Imputed start genotypes now printable/saveable.\n"},
      {"set imp lange", 3, 1,
       "NOTE:  Start genotypes to be sequentially imputed by Lange-Goradia.\n"},
      {"set imp sequential", 3, 1,
       "NOTE:  Start genotypes to be sequentially imputed by Lange-Goradia.\n"},
      {"set imp nil", -1, 0, "NOTE:  No start genotypes to be generated.\n"},
      {"set imp 5", 5, 1, "NOTE:  Imputation level set to   5.\n"},
      {"set imp -2", -2, 0, "NOTE:  Imputation level set to  -2.\n"},
  };
  for (const auto& c : cases) {
    // Checking starts off to show which levels switch it on: 1, 2, 3 and 5 do, while 0, -1 and -2
    // leave it off. The 9 is a level no case asks for.
    interpreter::chek = 0;
    interpreter::imp = 9;
    EXPECT_EQ(run(c.line), c.note) << c.line;
    EXPECT_EQ(interpreter::imp, c.level) << c.line;
    EXPECT_EQ(interpreter::chek, c.chek) << c.line;
  }
}

TEST_F(CheckCommands, SexTestThresholdsAreCappedAtOne) {
  using namespace interpreter;
  // 1.5 is cut to 1, while a second value of 0 leaves the miscall rate at its 0.001.
  EXPECT_EQ(run("set sex 1.5 0"),
            "\nNOTE:  Threshold prob for marker diagnosis of sex 1.0000\n"
            "       Expected X homozygote->heterozygote miscall rate 0.0010\n\n");
  EXPECT_DOUBLE_EQ(sexcrit, 1.0);
  EXPECT_DOUBLE_EQ(heterror, 0.001);
  // The cap holds for the second value too: 3 becomes 1.
  run("set sex 0.95 3");
  EXPECT_DOUBLE_EQ(sexcrit, 0.95);
  EXPECT_DOUBLE_EQ(heterror, 1.0);
  run("set sex mar XY");
  EXPECT_EQ(locus_data::sexmarker, text::pad("XY", 20));
  // Only the first letter of each word is kept.
  EXPECT_EQ(run("set sex cod Man Woman"), "\nNOTE:  Sexes written as male=\"M\" female=\"W\".\n\n");
  EXPECT_EQ(sexcode, "MW");
  // Put back by hand, as the records of the other tests write the sexes as m and f.
  sexcode = "mf";
}

TEST_F(CheckCommands, PromptWords) {
  using namespace interpreter;
  // "on" is no switch word here: it becomes the prompt text like any other word, filled to three
  // characters, and prompting is on as a result.
  run("set pro on");
  EXPECT_EQ(iobuff::prompt_string, "on ");
  EXPECT_EQ(prompt, 1);
  // "off" stops the prompting but keeps the text.
  run("set pro off");
  EXPECT_EQ(prompt, 0);
  EXPECT_EQ(iobuff::prompt_string, "on ");
  // A longer word is cut to three characters, and giving a text turns prompting on again.
  run("set pro kindrova");
  EXPECT_EQ(iobuff::prompt_string, "kin");
  EXPECT_EQ(prompt, 1);
}

TEST_F(CheckCommands, TheParentPrefixChangesOnlyBeforeData) {
  using namespace interpreter;
  // The prefix holds eight characters, so the rest of the word is cut off.
  EXPECT_EQ(run("set uns Dad_of_everyone"),
            "\nNOTE:  Dummy IDs for missing parents are prefixed \"Dad_of_e\".\n\n");
  EXPECT_EQ(unspecified, "Dad_of_e");
  // Setting the flag by hand is enough to look like a loaded dataset, with no file to read. The
  // refused command still reports the prefix in force.
  red = 1;
  EXPECT_EQ(run("set uns X"),
            "\nCan change prefix only before a dataset is read in.\n"
            "\nNOTE:  Dummy IDs for missing parents are prefixed \"Dad_of_e\".\n\n");
  EXPECT_EQ(unspecified, "Dad_of_e");
  red = 0;
  unspecified = text::pad("ZZ", 8);
}

TEST_F(CheckCommands, LiabilityClasses) {
  using namespace interpreter;
  run("set loc aff a");
  run("set loc lc q");
  // A class count of 0 is raised to 1.
  run("set lia aff lc 0");
  EXPECT_EQ(afflocus, 17);
  EXPECT_EQ(liablocus, 18);
  EXPECT_EQ(nliab, 1);
  EXPECT_EQ(afftrait, text::pad("aff", 20));
  // Three words clear the setting.
  run("set lia aff");
  EXPECT_EQ(afflocus, missing);
  EXPECT_EQ(liablocus, missing);
  run("set lia aff lc 4");
  EXPECT_EQ(nliab, 4);
  // The class variable must be quantitative.
  const std::string out = run("set lia lc aff 4");
  EXPECT_NE(out.find("ERROR: Could not find affection trait or liability class.\n"),
            std::string::npos);
  EXPECT_EQ(afflocus, missing);
  EXPECT_EQ(nliab, 1);
}

TEST_F(CheckCommands, VcfFieldNamesMissingFromTheLineAreBlank) {
  // The names are stored from index 1. Fields 3 and 4 held defaults before, so the blanks show
  // that a short line overwrites all four.
  run("set vcf AC AN");
  EXPECT_EQ(interpreter::vcf_fields[1], "AC");
  EXPECT_EQ(interpreter::vcf_fields[2], "AN");
  EXPECT_EQ(interpreter::vcf_fields[3], "");
  EXPECT_EQ(interpreter::vcf_fields[4], "");
  // The list is shared with other tests, so the usual names are written back.
  interpreter::vcf_fields = {"", "AC", "AN", "AC_Het", "AC_Hom"};
}

TEST_F(CheckCommands, FileStorageThreshold) {
  // The number may be given in exponent form.
  EXPECT_EQ(run("set vir 1e6"),
            "Switch to file storage for genotype data when 1000000 genotypes.\n");
  EXPECT_EQ(matrix_class::mthresh, 1000000);
  // Without a value the command only reports the threshold; it does not reset it.
  EXPECT_EQ(run("set vir"), "Switch to file storage for genotype data when 1000000 genotypes.\n");
  // A threshold of 0 means that there is none.
  EXPECT_EQ(run("set vir default"), "Always store genotype data in memory.\n");
  EXPECT_EQ(matrix_class::mthresh, 0);
}

TEST_F(CheckCommands, MemoryForMoreLociCountsEveryWordOfTheLine) {
  ped_class::Ped_data& w = pedigree_data::work;
  const std::int32_t geno = w.numcol[2];
  const std::int32_t pheno = w.numcol[3];
  // The free slots of the table. Asking for just this many markers would fit without growth, so
  // only by counting the traits as well must the table grow.
  const std::int32_t room = locus_data::capacity() - locus_data::nloci;
  // Asking for exactly the free slots plus ten traits needs ten more slots.
  run("set mem " + std::to_string(room) + "m 10q");
  // A marker takes two genotype columns, one per allele, and a trait takes one column.
  EXPECT_EQ(w.numcol[2], geno + 2 * room);
  EXPECT_EQ(w.numcol[3], pheno + 10);
  EXPECT_GE(locus_data::capacity(), locus_data::nloci + room + 10);
  EXPECT_EQ(run("set mem"), "Specify space to allocate eg 100m=100 markers.\n");
}

TEST_F(CheckCommands, DrawingLayout) {
  using namespace interpreter;
  // `fix` without numbers gives all four measures their default values.
  run("set dot fix");
  EXPECT_EQ(dotfixedsep, 1);
  EXPECT_DOUBLE_EQ(dotcrossings, 2.0);
  EXPECT_DOUBLE_EQ(dotnodesep, 0.1);
  EXPECT_DOUBLE_EQ(dotranksep, 0.5);
  EXPECT_DOUBLE_EQ(dotboxsize, 0.8);
  // The third number is 0 and the separation stays at 0.5, while the values around it are taken.
  run("set dot fix 3 0.2 0 0.4");
  EXPECT_DOUBLE_EQ(dotcrossings, 3.0);
  EXPECT_DOUBLE_EQ(dotranksep, 0.5);
  EXPECT_DOUBLE_EQ(dotboxsize, 0.4);
  // Numbers without `fix` switch the fixed separation off.
  run("set dot 2 0.1 0.5 0.8");
  EXPECT_EQ(dotfixedsep, 0);
  // Word 2 must be "dot" itself.
  EXPECT_NE(run("set dots fix").find("ERROR: token \"set\" not recognised."), std::string::npos);
  // The line that was not recognised changed nothing.
  EXPECT_EQ(dotfixedsep, 0);
  dotfixedsep = 1;
}

TEST_F(CheckCommands, PrespecifiedFrequenciesComeAndGo) {
  // Checking is off so that the impossible 1/2 child in F1 keeps its genotype and enters the
  // allele counts below.
  run("set che off");
  run("set imp nil");
  load(two_families, {"m1 m", "m2 m", "q1 q"});
  run("set fre m1 obs");
  EXPECT_EQ(interpreter::fixindex, 17);
  EXPECT_EQ(interpreter::fixmarker, text::pad("m1", 20));
  const alleles_class::Allele_data& f = alleles_class::fixfreq_buffer;
  ASSERT_EQ(f.nall, 2);
  // Alleles 1 1 1 1 1 2 | 1 2 2 2 1 2: seven 1s of twelve.
  EXPECT_NEAR(f.freqs[1], 7.0 / 12.0, 1e-12);
  // Without a source for the frequencies the command withdraws them again.
  EXPECT_EQ(run("set fre m1"), "Marker allele frequencies for \"m1\" no longer prespecified.\n");
  EXPECT_EQ(interpreter::fixindex, missing);
  // A trait has no alleles, so it is refused by type although its name is known.
  EXPECT_EQ(run("set fre q1"),
            "\nNOTE:  \"q1\" is inappropriate locus type for requested procedure.\n"
            "ERROR: Need to specify marker: \"q1\" is not an eligible marker name.\n");
}

// ---------------------------------------------------------------------------
// Test commands
// ---------------------------------------------------------------------------

TEST_F(CheckCommands, TesLocStoresTheRateOfPedigreesWithErrors) {
  // With checking and imputation off, loading leaves the inconsistent child in place for `tes loc`
  // to find.
  run("set che off");
  run("set imp nil");
  load(two_families, {"m1 m", "m2 m", "q1 q"});
  const std::string out = run("tes loc");
  // rfind at position 0 asks that the output begins with this note.
  EXPECT_EQ(out.rfind("\nNOTE:  inconsistency due child F1-3 at locus m1 {  1/2  }\n\n", 0), 0u);
  EXPECT_NE(out.find("Inconsistency between parent and child genotypes."), std::string::npos);
  using locus_data::locstat;
  EXPECT_DOUBLE_EQ(locstat[17], 0.5);  // 1 of 2 pedigrees
  EXPECT_DOUBLE_EQ(locstat[18], 0.0);
  // The trait at 19 is no marker, so it gets the missing value and not a rate of 0.
  EXPECT_DOUBLE_EQ(locstat[19], missing);
  EXPECT_EQ(locus_data::whichstat, text::pad("Mendelian error rate: \"tes loc\"", 60));
  EXPECT_EQ(locus_data::locstat_typ, 2);
  EXPECT_EQ(interpreter::nproblems, 1);
  // Listed markers only.
  EXPECT_EQ(run("tes loc m2"), "");
  // A new run replaces the whole column: m1 is not listed, so its earlier 0.5 gives way to
  // missing.
  EXPECT_DOUBLE_EQ(locstat[17], missing);
  EXPECT_DOUBLE_EQ(locstat[18], 0.0);
  EXPECT_EQ(locus_data::loctyp[17], 1);  // the table's own types are untouched
}

TEST_F(CheckCommands, TesLocWithErrorDroppingRemovesTheFamilysGenotypes) {
  run("set che off");
  run("set imp nil");
  load(two_families, {"m1 m", "m2 m"});
  // The same as level 2, which removes genotypes where a check fails.
  run("set err on");
  run("tes loc");
  // The check cannot tell which of the three genotypes is wrong, so father, mother and child all
  // lose theirs. Nothing inconsistent is left, hence no problems below.
  EXPECT_EQ(interpreter::ndiscard, 3);
  EXPECT_EQ(interpreter::nproblems, 0);
  const ped_class::Ped_data& w = pedigree_data::work;
  for (const char* id : {"1", "2", "3"}) {
    EXPECT_FALSE(ped_class::observed(person("F1", id), locus_data::locpos[17], w)) << id;
    // Only the marker in error is dropped; m2 of the same people stays, as does m1 in F2.
    EXPECT_TRUE(ped_class::observed(person("F1", id), locus_data::locpos[18], w)) << id;
  }
  EXPECT_TRUE(ped_class::observed(person("F2", "3"), locus_data::locpos[17], w));
}

TEST_F(CheckCommands, WithoutDataOnlyTheMapTestIsATestCommand) {
  run("set loc m1 m");
  // Without data no handler takes `tes loc`, so the line falls through to the expression path,
  // which reports its first word.
  const std::string out = run("tes loc");
  EXPECT_NE(out.find("ERROR: token \"tes\" not recognised."), std::string::npos);
  // The map test needs only the locus table, which exists before any dataset is read.
  EXPECT_NE(run("tes map").find("Testing current map"), std::string::npos);
  EXPECT_EQ(locus_data::whichstat, text::pad("map position duplicates", 60));
}

TEST_F(CheckCommands, TesWordsThatNameNoCheck) {
  run("set che off");
  load(two_families, {"m1 m", "m2 m"});
  // A single word that is no keyword cannot name an individual, which takes a pedigree and an id.
  EXPECT_EQ(run("tes a"), "ERROR: Need to specify keyword or pedigree plus individual ID.\n");
  // Here the individual is unknown, and in the next line the pedigree; both end in the same
  // message.
  EXPECT_EQ(run("tes F1 1 F1 9"), "Expected ped1 id1 ped2 id2.\n");
  EXPECT_EQ(run("tes F9 1 F1 3"), "Expected ped1 id1 ped2 id2.\n");
  EXPECT_NE(run("tes F1 1 F2 3").find("Comparing"), std::string::npos);
}

TEST_F(CheckCommands, TesLanZeroesTheCountsAndSkipsLociWithoutGenotypes) {
  run("set imp nil");
  // Each pair of parents with its child looks consistent alone, but the untyped father F must be
  // 1/1 from his own parents, so with a 2/2 mother the child C can only be 1/2, not 2/2.
  load(
      "P GF x x m 1/1 3\n"
      "P GM x x f 1/1 4\n"
      "P F GF GM m x/x 5\n"
      "P M x x f 2/2 6\n"
      "P C F M f 2/2 7\n",
      {"m m", "q1 q"});
  // Values other than 0 show that the command starts its counts afresh even when it has no marker
  // to work on.
  interpreter::nproblems = 7;
  interpreter::imputd = 7;
  // A trait named in the list has no genotype sets: it is left alone.
  std::string out = run("tes lan q1");
  EXPECT_EQ(out,
            "\nChecking for Mendelian inconsistencies using Lange-Goradia approach:\n"
            " Mendelian inconsistencies = 0\n"
            " Imputed genotyped         = 0\n");
  const std::int32_t c = person("P", "C");
  // The trait value of C, the last column of its record, is still 7.
  EXPECT_DOUBLE_EQ(ped_class::plocus_el(pedigree_data::work, c, locus_data::locpos[18]), 7.0);
  out = run("tes lan");
  EXPECT_NE(out.find("NOTE:  Mendelian inconsistency in pedigree P at locus \"m\"."),
            std::string::npos);
  EXPECT_NE(out.find("Multigenerational inconsistency between genotypes."), std::string::npos);
  EXPECT_GE(interpreter::nproblems, 1);
  // The printed count is compared with the stored one, because how many problems the method counts
  // here is not what the test fixes.
  const std::string count = std::to_string(interpreter::nproblems);
  EXPECT_NE(out.find(" Mendelian inconsistencies = " + count + "\n"), std::string::npos);
}

TEST_F(CheckCommands, MztNeedsAnIndicatorThatHoldsValues) {
  // Individuals 3 and 4 are the twins: both carry indicator 1, while the parents have 0.
  load(
      "T 1 x x m 0 1/2\n"
      "T 2 x x f 0 1/1\n"
      "T 3 1 2 f 1 1/2\n"
      "T 4 1 2 f 1 1/2\n",
      {"mz q", "m1 m"});
  EXPECT_EQ(run("mzt"), "ERROR: need to specify zygosity indicator.\n");
  // A marker as the twin indicator of `set twi` holds no indicator values.
  text::assign(locus_data::twintrait, "m1");
  EXPECT_EQ(run("mzt"), "ERROR: need to specify zygosity indicator.\n");
  // The twin trait is blanked so that the next line must take its indicator from its own words.
  locus_data::twintrait.assign(locus_data::name_length, ' ');
  const std::string out = run("mzt mz foo");
  // An unknown word is reported and skipped, and the check still runs.
  EXPECT_EQ(out.rfind("Skipping unknown keyword \"foo\".\n", 0), 0u);
  EXPECT_NE(out.find("MZ pairs"), std::string::npos);
  EXPECT_NE(out.find("Checked     1 twin pairs."), std::string::npos);
}

TEST_F(CheckCommands, ImpSexFillsTheMissingSexCodes) {
  // With sex checking off, loading leaves the unknown sexes missing, as the first expectation
  // confirms.
  run("set che sex off");
  load(
      "S 1 x x x 1/1\n"
      "S 2 x x x 1/2\n"
      "S 3 1 2 f 1/2\n",
      {"x1 x"});
  const ped_class::Ped_data& w = pedigree_data::work;
  EXPECT_EQ(w.sex[static_cast<std::size_t>(person("S", "1"))], missing);
  int outcome = -1;
  // The command takes exactly two words; with a third the line is not recognised.
  EXPECT_NE(run("imp sex extra", &outcome).find("ERROR: token \"imp\" not recognised."),
            std::string::npos);
  run("imp sex");
  // 1 is male and 2 is female: S 1 is the father of S 3 and homozygous at the X marker, S 2 is the
  // mother and heterozygous.
  EXPECT_EQ(w.sex[static_cast<std::size_t>(person("S", "1"))], 1);
  EXPECT_EQ(w.sex[static_cast<std::size_t>(person("S", "2"))], 2);
}

// ---------------------------------------------------------------------------
// Strand tests
// ---------------------------------------------------------------------------

TEST_F(CheckCommands, TesStrStoresTheStrandMixturePValue) {
  run("set che off");
  // m1 typed A/G by one source and C/T by the other; m2 has two alleles.
  load(
      "U 1 x x m A/G A/G\n"
      "V 1 x x m C/T G/G\n"
      "W 1 x x m C/C A/A\n"
      "X 1 x x m T/T A/G\n",
      {"m1 m", "m2 m"});
  // A and G are complemented to T and C, which leaves one pair of alleles at m1. The p-value below
  // comes from the four alleles before the repair: they allow 4 * 5 / 2 = 10 genotypes, and 10 - 4
  // = 6 degrees of freedom remain.
  EXPECT_EQ(run("tes str"), "Recoding \"m1\" A G to T C\n");
  using locus_data::locstat;
  // 10 genotype classes, 4 alleles: G = 6.2248 on 6 df.
  EXPECT_NEAR(locstat[17], 0.3985, 5e-5);
  // Two alleles give no sign of mixed strands here, so m2 is left without a p-value.
  EXPECT_DOUBLE_EQ(locstat[18], missing);
  EXPECT_EQ(locus_data::whichstat, text::pad("putative strand mixups", 60));
  EXPECT_EQ(locus_data::locstat_typ, 2);
  // The repair left C and T.
  alleles_class::Allele_data& b = alleles_class::allele_buffer;
  // Counts the alleles again from the dataset, to show that the genotypes themselves were recoded
  // and not only the report.
  freq(locus_data::locpos[17], locus_data::loctyp[17], 0, pedigree_data::work, b);
  ASSERT_EQ(b.nall, 2);
  // A letter allele is stored as 10000 plus its character code: C is 67 and T is 84.
  EXPECT_EQ(b.alleles[1], 10067);
  EXPECT_EQ(b.alleles[2], 10084);
}

TEST_F(CheckCommands, TesFliNeedsASourceTraitAndAMapFile) {
  // After the keyword `map` a file name must follow; this is checked without any data.
  EXPECT_EQ(run("tes fli map"), "ERROR: Expected name of a map file.\n");
  // Any other word is taken as the source trait, which can be looked up only in a loaded dataset.
  EXPECT_EQ(run("tes fli src"), "ERROR: Need to read in data first.\n");
  load("U 1 x x m A/G 1\n", {"m1 m", "src c"});
  EXPECT_NE(run("tes fli nosuch").find("ERROR: Expected marker source indicator variable."),
            std::string::npos);
}

}  // namespace
