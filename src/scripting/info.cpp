/*
 * Reports the build, the libraries and the current settings as labelled lines. Most values come
 * from the settings passed in, but the random seeds and the date epoch are read from shared
 * variables, so they show the state at the moment of the call. A plevel above 1 adds the compile
 * options and the zlib build flags.
 */
#include "scripting/info.hpp"

#include <bitset>
#include <cstdint>
#include <string_view>

#include <zlib.h>

#include "foundations/extras.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rndseed.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/zlib_streams.hpp"

namespace info {

#ifndef KINDROVA_COMPILER
// A build that defines this itself must give a string literal, because the report joins it to its
// label by literal concatenation.
#define KINDROVA_COMPILER "unknown compiler"
#endif

// The options that shape the build, as far as the compiler tells them.
#ifdef __OPTIMIZE__
#define KV_OPT_TEXT " -O"
#else
#define KV_OPT_TEXT " -O0"
#endif
#ifdef NDEBUG
#define KV_NDEBUG_TEXT " -DNDEBUG"
#else
// An empty literal, not an empty macro, keeps the choice explicit while adding nothing to the
// concatenation.
#define KV_NDEBUG_TEXT ""
#endif
// The language standard is fixed text here; the other two parts follow the macros above. An
// optimised build with NDEBUG gives "-std=c++20 -O -DNDEBUG".
#define KINDROVA_COMPILE_OPTIONS "-std=c++20" KV_OPT_TEXT KV_NDEBUG_TEXT

namespace {

std::string flag(int v) { return formatter::aw(v != 0 ? "T" : "F", 5); }
std::string count(int v) { return formatter::iw(v, 5); }
std::string seeds(std::int32_t a, std::int32_t b, std::int32_t c) {
  return " " + formatter::iw(a, 5) + " " + formatter::iw(b, 5) + " " + formatter::iw(c, 5);
}
std::string quoted_value(std::string_view s) { return "\"" + std::string(text::trim(s)) + "\""; }

}  // namespace

void info(const std::string& lin, const Info_settings& settings) {
  // These names bind by position, not by name. Reordering, adding or removing a member of
  // Info_settings must be matched here; swapping two int members would still compile and print
  // values under the wrong labels.
  const auto& [burnin, imp, iter, mapfun, minexc, plevel, model, haplevel, chek, errdrop, prompt,
               tdtpar, gui, twintrait, sexmarker, datadir, workdir] = settings;
  using outstream::line;
  line("Program version      = " + text::pad(extras::version(), 60));
  line();
  line("Compiler             = " KINDROVA_COMPILER);
  if (plevel > 1) line("Compile options      = " KINDROVA_COMPILE_OPTIONS);
  line("Multithreading       = single");
  line("Extra functionality  =  (zlib)");
  std::string zv(40, ' ');
  zlib_streams::zlib_version(zv);
  line("zlib version         = \"" + std::string(text::trim(zv)) + "\"");
  if (plevel > 1) {
    const unsigned long flags = zlibCompileFlags();
    // Leading zeros are cut: flags of 0x55 print as "1010101". With no bit set there is no '1' to
    // find, and "0" is printed.
    std::string bits = std::bitset<64>(flags).to_string();
    const std::size_t one = bits.find('1');
    bits = one == std::string::npos ? "0" : bits.substr(one);
    line("zlib compile options = \"" + bits + "\"");
    outstream::put(formatter::nx(22));
    zlib_streams::zlib_compileflags();
  }
  line("Max command length   = " + formatter::iw(static_cast<std::int64_t>(lin.size()), 5) +
       " characters");
  line("Simple Mendel checks = " + flag(chek));
  line("Imputation level     = " + count(imp));
  line("Drop incon. genotypes= " + count(errdrop));
  line("Maximum MC iterations= " + count(iter));
  line("Min numerator P-value= " + count(minexc));
  line("Burn-in MC iterations= " + count(burnin));
  line("Seeds for RNG (AS183)=" + seeds(rndseed::ix, rndseed::iy, rndseed::iz));
  line("Initial RNG seeds    =" + seeds(rndseed::initix, rndseed::initiy, rndseed::initiz));
  // "Allelic" carries two blanks so that both alternatives are nine characters wide.
  line(std::string("Marker effect model  = ") + (model == 2 ? "Genotypic" : "Allelic  "));
  // The setting works as a threshold: 2 prints T, 3 prints F.
  line("Multiple TDT/family  = " + flag(tdtpar < 3 ? 1 : 0));
  line("Show prompt string   = " + flag(prompt));
  line("Use GUI              = " + flag(gui));
  line("Output detail level  = " + count(plevel));
  line("Haplotype detail lvl = " + count(haplevel));
  line("MZ twin indicator    = " + quoted_value(twintrait));
  line("Sex inform marker    = " + quoted_value(sexmarker));
  line("Data file directory  = " + quoted_value(datadir));
  line("Work file directory  = " + quoted_value(workdir));
  line();
  line(std::string("        Map function = ") + (mapfun == 2 ? "Kosambi" : "Haldane"));
  // The epoch as yyyymmdd in nine digits (a leading zero for years below
  // 10000), in a field of 10.
  const double g = timelib::togreg(julian_epoch::epoch);
  // The sign is dropped before formatting, so a date before year 0 prints as plain digits;
  // 20000101 prints as " 020000101".
  const std::int64_t ymd = static_cast<std::int64_t>(g < 0 ? -g : g);
  line("   Julian date epoch = " + formatter::iw(ymd, 10, 9));
  line();
}

}  // namespace info
