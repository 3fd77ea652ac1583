/*
 * Classifies a file name by at most three characters after its last dot, so "x.gff3" counts as
 * gff, while "x.vcf.gz" or a name without a dot gives hint_none.
 */
#include "loci/filehint.hpp"

#include "foundations/text.hpp"

void getfilehint(std::string_view name, std::int32_t& hint) {
  hint = hint_none;
  const std::string_view t = text::rtrim(name);
  const std::size_t dot = t.rfind('.');
  if (dot == std::string_view::npos) return;
  const std::string_view suffix = t.substr(dot + 1, 3);
  if (suffix == "bim") hint = hint_bim;
  else if (suffix == "vcf") hint = hint_vcf;
  else if (suffix == "gff" || suffix == "gtf") hint = hint_gff;
}

std::int32_t getfilehint(std::string_view name) {
  std::int32_t hint = hint_none;
  getfilehint(name, hint);
  return hint;
}
