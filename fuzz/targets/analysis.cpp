// The analyses: generated command lines run through the command loop on a
// small dataset read for each input (eight pedigrees, 28 members: a
// quantitative trait and a covariate, an affection, a categorical trait, a
// population number, an age, three SNPs, a multi-allele and an X-linked
// marker).  The input is text, one command a line.  A line runs only when
// every character is one of the command language's plain ones (no "$",
// "%", braces, ";", "#" or "\", and "/" only inside a word, never "..")
// and its first word is an analysis, a calculator, a setting of the
// analyses, a selection or an edit of the data in memory; any other first
// word that is no command goes to the expression path (`qt = 1e308`).
// Nothing reads or writes a file outside the scratch folder, and nothing
// runs the shell.
//
// Each command is bounded: the counts of the Monte Carlo and EM settings
// are held at most 200 (a line asking for more gets 200), at most 12 lines
// of at most 200 characters run, and no line starts after the input has
// used 3 s of processor time.  A command still running after 1.5 s of it
// gets a ctrl-C and must end within 2.5 s more (run_line); one that does
// not is a hang.  (The sanitizers make the code two to three times slower
// than the release build, whose long loops stop within about a second.)
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <vector>

#include "../harness.hpp"
#include "../targets.hpp"
#include "interpreter/dispatch.hpp"

namespace kv_fuzz {

namespace {

constexpr const char* declared[] = {"qt q", "cov q", "aff a", "cat c", "pop q", "age q",
                                "rs1 snp", "rs2 snp", "rs3 snp", "m1 m", "xs x"};

constexpr const char* families =
    "F1 1 x x m 12.07 0.25 1 a 1 25 C/A T/G A/A 1/3 1/1\n"
    "F1 2 x x f 9.73 0.54 1 c 1 39 C/A G/G A/G 1/2 1/1\n"
    "F1 3 1 2 m 9.11 -0.96 2 b 1 57 C/C T/G A/A 1/3 1/1\n"
    "F1 4 1 2 f x -0.82 1 a 1 52 A/A G/G A/A 2/3 1/1\n"
    "F1 5 1 2 f 9.09 -1.26 0 b 1 24 A/C G/G A/G 1/3 1/1\n"
    "F2 1 x x m 11.4 -0.6 1 b 1 30 A/C T/G A/G 3/4 2/2\n"
    "F2 2 x x f 11.91 0.53 0 b 1 76 A/C G/G G/A 2/4 2/2\n"
    "F2 3 1 2 f 11.7 1.19 1 b 1 73 A/C G/G G/A 2/4 2/2\n"
    "F2 4 1 2 m 9.12 -1.12 0 c 1 63 0/0 G/G A/A 3/4 2/2\n"
    "F3 1 x x m 10.69 0.14 2 b 1 30 A/C T/T G/G 1/4 2/2\n"
    "F3 2 x x f 11.94 -0.98 2 c 1 36 A/C G/G A/A 1/3 1/1\n"
    "F3 3 1 2 m 9.58 0.52 2 c 1 36 C/C T/G G/A 3/4 1/1\n"
    "F3 4 1 2 m 9.48 -0.73 2 a 1 42 C/A T/G G/A 0/0 1/1\n"
    "F3 5 1 2 f 9.28 -3.0 2 b 1 36 A/C T/G G/A 1/1 1/2\n"
    "F4 1 x x m 8.22 0.17 1 x 2 77 A/C T/T G/A 1/2 1/1\n"
    "F4 2 x x f 10.44 -0.87 1 b 2 45 A/C T/G A/G 2/4 1/2\n"
    "F4 3 1 2 f 11.41 1.05 1 a 2 71 A/A T/T G/A 1/2 1/2\n"
    "F4 4 1 2 f 10.15 -0.88 0 b 2 73 A/A T/T G/A 1/2 1/1\n"
    "F5 1 x x m 10.45 -1.35 2 a 2 29 A/A T/T G/A 1/2 2/2\n"
    "F5 2 x x f 10.88 0.12 1 c 2 21 C/A G/T G/A 1/2 1/2\n"
    "F5 3 1 2 m 13.74 x 2 b 2 28 A/A T/G A/A 1/1 2/2\n"
    "F5 4 x x f 8.3 -1.53 2 c 2 61 C/A T/T G/A 2/4 1/1\n"
    "F5 5 3 4 f 13.77 -0.12 2 c 2 47 A/C G/T A/G 1/4 1/2\n"
    "F5 6 3 4 m 8.84 0.94 1 b 2 41 A/A G/T A/A 1/4 1/1\n"
    "F5 7 1 2 f 9.87 0.52 1 c 2 72 A/C T/G G/G 1/2 1/2\n"
    "U1 1 x x f 11.25 -0.48 1 c 1 25 C/C G/T G/A 1/3 1/2\n"
    "U2 1 x x m 12.08 -0.04 2 c 2 28 C/A G/G G/A 1/4 2/2\n"
    "U3 1 x x f 8.67 -0.13 1 c 2 63 A/A G/G G/A 2/2 2/2\n";

// The first words (their first three letters) that run: the analyses and
// calculators, the selections and listings of counts, and the edits of
// the data in memory.
constexpr std::string_view commands[] = {
    "anc", "apm", "asp", "ass", "blo", "blu", "cas", "chi", "cho", "clr", "com", "cop", "cor", "cou",
    "cov", "dat", "dav", "del", "des", "dis", "dro", "edi", "fli", "fpm", "fre", "fst", "gen", "gpe",
    "gri", "grr", "hap", "hbd", "he1", "he2", "his", "hom", "hrr", "hwe", "ibd", "ibs", "imp", "int",
    "ito", "joi", "kap", "kee", "ken", "kin", "kru", "ld",  "lif", "lin", "llm", "lod", "loo", "lrt",
    "mcf", "mds", "mea", "mft", "mgt", "mit", "mix", "mql", "mul", "mzt", "nef", "nor", "nuc", "ord",
    "pac", "pca", "pch", "pee", "pen", "per", "plo", "pol", "pow", "pre", "pri", "pro", "pru", "qch",
    "qtl", "qua", "ran", "rar", "rec", "reg", "rel", "res", "sch", "sdt", "seg", "sel", "set", "sib",
    "sim", "sml", "snp", "sta", "str", "sub", "sum", "sur", "swa", "tab", "tdt", "tes", "tet", "tre",
    "twi", "typ", "und", "uni", "uns", "var", "vis", "wql", "yha", "cki"};

// The settings `set` may change: those of the analyses.
constexpr std::string_view settings[] = {
    "ana", "bat", "bur", "cha", "che", "chi", "dis", "emi", "epo", "err", "fba",
    "fre", "hre", "ibd", "imp", "inv", "ite", "jac", "kin", "lia", "mca", "mft",
    "min", "mis", "mod", "nha", "nsa", "opt", "ord", "ple", "pre", "roh", "see",
    "sex", "sml", "sta", "tdt", "tol", "tun", "twi", "uns", "wei", "ech"};

// The settings that are counts of replicates or iterations.
constexpr std::string_view counts[] = {"ite", "bur", "nsa", "bat", "emi",
                                                    "min", "cha", "mca", "nha"};
constexpr double largest_count = 200;

template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view word) {
  const std::string_view key = word.substr(0, 3);
  for (const std::string_view k : list)
    if (k == key) return true;
  return false;
}

bool plain(std::string_view line) {
  if (line.find("..") != std::string_view::npos) return false;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const auto ch = static_cast<unsigned char>(line[k]);
    if (std::isalnum(ch) != 0) continue;
    if (std::string_view(" _.+-*=<>(),:^\"'&|").find(static_cast<char>(ch)) != std::string_view::npos)
      continue;
    // "/" only between two characters of a word (a genotype, a quotient).
    if (ch == '/' && k > 0 && k + 1 < line.size() && line[k - 1] != ' ' && line[k + 1] != ' ' &&
        line[k + 1] != '/')
      continue;
    return false;
  }
  return true;
}

