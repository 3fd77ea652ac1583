// The predicates of the type codes are inline in the header: they are
// tested in the innermost loops of nearly every analysis.  This unit checks
// that the name tables stay in step with the codes.
#include "dataset/locus_types.hpp"

namespace locus_types {

static_assert(typloc[marker] == 'm' && typloc[xmarker] == 'x' && typloc[haploid] == 'h' &&
              typloc[mitochond] == 'i' && typloc[ymarker] == 'y' && typloc[trait] == 't' &&
              typloc[quantitative] == 'q' && typloc[affection] == 'a' &&
              typloc[categorical] == 'c' && typloc[computed] == 's' && typloc[13] == 'd');
static_assert(typlloc[quantitative].size() == typlloc_length &&
              typlloc[13].size() == typlloc_length);

}  // namespace locus_types
