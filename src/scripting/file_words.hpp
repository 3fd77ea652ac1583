// File-name and word-list helpers.  All work in place on fixed-length,
// blank-padded texts (their size() is their length); comparisons are exact
// and case-sensitive, trailing blanks ignored.  Both "/" and "\" are
// recognised as directory separators; "/" (the host's) is the one added.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace file_words {

// A leading "~" becomes the trimmed value of HOME and "/" (when HOME is set
// and not blank); the result is cut or blank-padded to the name's length.
void expandtilde(std::string& name);

// With a non-blank extension: when the trimmed name ends with the trimmed
// extension, those characters are blanked.  With a blank extension: the last
// "." and everything after it are blanked.
void extprefix(std::string& name, std::string_view extension);

// Blanks the last directory separator of the trimmed path and everything
// after it; a path without one is unchanged.
void extpath(std::string& path);

// Makes the directory text ending at position pos (1-based) end in a
// separator: unless the character there is one, pos := pos + 1 and "/" is
// stored there.  The text grows when pos passes its end.
void slash(std::string& text, int& pos);

// The index of the first of words[first..last] equal to target (as
// blank-padded texts), 0 when none or when first > last.
int findword(std::string_view target, int first, int last, const std::vector<std::string>& words);

// The index of the first of words[first..last] that is exactly "whe" or
// "where", 0 when none.
int findwh(int first, int last, const std::vector<std::string>& words);

}  // namespace file_words
