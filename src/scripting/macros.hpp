// The expansions of the command language: "%" macro variables, brace
// iteration and macro functions.  Each expansion puts its text, followed by
// ";", in front of the pending command text iobuff::commands; the command
// loop then takes the generated commands one by one.  An expansion whose
// text would not fit in front of the pending commands is refused whole with
// its error message: the command is dropped, the pending commands are kept,
// and nothing runs half-expanded.
//
// Texts are blank-padded buffers (their size() is their length, normally
// iobuff::line_length); positions count from 1.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace macros {

// Replaces every "%<name>", "%(<name>)" and either with a "[<index>]" by the
// value of the macro variable (a Scheme global) in the command text `lin`,
// then queues the expanded command in front of `commands`.  A reference that
// cannot be resolved is removed after its message.  A "%" directly after a
// backslash is left as it is.
void macvar(std::string& lin, std::string& commands, int plevel);

// The position of the bracket `close` matching the `open` bracket at
// position pos of the text (nested pairs balanced); status 0 when found,
// -1 when not (the result is then the trimmed length of the text).
int findbracket(char open, char close, std::string_view text, int pos, int& status);

// Brace iteration: a command holding "{<items>}" becomes one command per
// item, with the braces and their contents replaced by the item.  The items
// are the words between the braces, a range "<n1> : <n2>" of integers, or
// "$<c>": the names of the loci of class letter c.  The commands are queued
// in front of `commands` in list order.  loc and loctyp are the locus table
// (slots 1..nloci).
void macloop(std::string_view lin, std::int32_t nloci, const std::vector<std::string>& loc,
             const std::vector<std::int32_t>& loctyp, std::string& commands, int plevel);

// Replaces the parameters in a macro-function body (blank-padded, in place):
// "%%" the five-letter process id drawn for this call, "%N" argument N
// (words[N+1]), "%0" and "%+0" all arguments, "%+N" arguments N onwards.
// words[1..narg] are the calling command's words (words[1] the function's
// name; slot 0 unused).  Other "%" references are left for macro-variable
// substitution when the generated commands run.  An inserted argument is not
// scanned again.  On overflow of the body the message is printed and the
// body is blanked.
void macsub(int narg, const std::vector<std::string>& words, std::string& body, int plevel);

// Queues `text` (trailing blanks cut) and ";" in front of the pending text
// and returns true; a text ending in a backslash gets a blank before the
// ";", which the backslash would otherwise protect.  When the two together would reach the buffer's length
// nothing is queued, `commands` stays as it was, and false is returned (the
// caller prints its message).
bool queue_expansion(std::string_view text, std::string& commands);
// Whether a word put into queued text would run as more than that word: it
// holds a command separator, a macro or brace character or a quote.
bool breaks_queue(std::string_view word);

// The macro-function step of the command loop: when the trimmed first word
// words[1] names a macro function (scheme_lang::isafun), fetches its body
// into `lin` (cut at its length), substitutes the parameters (macsub) and
// queues the result with queue_expansion (on overflow: "ERROR: macro
// expansion lead to an overlong command string." and nothing queued);
// returns true.  Returns false, doing nothing, when words[1] is no macro
// function.  The caller marks the expansion as pending, as for the others.
bool macfun(int narg, const std::vector<std::string>& words, std::string& lin,
            std::string& commands, int plevel);

}  // namespace macros
