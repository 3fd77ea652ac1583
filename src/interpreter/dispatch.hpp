// The command dispatch: from the words of one command to its handler.
//
// Every command is one entry of a table: its three-letter key (and, for
// grouped commands, the three-letter key of word 2), whether it needs a
// dataset read in, and its handler.  Keys are compared exactly and
// case-sensitively with the first three characters of words 1 and 2.  A few
// commands are recognised by a test of their own instead of a key ("$...",
// "by...", "?...").
//
// Entries are tried in the order of their stage and, within a stage, in the
// order they were added; the first entry that takes the line wins.  An entry
// whose command needs data is passed over while no dataset is in memory, and
// a handler may itself decline the line (Outcome::passed) so that it runs on
// down the chain.  A line that no entry takes goes to the expression path.
//
// Handlers read the current command from the interpreter's state
// (iobuff::lin, interpreter::narg, interpreter::words, interpreter::key1 and
// key2).  A command group adds its entries in its own register function,
// listed once in install_commands(); the command loop never changes.
#pragma once
#include <string_view>

namespace dispatch {

// What a handler tells the loop.
enum Outcome : int {
  ended = 0,   // the command is done: the end-of-command step follows
  next = 1,    // go straight to the next command (no end-of-command step)
  passed = 2,  // not taken: the line runs on down the chain
};

// Stages of the chain, in the order they are tried.
enum Stage : int {
  first = 1,     // `ech` and the system command "$"
  commands = 3,  // the command words of the interpreter
  history = 4,   // `las` and `cle`
  ending = 5,    // `sto`, `qui`, `exi`, "by..." (only when word 1 is not blank)
  scheme = 6,    // `eva` and `mac`
};

using Handler = int (*)();
using Test = bool (*)();

// A command word: word 1 begins with key1.
void add(std::string_view key1, Handler run, bool needs_data = false, int stage = commands);
// A form of a grouped command: word 1 begins with key1 and word 2 with key2.
void add_form(std::string_view key1, std::string_view key2, Handler run, bool needs_data = false,
              int stage = commands);
// A command recognised by its own test of the current words.
void add_test(Test test, Handler run, bool needs_data = false, int stage = commands);

// SNP genotypes read from a PLINK fileset are held as the .bed records
// read (pending_snps) until a command reads them from the SNP store's
// columns: before an entry's handler runs, the columns are written unless
// the entry's records test, called on the current words, says that this
// form of the command reads no genotype from them (it reads none, reads the
// records themselves, or writes the columns it needs itself).  An entry
// without a test finds every column written, as does the expression path.
// A handler that passes a line on reads nothing, so its test may say true
// for the lines it passes: the entry that carries the line out decides.
//   leave_records("set", "chi", dispatch::always);   a setting
//   leave_records("fre", "", fre_reads_records);     the unweighted counts
// Marks the entry of key1 and key2 (empty: of key1 without a word 2), or of
// the test entry_test, added last.
void leave_records(std::string_view key1, std::string_view key2, Test records);
void leave_records(Test entry_test, Test records);
// A records test for the commands that never read a genotype.
bool always();

// Whether a command of the table is taken by this word 1 (its first three
// letters).
bool is_command_word(std::string_view word);

// Fills the table once (later calls do nothing).
void install_commands();
// Empties the table (for tests).
void clear_commands();

// Carries out the current command: the first entry that takes it, else the
// expression path.  Returns the handler's outcome (never passed).
int run_command();

// The expression path: the line (without its first word when drop_first is
// set, as for `let`) is evaluated as an expression of the expression
// language; a line that is no valid expression gives "ERROR: problematic
// input at line <n>:" and, without data, the note that data must be read.
int expression_path(bool drop_first);

// The line split with operators as words has just been stored in words
// (narg of them).  False, after an error, when it held more words than were
// stored, or a word longer than a command word: the expression evaluated
// would not be the one typed.
bool expression_words_fit(std::string_view line);

// True while no dataset is in memory; prints nothing.  Handlers of commands
// that need data are gated by the table; this is for commands that need
// data only in some of their forms.
bool no_data();

// The answer of a command, or a form of one, that this version of the
// program does not carry out:
//   NOTE:  "<form>" is not available in this version of the program.
void not_available(std::string_view form);

}  // namespace dispatch

