// The Scheme top level: the registration of special forms and primitives,
// the prelude, the driver repl_scheme with its opcode dispatch and the error
// report, and macro variables as Scheme globals.
#include <algorithm>
#include <array>

#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"
#include "scripting/iobuff.hpp"
#include "scripting/scheme/scheme_internal.hpp"

namespace scheme_lang {

// Runs a register machine over text held in the line buffer: `oper` names the next step, the loop
// in run_driver passes it to `dispatch`, and the step leaves the following one in `oper`. At
// start-up init_globals binds names to opcodes, installs the handlers and then evaluates the
// prelude through the same driver. Callers enter by repl_scheme, which sets aside an evaluation
// that waits for a resume and puts it back after the nested run. One-shot texts get a closing
// "(quit)", whose opcode 89 ends the loop. The macro-variable functions at the end read and write
// the same environments without running the machine.
int mlevel = 1;
// Belongs to one run: mode 3 sets it, modes 1 and 2 set it only for a verbosity below -1, and
// run_driver clears it after its loop so that it does not outlast the evaluation.
bool quiet = false;
int eval_verbosity = 0;

namespace detail {
bool machine_stop = false;
bool input_ended = false;
// Stays set across the printer steps between two visits to state 84; run_driver also clears it,
// since an interrupt can end a report half way.
bool in_error_report = false;
}  // namespace detail

using namespace detail;

namespace {

// Two names may share an opcode: close-input-port and close-output-port are both 152, so an opcode
// does not always lead back to the name that was called.
struct Name {
  const char* name;
  int opcode;
};

// Special forms, in the order they are registered.
constexpr Name kSyntax[] = {
    {"lambda", 10}, {"make-closure", 11}, {"quote", 12}, {"define", 13},     {"if", 16},
    {"begin", 15},  {"set!", 18},         {"let", 20},   {"let*", 23},       {"letrec", 26},
    {"cond", 29},   {"delay", 31},        {"and", 32},   {"or", 34},         {"cons-stream", 36},
    {"define-macro", 38}, {"case", 40},
};

// Primitive procedures, in the order they are registered (the last one
// registered is found first in the global frame).
constexpr Name kPrims[] = {
    {"eval", 43},
    {"apply", 44},
    {"call-with-current-continuation", 45},
    {"force", 79},
    {"car", 53},
    {"cdr", 54},
    {"cons", 55},
    {"set-car!", 56},
    {"set-cdr!", 57},
    {"+", 46},
    {"-", 47},
    {"*", 48},
    {"/", 49},
    {"quotient", 50},
    {"remainder", 51},
    {"modulo", 52},
    {"not", 58},
    {"boolean?", 59},
    {"integer?", 60},
    {"real?", 61},
    {"symbol?", 71},
    {"number?", 72},
    {"string?", 73},
    {"procedure?", 74},
    {"pair?", 75},
    {"list?", 76},
    {"eqv?", 78},
    {"eq?", 77},
    {"null?", 62},
    {"zero?", 63},
    {"positive?", 64},
    {"negative?", 65},
    {"=", 66},
    {"<", 67},
    {">", 68},
    {"<=", 69},
    {">=", 70},
    {"read", 3},
    {"write", 80},
    {"display", 81},
    {"newline", 82},
    {"load", 0},
    {"error", 83},
    {"reverse", 85},
    {"append", 86},
    {"gc", 90},
    {"memory-allocate", 91},
    {"new-segment", 92},
    {"length", 102},
    {"assq", 103},
    {"get-closure-code", 107},
    {"closure?", 108},
    {"macro?", 109},
    {"quit", 89},
    {"exp", 110},
    {"log", 111},
    {"sin", 112},
    {"cos", 113},
    {"tan", 114},
    {"asin", 115},
    {"acos", 116},
    {"atan", 117},
    {"sqrt", 118},
    {"truncate", 119},
    {"round", 120},
    {"ceiling", 714},
    {"floor", 715},
    {"abs", 121},
    {"expt", 122},
    {"min", 123},
    {"max", 124},
    {"inexact->exact", 125},
    {"exact->inexact", 126},
    {"random", 127},
    {"rnorm", 410},
    {"make-string", 128},
    {"string-length", 129},
    {"string-ref", 130},
    {"string-set!", 131},
    {"substring", 132},
    {"string-append", 133},
    {"string-split", 134},
    {"string=?", 135},
    {"string<?", 136},
    {"string>?", 137},
    {"string<=?", 138},
    {"string>=?", 139},
    {"substring?", 140},
    {"char->integer", 141},
    {"integer->char", 142},
    {"char-upcase", 143},
    {"char-downcase", 144},
    {"string->number", 145},
    {"number->string", 146},
    {"string->symbol", 148},
    {"symbol->string", 147},
    {"system", 149},
    {"open-input-file", 150},
    {"close-input-port", 152},
    {"open-output-file", 151},
    {"close-output-port", 152},
    {"current-input-port", 153},
    {"current-output-port", 154},
    {"read-line", 155},
    {"format", 156},
    {"pass-command", 501},
    {"ls", 502},
    {"nloci", 503},
    {"loc", 504},
    {"loc-set!", 505},
    {"loctyp", 506},
    {"loctyp-set!", 507},
    {"locord", 508},
    {"locstat", 509},
    {"locstat-set!", 510},
    {"stat-result", 518},
    {"locstat-init!", 519},
    {"locnotes", 511},
    {"locnotes-set!", 512},
    {"locrank", 513},
    {"map-position", 514},
    {"map-position-set!", 515},
    {"chromosome", 516},
    {"chromosome-set!", 517},
    {"locpos", 520},
    {"locpos-set!", 521},
    {"lochash-update!", 522},
    {"date", 157},
    {"current-second", 158},
    {"system-clock", 159},
    {"getenv", 160},
    {"file-exists?", 161},
    {"isatty?", 162},
    {"dir", 163},
    {"apropos", 164},
    {"help", 165},
    {"version", 166},
    {"gensym", 167},
    {"environment-bound?", 168},
    {"read-char", 169},
    {"peek-char", 170},
    {"nobs", 601},
    {"npeds", 602},
    {"nactpeds", 603},
    {"active-status", 605},
    {"set-active-status!", 606},
    {"active-pedigrees", 604},
    {"pedigrees", 607},
    {"set-pedigree-name!", 621},
    {"pedigree-size", 608},
    {"pedigree-members", 609},
    {"individual-pedigree", 610},
    {"individual-name", 611},
    {"individual-index", 612},
    {"set-individual-name!", 620},
    {"father", 613},
    {"mother", 614},
    {"sex", 615},
    {"set-sex!", 622},
    {"imztwin", 616},
    {"data", 617},
    {"set-data!", 623},
    {"data-counts", 618},
    {"allele-freqs", 619},
    {"pnorm", 401},
    {"qnorm", 402},
    {"pchisq", 403},
    {"qchisq", 404},
    {"pf", 405},
    {"bivnor", 406},
    {"pgamma", 407},
    {"lgamma", 408},
    {"pmvnorm", 409},
    {"rnorm", 410},
    {"list-tail", 701},
    {"list-ref", 702},
    {"list-select", 703},
    {"make-list", 704},
    {"sample-seq", 705},
    {"which", 706},
    {"seq", 707},
    {"order", 708},
    {"sort", 709},
    {"rank", 710},
    {"quantile", 712},
    {"differences", 713},
    {"stats", 711},
    {"caar", 801},
    {"cadr", 802},
    {"cdar", 803},
    {"cddr", 804},
    {"caaar", 805},
    {"caadr", 806},
    {"cadar", 807},
    {"caddr", 808},
    {"cdaar", 809},
    {"cdadr", 810},
    {"cddar", 811},
    {"cdddr", 812},
    {"caaaar", 813},
    {"cadaar", 817},
    {"cdaaar", 821},
    {"cddaar", 825},
    {"caaadr", 814},
    {"cadadr", 818},
    {"cdaadr", 822},
    {"cddadr", 826},
    {"caadar", 815},
    {"caddar", 819},
    {"cdadar", 823},
    {"cdddar", 827},
    {"caaddr", 816},
    {"cadddr", 820},
    {"cdaddr", 824},
    {"cddddr", 828},
    {"duplicated", 901},
    {"unique-indices", 902},
    {"intersect-indices", 903},
    {"setdiff-indices", 904},
};

// The library written in Scheme itself, evaluated in order at start-up.
constexpr const char* kPrelude[] = {
    R"KV((define nil #f) (define t #t))KV",
    R"KV((define call/cc call-with-current-continuation))KV",
    R"KV((define exact inexact->exact) (define inexact exact->inexact))KV",
    R"KV((define get-environment-variable getenv))KV",
    R"KV((define (list . x) x))KV",
    R"KV((define string string-append))KV",
    R"KV((define char=? string=?) (define char<? string<?) (define char>? string>?) (define char<=? string<=?) (define char>=? string>=?))KV",
    R"KV((define (char-ci=? x y) (string=? (char-upcase (string-append x)) (char-upcase (string-append y)))))KV",
    R"KV((define (char-ci<? x y) (string<? (char-upcase (string-append x)) (char-upcase (string-append y)))))KV",
    R"KV((define (char-ci>? x y) (string>? (char-upcase (string-append x)) (char-upcase (string-append y)))))KV",
    R"KV((define (char-ci<=? x y) (string<=? (char-upcase (string-append x)) (char-upcase (string-append y)))))KV",
    R"KV((define (char-ci>=? x y) (string>=? (char-upcase (string-append x)) (char-upcase (string-append y)))))KV",
    R"KV((define (char-upper-case? x) (let ((c (char->integer x))) (and (> c 64) (< c 91)))))KV",
    R"KV((define (char-lower-case? x) (let ((c (char->integer x))) (and (> c 96) (< c 123)))))KV",
    R"KV((define (char-alphabetic? x) (or (char-upper-case? x) (char-lower-case? x))))KV",
    R"KV((define (char-numeric? x) (let ((c (char->integer x))) (and (> c 47) (< c 58)))))KV",
    R"KV((define (char-whitespace? x) (let ((c (char->integer x))) (or (= c 32) (= c 9) (= c 10) (= c 12) (= c 13)))))KV",
    R"KV((define (list->string x) (apply string-append x)))KV",
    R"KV((define (unzip1-with-cdr . lists) (unzip1-with-cdr-iterative lists '()'())))KV",
    R"KV((define (unzip1-with-cdr-iterative lists cars cdrs) (if (null? lists) (cons cars cdrs) (let ((car1 (caar lists)) (cdr1 (cdar lists)))(unzip1-with-cdr-iterative (cdr lists)  (append cars (list car1)) (append cdrs (list cdr1)))))))KV",
    R"KV((define (map proc . lists) (if (null? lists) (apply proc)(if (null? (car lists)) '() (let* ((unz (apply unzip1-with-cdr lists)) (cars (car unz)) (cdrs (cdr unz))) (cons (apply proc cars) (apply map (cons proc cdrs))))))))KV",
    R"KV((define (for-each proc list) (if (pair? list) (begin (proc (car list)) (for-each proc (cdr list))) #t )))KV",
    R"KV((define (atom? x) (not (pair? x))))KV",
    R"KV((define (string->list x) (string-split x "")))KV",
    R"KV((define (memq obj lst) (cond ((null? lst) #f) ((eq? obj (car lst)) lst) (else (memq obj (cdr lst))))))KV",
    R"KV((define (equal? x y) (if (pair? x) (and (pair? y)(equal? (car x) (car y)) (equal? (cdr x) (cdr y)))(and (not (pair? y)) (eqv? x y)))))KV",
    R"KV((define (unique x) (list-select x (which (unique-indices x)))))KV",
    R"KV((define (intersect x y) (list-select x (which (intersect-indices x y)))))KV",
    R"KV((define (setdiff x y) (let ((ux (unique x))) (list-select ux (which (setdiff-indices ux y))))))KV",
    R"KV((define (union x y) (append (setdiff x y) (unique y))))KV",
    R"KV((define (even? x) (if (integer? x) (zero? (remainder x 2)))))KV",
    R"KV((define (odd? x) (if (integer? x) (= (remainder x 2) 1))))KV",
    R"KV((define (gcd2 a b) (let ((aa (abs a)) (bb (abs b)))(if (zero? bb) aa (gcd2 bb (remainder aa bb))))))KV",
    R"KV((define (gcd . args) (if (null? args) 0(let ((n (length args))) (if (= n 1) (car args)(let ((res (gcd2 (car args) (cadr args)))) (if (= n 2)res (apply gcd (cons res (cddr args))))))))))KV",
    R"KV((define (lcm2 a b) (if (or (zero? a) (zero? b)) 0 (abs (* (quotient a (gcd2 a b)) b)))))KV",
    R"KV((define (lcm . args) (if (null? args) 1(let ((n (length args))) (if (= n 1) (car args)(let ((res (lcm2 (car args) (cadr args)))) (if (= n 2)res (apply lcm (cons res (cddr args))))))))))KV",
    R"KV((define (generic-member cmp obj lst) (cond ((null? lst) #f)((cmp obj (car lst)) lst)(else (generic-member cmp obj (cdr lst))))))KV",
    R"KV((define (memq obj lst) (generic-member eq? obj lst)))KV",
    R"KV((define (memv obj lst) (generic-member eqv? obj lst)))KV",
    R"KV((define (member obj lst) (generic-member equal? obj lst)))KV",
    R"KV((define (generic-assoc cmp obj alst)(cond ((null? alst) #f) ((cmp obj (caar alst))(car alst)) (else (generic-assoc cmp obj (cdr alst))))))KV",
    R"KV((define (assq obj alst) (generic-assoc eq? obj alst)))KV",
    R"KV((define (assv obj alst) (generic-assoc eqv? obj alst)))KV",
    R"KV((define (assoc obj alst) (generic-assoc equal? obj alst)))KV",
    R"KV((define exact? integer?) (define inexact? real?))KV",
    R"KV((define (char? c) (if (string? c) (if (= (string-length c) 1) #t #f) #f)))KV",
    R"KV((define (sample . args) "(sample <list> <n> ['replace])" (let ((l (length args)) (n (length (car args)))) (list-select (car args) (sample-seq n (cadr args) (if (> l 2) (caddr args)))))))KV",
    R"KV((define (filter pred lis) "(filter <test> <list>)" (let recur ((lis lis)) (if (null? lis) lis (let ((head (car lis)) (tail (cdr lis))) (if (pred head) (let ((new-tail (recur tail))) (if (eq? tail new-tail) lis (cons head new-tail))) (recur tail)))))))KV",
    R"KV((define (exit) ((pass-command "exit") (quit))))KV",
    R"KV((define (run cmd) "run a Kindrova command" (begin (pass-command (string-append cmd "; eval resume")) (quit) #t)))KV",
    R"KV((define-macro quasiquote (lambda (form) (letrec ((qq-cons(lambda (a b) (cond ((and (pair? a) (eq? 'unquote-splicing (car a)))(if (and (pair? b) (eq? 'quote (car b)) (null? (cadr b))) (cadr a)(list 'append (cadr a) b))) (else (list 'cons a b))))) (qq-expand(lambda (x) (cond ((not (pair? x)) (list 'quote x)) ((and (eq? 'unquote (car x)) (pair? (cdr x))) (cadr x)) ((and (eq? 'unquote-splicing (car x)) (pair? (cdr x)))(list 'unquote-splicing (cadr x))) ((and (eq? 'quasiquote (car x))(pair? (cdr x))) (error "quasiquote: may not be nested"))(else (qq-cons (qq-expand (car x)) (qq-expand (cdr x))))))))(qq-expand form)))))KV",
    R"KV((define-macro do (lambda (vars test . body) (let ((v (map car vars)) (i (map cadr vars)) (s (map (lambda (x) (if (null? (cddr x)) (car x) (caddr x))) vars)) (o (gensym))) `(letrec ((,o (lambda ,v (if ,(car test)(begin ,@(cdr test)) (begin ,@body (,o ,@s)))))) (,o ,@i))))))KV",
    R"KV((define (as-string x) (cond ((number? x) (number->string x)) ((symbol? x) (symbol->string x)) ((equal? #t x) "#t") ((equal? #f x) "#f") (else x))))KV",
    R"KV((define (paste . x) "Convert list to string - flattens sublists" (if (null? x) x (string-append (if (list? (car x)) (apply paste (car x)) (as-string (car x))) (apply string-append (map (lambda (x) (string-append " " (if (list? x) (apply paste x) (as-string x)))) (cdr x)))))))KV"

};

// Exclusive upper bound of the handler table; a primitive numbered 1000 or more could not be
// registered.
constexpr int kMaxOp = 1000;
// Indexed by opcode. An empty entry is legal and makes `dispatch` report the primitive as not
// available.
std::array<Primfun, kMaxOp> handlers{};

}  // namespace

// An opcode outside 0..999 is ignored without a message, and a second registration replaces the
// first. Opcodes 0-45, 83, 84 and 93-101 are routed before the table is consulted, so a handler
// registered for one of them is not reached.
void register_prim(int opcode, Primfun fn) {
  if (opcode >= 0 && opcode < kMaxOp) handlers[static_cast<std::size_t>(opcode)] = fn;
}

// Searches the primitives before the special forms and returns the first match, so 152 gives
// "close-input-port". An unknown opcode gives an empty view; the other results point at string
// literals and stay valid.
std::string_view prim_name(int opcode) {
  for (const Name& n : kPrims)
    if (n.opcode == opcode) return n.name;
  for (const Name& n : kSyntax)
    if (n.opcode == opcode) return n.name;
  return {};
}

void init_globals() {
  // Unit 5 stands for "no file being loaded": the error report and repl_scheme close infp only
  // when it differs from 5.
  infp = 5;
  // Must come before the new frame is filled, or the index would go on answering with bindings of
  // the old global frame.
  forget_globals();
  // One empty frame with no environment behind it; the bindings below are added to that frame.
  global_env = cons(nil, nil);
  int e = mk_symbol("else");
  // With this binding `else` evaluates to true like an ordinary variable.
  add_binding(global_env, e, t);
  for (const Name& n : kSyntax) mk_syntax(n.opcode, n.name);
  for (const Name& n : kPrims) mk_proc(n.opcode, n.name);
  lambda = mk_symbol("lambda");
  quote = mk_symbol("quote");
  qquote = mk_symbol("quasiquote");
  unquote = mk_symbol("unquote");
  unquotesp = mk_symbol("unquote-splicing");
  feedto = mk_symbol("=>");
  install_primitives();
  // The texts run as separate one-shot evaluations, so an error ends only its own text and the
  // loop goes on. Order matters where a name is defined again: assq starts as primitive 103 and
  // ends as the generic-assoc version, and the second memq replaces the first.
  for (const char* text : kPrelude) {
    text::assign(line(), text);
    repl_scheme(3, 0);
  }
}

// ---------------------------------------------------------------------------
// Error report, states 83 and 84
// ---------------------------------------------------------------------------

namespace detail {

// State 83 prints the message, then state 84 is visited once for each irritant and once more to
// finish. For (error "bad" 1 2) the visits print " " and 1, " " and 2, then " " and the line end.
// The steps return to the driver in between because printing a value takes machine steps of its
// own.
void error_report(int op) {
  if (op == 83) {
    in_error_report = true;
    int msg = arg1();
    if (!is_string(msg)) return error0("Error -- first argument must be a string");
    std::string s = "Error: ";
    s.append(chars_of(msg));
    outstream::put(s);
    // Drops the message, so that state 84 finds only the irritants.
    scm_args = cdr(scm_args);
    oper = 84;
    return;
  }
  in_error_report = true;
  outstream::put(" ");
  if (is_pair(scm_args)) {
    print_flag = 1;
    outfp = outstream::outstr;
    // The frame brings the machine back to 84 with the remaining irritants once the printer is
    // done. It has to be saved before scm_args is narrowed to the single value to print.
    s_save(84, cdr(scm_args), nil);
    scm_args = car(scm_args);
    print_depth = 0;
    oper = 100;
    return;
  }
  outstream::line();
  in_error_report = false;
  // The error came while a file was being loaded: the file is closed and its pending text and name
  // are cleared, so that reading does not go on in the middle of the abandoned file.
  if (infp != 5) {
    units::close(infp);
    infp = 5;
    rest_of_lin.clear();
    loadfil.assign(512, ' ');
  }
  discard_line();
  // Step 1 is also where run_driver starts a fresh evaluation, so an interactive session goes on
  // from here as if newly entered.
  oper = 1;
  // Only an interactive evaluation goes on at the prompt; a one-shot text
  // (eva, a macro definition, labels, the prelude) ends here and the
  // command loop carries on.
  if (mlevel != 1) {
    // Without frames there is nothing to return to, and the stop flag makes the driver leave
    // before step 1 runs. `suspended` stays false on this way out, so a failed one-shot text
    // cannot be resumed.
    dump = nil;
    machine_stop = true;
  }
}

}  // namespace detail

// ---------------------------------------------------------------------------
// The driver
// ---------------------------------------------------------------------------

namespace {

// Left through quit with an evaluation worth resuming, and the input line
// as it was then (callers of mode 3 overwrite the line buffer before they
// call, so the line is kept here for the resume).
bool suspended = false;
std::string suspended_line;

// The fixed ranges are tested first and the handler table serves what remains: 100 goes to opexe5,
// 502 to its registered handler. Opcode 89 does not arrive here, because the driver loop acts on
// it itself.
void dispatch(int n) {
  if (n >= 0 && n <= 25) return opexe0(n);
  if (n >= 26 && n <= 45) return opexe1(n);
  if (n == 83 || n == 84) return error_report(n);
  if (n >= 93 && n <= 101) return opexe5(n);
  if (n >= 0 && n < kMaxOp && handlers[static_cast<std::size_t>(n)]) return handlers[static_cast<std::size_t>(n)](n);
  // A known name without a handler is an ordinary Scheme error and the machine goes on to report
  // it; an opcode without a name leaves no sensible next step and stops the run.
  std::string_view name = prim_name(n);
  if (!name.empty()) return error0(std::string(name) + " not available");
  outstream::screen_line("Bad op code! Exiting!");
  machine_stop = true;
}

// The text of `eva <text>`: one character after the first blank that
// follows the command word, up to the last non-blank.
std::string eva_text() {
  const std::string& l = iobuff::lin;
  std::size_t used = trimmed_length(l);
  std::size_t p = 0;
  while (p < used && l[p] == ' ') ++p;
  while (p < used && l[p] != ' ') ++p;
  // The command word stands alone; the empty text leaves preset with just the end mark to
  // evaluate.
  if (p >= used) return {};
  // For "eva (+ 1 2)" used is 11 and p stops at 3, so the result is the 7 characters from offset
  // 4, "(+ 1 2)".
  return l.substr(p + 1, used - p - 1);
}

// Puts text followed by " (quit)" in the line buffer; the end mark always
// fits, so a one-shot text never runs on into the keyboard.
void preset(std::string_view textv) {
  static constexpr std::string_view tail = " (quit)";
  std::string& b = line();
  // The mark takes 7 characters, so a buffer of 20000 leaves 19993 for the text and anything
  // longer is cut there. The buffer must be at least as long as the mark, since the subtraction is
  // unsigned.
  std::size_t room = b.size() - tail.size();
  // A copy is needed: in mode 3 textv is a view of the very buffer that is overwritten below.
  std::string s(textv.substr(0, textv.size() < room ? textv.size() : room));
  s.append(tail);
  text::assign(b, s);
}

}  // namespace

namespace {

// Mode 1 is the interactive session, 2 evaluates the text of the `eva` command, 3 the text already
// in the line buffer, and 4 resumes a suspended evaluation. Any other mode returns without running
// a step.
void run_driver(int mode, int verbosity) {
  quiet = false;
  eval_verbosity = verbosity;
  machine_stop = false;
  input_ended = false;
  in_error_report = false;
  switch (mode) {
    case 1:
      mlevel = 1;
      oper = 1;
      // A character position in the input line, not a line count; 0 stands before the first
      // character.
      currentline = 0;
      std::fill(line().begin(), line().end(), ' ');
      quiet = verbosity < -1;
      break;
    case 2:
      mlevel = 2;
      oper = 1;
      currentline = 0;
      preset(eva_text());
      quiet = verbosity < -1;
      break;
    case 3:
      mlevel = 3;
      quiet = true;
      oper = 1;
      currentline = 0;
      // The padding is cut off first so that the end mark directly follows the text instead of
      // sitting at the far end of the buffer.
      preset(std::string_view(line()).substr(0, trimmed_length(line())));
      break;
    case 4: {
      if (!suspended) {
        outstream::line("ERROR: There is no Scheme evaluation to resume.");
        return;
      }
      if (verbosity >= 2) {
        const std::string& b = suspended_line;
        std::size_t used = text::len_trim(b);
        std::size_t pos = currentline > 0 ? static_cast<std::size_t>(currentline) : 0;
        // Keeps both substr calls below in range. With the line "(quit) (f)" and position 6 the
        // message shows "(quit)^ (f)".
        if (pos > used) pos = used;
        outstream::line(formatter::free_text("Resuming at ") + formatter::free_int(currentline) +
                        formatter::free_text(" of ") + formatter::free_int(eol) +
                        formatter::free_text(" characters, in"));
        outstream::line(formatter::free_text("\"" + b.substr(0, pos) + "^" + b.substr(pos, used - pos) + "\""));
      }
      line() = suspended_line;
      // `oper` still holds the step at which the machine left. After a quit that is 89, which
      // would make the loop leave again at once, so the resume enters at step 5; dump, environment
      // and mlevel are used as they were left.
      oper = 5;
      break;
    }
    default:
      return;
  }
  // Measured after preset has added its mark: "(f)" gives 3 + 7 = 10. In mode 1 the blank line
  // gives 0.
  eol = static_cast<int>(trimmed_length(line()));
  // Cleared only now, because mode 4 tests it above. From here on only a quit or an interrupt sets
  // it again.
  suspended = false;
  bool by_quit_or_interrupt = false;
  for (;;) {
    if (machine_stop) break;
    int n = oper;
    if (n == 83 || n == 84) {
      // An interrupt during an error report leaves without setting `suspended`: the evaluation has
      // already failed and there is nothing to continue.
      if (interrupt::irupt >= 1) {
        by_quit_or_interrupt = true;
        break;
      }
    } else if (n == 100 || n == 101) {
      // The printer's states stop a print themselves on an interrupt.
    } else if (n == 89 || interrupt::irupt >= 1) {
      // Both ways out break before dispatch, so the pending step has not run and the registers
      // stay as the previous step left them.
      by_quit_or_interrupt = true;
      if (n == 89) {
        // A quit typed as the last top-level expression of a one-shot text
        // (the appended "(quit)") leaves nothing to resume.
        bool top = is_pair(dump) && is_integer(car(dump)) && ivalue(car(dump)) == 4 &&
                   !is_pair(cdr(cdr(cdr(cdr(dump)))));
        // A saved frame is four pairs, so the fourth cdr is the rest of the dump; `top` means that
        // the quit's frame has nothing beneath it. In mode 1 a quit can always be resumed. In
        // modes 2 and 3 it can only when made inside another expression, as in the prelude's
        // `run`, where #t is still to be evaluated after (quit).
        suspended = mlevel == 1 || !top;
      } else {
        suspended = true;
      }
      break;
    }
    dispatch(n);
  }
  if (suspended) suspended_line = line();
  quiet = false;
  in_error_report = false;
  // Leaving through machine_stop, such as at the end of input, does not print this.
  if (mode == 1 && by_quit_or_interrupt) outstream::screen_line("Leaving scheme!");
  outstream::flush();
}

}  // namespace

// Wraps run_driver with what must hold around a run: the prompt, an existing heap, and the
// safekeeping of a waiting evaluation. Runs may therefore nest, for example when a command passed
// by `run` evaluates Scheme again.
void repl_scheme(int mode, int verbosity) {
  // The keyboard prompt reads "%% " while Scheme runs; the command loop's own
  // prompt comes back on every way out.
  struct PromptGuard {
    // This initializer runs before the constructor body, so it still sees the command loop's
    // prompt.
    std::string saved = iobuff::prompt_string;
    PromptGuard() { iobuff::prompt_string = "%% "; }
    ~PromptGuard() { iobuff::prompt_string = saved; }
  } prompt_guard;
  // Scheme needs its heap; the program sets it up at start, but an
  // evaluation asked for before that must not touch a missing heap.
  if (memsiz == 0) {
    // Mode 3 finds its text in the line buffer, and init_globals writes the prelude into that same
    // buffer, so the text is kept across the set-up.
    std::string given = line();
    init_scheme();
    line() = given;
  }
  // A resume must take this path, because it continues from the live registers rather than from
  // saved copies.
  if (!suspended || mode == 4) return run_driver(mode, verbosity);
  // A fresh evaluation while another one waits for `eval resume` (a command
  // passed by `run` that defines a macro variable or category labels, or
  // enters Scheme itself): the waiting machine is kept aside and comes back
  // afterwards, so that the resume continues it.
  int s_oper = oper, s_value = value, s_args = scm_args, s_envir = envir, s_code = code, s_dump = dump;
  int s_tok = tok, s_print = print_flag, s_cur = currentline, s_eol = eol, s_mlevel = mlevel, s_infp = infp;
  int s_verbosity = eval_verbosity;
  std::string s_line = suspended_line, s_rest = rest_of_lin, s_loadfil = loadfil;
  // Only these five copies are cell indexes. The nested run may collect garbage, and the waiting
  // evaluation's cells have to survive until the registers are restored.
  Keep k1(s_value), k2(s_args), k3(s_envir), k4(s_code), k5(s_dump);
  // The waiting evaluation's file is deliberately not closed; its unit is in s_infp and reading
  // continues there after the resume.
  infp = 5;
  run_driver(mode, verbosity);
  // A run that leaves an evaluation of its own waiting is the one a resume
  // continues; otherwise the waiting one comes back.
  if (suspended) return;
  // Closes a file the nested run left open, before its unit number is overwritten below and lost.
  if (infp != 5) units::close(infp);
  oper = s_oper;
  value = s_value;
  scm_args = s_args;
  envir = s_envir;
  code = s_code;
  dump = s_dump;
  tok = s_tok;
  print_flag = s_print;
  currentline = s_cur;
  eol = s_eol;
  mlevel = s_mlevel;
  eval_verbosity = s_verbosity;
  infp = s_infp;
  // The restored currentline and eol are positions in this text, so it has to come back together
  // with them.
  line() = s_line;
  suspended_line = s_line;
  rest_of_lin = s_rest;
  loadfil = s_loadfil;
  // run_driver cleared the flag for the nested run; unless it is set again, mode 4 would answer
  // that there is nothing to resume.
  suspended = true;
}

// ---------------------------------------------------------------------------
// Macro variables as Scheme globals
// ---------------------------------------------------------------------------

namespace {

// The binding of the first symbol of that name, in env; 0 when none.
int find_binding(std::string_view name, int env) {
  if (memsiz == 0) return 0;  // no heap yet: nothing is bound
  // Only looks the name up: asking for an unknown variable must not add a symbol to the oblist.
  int sym = find_symbol(name);
  return sym != 0 ? lookup(sym, env) : 0;
}

// A command macro is a pair of the marker string and its body, which lets it live in an ordinary
// variable. The tests run in this order so that car and chars_of are applied only to values of the
// right type.
bool is_kv_fun(int v) { return is_pair(v) && is_string(car(v)) && chars_of(car(v)) == "*kv-fun*"; }

// The text of a value inserted for a macro-variable reference; status 1 a
// string (or a port's file name), 2 a number, 0 anything else.
std::string value_text(int v, int& status) {
  if (is_string(v) || is_port(v)) {
    status = 1;
    return std::string(chars_of(v));
  }
  if (is_number(v)) {
    status = 2;
    return is_integer(v) ? std::to_string(ivalue(v)) : real_text(rvalue(v), 12);
  }
  // Status 0 covers two cases: true and false still have a text, "1" and "0", while a list or a
  // procedure yields an empty one.
  status = 0;
  if (v == t) return "1";
  if (v == f) return "0";
  return {};
}

}  // namespace

// Returns the cell of the macro's body, or 0 when the name is unbound or holds something else. The
// search starts in the current environment, so a local binding can hide a global macro;
// global_text looks only at the global one.
int isafun(std::string_view name) {
  int b = find_binding(text::rtrim(name), envir);
  if (!b) return 0;
  int v = cdr(b);
  if (is_kv_fun(v)) return cdr(v);
  return 0;
}

void define_global_string(std::string_view name, std::string_view textv) {
  if (memsiz == 0) return;
  int sym = mk_symbol(name);
  // mk_string allocates and may set off a collection, so the symbol is held until it is bound.
  Keep ks(sym);
  int s = mk_string(textv);
  define_in(global_env, sym, s);
}

// An empty result does not tell an unbound name from an empty string or a value without a text.
std::string global_text(std::string_view name) {
  int b = find_binding(text::rtrim(name), global_env);
  if (!b) return {};
  int status = 0;
  return value_text(cdr(b), status);
}

// Replaces the reference at 1-based positions start..end by the variable's text and keeps the
// buffer's length. Status 0 to 2 comes from value_text; -1 means unbound, -2 no room, -3 an empty
// name and -4 a list without a usable index. On a negative status the reference is removed and
// nothing is put in its place.
void get_var(std::string& textbuf, int& start, int end, int& status) {
  const int L = static_cast<int>(textbuf.size());
  const int U = static_cast<int>(text::len_trim(textbuf));
  if (start < 1) start = 1;
  if (end > L) end = L;
  // Yields a blank outside the buffer, so that looking at start + 1 is valid even when the
  // reference ends at the last character.
  auto at = [&](int p) { return p >= 1 && p <= L ? textbuf[static_cast<std::size_t>(p - 1)] : ' '; };

  // The character at start introduces the reference and is skipped. For "%(x)" at 1..4 nb and ne
  // are both 3; for "%x" at 1..2 both are 2.
  int nb = at(start + 1) == '(' ? start + 2 : start + 1;
  int ne = at(end) == ')' ? end - 1 : end;
  // "%()" gives nb 3 and ne 2, hence an empty name and status -3.
  std::string name = nb <= ne ? textbuf.substr(static_cast<std::size_t>(nb - 1), static_cast<std::size_t>(ne - nb + 1))
                              : std::string();
  long index = 0;
  std::size_t lb = name.find('[');
  std::size_t rb = name.find(']');
  // Takes a subscript only after a nonempty name and with something between the brackets: "v[3]"
  // has lb 1 and rb 3 and splits into "v" and "3", while "v[]" is looked up whole.
  if (lb != std::string::npos && lb >= 1 && rb != std::string::npos && rb >= lb + 2) {
    std::string inside = name.substr(lb + 1, rb - lb - 1);
    name.resize(lb);
    bool digits = !inside.empty();
    for (char ch : inside) digits = digits && ch >= '0' && ch <= '9';
    // More than nine digits are capped so that std::stol cannot overflow. A subscript that is not
    // all digits leaves index at 0, which a list rejects and a plain value ignores.
    if (digits) index = inside.size() > 9 ? 999999999L : std::stol(inside);
  }

  std::string val;
  status = 0;
  if (name.empty()) {
    status = -3;
  } else if (int b = find_binding(name, envir); !b) {
    status = -1;
  } else {
    int v = cdr(b);
    if (is_pair(v)) {
      if (index <= 0) {
        status = -4;
      } else {
        int x = v;
        long k = 1;
        // For the list (5 6 7) index 3 takes two steps and picks 7; index 4 stops at the last pair
        // with k = 3, which is below the index and gives -4.
        for (; k < index && is_pair(cdr(x)); ++k) x = cdr(x);
        if (k < index) status = -4;
        else v = car(x);
      }
    }
    if (status == 0) val = value_text(v, status);
  }
  int reflen = end - start + 1;
  // The left side is the used length after the replacement, and it must stay below L. With L 80, U
  // 78 and a two-character reference, a value of 3 characters fits (79) and one of 4 does not
  // (80).
  if (status >= 0 && U - reflen + static_cast<int>(val.size()) >= L) status = -2;

  std::string head = textbuf.substr(0, static_cast<std::size_t>(start - 1));
  // What lies beyond U is only trailing blanks, so a reference reaching that far has no tail to
  // keep.
  std::string tail = end < U ? textbuf.substr(static_cast<std::size_t>(end), static_cast<std::size_t>(U - end)) : std::string();
  if (status >= 0) {
    textbuf = head + val + tail;
    // Leaves start on the last inserted character, so a scan that goes on at start + 1 does not
    // read the value again: "10" put at 3 gives 4. An empty value gives start - 1, as a failure
    // does.
    start = start + static_cast<int>(val.size()) - 1;
  } else {
    textbuf = head + tail;
    start = start - 1;
  }
  textbuf.resize(static_cast<std::size_t>(L), ' ');
}

// Walks the symbols on the oblist and skips those without a global binding. Mode 1 lists strings
// and numbers, 2 command macros with their bodies when verbosity is above 0, 3 macros and lists, 4
// closures; values of other types are passed over silently.
void list_var(int mode, int verbosity) {
  if (memsiz == 0) return;
  for (int x = oblist; is_pair(x); x = cdr(x)) {
    int sym = car(x);
    int b = lookup(sym, global_env);
    if (!b) continue;
    int v = cdr(b);
    std::string name(symname(sym));
    switch (mode) {
      case 1:
        if (is_string(v)) {
          outstream::line(name + " = \"" + std::string(chars_of(v)) + "\"");
        } else if (is_number(v)) {
          int st;
          outstream::line(name + " = " + value_text(v, st));
        }
        break;
      case 2:
        if (!is_kv_fun(v)) break;
        if (verbosity <= 0) {
          outstream::line(name);
        } else {
          outstream::line(name + ":");
          std::string body(" ");
          // Breaks the body at its semicolons, which are not printed: "a;b" becomes the lines " a"
          // and " b".
          for (char ch : chars_of(cdr(v))) {
            if (ch == ';') body.append("\n ");
            else body.push_back(ch);
          }
          outstream::line(body);
        }
        break;
      case 3:
        // Must be tested before is_pair, because a command macro is itself a pair and would be
        // listed as a list.
        if (is_kv_fun(v)) outstream::line(name + " = Kindrova macro ");
        else if (is_pair(v)) outstream::line(name + " = list of length " + std::to_string(list_length(v)));
        else if (is_macro(v)) outstream::line(name + " = macro");
        break;
      case 4:
        if (is_closure(v)) outstream::line(name + " = closure");
        break;
      default:
        break;
    }
  }
}

}  // namespace scheme_lang
