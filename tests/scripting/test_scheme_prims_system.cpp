// Services of the system and of the program: environment, files, clocks,
// the shell, version, gensym, environment-bound?, apropos and help.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundations/rndseed.hpp"
#include "foundations/rngs.hpp"
#include "foundations/timelib.hpp"
#include "scheme_prims_eval.hpp"

using prims_test::error_of;
using prims_test::run_eva;
using prims_test::value_of;

// Tests the primitives that reach outside the interpreter, such as the environment, files, clocks
// and the shell, and those that report on the program itself, such as version, symbols and help.
// Expected values come from the same source seen from C++: variables set with setenv, files
// written or read with streams, and the system time. Help is compared as text, in full for short
// answers and by its opening or by the joins between sections for long ones.
TEST(SchemePrimsSystem, EnvironmentAndFiles) {
  ::unsetenv("KV_PRIMS_UNSET");
  EXPECT_EQ(value_of("(getenv \"KV_PRIMS_UNSET\")"), "#f");
  ::setenv("KV_PRIMS_VAR", "some value  ", 1);
  // The trailing blanks of the value are cut off.
  EXPECT_EQ(value_of("(getenv \"KV_PRIMS_VAR\")"), "\"some value\"");
  ::setenv("KV_PRIMS_BLANK", "   ", 1);
  // A value of blanks only is reported like a variable that is not set.
  EXPECT_EQ(value_of("(getenv \"KV_PRIMS_BLANK\")"), "#f");
  EXPECT_EQ(value_of("(get-environment-variable \"KV_PRIMS_VAR\")"), "\"some value\"");
  EXPECT_EQ(error_of("(getenv 'x)"), "Expected <environment_variable_name>!");

  EXPECT_EQ(value_of("(file-exists? \"no-such-file.txt\")"), "#f");
  std::ofstream("present.txt") << "x\n";
  EXPECT_EQ(value_of("(file-exists? \"present.txt\")"), "#t");
}

TEST(SchemePrimsSystem, Clocks) {
  std::string d = value_of("(date)");
  EXPECT_EQ(d, "\"" + std::to_string(timelib::isodate()) + "\"");
  // Eight digits of the date and the two quotes make ten characters.
  EXPECT_EQ(d.size(), 10u);
  long long s = std::stoll(value_of("(current-second)"));
  // The clock may tick between the two readings, so up to two seconds of difference are accepted.
  EXPECT_LE(std::llabs(s - static_cast<long long>(std::time(nullptr))), 2);
  long long ns = std::stoll(value_of("(system-clock)"));
  // Whole division by 1000000000 turns the nanoseconds into seconds for the same comparison.
  EXPECT_LE(std::llabs(ns / 1000000000LL - static_cast<long long>(std::time(nullptr))), 2);
  EXPECT_EQ(value_of("(integer? (system-clock))"), "#t");
}

TEST(SchemePrimsSystem, SystemRunsACommand) {
  EXPECT_EQ(value_of("(system \"echo hello > shell-out.txt\")"), "#t");
  // The file is read straight after the call, so system must return only when the command has
  // finished.
  std::ifstream in("shell-out.txt");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "hello");
  EXPECT_EQ(error_of("(system 1)"), "Error -- first argument must be a string");
}

TEST(SchemePrimsSystem, NamesAndSymbols) {
  std::string v = value_of("(version)");
  // This has to stop the test: with fewer than 14 characters the unsigned v.size() - 14 below
  // would wrap round and substr would throw.
  ASSERT_GE(v.size(), 16u);
  EXPECT_EQ(v.substr(v.size() - 14), " Scheme 00015\"");

  std::string g = value_of("(gensym)");
  ASSERT_EQ(g.size(), 10u) << g;
  for (char c : g) EXPECT_TRUE(c >= 'a' && c <= 'z') << g;
  EXPECT_EQ(value_of("(symbol? (gensym))"), "#t");
  EXPECT_EQ(value_of("(eq? (gensym) (gensym))"), "#f");
  // New symbols come from the name generator, never the analyses' draws.
  rngs::set_rng_seeds(1, 2, 3);
  (void)value_of("(gensym)");
  // A draw would have moved the generator on, and the text would no longer show the seeds 1, 2 and
  // 3 set above.
  EXPECT_EQ(rndseed::seeds_text(), "Seeds for RNG (AS183)=     1     2     3");

  // The name may be a string or a symbol, trailing blanks are ignored, and a variable bound by let
  // counts as well.
  EXPECT_EQ(value_of("(environment-bound? \"car\")"), "#t");
  EXPECT_EQ(value_of("(environment-bound? 'car)"), "#t");
  EXPECT_EQ(value_of("(environment-bound? \"car  \")"), "#t");
  EXPECT_EQ(value_of("(environment-bound? \"no-such-variable-here\")"), "#f");
  EXPECT_EQ(value_of("(let ((local-var 1)) (environment-bound? 'local-var))"), "#t");
  EXPECT_EQ(error_of("(environment-bound? 1)"), "Expected <putative_variable_name>!");

  EXPECT_EQ(value_of("(apropos \"string-spl\")"), "string-split");
  EXPECT_EQ(value_of("(apropos 5)"), "");
}