// The register functions of the command groups (one file each).
namespace commands_io { void register_commands(); }        // ech, $, out, inc, loc
namespace commands_scheme { void register_commands(); }    // eva, mac
namespace commands_info { void register_commands(); }      // hel, ?, inf, tim
namespace commands_session { void register_commands(); }   // cle, qui, sto, exi, bye
namespace commands_directory { void register_commands(); } // pwd
namespace commands_loci { void register_commands(); }      // set loc and the output/map settings, dec loc
namespace commands_binary { void register_commands(); }    // wri bin, rea bin
namespace commands_read { void register_commands(); }      // rea ped|mer|lin|ppd|cas
namespace commands_run { void register_commands(); }       // run
namespace commands_listings { void register_commands(); }  // hea, tai, mor, lis, ls, whi, sho, typ, wri, pri ped
namespace commands_pedigree { void register_commands(); }  // gen, kin, anc, loo, uni, nuc, cas, sub, pru, joi (cki)
namespace commands_analysis_settings { void register_commands(); }  // set ite bur min see ... (analysis settings)
namespace commands_results { void register_commands(); }   // lrt, llm, las, zzz
namespace commands_tdt { void register_commands(); }       // tdt, sdt, hrr
namespace commands_association { void register_commands(); }  // ass, fst, hom, rar
namespace commands_hwe_freq { void register_commands(); }  // hwe, fre, des (mcf, gpe, pee, dav, seg)
namespace commands_settings_checks { void register_commands(); }  // set ech pro che err sex uns lia imp fre vcf kin dot app mem vir
namespace commands_merge { void register_commands(); }     // rea pli|bed|hap, mer, upd, tes fim
namespace commands_tests { void register_commands(); }     // tes, mzt, imp sex
namespace commands_distribution { void register_commands(); }  // his, mix, nor
namespace commands_expressions { void register_commands(); }  // cou, pri, del, sel, uns, has
namespace commands_strand { void register_commands(); }    // fli, rec, swa
namespace commands_locus_edit { void register_commands(); }  // kee, dro, und, ren, pac, edi, cop, qua, sta, dat, per, snp, com, mer loc, get, ord
namespace commands_locus_files { void register_commands(); }  // rea loc|map|sta, ren map
namespace commands_matrix { void register_commands(); }    // cho
namespace commands_genomic { void register_commands(); }   // fil tbi|fas, fil vcf hash
namespace commands_summaries { void register_commands(); } // sum, wri loc dis
namespace commands_calculators { void register_commands(); }  // sml, grr, ito, pro, pow, qch, pch
namespace commands_ranks { void register_commands(); }     // ran, blo
namespace commands_tables { void register_commands(); }    // tab, kru, chi, pol, tet
namespace commands_plots { void register_commands(); }     // plo, mea, cor, cov, pca
namespace commands_haploid { void register_commands(); }  // mit, yha, hap
namespace commands_sch { void register_commands(); }       // sch
namespace commands_stratified { void register_commands(); }  // str, int, mgt
namespace commands_regression { void register_commands(); }  // clr
namespace commands_apm { void register_commands(); }         // apm
namespace commands_mul { void register_commands(); }         // mul
namespace commands_linkage { void register_commands(); }    // sib, he1, he2, vis, asp
namespace commands_disequilibrium { void register_commands(); }  // dis, ld, nef
namespace commands_sim { void register_commands(); }        // sim, sim ped
namespace commands_ibd { void register_commands(); }        // ibd
namespace commands_files { void register_commands(); }      // dir, fil (after the genomic fil forms)
namespace commands_export { void register_commands(); }     // wri pli|bed (after the listings' wri)
namespace commands_survival { void register_commands(); }   // sur, tre, lif, kap, set epo
namespace commands_kinship_tests { void register_commands(); }  // mql, wql, blu
namespace commands_vc { void register_commands(); }         // var, mft, qtl, gri, mgt
namespace commands_family { void register_commands(); }     // twi, ken, dav, seg, fpm
namespace commands_locus_export { void register_commands(); }  // wri map|var|loc, sho map
