// The locus part of a command script that rebuilds the dataset (`wri kvs`,
// `wri loc kvs`): one "set locus" line per declared locus, which the
// command interpreter reads back as `set loc <name> <type> <pos> <notes>`.
//
// Texts written into a script must not be taken apart by the command loop
// when the script runs: a ";" would end the command, "%" start a macro
// variable, "{" or "}" a brace list, and a final " \" join the next line.
// string_utilities::script_escape puts a backslash before each of these
// characters (and before a backslash itself); the declaration command
// removes them again with script_unescape, so that a note comes back
// exactly as it was.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Writes the declaration of loci 1..nloci on the open unit, one line each:
// "set locus", the name (20 characters), the type word (12 characters), the
// position ("." when there is none, "<chr>:<pos>" with a chromosome code,
// else the position in a 12-character field with six decimals) and the
// escaped notes (for quantitative, affection and categorical traits their
// category labels).  Dropped and deleted loci, the automatic variables and
// the types without a type word are left out; SNP-store markers appear as
// their plain type.  outpos is not used.
void kvsloci(int unit, std::int32_t nloci, const std::vector<std::string>& loc,
             const std::vector<std::int32_t>& loctyp, const std::vector<std::int32_t>& outpos,
             const std::vector<std::string>& group, const std::vector<double>& map,
             const std::vector<std::string>& locnotes);
