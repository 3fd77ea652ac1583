// The interpreter's variables: the settings and counters of the whole
// system.  They are created once, live as long as the program runs and are
// handed by reference to the routines of the other subsystems.  Values
// marked "reset" return to their start value at every data reset (start-up
// and `cle` without `dat`); the others are set once at start and change only
// through their commands.
//
// Arrays count from 1 (slot 0 unused).  Texts are blank-padded buffers of
// their stated length.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/alleles_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/fileio.hpp"
#include "scripting/info.hpp"

namespace interpreter {

constexpr std::size_t word_length = 40;   // one command word
constexpr std::size_t path_length = 256;  // file and directory names
using basics::missing;

// ---------------------------------------------------------------------------
// Command input and the command loop
// ---------------------------------------------------------------------------
extern std::vector<std::string> words;             // words(1..maxwords) of the current command
extern std::vector<std::int8_t> wtyp;              // token class of each word (expression path)
extern std::vector<std::int32_t> wtag;             // token code or locus index of each word
extern std::vector<std::array<double, 2>> expr;    // the two values of each word
extern std::int32_t maxwords;                      // capacity of the four word arrays (1000)
extern std::int32_t narg;                          // words of the current command
extern std::int32_t linlen;                        // length of the text last taken off the pending buffer
extern std::int32_t numcmd;                        // commands still pending (0: read a line) (reset)
extern std::int32_t more;                          // the current command was followed by ";"
extern std::int32_t nlin;                          // lines read so far over all input levels
extern std::int32_t prompt;                        // prompt and command log on
extern std::int32_t echo;                          // echo each command after "-> "
extern std::int32_t nhis;                          // commands written to the log since it was opened
extern std::int32_t lstr;                          // unit of the log file (9)
extern std::string logfil;                         // name of the log file (256)
extern std::int32_t hascmds;                       // command-line arguments not yet used
extern std::int32_t sigstat;                       // status of installing the interrupt handler
extern double cmdtime;                             // processor time at the start of the command
extern std::int32_t timing;                        // print the processor time of each command (reset)
extern std::int64_t start_clock;                   // clock count (ms) at program start
extern std::string key1;                           // first three characters of word 1
extern std::string key2;                           // first three characters of word 2
extern bool finished;                              // the run is to end after this command

// ---------------------------------------------------------------------------
// Output and display
// ---------------------------------------------------------------------------
extern std::int32_t outopen;                 // output diverted to a file (unit 11)
extern std::string stdfil;                   // name of the file output is diverted to (256)
extern std::int32_t silent;                  // `out` without its screen notes
extern std::int32_t plevel;                  // verbosity: -1 quiet, 0 normal, 1 detailed, 2 verbose
extern std::int32_t nwid;                    // field width of printed values
extern std::int32_t ndec;                    // decimals of printed values
extern std::int32_t pstyle;                  // print style of `pri`
extern std::array<std::int32_t, 6> primask;  // fields pedigree, ID, father, mother, sex of `pri`
extern std::string misval;                   // missing-value token for printing (3)
extern char allsep;                          // allele separator for writing genotypes
extern char fieldsep;                        // field separator of delimited data files
extern std::string cmisval, gmisval;         // their missing trait and genotype tokens (3, blank: default)
extern std::int32_t show_cat;                // categorical values as levels (1) or labels (2)
extern std::int32_t longnam;                 // width of the ID column
extern std::string sexcode;                  // letters written for sex codes 1 and 2 (2)
extern std::int32_t nrc;                     // records, loci or rows a listing shows
extern std::int32_t recstart;                // 0-based first record of a listing window (reset)

// ---------------------------------------------------------------------------
// Dataset description and `run`
// ---------------------------------------------------------------------------
extern std::int32_t red;                     // a dataset is in memory (reset)
extern std::string pedfil;                   // the declared pedigree file (256) (reset)
extern std::int32_t pedfmt;                  // layout code of the declared file (reset)
extern std::int32_t pedskip;                 // header lines of the declared file (reset)
extern std::int32_t hasid;                   // the file has an ID column (reset)
extern std::int32_t hassex;                  // the file has a sex column (reset)
extern std::int32_t inline_input;            // the declared file is a copy of inline data (reset)
extern std::string outfil;                   // output file of the current writing command (256) (reset)
extern std::string plotfil;                  // plot file the last plot command named, blank none (256) (reset)
extern std::array<std::int32_t, 5> numloc;   // storage counts of the declared loci (reset)
extern std::int32_t ndec_m;                  // declared markers (reset)
extern std::int32_t ndec_t;                  // declared traits (reset)
extern std::int32_t newtyp;                  // type code of the locus being declared
extern std::int32_t oldnam;                  // name test of the locus being declared
extern std::int32_t skipduploc;              // a repeated declaration is skipped (reset)
extern std::int32_t namechek;                // refuse locus names in use or reserved
extern std::int32_t chek;                    // sex, twin and Mendelian checks at `run` (reset)
extern std::int32_t sexchek;                 // sex checking while reading (reset)
extern std::int32_t errdrop;                 // drop inconsistent genotypes at `run` (reset)
extern std::int32_t imp;                     // imputation level
extern std::int32_t maxtry;                  // tries for starting genotypes
extern std::int32_t freqmode;                // allele-frequency weighting (reset)
extern std::int32_t fbatimp;                 // impute child genotypes for FBAT (reset)
extern std::int32_t useimp;                  // use imputed genotypes in association models (reset)
extern std::int32_t assoc_stat_typ;          // association statistic choice (reset)
extern std::string unspecified;              // prefix of IDs made for missing parents (8)
extern double twin_mistyping;                // error rate of the MZ twin search
extern std::int32_t twin_minmarkers;         // minimum markers of the MZ twin search
extern double sexcrit;                       // threshold of the sex test
extern double heterror;                      // error rate of the sex test
extern std::string afftrait;                 // affection trait of `set lia` (20)
extern std::string liabtrait;                // liability-class variable of `set lia` (20)
extern std::string fixmarker;                // marker whose frequencies `set fre` fixed (20)
extern double ridge_constant;                // ridge added to the kinship matrix (`set kin rid`)
extern std::int32_t dotfixedsep;             // fixed sizes and separations of pedigree drawings
extern double dotcrossings;                  // their line crossings, node and rank separation
extern double dotnodesep;                    //   and symbol size (`set dot fix`)
extern double dotranksep;
extern double dotboxsize;
extern std::int32_t nproblems;               // data problems of the last `run` (reset)
extern std::int32_t ndiscard;                // discarded genotypes of the last `run` (reset)
extern std::int32_t nwarn;                   // reader warnings of the last `run` (reset)
extern std::int32_t tottyp;                  // genotype total of the tidying step
extern std::int32_t imputd;                  // genotypes imputed by elimination
extern std::vector<std::int32_t> coltyp;     // storage type of each input column, only inside `run`
extern double lastval;                       // value of the last expression at the command line (reset)
extern std::int32_t nord;                    // length of the current locus list
extern std::int32_t gui;                     // graphical-interface flag (never set)
extern std::int32_t fixindex;                // marker with fixed frequencies (reset)
extern std::int32_t afflocus;                // affection locus of the sampler (reset)
extern std::int32_t liablocus;               // liability locus of the sampler (reset)
extern std::int32_t nliab;                   // liability classes (reset)
extern std::int32_t marker_coding;           // marker effect model: 1 allelic, 2 genotypic (reset)
extern std::int32_t tdtindex;                // TDT parent setting (reset)
extern std::int32_t ldmodel;                 // disequilibrium model (reset)

// ---------------------------------------------------------------------------
// Analysis settings
// ---------------------------------------------------------------------------
extern std::int32_t iter;          // maximum Monte Carlo iterations
extern std::int32_t mincnt;        // required numerator of sequential Monte Carlo P-values
extern std::int32_t burnin;        // MCMC burn-in iterations
extern std::int32_t emiter;        // maximum EM iterations
extern std::int32_t jdraw;         // size of the jackknife draw
extern std::int32_t mapfun;        // mapping function: 1 Haldane, 2 Kosambi
extern double mappos;              // running position of `set dis` and `set map`
extern double long_roh;            // shortest run of homozygosity counted for F_roh
extern std::int32_t maxloci;       // initial capacity of the locus table
extern std::int32_t maxhap;        // haplotype limit
extern std::int32_t sampler;       // MCMC sampler
extern std::int32_t nchains;       // MCMC chains
extern std::int32_t ordstat;       // order statistic of `set ord`
extern std::int32_t nsamples;      // MCMC samples
extern std::int32_t optimizer;     // optimizer choice
extern std::int32_t haplevel;      // haplotype detail level reported by `inf`
extern std::int32_t nbatch;        // MCMC batches
extern double prevalence;          // trait prevalence
extern std::array<double, 3> smlfreq;    // (1..2)
extern std::array<double, 4> smlpen;     // (1..3)
extern std::array<double, 4> tolerance;  // (1..3)
extern double tuning;                    // MCMC tuning constant (single precision value)
extern std::array<std::string, 5> vcf_fields;  // (1..4)
extern std::int32_t invalg;      // matrix inversion: 0 LINPACK, n approximate with n iterations
extern double closedist;        // multipoint IBD: largest gap (cM) within a cluster of markers
extern std::int32_t maxcluster; // multipoint IBD: most markers in a cluster (1..10)

// ---------------------------------------------------------------------------
// Files and units
// ---------------------------------------------------------------------------
extern std::string datdir;       // data directory put in front of input file names (256)
extern std::string wrkdir;       // directory of scratch files (256)
extern std::string locfil;       // auxiliary input file of the current command (256)
extern std::string wrkfil;       // work file of the current command (256)
extern std::int32_t ostr;        // unit of output files written by commands (7)
extern std::int32_t wrk;         // scratch units
extern std::int32_t wrk2;
extern std::int32_t twrk;
extern std::int32_t twrk2;       // unit of the scratch help file (8)
extern fileio::Ioport port;      // the input file being read
extern std::int32_t ioerr;       // status of the last file operation
extern bool filexist;            // result of the last existence test

// At start-up, after the banner: every setting gets its start value.
void set_start_values(int argc);
// The values marked "reset" above return to their start values (without the
// locus table, the include stack or the initialisation file; see
// session::data_reset).
void reset_values();

// The settings the information block of `inf` and `run` reports.
info::Info_settings info_settings();

// Word i of the current command without its surrounding blanks; empty
// beyond the words of the command.
std::string word(int i);
// Word n of the raw command line whole (case and punctuation kept, quotes
// removed) in a path_length text.  A longer word is refused with an error
// and a blank text, so that a name cut short never names another file.
std::string raw_word(int n);
// The first three characters of word i: how command words and options are
// matched.
std::string key(int i);
// The locus named by word w when it is of a type in class1..class2 (the
// classes of locus_list::gettrait), else missing; the lookup's notes at
// print level `level`, by default the session's.
std::int32_t lookup_trait(int w, std::int32_t class1, std::int32_t class2, int level);
std::int32_t lookup_trait(int w, std::int32_t class1, std::int32_t class2);
// The active quantitative, affection or categorical trait named by word w,
// or missing after the lookup's note.  A computed variable (famnum, numtyp
// ...) has no value column of its own, so it is refused with the note of an
// inappropriate type rather than read as one.
std::int32_t lookup_valued_trait(int w);
// Whether the quantitative traits the current command names may be
// analysed: each one named from word 2 on (by name, by a range "<a> to
// <b>" of the locus table, or by number as word 2) must have all its
// values within read_data::largest_value, except where a comparison
// follows it (a trait made binary by a threshold is only compared).  False
// after the error of the first one that has not (read_data::bounded_values).
// The analyses that sum, average or fit a trait's values call it first.
bool values_bounded();
// Marker k's allele frequencies into buf: those fixed with `set fre`, listed
// after the note line (an empty note: silently), else those counted with the
// `set wei` weighting.
// True when they were fixed.  The fixed marker is found again by its name,
// since loci may have moved since it was set.
bool fixed_or_counted_frequencies(std::int32_t k, alleles_class::Allele_data& buf, const std::string& note);

}  // namespace interpreter
