// The variance-component model commands that another command file reaches:
// `mgt` is one command whose sibling-pair form lives with the family tests.
#pragma once

namespace commands_vc {

// `mgt <tra> [cov <locus list>]`, the measured-genotype test by two
// variance-component fits per marker.  Returns dispatch::ended.
int measured_genotype();

}  // namespace commands_vc
