#include "foundations/filehint.hpp"

#include "foundations/text.hpp"

namespace filehint {

std::string extsuffix(std::string_view name, std::size_t length) {
  const std::string_view t = text::rtrim(name);
  const std::size_t dot = t.rfind('.');
  if (dot == std::string_view::npos) return std::string(length, ' ');
  return text::pad(t.substr(dot + 1), length);
}

void getfilehint(std::string_view name, std::int32_t& hint) {
  hint = hint_none;
  const std::string suffix = extsuffix(name, 3);
  if (suffix == "bim") hint = hint_bim;
  else if (suffix == "vcf") hint = hint_vcf;
  else if (suffix == "gff" || suffix == "gtf") hint = hint_gff;
}

std::int32_t getfilehint(std::string_view name) {
  std::int32_t hint = hint_none;
  getfilehint(name, hint);
  return hint;
}

}  // namespace filehint