TEST(SchemePrimsSystem, HelpTopics) {
  std::string loci = value_of("(help \"loci\")");
  // rfind with position 0 can match only at the start, so a result of 0 means that the output
  // begins with this text.
  EXPECT_EQ(loci.rfind("Kindrova locus dataset accessors (topic \"loci\"):\n", 0), 0u) << loci;
  EXPECT_EQ(loci.find("phenotype"), std::string::npos);
  // Topic names are matched without regard to case.
  EXPECT_EQ(value_of("(help \"LOCI\")"), loci);

  std::string stats = value_of("(help 'stats)");
  EXPECT_EQ(stats.rfind("Statistical procedures (topic \"stats\"):\n (pnorm <z>)", 0), 0u) << stats;

  // This topic prints one line break fewer than the unknown one below, so the two cases stay
  // distinct.
  EXPECT_EQ(run_eva("(help \"EGGS\")"), "\n\n");
  // A topic found nowhere prints one blank line.
  EXPECT_EQ(run_eva("(help \"zz\")"), "\n\n\n");

  // A word that is not a section name picks out the help lines containing it, so "sample" also
  // finds sample-seq.
  EXPECT_EQ(value_of("(help \"sample\")"),
            " (sample-seq <m> <n> ['replace]) n positions drawn from 0..m-1.\n"
            " (sample <list> <size> ['replace]) sample a list.\n"
            " (sample <list> <size> ['replace]) sample a list.");
  EXPECT_EQ(value_of("(help \"sort\")"), " (sort <list>) sort list of numbers.");

  // No file of the user's named like the old scratch file is touched.
  std::ofstream("kindrova.hlp") << "mine\n";
  value_of("(help \"format\")");
  std::ifstream in("kindrova.hlp");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "mine");
}

TEST(SchemePrimsSystem, HelpWithoutTopicListsEverything) {
  std::string all = run_eva("(help)");
  EXPECT_EQ(all, run_eva("(help \"\")"));
  EXPECT_EQ(all.rfind("\n\nKindrova Scheme (00015) is a minimal scheme interpreter.\n"
                      "It implements integer/flonum arithmetic and strings.\n (version) prints Kindrova version.\n",
                      0),
            0u)
      << all;
  // The last line of one section and the heading of the next are matched as one string, so the
  // sections must follow in this order without a blank line between them.
  EXPECT_NE(all.find("\n (system-clock) returns current time as nanoseconds since epoch.\n"
                     "Kindrova locus dataset accessors"),
            std::string::npos);
  EXPECT_NE(all.find("\n    for evaluation once you return to the usual Kindrova prompt.\n"
                     "Statistical procedures (topic \"stats\"):\n"),
            std::string::npos);
  EXPECT_NE(all.find("rnorm [<N>]) returns N draws from standardized normal\n\n"), std::string::npos);
  // Every line once: no line is printed a second time.
  EXPECT_EQ(all.find(" (sort <list>)"), all.rfind(" (sort <list>)"));
}

TEST(SchemePrimsSystem, HelpOnProcedures) {
  // Given a procedure instead of a name, help prints the text that belongs to it, as for run. A
  // lambda without such text gets its own hint, while car gets the same general hint as the number
  // 5.
  EXPECT_EQ(value_of("(help run)"), "run a Kindrova command");
  EXPECT_EQ(value_of("(help (lambda (x) x))"), "Function not self-documented. Try (help \"<name>\")");
  EXPECT_EQ(value_of("(help car)"), "Try (help) or (help \"<topic>\")");
  EXPECT_EQ(value_of("(help 5)"), "Try (help) or (help \"<topic>\")");
}
