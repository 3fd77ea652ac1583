/*
 * Splits a line twice with the same word reader, at TABs for the attribute column and at
 * semicolons for its attributes, and matches each trimmed attribute by its prefix. Names go
 * through put_name, which refuses one that does not fit; alleles are assigned directly.
 */
#include "loci/gtftools.hpp"

#include <algorithm>

#include "foundations/scanner.hpp"
#include "foundations/status.hpp"
#include "foundations/text.hpp"

namespace gtftools {

namespace {

// A marker name cut to its buffer would be taken for another marker's.
bool put_name(std::string& name, std::string_view value) {
  // The buffer's present length is its capacity, so name must arrive already sized and keep that
  // length.
  if (value.size() > name.size()) return false;
  text::assign(name, value);
  return true;
}

}  // namespace

int get_varinfo(std::string_view line, std::string& name, std::string& ref, std::string& alt) {
  std::fill(name.begin(), name.end(), ' ');
  std::fill(ref.begin(), ref.end(), ' ');
  std::fill(alt.begin(), alt.end(), ' ');
  std::string field(2048, ' ');
  if (scanner::getword(line, 9, field, '\t') != status::ok) return status::too_small;
  const std::string_view attributes = text::rtrim(field);
  // As wide as the column, so that no attribute is cut.
  std::string attribute(attributes.size() + 1, ' ');
  const int n = scanner::countargs(attributes, ';');
  for (int i = 1; i <= n; ++i) {
    if (scanner::getword(attributes, i, attribute, ';') != status::ok) return status::too_small;
    const std::string_view a = text::trim(attribute);
    auto rest_after = [&](std::string_view prefix) { return a.substr(prefix.size()); };
    if (a.starts_with("Dbxref")) {
      // The text after the first colon is the name: "Dbxref=dbSNP:rs123" gives rs123. Without a
      // colon the name found so far stays.
      const std::size_t colon = a.find(':');
      if (colon != std::string_view::npos && !put_name(name, a.substr(colon + 1)))
        return status::too_small;
    } else if (a.starts_with("marker_id")) {
      // Without an equals sign the whole attribute becomes the name.
      const std::size_t eq = a.find('=');
      if (!put_name(name, eq == std::string_view::npos ? a : a.substr(eq + 1)))
        return status::too_small;
    } else if (a.starts_with("Reference_seq=")) {
      text::assign(ref, rest_after("Reference_seq="));
    } else if (a.starts_with("ref_allele=")) {
      text::assign(ref, rest_after("ref_allele="));
    } else if (a.starts_with("Variant_seq=")) {
      text::assign(alt, rest_after("Variant_seq="));
    } else if (a.starts_with("alt_allele=")) {
      text::assign(alt, rest_after("alt_allele="));
    }
  }
  return status::ok;
}

}  // namespace gtftools
