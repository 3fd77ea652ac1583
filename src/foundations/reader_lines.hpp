// Pieces of reading an outside text file line by line that the locus-file
// and VCF readers share with the pedigree, case and genotype readers
// (input/reader_common.hpp adds the readers' own): the words of a line and
// the refusal of a line that holds a NUL byte.
#pragma once
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"

namespace reader_common {

// The first `want` words of a line of an outside genotype file, split at
// blanks, tabs and carriage returns and each cut to `cut` characters;
// missing words are empty.  The views point into line.
// The same into words (as many as it has room for), without allocating.
inline void split_fields(std::string_view line, std::size_t cut, std::span<std::string_view> words) {
  const auto sep = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  std::size_t p = 0, w = 0;
  for (; w < words.size(); ++w) {
    while (p < line.size() && sep(line[p])) ++p;
    if (p >= line.size()) break;
    std::size_t e = p;
    while (e < line.size() && !sep(line[e])) ++e;
    words[w] = line.substr(p, std::min(e - p, cut));
    p = e;
  }
  for (; w < words.size(); ++w) words[w] = std::string_view();
}
inline void split_fields(std::string_view line, std::size_t want, std::size_t cut,
                         std::vector<std::string_view>& out) {
  out.resize(want);
  split_fields(line, cut, std::span<std::string_view>(out));
}

// A NUL byte in a text: the mark of a file that is no text file (a binary
// file named by mistake), whose lines would turn into garbage records.
inline bool has_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

// Refuses a file at the line that holds a NUL byte; kind: "pedigree file",
// "case file", or the kind and quoted name of a file (".fam file \"x.fam\"").
inline void nul_error(std::string_view kind, std::int32_t lineno) {
  outstream::line("ERROR: Line " + formatter::iw(lineno, 0) + " of the " + std::string(kind) +
                  " holds a NUL byte: it is no text file and is not read.");
}

}  // namespace reader_common
