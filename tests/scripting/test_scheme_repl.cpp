// The Scheme top level: the four ways in, what an error does in each, load,
// the end of the keyboard and interrupts.
#include <gtest/gtest.h>

#include "foundations/timelib.hpp"
#include "scheme_core_util.hpp"

using core_test::eva;
using core_test::KeyboardFrom;
using core_test::quiet_run;
using core_test::value_of;
using core_test::write_file;

namespace {

std::string interactive(int verbosity = 0) {
  core_test::ensure_scheme();
  testing::internal::CaptureStdout();
  scheme_lang::repl_scheme(1, verbosity);
  units::flush_all();
  return testing::internal::GetCapturedStdout();
}

std::string resume(int verbosity = 0) {
  testing::internal::CaptureStdout();
  scheme_lang::repl_scheme(4, verbosity);
  units::flush_all();
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(SchemeRepl, InteractiveUntilQuit) {
  KeyboardFrom kb("(+ 1 2)\n(quit)\n");
  EXPECT_EQ(interactive(), "\n%% 3\n%% Leaving scheme!\n");
  EXPECT_EQ(iobuff::prompt_string, ">> ");
}

TEST(SchemeRepl, InteractiveErrorStaysAtThePrompt) {
  KeyboardFrom kb("(car 1)\n(+ 2 2)\n(quit)\n");
  std::string out = interactive();
  EXPECT_NE(out.find("   At: \"(car 1)^\"\nError: Unable to car for a non-cons cell! \n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n%% 4\n%% Leaving scheme!\n"), std::string::npos) << out;
}

TEST(SchemeRepl, DatumMaySpanLinesAndStringsJoinWithOneBlank) {
  KeyboardFrom kb("(string-append \"ab\n cd\")\n(+ 1\n 2)\n(quit)\n");
  std::string out = interactive();
  EXPECT_NE(out.find("%% \"ab  cd\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("%% 3\n"), std::string::npos) << out;
}

TEST(SchemeRepl, CommentInsideAListIsSkippedToTheEndOfItsLine) {
  KeyboardFrom kb("(list 1 ; two (\n 3)\n(quit)\n");
  EXPECT_NE(interactive().find("(1 3)"), std::string::npos);
}

TEST(SchemeRepl, EndOfKeyboardLeavesTheDriver) {
  KeyboardFrom kb("(+ 1 2)\n");
  std::string out = interactive();
  EXPECT_NE(out.find("\n%% 3\n%% Exiting!\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Leaving scheme!"), std::string::npos) << out;
}

TEST(SchemeRepl, QuietInteractiveRunPrintsNoValues) {
  KeyboardFrom kb("(+ 1 2)\n(quit)\n");
  std::string out = interactive(-2);
  EXPECT_EQ(out.find('3'), std::string::npos) << out;
  EXPECT_NE(out.find("Leaving scheme!"), std::string::npos);
}

TEST(SchemeRepl, OneShotErrorsReturnToTheCommandLoop) {
  // Whatever the keyboard holds must not be read after an error in a
  // one-shot evaluation (eva, mac definitions, labels).
  KeyboardFrom kb("(display \"LEAKED\")\n(quit)\n");
  std::string out = eva("(car 1)");
  EXPECT_NE(out.find("Error: Unable to car for a non-cons cell!"), std::string::npos) << out;
  EXPECT_EQ(out.find("LEAKED"), std::string::npos) << out;
  EXPECT_EQ(out.find("%% "), std::string::npos) << out;

  out = quiet_run("(define rp-ok 1) (car '())");
  EXPECT_NE(out.find("   At: \"(define rp-ok 1) (car '())^ (quit)\""), std::string::npos) << out;
  EXPECT_NE(out.find("Error: Unable to car for a non-cons cell! \n"), std::string::npos) << out;
  EXPECT_EQ(out.find("LEAKED"), std::string::npos) << out;
  // Bindings made before the error stay.
  EXPECT_EQ(value_of("rp-ok"), "1");
}

TEST(SchemeRepl, QuietTextPrintsNothingButDefines) {
  EXPECT_EQ(quiet_run("(define rp-v \"5\") (display \"no\") (newline) 42"), "");
  EXPECT_EQ(value_of("rp-v"), "\"5\"");
}

TEST(SchemeRepl, ResumeContinuesAfterQuit) {
  std::string out = eva("(begin (display \"a\") (quit) (display \"b\") 'done)");
  EXPECT_EQ(out, "\na");
  out = resume();
  EXPECT_EQ(out, "bdone\n");
  // The appended (quit) of that text has been reached: nothing to resume.
  out = resume();
  EXPECT_EQ(out, "ERROR: There is no Scheme evaluation to resume.\n");
}

TEST(SchemeRepl, ResumeAtVerbosityTwoShowsThePosition) {
  // The whole datum has been read before it is evaluated.
  eva("(begin (quit) 'x)");
  std::string out = resume(2);
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), " Resuming at  17  of  24  characters, in\n") << out;
  EXPECT_NE(out.find(" \"(begin (quit) 'x)^ (quit)\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("x\n"), std::string::npos) << out;
}

TEST(SchemeRepl, InterruptEndsTheEvaluationBeforeTheNextStep) {
  core_test::ensure_scheme();
  interrupt::irupt = 1;
  std::string out = eva("(display \"never\")");
  interrupt::irupt = 0;
  EXPECT_EQ(out.find("never"), std::string::npos) << out;
}

TEST(SchemeRepl, LoadReadsAFileThenTheRestOfTheLine) {
  write_file("rp-load.scm", "(define rp-loaded 7)\n(+ rp-loaded 1)\n\"two\nlines\"");
  std::string out = eva("(load \"rp-load.scm\") (+ rp-loaded 2)");
  EXPECT_EQ(out,
            "\nLoading \"rp-load.scm\".\n"
            "\nrp-loaded\n"
            "8\n"
            "\"two lines\"\n"
            "Closing \"rp-load.scm\".\n"
            "9\n");
}

TEST(SchemeRepl, LoadErrors) {
  EXPECT_EQ(core_test::error_of("(load \"rp-none.scm\")"), "Unable to open \"rp-none.scm\"");
  EXPECT_EQ(core_test::error_of("(load 5)"), "load -- argument is not string");
  // An error inside a loaded file closes it and ends the evaluation.
  write_file("rp-bad.scm", "(car 5)\n(define rp-after 1)\n");
  std::string out = eva("(load \"rp-bad.scm\")");
  EXPECT_NE(out.find("Error: Unable to car for a non-cons cell!"), std::string::npos) << out;
  EXPECT_EQ(scheme_lang::infp, 5);
  EXPECT_EQ(core_test::error_of("rp-after"), "Unbound variable rp-after");
}

TEST(SchemeRepl, DefinitionWhileAnEvaluationWaitsKeepsItResumable) {
  // As when `run` passes a `mac` command: the mode 3 text runs in between,
  // and `eval resume` still continues the waiting evaluation.
  std::string out = eva("(begin (display \"a\") (quit) (display rp-nested) 'end)");
  EXPECT_EQ(out, "\na");
  EXPECT_EQ(quiet_run("(define rp-nested \"n\")"), "");
  EXPECT_EQ(resume(), "nend\n");
}
