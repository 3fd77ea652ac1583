// Services of the operating system and of the program: system, date and
// clocks, environment variables, files, the terminal test, dir, apropos,
// help, version, gensym and environment-bound? (opcodes 149, 157-168).
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundations/extras.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/rngs.hpp"
#include "foundations/string_utilities.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "scripting/scheme/scheme_lang.hpp"
#include "scripting/scheme/scheme_prim_util.hpp"

namespace scheme_lang {
namespace {

// The help texts, one line per entry.
const std::vector<std::string_view> general_text = {
    "Kindrova Scheme (00015) is a minimal scheme interpreter.",
    "It implements integer/flonum arithmetic and strings.",
    " (version) prints Kindrova version.",
    " (apropos <string>) lists the symbols whose names contain the string.",
    " (environment-bound? <name>) tests whether a variable of that name is bound.",
    " (help [<topic>|<procedure>]) prints help on a topic or on a procedure.",
    " (file-exists? <filename>) tests whether a file of that name exists.",
    " (open-input-file <filename>) opens a file for reading and returns its port.",
    " (close-input-port <port>) closes a port.",
    " (read-line [<port>]) reads one line from a port or from the keyboard.",
    " (format [<target>] <fmt string> args...) formatted output: ~a ~s ~d ~f ~g ~x ~%.",
    " (string-split <string> [<delimiters>]) splits a string into a list of fields.",
    " (substring? <pattern> <string>) position of pattern in string, or #f.",
    " (seq [<start>] <end> [<step>]) list of integers from start to end.",
    " (make-list <n> <x>) list of n copies of x.",
    " (list-select <list> <index>|<indices>) elements at positions counted from 0.",
    " (which <list>) positions of the elements that are true.",
    " (sample-seq <m> <n> ['replace]) n positions drawn from 0..m-1.",
    " (sample <list> <size> ['replace]) sample a list.",
    " (stats <list>) count, missing, mean, variance, minimum and maximum.",
    " (sort <list>) sort list of numbers.",
    " (rank <list>) ranks of a list of numbers.",
    " (order <list>) positions of a list of numbers in ascending order.",
    " (quantile <list> <p>|<list of p>) empirical quantiles of a list of numbers.",
    " (differences <list>) differences between successive numbers.",
    " (filter <test> <list>) the elements for which the test holds.",
    " (duplicated <list>) position of the first earlier equal element, or #f.",
    " (unique <list>) the list without repeated elements.",
    " (intersect <list1> <list2>) elements of list1 that are also in list2.",
    " (setdiff <list1> <list2>) elements of list1 that are not in list2.",
    " (union <list1> <list2>) elements that are in either list.",
    " (system <command>) runs a command of the operating system.",
    " (getenv <name>) value of an environment variable, or #f.",
    " (isatty?) tests whether input comes from a terminal.",
    " (date) today's date as CCYYMMDD.",
    " (current-second) current time as seconds since epoch.",
    " (system-clock) returns current time as nanoseconds since epoch.",
};

// Printed whole for the topic "loci" and searched line by line for other topics. An entry begins
// with a blank and a parenthesis, which search_help relies on to recognise a documented name.
const std::vector<std::string_view> locus_text = {
    "Kindrova locus dataset accessors (topic \"loci\"):",
    " (ls [<type>]) names of the loci of a type.",
    " (nloci [<type>]) number of loci of a type.",
    " (loc <locus>...) names of loci given by number or name.",
    " (loc-set! <locus> <name>) renames a locus.",
    " (lochash-update!) rebuilds the index of locus names.",
    " (locord <locus>...) table slot numbers of loci.",
    " (locnotes <locus>...) notes of loci.",
    " (locnotes-set! <locus> <notes>) sets the notes of a locus.",
    " (loctyp <locus>...) type letters of loci.",
    " (loctyp-set! <locus> <type>) changes the type of a locus.",
    " (locrank <locus>...) places of loci in the ranking of the statistics.",
    " (map-position <locus>...) map positions of loci.",
    " (map-position-set! <locus> <position>) sets the map position of a locus.",
    " (chromosome <locus>...) chromosome codes of loci.",
    " (chromosome-set! <locus> <code>) sets the chromosome code of a locus.",
    " (locstat <locus>...) statistics of loci, #f where unset.",
    " (locstat-set! <locus> <value>) sets the statistic of a locus.",
    " (locstat-init! [<title>] [<kind>]) opens a new statistic for all loci.",
    " (stat-result [<selector>]) a value of the last results (P-value, statistics, likelihoods).",
};

// The last entry runs over two lines. The search takes each line by itself, so a word in the
// second one brings up that line without its head.
const std::vector<std::string_view> pheno_text = {
    "Kindrova phenotype dataset accessors (topic \"phenos\"):",
    " (nobs) number of individuals.",
    " (npeds) number of pedigrees.",
    " (nactpeds) number of active pedigrees.",
    " (active-status) activity levels of all pedigrees.",
    " (set-active-status! <pedigree> <level>) sets the activity level of a pedigree.",
    " (active-pedigrees [<pedigree>...]) names of the active pedigrees.",
    " (pedigrees [<pedigree>...]) names of the pedigrees.",
    " (pedigree-size [<pedigree>...]) sizes of pedigrees.",
    " (pedigree-members [<pedigree>...]) indices of the members of pedigrees.",
    " (individual-pedigree [<index>...]) pedigree numbers of individuals.",
    " (individual-name [<individual>...]) IDs of individuals.",
    " (set-individual-name! <individual> <id>) renames an individual.",
    " (individual-index [<individual>...]) indices of individuals.",
    " (father [<index>...]) indices of the fathers, 0 when unknown.",
    " (mother [<index>...]) indices of the mothers, 0 when unknown.",
    " (imztwin [<index>...]) indices of the monozygous co-twins, 0 when none.",
    " (sex [<individual>...]) sex letters of individuals.",
    " (set-sex! <individual> <sex>) sets the sex of an individual.",
    " (data <locus> [<individual>...]) values of a locus for individuals.",
    " (set-data! <individual> <locus> <value>) sets a value of an individual.",
    " (data-counts <locus>...) counts of the values of loci.",
    " (allele-freqs <locus>...) allele frequencies of markers.",
    " (run <command>) runs a Kindrova command and returns to Scheme.",
    " (pass-command <command>...) passes commands to the Kindrova interpreter",
    "    for evaluation once you return to the usual Kindrova prompt.",
};

// Several procedures share a line here, which is why search_help keeps looking for a name after
// its first hit in a line.
const std::vector<std::string_view> stats_text = {
    "Statistical procedures (topic \"stats\"):",
    " (pnorm <z>) (qnorm <p>) (fp <f> <df1> <df2>)",
    " (pchisq <x2> <df> [<ncp>]) (qchisq <p> <df>)",
    " (bivnor <p1> <p2> <r>) (pmvnorm <p> <dir> <cor> ['genz])",
    " (pgamma <x> <p>) (lgamma <x>)",
    " (random [<M>]) returns integer from 1..M or float from 0..1",
    " (rnorm [<N>]) returns N draws from standardized normal",
};

void print_text(const std::vector<std::string_view>& lines) {
  for (std::string_view l : lines) outstream::line(text::rtrim(l));
}

// The topic search runs over the texts in memory, so no file of the user's
// is ever touched.
void search_help(const std::string& topic) {
  // The order of this array is the order in which hits are printed.
  const std::vector<std::string_view>* texts[] = {&general_text, &locus_text, &pheno_text,
                                                  &stats_text};
  std::string pattern = "*" + topic + "*";
  outstream::line();
  // Counts the lines of the first pass. A single hit already stands alone on the screen, so the
  // second pass, which picks out the exact entries, is run only from two hits up.
  int matched = 0;
  for (auto* tx : texts)
    for (std::string_view l : *tx)
      if (string_utilities::strfind(pattern, l, 2)) {
        outstream::line(text::rtrim(l));
        ++matched;
      }
  if (matched < 2) return;
  // Lines that document a procedure of that very name come once more.
  std::string open = " (" + topic;
  for (auto* tx : texts)
    for (std::string_view l : *tx) {
      // A hit that is only the beginning of a longer name does not end the search, which resumes
      // one character on. For "qnorm" the entry is found in the middle of the line that begins
      // with pnorm.
      for (std::size_t k = l.find(open); k != std::string_view::npos; k = l.find(open, k + 1)) {
        std::size_t after = k + open.size();
        // The name must end here: "sample" accepts " (sample <list>" but not " (sample-seq", where
        // a hyphen follows.
        if (after < l.size() && (l[after] == ')' || l[after] == ' ')) {
          outstream::line(text::rtrim(l));
          // One repeat per line is enough, even when the name occurs in it again.
          break;
        }
      }
    }
}

// Accepts a procedure, a topic as string or symbol, or nothing. The help itself is printed, and
// each path returns un.
void help_prim() {
  int a = arg1();
  if (is_closure(a)) {
    // A closure documents itself by having a string as the first expression of its body, and that
    // string is what gets printed.
    int body = cdr(car(a));
    if (is_pair(body) && is_string(car(body)))
      outstream::line(std::string(chars_of(car(body))));
    else
      outstream::line("Function not self-documented. Try (help \"<name>\")");
    s_return(un);
    return;
  }
  // nil is let through and leaves the topic empty, which is the plain (help) call. Other types get
  // a hint and not an error.
  if (!is_string(a) && !is_symbol(a) && a != nil) {
    outstream::line("Try (help) or (help \"<topic>\")");
    s_return(un);
    return;
  }
  std::string topic;
  if (is_string(a)) topic = std::string(chars_of(a));
  if (is_symbol(a)) topic = std::string(symname(a));
  // The cut comes before the trim, so blanks that end up last because of the cut are removed too.
  if (topic.size() > 20) topic.resize(20);
  topic = std::string(text::rtrim(topic));
  using string_utilities::strfind;
  // Here the fixed name is the pattern and the user's topic the text tested, while search_help has
  // them the other way round. The first match wins, the topics of the second test print nothing,
  // and only a topic that matches none is searched for.
  if (strfind("stats", topic, 2)) {
    print_text(stats_text);
  } else if (strfind("*grap*", topic, 2) || strfind("*egg*", topic, 2) || strfind("*jap*", topic, 2)) {
    // nothing
  } else if (strfind("loci", topic, 2)) {
    print_text(locus_text);
  } else if (strfind("phenos", topic, 2)) {
    print_text(pheno_text);
  } else {
    search_help(topic);
  }
  s_return(un);
}

// Prints the matching names and returns un. An argument that is not a string prints nothing and
// raises no error.
void apropos_prim() {
  int a = arg1();
  if (is_string(a)) {
    std::string pattern = "*" + std::string(chars_of(a)) + "*";
    // The limit of 20 counts both stars, which leaves room for 18 characters of the argument.
    if (pattern.size() > 20) pattern.resize(20);
    for (int x = oblist; is_pair(x); x = cdr(x)) {
      std::string_view name = symname(car(x));
      if (string_utilities::strfind(pattern, name, 1)) outstream::line(name);
    }
  }
  s_return(un);
}

// Walks the whole symbol list with an exact comparison, so its cost grows with the number of
// symbols. gensym_prim calls it once for each name it tries.
bool symbol_exists(std::string_view name) {
  for (int x = oblist; is_pair(x); x = cdr(x))
    if (symname(car(x)) == name) return true;
  return false;
}

void gensym_prim() {
  // The buffer has its full 10 characters before uniqnam is called with that same length.
  std::string name(10, ' ');
  // Names are drawn until one is not yet in the symbol list. Otherwise the symbol could be one the
  // program already uses, and binding it would change that one.
  do {
    rngs::uniqnam(10, name);
  } while (symbol_exists(name));
  s_return(mk_symbol(name));
}

void system_prim(int op) {
  // Fetched once for all cases. The opcodes that take no argument ignore it.
  int a = arg1();
  switch (op) {
    case 149: {
      if (!is_string(a)) {
        error0("Error -- first argument must be a string");
        return;
      }
      std::string cmd(chars_of(a));
      // Our output so far comes before the command's.
      units::flush_all();
      // The call waits until the command has finished. Its exit status is dropped.
      int rc = std::system(cmd.c_str());
      (void)rc;
      // True means that the command was handed over, not that it succeeded.
      s_retbool(true);
      return;
    }
    case 157:
      // The date is returned as text, unlike the two clocks below, which return numbers.
      s_return(mk_string(formatter::iw(timelib::isodate(), 8, 8)));
      return;
    case 158:
      s_return(mk_number(timelib::time_since_epoch()));
      return;
    case 159: {
      // The tick of system_clock differs between standard libraries, so the count is converted to
      // nanoseconds explicitly. In 64 signed bits it lasts until the year 2262.
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
      s_return(mk_number(static_cast<std::int64_t>(ns)));
      return;
    }
    case 160: {
      if (!is_string(a)) {
        error0("Expected <environment_variable_name>!");
        return;
      }
      // The copy gives getenv the terminating zero that a view lacks, and the trim lets "HOME "
      // find HOME.
      std::string name(text::rtrim(chars_of(a)));
      const char* v = std::getenv(name.c_str());
      if (!v) {
        s_return(f);
        return;
      }
      std::string val(v);
      // At most 256 characters of the value are kept, and trailing blanks are dropped after the
      // cut. A variable that is empty or all blanks therefore gives the same result as one that is
      // not set.
      if (val.size() > 256) val.resize(256);
      val = std::string(text::rtrim(val));
      if (val.empty())
        s_return(f);
      else
        s_return(mk_string(val));
      return;
    }
    case 161: {
      if (!is_string(a)) {
        error1("Argument to file-exists? is not a string: ", a);
        return;
      }
      std::string name(text::rtrim(chars_of(a)));
      struct stat st;
      // The empty name is settled without asking the system. For others the test is whether stat
      // succeeds, so a directory counts as existing, and so does a file that the process may not
      // read.
      s_retbool(!name.empty() && ::stat(name.c_str(), &st) == 0);
      return;
    }
    case 162:
      // Descriptor 0 is standard input, so the answer is false when input is redirected from a
      // file or a pipe.
      s_retbool(::isatty(0) != 0);
      return;
    case 163:
      list_var(4, 0);
      list_var(3, 0);
      list_var(1, 0);
      s_return(un);
      return;
    case 164: apropos_prim(); return;
    case 165: help_prim(); return;
    case 166:
      s_return(mk_string(std::string(text::rtrim(extras::version())) + " Scheme " + "00015"));
      return;
    case 167: gensym_prim(); return;
    case 168: {
      // The name may come as a string or as a symbol. Either way it is copied out of the
      // interpreter's storage before it is looked up.
      std::string name;
      if (is_string(a))
        name = std::string(chars_of(a));
      else if (is_symbol(a))
        name = std::string(symname(a));
      else {
        error0("Expected <putative_variable_name>!");
        return;
      }
      // Trailing blanks are dropped first, so "x " asks about x.
      s_retbool(isbound(text::rtrim(name)));
      return;
    }
    default: return;
  }
}

}  // namespace

void install_system_prims() {
  // Opcode 149 lies apart from the run 157 to 168 and is registered by itself. 150 to 156 are not
  // registered here, and system_prim has no case for them.
  register_prim(149, prim::guarded<system_prim>);
  for (int op = 157; op <= 168; ++op) register_prim(op, prim::guarded<system_prim>);
}

}  // namespace scheme_lang