std::vector<std::string> split(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t b = line.find_first_not_of(' ', at);
    if (b == std::string_view::npos) break;
    const std::size_t e = std::min(line.find(' ', b), line.size());
    words.emplace_back(line.substr(b, e - b));
    at = e;
  }
  return words;
}

// The line that runs for an input line, or nothing.
std::string command_of(std::string_view line) {
  if (line.size() > 200 || !plain(line)) return {};
  std::vector<std::string> w = split(line);
  if (w.empty()) return {};
  // The commands the dispatch knows by a test of their own rather than a
  // key: the ends of input, help and the file listing.
  const std::string_view first = std::string_view(w[0]).substr(0, 3);
  if (first == "qui" || first == "sto" || first == "exi" || first == "hel" || first.substr(0, 2) == "by" ||
      w[0] == "ls")
    return {};
  if (!dispatch::is_command_word(w[0])) return std::string(line);  // an expression
  if (!listed(commands, w[0])) return {};
  if (w[0].substr(0, 3) == "set") {
    if (w.size() < 2 || !listed(settings, w[1])) return {};
    if (listed(counts, w[1])) {
      for (std::size_t k = 2; k < w.size(); ++k) {
        errno = 0;
        char* end = nullptr;
        const double v = std::strtod(w[k].c_str(), &end);
        if (end != w[k].c_str() && (std::isnan(v) || std::fabs(v) > largest_count)) w[k] = "200";
      }
    }
  }
  std::string out;
  for (const std::string& x : w) out += (out.empty() ? "" : " ") + x;
  return out;
}

}  // namespace

int analysis(const std::uint8_t* data, std::size_t size) {
  setup("analysis");
  // Nothing a command could wait for at the keyboard.
  if (const int none = ::open("/dev/null", O_RDONLY); none >= 0) {
    ::dup2(none, 0);
    ::close(none);
  }
  for (const char* locus : declared) command("set loc " + std::string(locus));
  put_file("fam.txt", families);
  command("rea ped fam.txt");
  command("run");
  command("set see 1");
  std::string_view all = as_text(data, size);
  const Watch watch;
  long spent = 0;
  for (int lines = 0; !all.empty() && lines < 12 && spent < 3000;) {
    const std::size_t end = std::min(all.find('\n'), all.size());
    const std::string_view row = all.substr(0, end);
    all.remove_prefix(std::min(end + 1, all.size()));
    const std::string line = command_of(row);
    if (line.empty()) continue;
    ++lines;
    spent += run_line(line, watch);
  }
  reset();
  return 0;
}

}  // namespace kv_fuzz
