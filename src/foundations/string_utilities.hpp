// Small text operations shared by many commands: the wildcard matcher of
// name patterns, escaping a character before text goes to Scheme or into a
// command script, finding an unescaped character, upper-casing and the word
// boundaries of the matcher.  Texts are fixed-length, blank-padded; columns
// count from 1.
#pragma once
#include <string>
#include <string_view>

namespace string_utilities {

// True when the whole trimmed text matches the trimmed pattern:
//   *        any run of characters, also none
//   .        any one character; right after a "*" (until the next character
//            is found) a literal "." only, so *.txt finds names ending in .txt
//   [set]    any one character of the set (no ranges)
//   \< \>    the start / end of a word (consume no character)
//   \c       the character c literally
// option 2 compares the letters A-Z without regard to case.
bool strfind(std::string_view pattern, std::string_view text, int option);

// Puts a backslash before every c of the trimmed text, in place; the text
// keeps its length (size()).  When it runs out of room it says so on the
// screen and leaves the remaining (leftmost) occurrences unescaped.
void escape(std::string& text, char c);

// Texts written into a command script: the text with a backslash before
// every "\", ";", "%", "{" and "}" (which the command loop would otherwise
// take apart), and the reverse, where a backslash followed by one of those
// characters gives that character and any other backslash stays.
std::string script_escape(std::string_view text);
std::string script_unescape(std::string_view text);

// The column of the first c in the trimmed text that is not preceded by a
// backslash (column 1 always counts); 0 when none.
int chfind(std::string_view text, char c);

// a-z to A-Z up to the trimmed length, in place.
void toupper(std::string& text);

// A word character: a digit, A-Z, or a character from "_" to "z".
bool alnum(char c);
// Column k begins a word.
bool on_sow(std::string_view text, int k);
// Column k is just past the end of a word (always so beyond the text).
bool on_eow(std::string_view text, int k);

}  // namespace string_utilities
